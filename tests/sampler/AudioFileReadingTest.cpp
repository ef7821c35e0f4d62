// The WAVE and AIFF readers: sample points decoded per format and depth, the reader chosen by name,
// the chunk walks, the 80-bit sample rate, and damaged headers refused or read within bounds.
#include "sampler/SampleFileBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>

namespace
{
// The processor time the calling thread has used so far, in ms: the work it did, however busy the
// machine is with other work.
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds joined into ms: 2 s and 500000 ns give 2000.5.
    return (double) t.tv_sec * 1e3 + (double) t.tv_nsec / 1e6;
}

// One decoding case: a file image and the points expected from it. An empty right side marks a
// mono file.
struct PointCase
{
    const char* what;
    Bytes file;
    std::vector<float> left, right;
};

// A null compression gives the plain AIFF cases, a four-letter code the AIFC ones. Fields not set
// here keep the defaults of AiffSpec, and tests change them on the returned spec before building
// the file.
AiffSpec aiff (uint16_t channels, uint16_t bits, std::vector<uint8_t> data, const char* compression = nullptr)
{
    AiffSpec s;
    s.channels = channels;
    s.bits = bits;
    s.data = std::move (data);
    s.compression = compression;
    return s;
}

// Tag 1 is integer PCM and tag 3 is float. The extensible cases set subFormat on the returned
// spec.
WaveSpec wave (uint16_t tag, uint16_t channels, uint16_t bits, std::vector<uint8_t> data)
{
    WaveSpec s;
    s.tag = tag;
    s.channels = channels;
    s.bits = bits;
    s.data = std::move (data);
    return s;
}

TEST (AudioFileReading, DecodesEachFormatAndDepth)
{
    // One step of a 32-bit sample scaled to the range -1 to 1. Shorter samples sit at the top of
    // the 32 bits, so a 24-bit step is 256 of these. In "WAVE 24" the bytes 00 01 00 are 0x000100,
    // or 256 steps of 256. In "WAVE 20 in three bytes" 10 00 40 is 0x400010, moved up to
    // 0x40001000, which is 0.5 plus 4096 steps.
    const float q31 = 1.0f / 2147483648.0f;
    // WAVE bytes run low to high and AIFF bytes high to low, except under sowt, which swaps them.
    // Eight-bit WAVE is unsigned around 0x80, so 0x00 is -1, while 8-bit AIFF is signed and 0x80
    // is -1. The literal 0.9999695f rounds to 32767/32768, the value of 0x7FFF.
    const std::vector<PointCase> cases = {
        { "WAVE 16 stereo", waveFile (wave (1, 2, 16, { 0x00, 0x80, 0xFF, 0x7F })), { -1.0f }, { 0.9999695f } },
        { "WAVE 24", waveFile (wave (1, 1, 24, { 0x00, 0x00, 0x80, 0x00, 0x01, 0x00 })), { -1.0f, 256.0f * 256.0f * q31 }, {} },
        { "WAVE 20 in three bytes", waveFile (wave (1, 1, 20, { 0x00, 0x00, 0x80, 0x10, 0x00, 0x40 })), { -1.0f, 0.5f + 4096.0f * q31 }, {} },
        { "WAVE 8 unsigned", waveFile (wave (1, 1, 8, { 0x80, 0x00, 0xFF })), { 0.0f, -1.0f, 127.0f / 128.0f }, {} },
        { "WAVE 32 integer", waveFile (wave (1, 1, 32, { 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40 })), { -1.0f, 0.5f }, {} },
        { "WAVE 32 float", waveFile (wave (3, 1, 32, { 0x00, 0x00, 0xC0, 0x3F })), { 1.5f }, {} },
        { "WAVE extensible float", [] { auto s = wave (3, 1, 32, { 0x00, 0x00, 0x40, 0xBF }); s.subFormat = 3; return waveFile (s); }(), { -0.75f }, {} },
        { "AIFF 8", aiffFile (aiff (1, 8, { 0x80, 0x40 })), { -1.0f, 0.5f }, {} },
        { "AIFF 16 stereo", aiffFile (aiff (2, 16, { 0x80, 0x00, 0x7F, 0xFF })), { -1.0f }, { 0.9999695f } },
        { "AIFF 24", aiffFile (aiff (1, 24, { 0x80, 0x00, 0x00, 0x40, 0x00, 0x01 })), { -1.0f, 0.5f + 256.0f * q31 }, {} },
        { "AIFF 32 integer", aiffFile (aiff (1, 32, { 0xC0, 0x00, 0x00, 0x00 })), { -0.5f }, {} },
        { "AIFC twos", aiffFile (aiff (1, 16, { 0x40, 0x00 }, "twos")), { 0.5f }, {} },
        { "AIFC sowt", aiffFile (aiff (1, 16, { 0x00, 0x40 }, "sowt")), { 0.5f }, {} },
        { "AIFC fl32", aiffFile (aiff (1, 32, { 0x3F, 0xC0, 0x00, 0x00 }, "fl32")), { 1.5f }, {} },
        { "AIFC FL32", aiffFile (aiff (1, 32, { 0xBF, 0x40, 0x00, 0x00 }, "FL32")), { -0.75f }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The name has to match the content, because it selects the reader; a RIFF file begins
        // with R, a FORM file with F.
        const auto d = decodeBytes (c.file.b[0] == 'R' ? "t.wav" : "t.aif", c.file);
        ASSERT_TRUE (d.accepted);
        // Stops here on a wrong count, since the loop indexes the decoded points by the expected
        // size.
        ASSERT_EQ (d.left.size(), c.left.size());
        for (size_t i = 0; i < c.left.size(); ++i)
        {
            // Compared without a tolerance: the scaled samples in the table fit a float without
            // rounding.
            EXPECT_EQ (d.left[i], c.left[i]) << i;
            // Mono fills both buffers.
            EXPECT_EQ (d.right[i], c.right.empty() ? c.left[i] : c.right[i]) << i;
        }
    }
}

TEST (AudioFileReading, MoreThanTwoChannelsFillOnlyTheLeft)
{
    // One frame of 0x4000, 0x2000 and 0x1000: the first channel gives 0.5, the others are dropped,
    // and the right buffer has the same length but holds silence.
    const auto d = decodeBytes ("three.wav", waveFile (wave (1, 3, 16, { 0x00, 0x40, 0x00, 0x20, 0x00, 0x10 })));
    ASSERT_TRUE (d.accepted);
    EXPECT_EQ (d.left, std::vector<float> ({ 0.5f }));
    EXPECT_EQ (d.right, std::vector<float> ({ 0.0f }));
}

TEST (AudioFileReading, ChoosesTheReaderByName)
{
    const auto waveBytes = waveFile (wave (1, 1, 16, { 0, 0 }));
    const auto aiffBytes = aiffFile (aiff (1, 16, { 0, 0 }));
    struct Case
    {
        const char* name;
        bool wave, aiff;
    };
    // Upper and lower case count alike, and .wav inside the name wins over .aif at its end.
    for (const auto& c : { Case { "kick.WAV", true, false }, Case { "x.wav.aif", true, false }, Case { "loop.aiff", false, true },
                           Case { "LOOP.AIFF", false, true }, Case { "a.wv", false, false }, Case { "abc", false, false } })
    {
        SCOPED_TRACE (c.name);
        // The names no reader takes get valid WAVE bytes, so the refusal comes from the name.
        const auto d = decodeBytes (c.name, c.aiff ? aiffBytes : waveBytes);
        EXPECT_EQ (d.accepted, c.wave || c.aiff);
        EXPECT_EQ (d.wave, c.wave);
        EXPECT_EQ (d.aiff, c.aiff);
    }
}

TEST (AudioFileReading, WaveChunksAheadOfTheData)
{
    // A LIST chunk holding ids the scan would otherwise react to, then a cue chunk of two points.
    Bytes list;
    // A scan that went into this chunk instead of stepping over it by its size would meet a data
    // chunk claiming 65535 bytes.
    list.id ("INFO").id ("data").le32 (0xFFFF);
    Bytes cue;
    cue.le32 (2);
    // Each point is 24 bytes: id, position, chunk id, chunk start, block start and sample offset.
    // Id 7 gets position 700 and offset 70, id 9 gets 900 and 90.
    for (uint32_t i : { 7u, 9u })
        cue.le32 (i).le32 (i * 100).id ("data").le32 (0).le32 (0).le32 (i * 10);
    auto spec = wave (1, 1, 16, { 0x00, 0x40, 0x00, 0xC0 });
    spec.before.chunkLE ("LIST", list).chunkLE ("cue ", cue);
    const auto d = decodeBytes ("c.wav", waveFile (spec));
    ASSERT_TRUE (d.accepted);
    ASSERT_EQ (d.cues.size(), 2u);
    EXPECT_EQ (d.cues[0].position, 700);
    EXPECT_EQ (d.cues[1].sampleOffset, 90);
    EXPECT_EQ (d.left, std::vector<float> ({ 0.5f, -0.5f }));

    // A data size of 0 counts to the end of the RIFF chunk.
    auto zero = wave (1, 1, 16, { 0x00, 0x40, 0x00, 0x40, 0x00, 0x40 });
    // Overrides the size field alone; the six bytes stay in the file and make three 16-bit frames.
    zero.dataSize = 0;
    const auto z = decodeBytes ("z.wav", waveFile (zero));
    ASSERT_TRUE (z.accepted);
    EXPECT_EQ (z.info.dataBytes, 6);
    EXPECT_EQ (z.info.frames, 3);
    EXPECT_EQ (z.left.size(), 3u);

    // No data chunk.
    Bytes noData;
    // The size 28 fits what follows: 4 for WAVE, 8 for the chunk head and 16 for the format. The
    // refusal is therefore due to the absent data chunk.
    noData.id ("RIFF").le32 (28).id ("WAVE").chunkLE ("fmt ", Bytes().le16 (1).le16 (1).le32 (44100).le32 (88200).le16 (2).le16 (16));
    EXPECT_FALSE (decodeBytes ("n.wav", noData).accepted);
}

TEST (AudioFileReading, AiffChunkWalk)
{
    Bytes anno;
    anno.chunkBE ("ANNO", Bytes().id ("note"));
    auto one = aiff (1, 16, { 0x40, 0x00 });
    one.beforeComm = anno;
    EXPECT_TRUE (decodeBytes ("a.aif", aiffFile (one)).accepted);

    // The copy already carries one ANNO, so this adds a second: the reader takes one ahead of COMM
    // and refuses the file with two.
    auto two = one;
    two.beforeComm.add (anno);
    EXPECT_FALSE (decodeBytes ("a.aif", aiffFile (two)).accepted);

    // FVER ahead of COMM is expected to end in a refusal, even though NONE means uncompressed
    // samples.
    auto fver = aiff (1, 16, { 0x40, 0x00 }, "NONE");
    fver.beforeComm.chunkBE ("FVER", Bytes().be32 (0xA2805140));
    EXPECT_FALSE (decodeBytes ("a.aif", aiffFile (fver)).accepted);

    // Known chunks between COMM and SSND are walked over.
    auto after = aiff (1, 16, { 0x40, 0x00 });
    after.afterComm.chunkBE ("MARK", Bytes().be16 (0)).chunkBE ("COMT", Bytes().be16 (0));
    const auto d = decodeBytes ("a.aif", aiffFile (after));
    ASSERT_TRUE (d.accepted);
    EXPECT_EQ (d.left, std::vector<float> ({ 0.5f }));
    EXPECT_EQ (d.info.sampleRate, 44100);
    EXPECT_EQ (d.info.formatKind, 2);
}

// The rate is an 80-bit float, high byte first: a sign bit, a 15-bit exponent offset by 16383 and
// a 64-bit mantissa with its leading one written out. So 0x3FFF followed by 0x80 is 1.
TEST (AudioFileReading, ExtendedSampleRates)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        int64_t rate;
    };
    // 0x401D with 0xFFFF stands for 2147450880 but is expected to read as 800000000. The last row
    // is 44100 with the sign bit set, and a negative rate reads as 0.
    for (const auto& c : { Case { extended44100(), 44100 }, Case { extended48000(), 48000 },
                           Case { { 0x40, 0x1D, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0 }, 800000000 },
                           Case { { 0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0 }, 1 },
                           Case { { 0x41, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0 }, 67108864 },
                           Case { { 0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 }, 0 } })
        EXPECT_EQ (aiffSampleRate (c.bytes.data()), c.rate);
}

TEST (AudioFileReading, RefusesFormatsItCannotDecode)
{
    struct Case
    {
        const char* what;
        const char* name;
        Bytes file;
    };
    // The extensible case has tag 1 and 16 bits, which are accepted on their own; its subFormat of
    // 2 is what rules it out.
    const std::vector<Case> cases = {
        { "ADPCM tag", "x.wav", waveFile (wave (2, 1, 4, { 0, 0, 0, 0 })) },
        { "mu-law tag", "x.wav", waveFile (wave (7, 1, 8, { 0, 0 })) },
        { "extensible of another kind", "x.wav", [] { auto s = wave (1, 1, 16, { 0, 0 }); s.subFormat = 2; return waveFile (s); }() },
        { "AIFC ulaw", "x.aif", aiffFile (aiff (1, 16, { 0, 0 }, "ulaw")) },
        { "AIFC fl64", "x.aif", aiffFile (aiff (1, 64, std::vector<uint8_t> (8), "fl64")) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (decodeBytes (c.name, c.file).accepted) << c.what;
}

// Damaged headers: each is refused, or read within the bytes present with work to match them (not
// the sizes they claim).
TEST (AudioFileReading, DamagedFilesAreRefusedOrReadWithinBounds)
{
    // Takes the file by value, so good stays intact for the next case. Bytes are overwritten in
    // place and the length stays the same, so the patched range must lie within the file.
    auto patched = [] (Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
        std::copy (bytes.begin(), bytes.end(), b.b.begin() + (long) at);
        return b;
    };
    // 400 data bytes make 100 stereo frames. With the plain 44-byte header the patches below hit
    // channels at 22, block align at 32, bits at 34 and data size at 40.
    const auto good = waveFile (wave (1, 2, 16, std::vector<uint8_t> (400, 0x11)));
    Bytes hugeCue;
    // Claims 2^32-1 points but holds 8 bytes of them, less than one point of 24.
    hugeCue.le32 (0xFFFFFFFF).le32 (1).le32 (0);
    auto cueSpec = wave (1, 1, 16, { 0, 0 });
    cueSpec.before.chunkLE ("cue ", hugeCue);
    auto frames = aiff (2, 16, std::vector<uint8_t> (4, 1));
    // The four data bytes are one stereo frame, whatever this count says.
    frames.frames = 0xFFFFFFFF;
    auto annoPast = aiff (1, 16, { 0, 0 });
    // A chunk head without a body: stepping over the claimed size leads past the end of the file,
    // so COMM is not reached.
    annoPast.beforeComm.id ("ANNO").be32 (0x7FFFFFF0);

    struct Case
    {
        const char* what;
        const char* name;
        Bytes file;
        bool accepted;
    };
    // A zero or too small block align, depth or channel count is refused, as it leaves no usable
    // frame size. A cue count, data size or frame count that is merely too large is accepted, and
    // the reader has to stop at the bytes present. The truncated data keeps 299 of 400 bytes,
    // which ends inside a 4-byte frame: 74 whole frames and 3 bytes over.
    const std::vector<Case> cases = {
        { "block align 0", "x.wav", patched (good, 32, { 0, 0 }), false },
        { "bits 0", "x.wav", patched (good, 34, { 0, 0 }), false },
        { "bits 4", "x.wav", patched (good, 34, { 4, 0 }), false },
        { "channels 0", "x.wav", patched (good, 22, { 0, 0 }), false },
        { "block align below the channels", "x.wav", patched (good, 32, { 1, 0 }), false },
        { "cue count beyond its chunk", "x.wav", waveFile (cueSpec), true },
        { "data size beyond the file", "x.wav", patched (good, 40, { 0xFF, 0xFF, 0xFF, 0x7F }), true },
        { "truncated format chunk", "x.wav", Bytes().id ("RIFF").le32 (20).id ("WAVE").id ("fmt ").le32 (16).le16 (1), false },
        { "truncated data", "x.wav", [&] { auto b = good; b.b.resize (b.b.size() - 101); return b; }(), true },
        { "2^32-1 frames in 50 bytes", "x.aif", aiffFile (frames), true },
        { "ANNO past the end", "x.aif", aiffFile (annoPast), false },
        { "AIFF channels 0", "x.aif", aiffFile (aiff (0, 16, { 0, 0 })), false },
        { "AIFF bits 0", "x.aif", aiffFile (aiff (1, 0, { 0, 0 })), false },
        { "only a FORM head", "x.aif", Bytes().id ("FORM").be32 (4).id ("AIFF"), false },
        { "empty", "x.wav", Bytes(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto& bytes = c.file;
        const double before = threadCpuMs();
        const auto d = decodeBytes (c.name, bytes);
        // The bound is wide for files of a few hundred bytes; it is there to catch work that grows
        // with the claimed sizes.
        EXPECT_LT (threadCpuMs() - before, 1000.0);
        EXPECT_EQ (d.accepted, c.accepted);
        EXPECT_EQ (d.left.size(), d.right.size());
        // A point takes at least one byte in these files, so more points than bytes would mean
        // that a claimed size was believed.
        EXPECT_LE (d.left.size(), bytes.size());
        for (float v : d.left)
            ASSERT_TRUE (std::isfinite (v));
    }
}

// A disk wrapper reads the named file; memory and disk wrappers seek and tell alike.
TEST (AudioFileReading, WrappersOpenReadSeekAndClose)
{
    const auto file = juce::File::createTempFile (".wav");
    const uint8_t bytes[] = { 1, 2, 3, 4, 5, 6 };
    file.replaceWithData (bytes, sizeof (bytes));
    auto* disk = HarnwickFileWrapper::onDisk (file.getFullPathName().toStdString());
    auto* memory = HarnwickFileWrapper::inMemoryCopy ("m.wav", bytes, sizeof (bytes));
    // Both wrappers hold the same six bytes and go through the same steps; the expected results
    // differ in the read after close alone.
    for (auto* w : { disk, memory })
    {
        ASSERT_TRUE (w->open());
        uint8_t got[4] {};
        EXPECT_EQ (w->read (got, 2), 2);
        EXPECT_EQ (got[1], 2);
        // One before the end of six bytes is position 5, and the read of 4 that follows gets the
        // one byte left.
        w->seek (-1, SEEK_END);
        EXPECT_EQ (w->tell(), 5);
        EXPECT_EQ (w->read (got, 4), 1);
        EXPECT_EQ (got[0], 6);
        w->close();
        // After close the disk wrapper reports -1, while the memory one still delivers a byte,
        // though the read before had reached its end.
        EXPECT_EQ (w->read (got, 1), w == disk ? -1 : 1);
        QObject::release (w);
    }
    auto* missing = HarnwickFileWrapper::onDisk (file.getSiblingFile ("missing.wav").getFullPathName().toStdString());
    EXPECT_FALSE (missing->open());
    QObject::release (missing);
    // With no bytes to hold, open fails just as it does for the missing file.
    auto* empty = HarnwickFileWrapper::inMemoryCopy ("e.wav", nullptr, 0);
    EXPECT_FALSE (empty->open());
    QObject::release (empty);
    file.deleteFile();
}
} // namespace
