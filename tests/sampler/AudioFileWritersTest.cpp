// Files written by libsndfile in every format and depth the reader takes decode equal to the bit to
// what libsndfile and JUCE read from them, through a disk wrapper.
#include "modules/sampler/AudioFileHandle.h"
#include "sampler/SampleFileBytes.h"
#include "support/PresetFakes.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Every generated file holds this many frames whatever its channel count, so one length check
// serves all the cases.
constexpr int kFrames = 1000;

// A test signal: two sines with a little of everything (full scale, zero, near full scale).
std::vector<float> signal (int channels)
{
    // The samples are interleaved, as both writers need them: frame i of channel c sits at i *
    // channels + c, so with three channels frame 2 takes elements 6 to 8.
    std::vector<float> v ((size_t) (kFrames * channels));
    for (int i = 0; i < kFrames; ++i)
        for (int c = 0; c < channels; ++c)
            v[(size_t) (i * channels + c)] = i == 0 ? -1.0f : i == 1 ? 0.0f : 0.97f * (float) std::sin (0.013 * i * (c + 1) + 0.1 * c);
    return v;
}

// One decoded file as two channels, the common shape in which the three readers are compared; both
// vectors stay empty when a file can't be opened.
struct Read
{
    std::vector<float> left, right;
};

Read ours (const std::string& path)
{
    Read r;
    auto* w = HarnwickFileWrapper::onDisk (path);
    {
        // The inner block ends the handle's life before the wrapper it was given is released
        // below.
        AudioFileHandle handle;
        if (handle.setFile (w))
            handle.decodeSampleData (r.left, r.right);
    }
    QObject::release (w);
    return r;
}

Read theirs (const std::string& path)
{
    // libsndfile wants the format field zero when it opens a file for reading, hence the braces.
    SF_INFO info {};
    SNDFILE* f = sf_open (path.c_str(), SFM_READ, &info);
    Read r;
    if (f == nullptr)
        return r;
    // One buffer takes all channels interleaved; the loop below then picks out the first two.
    std::vector<float> all ((size_t) (info.frames * info.channels));
    sf_readf_float (f, all.data(), info.frames);
    sf_close (f);
    for (sf_count_t i = 0; i < info.frames; ++i)
    {
        r.left.push_back (all[(size_t) (i * info.channels)]);
        // A mono file gives both sides the same samples, a stereo file its second channel, and a
        // file with more channels a silent right side. juces follows the same rule, so three.wav
        // can be compared too.
        r.right.push_back (info.channels == 1 ? all[(size_t) i] : info.channels == 2 ? all[(size_t) (i * 2 + 1)] : 0.0f);
    }
    return r;
}

Read juces (const std::string& path)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
    Read r;
    if (reader == nullptr)
        return r;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        r.left.push_back (buffer.getSample (0, i));
        r.right.push_back (buffer.getNumChannels() == 1 ? buffer.getSample (0, i) : buffer.getNumChannels() == 2 ? buffer.getSample (1, i) : 0.0f);
    }
    return r;
}

// libsndfile heads its AIFC files with a version chunk the reader refuses: these are built here.
void writeAifc (const std::string& path, const char* compression)
{
    AiffSpec spec;
    spec.compression = compression;
    // Of the two types used here, fl32 holds 32-bit floats and sowt 16-bit integers.
    const bool floats = std::strcmp (compression, "fl32") == 0;
    spec.bits = floats ? 32 : 16;
    for (float x : signal (2))
    {
        // The float's bit pattern is copied unchanged, so that shifts can take its bytes in a
        // fixed order on any host.
        uint32_t u;
        std::memcpy (&u, &x, 4);
        const auto s = (uint16_t) (int16_t) std::lrint (x * 32767.0f);
        // fl32 goes out with the high byte first, sowt with the low byte first. The first sample,
        // -1.0, becomes BF 80 00 00 as a float; as an integer it is -32767, or 0x8001, and is
        // written 01 80.
        if (floats)
            spec.data.insert (spec.data.end(), { (uint8_t) (u >> 24), (uint8_t) (u >> 16), (uint8_t) (u >> 8), (uint8_t) u });
        else
            spec.data.insert (spec.data.end(), { (uint8_t) s, (uint8_t) (s >> 8) });
    }
    const auto bytes = aiffFile (spec);
    juce::File (path).replaceWithData (bytes.b.data(), bytes.size());
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // The size test comes first so that memcmp stays within both vectors. Comparing bytes is
    // stricter than comparing floats: 0.0 and -0.0 count as different.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

TEST (AudioFileWriters, GeneratedFilesDecodeEqualToOtherReaders)
{
    struct Case
    {
        const char* name;
        int format;
        int channels;
    };
    const Case cases[] = {
        { "u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1 },
        { "s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2 },
        { "s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2 },
        { "s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2 },
        { "f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2 },
        { "ext24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2 },
        { "three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3 },
        { "s8.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1 },
        { "s16.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2 },
        { "s24.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2 },
        { "s32.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 2 },
    };
    TempFolder folder;
    auto compare = [] (const std::string& path) {
        const auto mine = ours (path);
        // Two failed reads would both be empty and compare equal, so the length is checked first.
        // The assertion leaves only this lambda, and the loops go on to the next file.
        ASSERT_EQ (mine.left.size(), (size_t) kFrames);
        const auto reference = theirs (path);
        EXPECT_TRUE (sameBits (mine.left, reference.left));
        EXPECT_TRUE (sameBits (mine.right, reference.right));
        const auto j = juces (path);
        EXPECT_TRUE (sameBits (mine.left, j.left));
        EXPECT_TRUE (sameBits (mine.right, j.right));
    };
    for (const char* compression : { "fl32", "sowt" })
    {
        SCOPED_TRACE (compression);
        const auto path = folder.path (juce::String (compression) + ".aif");
        writeAifc (path, compression);
        compare (path);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = folder.path (c.name);
        SF_INFO info {};
        info.samplerate = 44100;
        info.channels = c.channels;
        info.format = c.format;
        SNDFILE* f = sf_open (path.c_str(), SFM_WRITE, &info);
        ASSERT_NE (f, nullptr) << sf_strerror (nullptr);
        // The type mask strips the sample depth. WAVEX is a type of its own, so ext24.wav is
        // written without cue points.
        if ((c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV)
        {
            // Cue points ahead of the data (the writer places them in the header).
            SF_CUES cues {};
            cues.cue_count = 2;
            for (uint32_t i = 0; i < 2; ++i)
            {
                cues.cue_points[i].indx = (int32_t) i + 1;
                // The two cues get numbers 1 and 2 and positions 10 and 20, inside the 1000
                // frames.
                cues.cue_points[i].position = cues.cue_points[i].sample_offset = 10 * (i + 1);
                std::memcpy (&cues.cue_points[i].fcc_chunk, "data", 4);
            }
            // The cues must be set before the first samples are written to land in the header.
            sf_command (f, SFC_SET_CUE, &cues, sizeof (cues));
        }
        const auto samples = signal (c.channels);
        ASSERT_EQ (sf_writef_float (f, samples.data(), kFrames), kFrames);
        // Closing completes the header and flushes the data, so the readers may only open the file
        // after it.
        sf_close (f);
        compare (path);
    }
}
} // namespace
