// Loading sample files onto pads: the format checks and their texts, naming, note names, loops and
// reversal, and the chooser that hands files to a pad.
#include "sampler/SamplerRig.h"

#include <gtest/gtest.h>

namespace
{
std::vector<uint8_t> frameBytes (int bytes) { return std::vector<uint8_t> ((size_t) bytes, 0x10); }

WaveSpec waveSpec (uint16_t bits, uint16_t channels, uint32_t rate)
{
    WaveSpec s;
    s.bits = bits;
    s.channels = channels;
    s.rate = rate;
    // This makes 100 frames, with each sample rounded up to whole bytes: 12 bits take (12 + 7) / 8
    // = 2.
    s.data = frameBytes (100 * channels * ((bits + 7) / 8));
    return s;
}

AiffSpec aiffSpec (uint16_t bits, uint16_t channels, std::vector<uint8_t> rate)
{
    AiffSpec s;
    s.bits = bits;
    s.channels = channels;
    // The rate arrives as ready-made bytes because an AIFF header stores it as an 80-bit extended
    // float.
    s.rate = std::move (rate);
    s.data = frameBytes (100 * channels * ((bits + 7) / 8));
    return s;
}

TEST (PadImport, RefusedFilesChangeNothingAndSayWhy)
{
    SamplerRig r;
    WaveSpec compressed = waveSpec (16, 1, 44100);
    // Tag 1 is plain PCM and tag 2 a compressed format, so the file is refused although its depth,
    // channels and rate would all pass.
    compressed.tag = 2;
    Bytes junk;
    // A RIFF header followed by three bytes: too short to hold even the WAVE mark.
    junk.id ("RIFX").le32 (3).raw ({ 1, 2, 3 });
    const juce::String bits = ". You can only load 16/24/32 bit files";
    struct Row
    {
        juce::String name;
        Bytes bytes;
        juce::String title, text;
    };
    // Each row is a file and the message it must raise. The AIFF rows repeat the WAVE checks with
    // their own wording, and notes.txt holds a valid WAVE that is refused for its name.
    const Row rows[] = {
        { "w12.wav", waveFile (waveSpec (12, 1, 44100)), "Sample not loaded", "That wave file has a bit depth of 12" + bits },
        { "w3.wav", waveFile (waveSpec (16, 3, 44100)), "Sample not loaded", "Sorry, you can only load mono or stereo wave files." },
        { "w22.wav", waveFile (waveSpec (16, 1, 22050)), "Sample not loaded",
          "That wave file has a sample rate of 22050 Hz. You can only load 44.1kHz files." },
        // The checks run bits, channels, rate: the first failing one speaks.
        { "wAll.wav", waveFile (waveSpec (12, 3, 22050)), "Sample not loaded", "That wave file has a bit depth of 12" + bits },
        { "a12.aif", aiffFile (aiffSpec (12, 1, extended44100())), "Sample not loaded", "That AIFF file has a bit depth of 12" + bits },
        { "a3.aif", aiffFile (aiffSpec (16, 3, extended44100())), "Sample not loaded", "Sorry, you can only load mono or stereo AIFF files." },
        { "a48.aif", aiffFile (aiffSpec (16, 1, extended48000())), "Sample not loaded",
          "That AIFF audio file has a sample rate of 48000 Hz. You can only load 44.1kHz files." },
        { "damaged.wav", junk, "Sample not loaded", "damaged.wav is not a WAVE or AIFF file that can be loaded." },
        { "packed.wav", waveFile (compressed), "Sample not loaded", "packed.wav is not a WAVE or AIFF file that can be loaded." },
        { "notes.txt", waveFile (waveSpec (16, 1, 44100)), "Sample not loaded", "notes.txt is not a WAVE or AIFF file that can be loaded." },
    };
    auto& pad = r.pad (5);
    // A name set beforehand shows whether a refused file touches the pad, as an accepted one would
    // name an unnamed pad.
    pad.padName = "Keep";
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The list is emptied for each row, so that exactly one message per attempt can be
        // demanded.
        r.told.messages.clear();
        pad.addSample (r.write (row.name, row.bytes));
        ASSERT_EQ (r.told.messages.size(), 1u);
        EXPECT_EQ (r.told.messages[0].title, row.title);
        EXPECT_EQ (r.told.messages[0].text, row.text);
        EXPECT_TRUE (pad.layers.empty());
        EXPECT_EQ (pad.padName, "Keep");
        EXPECT_EQ (r.layeredOf (5), nullptr);
    }

    // Paths without a file: missing, a folder, empty, a file removed after it was chosen.
    const auto removed = r.wave ("gone.wav", 10);
    // The path was valid when it was made, which stands for a file that disappears between
    // choosing and loading.
    juce::File (removed).deleteFile();
    for (const auto& path : { r.folder.path ("missing.wav"), r.folder.path(), std::string(), removed })
    {
        SCOPED_TRACE (path);
        r.told.messages.clear();
        pad.addSample (path);
        ASSERT_EQ (r.told.messages.size(), 1u);
        EXPECT_EQ (r.told.messages[0].title, "Sample not found");
        // The message's text is the bare path, decoded as UTF-8.
        EXPECT_EQ (r.told.messages[0].text, juce::String::fromUTF8 (path.c_str()));
        EXPECT_TRUE (pad.layers.empty());
    }
}

TEST (PadImport, AcceptedFilesBecomeLayers)
{
    SamplerRig r;
    WaveSpec eightBit = waveSpec (8, 1, 44100);
    struct Row
    {
        juce::String name;
        Bytes bytes;
        int frames;
    };
    // 8-bit files load although the refusal text doesn't list them, and a WAVE at 48000 Hz loads
    // while an AIFF at that rate is refused above. The last name checks that characters beyond
    // ASCII survive in the path and the pad name.
    const Row rows[] = {
        { "eight.wav", waveFile (eightBit), 100 },
        { "forty-eight.wav", waveFile (waveSpec (16, 2, 48000)), 100 },
        { "stereo.aif", aiffFile (aiffSpec (24, 2, extended44100())), 100 },
        { juce::String::fromUTF8 ("Grüße ☃.wav"), waveFile (waveSpec (16, 1, 44100)), 100 },
    };
    int loadedNotices = 0;
    struct Counter : Observer
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        // Pads send other notices as well, so only those that report a loaded sample are counted.
        void changed (Observable*, ObsReason reason) override { n += reason == obsSampleLoaded ? 1 : 0; }
    } counter (loadedNotices);
    for (int k = 0; k < (int) std::size (rows); ++k)
    {
        const auto& row = rows[k];
        SCOPED_TRACE (row.name);
        auto& pad = r.pad (k);
        pad.addObs (&counter);
        const auto path = r.write (row.name, row.bytes);
        pad.addSample (path);
        // The observer is attached only for the import, so the final count means one notice for
        // each file.
        pad.removeObs (&counter);
        EXPECT_TRUE (r.told.messages.empty());
        ASSERT_EQ (pad.layers.size(), 1u);
        const auto& layer = pad.layers[0];
        EXPECT_EQ (layer.path, path);
        EXPECT_EQ (layer.lowVelocity, 0);
        EXPECT_EQ (layer.highVelocity, 127);
        EXPECT_EQ (layer.level, 1.0f);
        EXPECT_EQ (layer.loadStart, 0);
        // The ends name the last frame and not the one after it: 100 frames give 99.
        EXPECT_EQ (layer.loadEnd, row.frames - 1);
        EXPECT_EQ (layer.playStart, 0);
        EXPECT_EQ (layer.playEnd, row.frames - 1);
        EXPECT_EQ (juce::String::fromUTF8 (pad.padName.c_str()), row.name.dropLastCharacters (4));
        ASSERT_NE (r.layeredOf (k), nullptr);
        EXPECT_EQ (r.layeredOf (k)->layers.size(), 1u);
        // Requests remain only for layers that did not load, so the list must be empty after a
        // success.
        EXPECT_TRUE (pad.loadRequests.empty());
    }
    EXPECT_EQ (loadedNotices, (int) std::size (rows));

    // A second file is a second layer; both span every velocity.
    r.pad (0).layers[0].lowVelocity = 40;
    r.pad (0).addSample (r.write ("second.wav", waveFile (waveSpec (16, 1, 44100))));
    ASSERT_EQ (r.pad (0).layers.size(), 2u);
    // The 40 set above is gone: adding a file puts the layers already there back to the full
    // velocity range.
    EXPECT_EQ (r.pad (0).layers[0].lowVelocity, 0);
    EXPECT_EQ (r.layeredOf (0)->layers.size(), 2u);
}

TEST (PadImport, NamesAndNoteNames)
{
    SamplerRig r;
    struct Row
    {
        std::string before, firstPath, after;
    };
    // An empty name is taken from the first layer's file, with either kind of slash as separator.
    // A name that still carries an extension loses its last four characters, which turns a.aiff
    // into a. with its dot, and any other name stays.
    const Row rows[] = {
        { "", "/x/y/Snare 1.wav", "Snare 1" },
        { "", "C:\\kits\\Tom.AIF", "Tom" },
        { "a.aiff", "/x/y/z.wav", "a." },
        { "Own name", "/x/y/z.wav", "Own name" },
        { "Lonely", "", "" },   // no layer: the name goes
    };
    auto& pad = r.pad (3);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.before + " " + row.firstPath);
        pad.padName = row.before;
        pad.layers.clear();
        if (! row.firstPath.empty())
        {
            MmSample layer;
            layer.path = row.firstPath;
            pad.layers.push_back (layer);
        }
        pad.initialise();
        EXPECT_EQ (pad.padName, row.after);
        // A layer that does not load is kept as a request with the pad's note and its index.
        ASSERT_EQ (pad.loadRequests.size(), pad.layers.size());
        // None of these paths exists, so each layer must leave a request; the row without a layer
        // has none to look at.
        if (! pad.layers.empty())
        {
            EXPECT_EQ (pad.loadRequests[0].path, row.firstPath);
            EXPECT_EQ (pad.loadRequests[0].note, pad.note);
            EXPECT_EQ (pad.loadRequests[0].layerIndex, 0);
            EXPECT_TRUE (pad.loadRequests[0].flag);
        }
    }

    // The octave is the note divided by 12, less 2: 60 gives 5 - 2 = 3, and 127 gives 10 - 2 = 8
    // with a remainder of 7, a G.
    EXPECT_EQ (midiName[0], "[C-2]");
    EXPECT_EQ (midiName[60], "[C3]");
    EXPECT_EQ (midiName[70], "[A#3]");
    EXPECT_EQ (midiName[127], "[G8]");
    pad.padName = "Kick";
    pad.note = 60;
    EXPECT_EQ (pad.getMIDIPadName(), "Kick [C3]");
    pad.note = 127;
    EXPECT_EQ (pad.getMIDIPadName(), "Kick [G8]");
}

// Every loaded sample loops one second before its end, from its fifth second when it is longer
// than ten; the crossfade is at most a second and never starts before the loop does.
TEST (PadImport, LoopsForEveryLengthPlaySafely)
{
    SamplerRig r;
    struct Row
    {
        double seconds;
        bool loops;
        uint32_t loopStart;
        int32_t loopEnd, crossfade;
    };
    // The loop ends 44100 frames before the last frame: 12 seconds are 529200 frames, so 529199 -
    // 44100 = 485099. At 1.5 seconds the loop is 22049 long and the crossfade half of that, 11024.
    // At one second the end would fall at -1, so there is no loop.
    const Row rows[] = {
        { 12.0, true, 220500, 485099, 44100 },
        { 8.0, true, 0, 308699, 44100 },
        { 1.5, true, 0, 22049, 11024 },
        { 1.0, false, 0, 0, 0 },
        { 0.3, false, 0, 0, 0 },
    };
    // A seed for every random start 0..49 of a note.
    std::array<uint64_t, 50> seedOf {};
    std::array<bool, 50> found {};
    for (uint64_t seed = 0; std::count (found.begin(), found.end(), true) < 50; ++seed)
    {
        // This is the draw a note makes for its start, so the first value after seeding decides
        // the percentage. The search goes on until all 50 have turned up.
        const int start = Random31 (seed).next() % 50;
        // Only the first seed found for a start is kept.
        if (! found[(size_t) start])
            seedOf[(size_t) start] = seed;
        found[(size_t) start] = true;
    }
    for (size_t k = 0; k < std::size (rows); ++k)
    {
        const auto& row = rows[k];
        SCOPED_TRACE (row.seconds);
        const int frames = (int) std::lround (row.seconds * 44100.0);
        auto& pad = r.pad ((int) k);
        // Each row's pad gets a note of its own, so the samples of earlier rows don't sound along.
        pad.note = 100 + (int) k;
        pad.releaseMs = 0.0f;
        pad.addSample (r.wave ("s" + juce::String ((int) k) + ".wav", frames));
        ASSERT_NE (r.layeredOf ((int) k), nullptr);
        auto& s = *r.layeredOf ((int) k)->layers.at (0);
        EXPECT_EQ (s.endFrame, frames - 1);
        EXPECT_EQ (s.sampleData->loop, row.loops);
        if (row.loops)
        {
            EXPECT_EQ (s.sampleData->loopStart, row.loopStart);
            EXPECT_EQ (s.sampleData->loopEnd, row.loopEnd);
            EXPECT_EQ (s.crossfadeLength, row.crossfade);
            // The step is what the crossfade gains per frame, so it reaches 1 after exactly the
            // crossfade's length.
            EXPECT_FLOAT_EQ (s.crossfadeStep, 1.0f / (float) row.crossfade);
        }

        // Notes from every random start, at two pitches, past the first loop crossfade.
        const int blocks = (int) std::min<int64_t> (frames, 3 * 44100) / 64 + 20;
        // Every row is played 100 times, from 50 starts at two pitches. Nothing is asserted
        // inside; the test passes by reading through the loops and ends without a crash.
        for (int start = 0; start < 50; ++start)
            for (int pitch : { 0, 100 })
            {
                // Seeding comes right before the note, so that its first draw gives the wanted
                // start.
                r.sampler->seedRandom (seedOf[(size_t) start]);
                r.sampler->pitch->setVal ((float) pitch, obsValueChanged);
                r.note (pad.note, 100);
                for (int b = 0; b < blocks; ++b)
                    r.sampler->tick (64);
                // The voice is dropped and one more block is run, so the next round starts with
                // none of this one sounding.
                r.sampler->reset();
                r.sampler->tick (64);
            }
    }
}

TEST (PadImport, ReverseFlipsTheAudioOncePerInitialise)
{
    SamplerRig r;
    auto& pad = r.pad (2);
    // The direction is set before the import, so the first load is already reversed.
    pad.direction = 1;
    pad.addSample (r.wave ("ramp.wav", 1000));
    // The first pass sees the import, the second the reload by initialise. Flipping audio that was
    // already reversed would put 1/32768 first again.
    for (int pass = 0; pass < 2; ++pass)
    {
        // The sample is fetched anew in each pass, since initialise loads the layers again and an
        // older reference might no longer hold.
        auto& data = *r.layeredOf (2)->layers.at (0)->sampleData;
        EXPECT_FLOAT_EQ (data.left.front(), 1000.0f / 32768.0f);
        EXPECT_FLOAT_EQ (data.left.back(), 1.0f / 32768.0f);
        EXPECT_FLOAT_EQ (data.right.front(), 1000.0f / 32768.0f);
        pad.initialise();
    }
}

TEST (PadImport, ChosenFilesGoToThePad)
{
    SamplerRig r;
    const auto a = r.wave ("a.wav", 100), b = r.wave ("b.wav", 200);
    r.sampler->importSamples (7);
    ASSERT_EQ (r.told.choices.size(), 1u);
    // importSamples only opens the chooser; the pad stays empty until the answer arrives.
    EXPECT_TRUE (r.pad (7).layers.empty());
    // The files become layers in the order in which they were chosen.
    r.told.choose ({ juce::String (a), juce::String (b) });
    ASSERT_EQ (r.pad (7).layers.size(), 2u);
    EXPECT_EQ (r.pad (7).layers[1].path, b);

    // Cancelled: nothing; answered after the sampler went: nothing reached.
    r.sampler->importSamples (8);
    // An empty answer stands for a cancelled chooser.
    r.told.choose ({});
    EXPECT_TRUE (r.pad (8).layers.empty());
    auto* gone = new MmSampler ("Gone", 44100.0, &r.root);
    gone->importSamples (9);
    // The sampler goes while its chooser is still open, so the late answer must find out that its
    // target is gone instead of calling into it.
    delete gone;
    r.told.choose ({ juce::String (a) });
    EXPECT_TRUE (r.told.messages.empty());
    // Pad 9 of the sampler that still lives must not receive the file either.
    EXPECT_TRUE (r.pad (9).layers.empty());
}
} // namespace
