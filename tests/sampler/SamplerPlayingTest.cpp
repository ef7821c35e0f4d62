// The pad sampler as a player meets it: files imported onto pads at their default settings, notes
// played through the module and the audio measured: how long a note sounds, where a One Shot ends,
// the level across a loop's crossfade, and note-offs that arrive while another pad's layers change.
#include "modules/SinkModule.h"
#include "sampler/SamplerRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr int kRate = 44100;

// A sampler whose pipe map found no samples, with a sink on its first output pair.
struct Stage
{
    Stage()
    {
        sink = new SinkModule (&rig.root);
        rig.root.registerModule (sink);
        rig.sampler->outputs[0]->connectTo (sink->stereo);
        rig.sampler->seedRandom (7);
    }

    // Imports a mono file of seconds x 44100 frames onto pad 0 (MIDI note 0 after the pipe map).
    template <typename Value>
    MmPadParam& import (double seconds, Value value)
    {
        const auto path = writeMonoWave (rig.folder.dir, "take.wav", (int) (seconds * kRate), kRate, value);
        EXPECT_TRUE (rig.pad (0).addSampleQuietly (path).title.isEmpty());
        return rig.pad (0);
    }
    void play (int velocity) { rig.sampler->processMidiMessage (0x90, 0, (uint8_t) velocity, 0, false); }
    void run (double seconds)
    {
        for (int b = 0; b < (int) std::ceil (seconds * kRate / 64.0); ++b)
            rig.sampler->tick (64);
    }
    int64_t heard() const { return (int64_t) sink->left.size(); }
    // One past the last sample that sounds; 0 when none does.
    int64_t soundEnd() const
    {
        const auto& out = sink->left;
        auto last = std::find_if (out.rbegin(), out.rend(), [] (float v) { return v != 0.0f; });
        return out.rend() - last;
    }

    TempFolder absent;
    juce::PropertySet settings = withSampleRoot (absent.dir.getChildFile ("none"));
    SamplerRig rig { &settings };
    SinkModule* sink = nullptr;
};

// Imported at its defaults (One Shot, no attack, release 1 ms) a sample plays once, whole: neither
// a click nor a loop. A Key Hold note loops while held and fades over the release after its
// note-off.
TEST (SamplerPlaying, NoteLengthAtTheDefaultSettings)
{
    const auto level = [] (int) { return 0.25f; };
    {
        Stage s;
        auto& pad = s.import (1.0, level);
        ASSERT_EQ (pad.trigger, MmPadParam::oneShot);
        ASSERT_EQ (pad.releaseMs, 1.0f);
        s.play (127);
        s.run (3.0);
        EXPECT_EQ (s.sink->left[0], 0.25f) << "full level from the first sample";
        // The last two frames of a sample are never delivered.
        EXPECT_EQ (s.soundEnd(), kRate - 2);
        EXPECT_EQ (s.rig.sampler->soundingVoices(), 0);
    }
    {
        Stage s;
        auto& pad = s.import (3.0, level);
        pad.trigger = MmPadParam::keyHold;
        s.play (127);
        s.run (10.0);
        const int64_t off = s.heard();
        EXPECT_EQ (s.soundEnd(), off) << "still sounding after 10 s of a 3 s sample: it loops";
        s.play (0);
        s.run (1.0);
        // 44 samples of release, the last mixed at level 0.
        EXPECT_EQ (s.soundEnd(), off + 43);
        EXPECT_NEAR (s.sink->left[(size_t) off], 0.25f * 43.0f / 44.0f, 1.0e-6f);
        EXPECT_EQ (s.rig.sampler->soundingVoices(), 0);
    }
}

// A One Shot pad whose sample has a loop (every imported sample longer than two seconds gets one)
// stops at the sample's end, with or without a release time, and a note-off changes nothing.
TEST (SamplerPlaying, OneShotEndsAtTheSamplesEnd)
{
    for (const float releaseMs : { 0.0f, 1.0f, 300.0f })
    {
        SCOPED_TRACE (releaseMs);
        Stage s;
        auto& pad = s.import (3.0, [] (int i) { return 0.2f + 0.1f * (float) std::sin (i * 0.01); });
        pad.releaseMs = releaseMs;
        ASSERT_TRUE (s.rig.layeredOf (0)->layers[0]->sampleData->loop);
        s.play (127);
        s.run (1.0);
        s.play (0);
        s.run (9.0);
        EXPECT_EQ (s.soundEnd(), 3 * kRate - 2);
        EXPECT_EQ (s.rig.sampler->soundingVoices(), 0);
    }
}

// Held through its loop, a 12 s sample loops from its fifth second to a second before its end, with
// a one-second crossfade: the level stays within 0.5 dB of the sample's own, on sines whose two
// crossfaded stretches are in phase, 90 and 120 degrees apart, and on white noise.
TEST (SamplerPlaying, LoopCrossfadeKeepsTheLevel)
{
    // The loop of a 12 s sample returns from frame 440999 to frame 220500 (220499 frames back).
    const double back = 440999.0 - 220500.0;
    auto sineOf = [back] (double turnsApart) {
        const double hz = (2200.0 + turnsApart) * kRate / back;
        return [hz] (int i) { return 0.5f * (float) std::sin (2.0 * M_PI * hz * i / kRate); };
    };
    uint32_t seed = 1;
    auto noise = [&seed] (int) {
        seed = seed * 1664525u + 1013904223u;
        return (float) ((double) (seed >> 8) / (double) (1u << 24) - 0.5);
    };
    struct Case
    {
        const char* name;
        std::function<float (int)> value;
        bool peaks;   // sines: the peak of each window; noise: its RMS
        int window;
        double expected;
    };
    const Case cases[] = { { "in phase", sineOf (0.0), true, 1024, 0.5 },
                           { "90 degrees", sineOf (0.25), true, 1024, 0.5 },
                           { "120 degrees", sineOf (1.0 / 3.0), true, 1024, 0.5 },
                           { "noise", noise, false, 8192, std::sqrt (1.0 / 12.0) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stage s;
        auto& pad = s.import (12.0, c.value);
        pad.trigger = MmPadParam::keyHold;
        s.play (127);
        s.run (24.0);
        const auto& out = s.sink->left;
        const auto* sample = s.rig.layeredOf (0)->layers[0].get();
        ASSERT_EQ (sample->sampleData->loopStart, 220500u);
        ASSERT_EQ (sample->sampleData->loopEnd, 485099);
        ASSERT_EQ (s.rig.sampler->soundingVoices(), 1);
        ASSERT_EQ (s.rig.sampler->active()[0]->loopPass, LoopPass::looped) << "the note came back to the loop start";

        double worst = 0.0;
        for (size_t from = 0; from + (size_t) c.window <= out.size(); from += (size_t) c.window)
        {
            double peak = 0.0, power = 0.0;
            for (size_t j = from; j < from + (size_t) c.window; ++j)
            {
                peak = std::max (peak, (double) std::abs (out[j]));
                power += (double) out[j] * out[j];
            }
            const double level = c.peaks ? peak : std::sqrt (power / c.window);
            worst = std::max (worst, std::abs (20.0 * std::log10 (level / c.expected)));
        }
        EXPECT_LT (worst, 0.5) << "dB away from the sample's level";
        if (c.peaks)
        {
            // No step anywhere: no sample moves further than the sine's steepest slope allows.
            double steepest = 0.0;
            for (size_t j = 1; j < out.size(); ++j)
                steepest = std::max (steepest, (double) std::abs (out[j] - out[j - 1]));
            EXPECT_LT (steepest, 0.5 * 2.0 * M_PI * 450.0 / kRate * 1.1);
        }
    }
}

// Driven as the host drives it (the parameter clock and the module tick every 64 samples, the
// background pass runs every 1024), "Pads", "Samples" and "Size" show an import after about one
// second of audio, and "Polyphony" the sounding note at the pass after it started.
TEST (SamplerPlaying, DisplaysFollowAboutOncePerSecondOfAudio)
{
    Stage s;
    auto& sampler = *s.rig.sampler;
    s.import (2.0, [] (int) { return 0.25f; });
    s.play (127);
    int64_t shown = -1;
    for (int64_t at = 0; at < 5 * kRate && shown < 0; at += 64)
    {
        s.rig.root.paramClock->tick (64);
        sampler.tick (64);
        if (at % 1024 == 0)
        {
            sampler.backgroundTasks();
            if (at == 1024)
                EXPECT_EQ (sampler.polyphonyText->text, "1");
            if (sampler.padsText->text == "1")
                shown = at;
        }
    }
    EXPECT_GT (shown, kRate);
    EXPECT_LT (shown, kRate + 3 * 1024);
    EXPECT_EQ (sampler.samplesText->text, "1");
    EXPECT_EQ (sampler.sizeText->text, "0.7 MB");
}

// A held note of a short sample may start past its loop's crossfade point (the random start spans
// the first half of the sample less the crossfade): it goes on inside the loop without a step.
TEST (SamplerPlaying, HeldNotesStartAnywhereWithoutAStep)
{
    for (uint64_t seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE (seed);
        Stage s;
        s.rig.sampler->seedRandom (seed);
        auto& pad = s.import (2.5, [] (int i) { return 0.5f * (float) std::sin (2.0 * M_PI * 300.0 * i / kRate); });
        pad.trigger = MmPadParam::keyHold;
        s.play (127);
        s.run (4.0);
        const auto& out = s.sink->left;
        double steepest = 0.0;
        for (size_t j = 1; j < out.size(); ++j)
            steepest = std::max (steepest, (double) std::abs (out[j] - out[j - 1]));
        EXPECT_LT (steepest, 0.5 * 2.0 * M_PI * 300.0 / kRate * 1.1);
        EXPECT_EQ (s.soundEnd(), s.heard());
    }
}

// A note-off that arrives while another pad's layers change (an import holds a LayerEdit) still
// ends its voice; a note-on in that moment starts nothing, and one after it plays.
TEST (SamplerPlaying, NoteOffDuringAnotherPadsImportEndsItsVoice)
{
    Stage s;
    auto& pad = s.import (3.0, [] (int) { return 0.25f; });
    pad.trigger = MmPadParam::keyHold;
    s.rig.pad (5).note = 5;
    s.play (127);
    s.run (1.0);
    const int64_t off = s.heard();
    {
        const MmSampler::LayerEdit importing (*s.rig.sampler);
        s.rig.pad (5).layers.emplace_back();
        s.play (0);
        s.rig.sampler->processMidiMessage (0x90, 5, 100, 0, false);
        s.run (0.1);
    }
    EXPECT_EQ (s.soundEnd(), off + 43) << "released at the next block, over 1 ms";
    EXPECT_EQ (s.rig.sampler->soundingVoices(), 0);
    EXPECT_EQ (pad.getUnmodulatedVal(), pad.valueOfIndex (MmPadParam::off));
    EXPECT_EQ (s.rig.pad (5).getUnmodulatedVal(), s.rig.pad (5).valueOfIndex (MmPadParam::off));

    s.play (127);
    s.run (0.1);
    EXPECT_EQ (s.rig.sampler->soundingVoices(), 1);
}
} // namespace
