#include "ControlFixtures.h"

#include "framework/graph/TypedParams.h"
#include "modules/PitchDetector.h"
#include "modules/SleepSupport.h"
#include "modules/stepseq.h"
#include "support/AllocationCount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using ctltest::LastBlock;

namespace
{
// A detector at 44.1 kHz fed in 64-sample blocks, with a sink on "Freq".
struct Tuner : ::testing::Test
{
    Tuner()
    {
        det = r.make<PitchDetector> (189);
        freq = r.sinkOf (det);
    }

    // n samples of a sine of amplitude 0.5 (0 Hz: silence), carrying on from where the last left off.
    void play (double hz, int n)
    {
        while (n > 0)
        {
            const int count = std::min (n, 64);
            float block[64];
            for (int i = 0; i < count; ++i)
                block[i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) samples++ / 44100.0));
            ctltest::feed (det->monoInputs[0], block, count);
            n -= count;
        }
    }

    // Whole analyses: the first comes with sample 2049.
    void analyses (double hz, int count) { play (hz, count * PitchDetector::kHop); }

    juce::String shown()
    {
        det->backgroundTasks();
        return r.root.errorParam->text;
    }

    juce::String noteName() { return det->note->getDispVal (false); }

    ctltest::Root r;
    PitchDetector* det;
    LastBlock* freq;
    int64_t samples = 0;
};
} // namespace

TEST_F (Tuner, SilenceShowsNoPitch)
{
    analyses (0.0, 3);
    play (0.0, 1);
    EXPECT_EQ (shown(), "Flash:TUNER 999");
    EXPECT_EQ (freq->back(), 0.0f);
    EXPECT_EQ (det->pitch->getModulatedVal (0), 0.0f);
}

TEST_F (Tuner, A440IsNamedAfterTheHoldOffAndSettles)
{
    // Analyses 1-5 are held off; the sixth snaps and smooths; the name is shown at the ninth, which
    // comes with sample 18433.
    play (440.0, 5 * 2048 + 1);
    EXPECT_EQ (det->smoothedPitch, 0.0f);
    EXPECT_EQ (shown(), "");
    play (440.0, 2048);
    EXPECT_NEAR (det->pitch->getModulatedVal (0), 440.0f, 0.5f);
    play (440.0, 18432 - (int) samples);
    EXPECT_EQ (shown(), "");
    EXPECT_EQ (noteName(), "C");
    play (440.0, 1);
    EXPECT_EQ (noteName(), "A");
    EXPECT_EQ (shown(), "Flash:TUNER 1 A");

    analyses (440.0, 12);
    EXPECT_NEAR (det->pitch->getModulatedVal (0), 440.0f, 0.02f);
    EXPECT_NEAR (freq->back(), 440.0f, 0.02f);
    EXPECT_EQ (shown(), "Flash:TUNER 1 A");
}

// Steady tones read true (the window does not pull low notes sharp) and are named down to 40 Hz
// at every rate: the frame grows with the rate, so a bass's low E is E at 96 kHz as at 44.1 kHz.
TEST_F (Tuner, ReadingsAcrossTheRangeAtEveryRate)
{
    struct Case
    {
        double hz;
        float reads; // 0: no pitch, or not checked
        const char* name;
    };
    const Case cases[] = {
        { 440.0, 440.0f, "A" },
        { 100.0, 100.0f, "G#" }, // 35 cents above G: the next note, flat
        { 300.0, 0.0f, "D#" },
        { 82.41, 82.41f, "E" },
        { 45.0, 45.0f, "F#" },
        { 41.2, 41.2f, "E" },
        { 30.0, 0.0f, nullptr },
    };
    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.hz << " Hz at " << rate);
            ctltest::Root root;
            auto* d = root.make<PitchDetector> (189);
            root.root.setSampleRate ((long) rate);
            int64_t n = 0;
            bool sawA = false;
            for (int a = 0; a < 30 * 32; ++a)
            {
                float block[64];
                for (int i = 0; i < 64; ++i)
                    block[i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * c.hz * (double) n++ / rate));
                ctltest::feed (d->monoInputs[0], block, 64);
                sawA = sawA || (d->lastNote == 9 && d->sameCount > 2);
            }
            d->backgroundTasks();
            if (c.name == nullptr)
            {
                EXPECT_EQ (root.root.errorParam->text, "Flash:TUNER 999");
                EXPECT_EQ (d->smoothedPitch, 0.0f);
                continue;
            }
            EXPECT_TRUE (root.root.errorParam->text.endsWith (juce::String (" ") + c.name)) << root.root.errorParam->text;
            EXPECT_EQ (d->note->getDispVal (false), c.name);
            EXPECT_EQ (sawA, c.hz == 440.0);
            if (c.reads > 0.0f)
            {
                EXPECT_NEAR (1200.0 * std::log2 (d->smoothedPitch / c.reads), 0.0, 8.0);
            }
        }
}

TEST_F (Tuner, TheNoteTableStartsAnOctaveBelow55Hz)
{
    ASSERT_EQ (det->noteTable.size(), (size_t) (12 + 792) * 11);
    EXPECT_EQ (det->noteTable[0].freq, 27.5f);
    EXPECT_EQ (det->textOf (0), "TUNER 0 A");
    EXPECT_EQ (det->noteTable[12 * 11].freq, 55.0f);
    EXPECT_EQ (det->textOf (12 * 11 + 6), "TUNER -5 A#");
    EXPECT_EQ (det->textOf (12 * 11 + 10), "TUNER -1 A#");
    EXPECT_NEAR (det->noteTable[(12 + 36) * 11].freq, 440.0f, 1e-3f);
    EXPECT_EQ (det->textOf ((12 + 36) * 11 + 1), "TUNER 1 A");
    EXPECT_TRUE (std::is_sorted (det->noteTable.begin(), det->noteTable.end(),
                                 [] (auto& a, auto& b) { return a.freq < b.freq; }));
    // A label covers the pitches below its entry: 300 Hz lies 37 cents above D, 43.07 Hz 77 cents
    // above E.
    EXPECT_EQ (det->textOf (det->entryAbove (300.0f)), "TUNER -5 D#");
    EXPECT_EQ (det->textOf (det->entryAbove (43.07f)), "TUNER -4 F");

    EXPECT_EQ (PitchDetector::window (0, 4096), 0.0);
    EXPECT_NEAR (PitchDetector::window (4095, 4096), 0.0, 1e-15);
    EXPECT_NEAR (PitchDetector::window (2047, 4096), 1.0, 1e-6);
}

TEST_F (Tuner, RatesSleepAndHostileInput)
{
    EXPECT_NEAR (det->smoothingFactor(), 0.63537f, 5e-5f);
    EXPECT_EQ (det->analysisRate, 44100.0f);
    r.root.setSampleRate (48000);
    EXPECT_EQ (det->analysisRate, 48000.0f);
    EXPECT_NEAR (det->smoothingFactor(), (float) std::exp (-20000.0 / 48000.0), 1e-6f);
    r.root.setSampleRate (44100);

    sleepstate::tell (det->monoInputs[0], true);
    EXPECT_EQ (shown(), "Timeout:");

    // Frames holding NaN, infinities or huge values show no pitch and leave the readings finite.
    analyses (440.0, 12);
    EXPECT_EQ (noteName(), "A");
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1e30f };
    for (float v : hostile)
    {
        SCOPED_TRACE (v);
        for (int i = 0; i < 2 * 2048; i += 64)
        {
            float block[64];
            std::fill (std::begin (block), std::end (block), 0.1f);
            block[i % 64 == 0 ? 7 : 0] = v;
            ctltest::feed (det->monoInputs[0], block, 64);
        }
        EXPECT_EQ (shown(), "Flash:TUNER 999");
        EXPECT_TRUE (std::isfinite (det->pitch->getModulatedVal (0)));
        EXPECT_TRUE (std::isfinite (freq->back()));
        EXPECT_TRUE (std::isfinite (det->smoothedPitch));
    }
    analyses (440.0, 12);
    EXPECT_EQ (shown(), "Flash:TUNER 1 A");
}

TEST_F (Tuner, AnalysesAndAMelodyAllocateNothing)
{
    auto* melody = r.make<MelodySeq> (181);
    melody->density->setVal (0.7f, obsValueChanged);
    float block[64];
    int64_t n = 0;
    allocation::Counter counter;
    for (int b = 0; b < 20 * 32; ++b)
    {
        for (int i = 0; i < 64; ++i)
            block[i] = (float) (0.5 * std::sin (0.06 * (double) n++));
        ctltest::feed (det->monoInputs[0], block, 64);
    }
    melody->generate();
    melody->tick (64);
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_GT (det->smoothedPitch, 0.0f);
}
