/*
 * Checks three delay modules by the sound they give back. Most tests set parameters on a Rig, send
 * an impulse through the module and compare the positions of the output's peaks with delays worked
 * out by hand. Where peaks say too little, noise or ramps let each output sample be predicted from
 * earlier input. SimpleDelay is also called directly, once to see that it writes into the caller's
 * block and once while a second thread edits its parameters.
 */
#include "framework/graph/HostInfo.h"
#include "support/GraphFakes.h"
#include "modules/delay.h"
#include "tests/modules/DelayRig.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace delaytest;

namespace
{
// Where each channel's response to an impulse at 0 peaks.
std::pair<std::vector<size_t>, std::vector<size_t>> impulsePeaks (Rig& rig, size_t span)
{
    const auto [l, r] = rig.run (impulse (span), impulse (span));
    return { peaks (l), rig.stereo() ? peaks (r) : std::vector<size_t> {} };
}

using Offsets = std::vector<size_t>;
} // namespace

TEST (TempoDel, DelayIsWholeNoteUnitsAtTheHostTempo)
{
    struct Case
    {
        const char* what;
        DspId id;
        double hostTempo;
        float ownTempo;
        // Index into "Unit", as a fraction of a beat: 0 is 1/16, 1 is 1/8, 3 is 1/4, 4 is 1/3 and
        // 5 is 1/2.
        int unit;
        float left, right;
        Offsets expectLeft, expectRight;
        float shownTempo;
    };
    // At 120 bpm and 44.1 kHz a beat is 22050 samples. A 1/16 unit is 1378.125 samples, heard at
    // 1378, and two 1/8 units are 5512.5, heard at 5512: the product is cut to a whole sample. At
    // 90 bpm a beat is 29400 samples, so 16 beats would need 470400, past the ring's last position
    // of 440999. Host tempo 300 gives 8820 / 16 = 551 although the parameter shows 250.
    const Case cases[] = {
        { "1/16 x 1", TempoDel::monoId, 120, 120, 0, 1, 0, { 1378 }, {}, 120 },
        { "1/4 x 4 is one beat", TempoDel::monoId, 120, 120, 3, 4, 0, { 22050 }, {}, 120 },
        { "1/3 x 3 is one beat", TempoDel::monoId, 120, 120, 4, 3, 0, { 22050 }, {}, 120 },
        { "1/2 x 32", TempoDel::monoId, 120, 120, 5, 32, 0, { 352800 }, {}, 120 },
        { "stereo 1/8 x 1 and x 2", TempoDel::stereoId, 120, 120, 1, 1, 2, { 2756 }, { 5512 }, 120 },
        { "host 300: the delay follows, Tempo shows 250", TempoDel::monoId, 300, 120, 0, 1, 0, { 551 }, {}, 250 },
        { "90 bpm, 1/2 x 32 is held at the ring's end", TempoDel::monoId, 90, 120, 5, 32, 0, { 440999 }, {}, 90 },
        { "no host tempo: its own", TempoDel::stereoId, 0, 60, 3, 4, 1, { 44100 }, { 11025 }, 60 },
        { "between whole units: the floor", TempoDel::monoId, 120, 120, 3, 2.7f, 0, { 11025 }, {}, 120 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (c.id);
        rig.root.hostInfo->tempo = c.hostTempo;
        rig.set ("Tempo", c.ownTempo);
        rig.setIndex ("Unit", c.unit);
        if (rig.stereo())
        {
            rig.set ("Delay L", c.left);
            rig.set ("Delay R", c.right);
        }
        else
            rig.set ("Delay", c.left);
        FakeModule modulator (&rig.root);
        if (c.left != std::floor (c.left)) // under modulation a delay may sit between whole units
        {
            // The base value 1 plus the pushed offset 1.7 makes 2.7. Its floor is 2 units of a
            // quarter beat, 2 x 5512.5 = 11025 samples.
            rig.set ("Delay", 1);
            modulator.monoOut->connectTo (rig.param ("Delay"));
            std::vector<float> offset (kBlock, c.left - 1.0f); // added to the parameter's own value
            modulator.monoOut->push (offset.data(), kBlock, 0, false);
        }
        rig.update();
        const auto [l, r] = impulsePeaks (rig, std::max (c.expectLeft[0], c.expectRight.empty() ? 0 : c.expectRight[0]) + 100);
        EXPECT_EQ (l, c.expectLeft);
        EXPECT_EQ (r, c.expectRight);
        EXPECT_EQ (rig.param ("Tempo")->getUnmodulatedVal(), c.shownTempo);
    }
}

TEST (TempoDel, PassesTheInputBeforeTheFirstUpdateAndTheProbeUnchanged)
{
    Rig rig (TempoDel::stereoId);
    const auto [l, r] = impulsePeaks (rig, 200);
    EXPECT_EQ (l, Offsets { 0 });
    EXPECT_EQ (r, Offsets { 0 });
    // The probe comes after the update, so 17 coming back as 17 shows that a delay in force is not
    // reported as latency.
    rig.update();
    EXPECT_EQ (rig.probe (17), 17u);
}

TEST (TempoDel, ARateRiseLengthensTheRing)
{
    Rig rig (TempoDel::monoId);
    rig.module->setSampleRate (96000);
    rig.root.hostInfo->tempo = 60;
    rig.setIndex ("Unit", 5);
    rig.set ("Delay", 18); // 9 s at 60 bpm: beyond the ring built at 44.1 kHz, within one of 96 kHz
    rig.update();
    // The units are half beats, half a second each at 60 bpm, so 18 of them make 9 s, or 864000
    // samples at 96 kHz. A ring of 441000 samples could not hold that.
    EXPECT_EQ (impulsePeaks (rig, 864100).first, Offsets { 864000 });
}

TEST (ModDelay, WholeSampleDelaysAndTheirLatency)
{
    // Samples mode counts in samples of 44.1 kHz: 100 x 48000 / 44100 = 108.8, cut to 108. Only
    // those rows add to the probe; the time mode rows add 0 even at a delay of 440999.
    const struct
    {
        const char* what;
        DspId id;
        unsigned rate;
        const char* param;
        float value;
        size_t expected;
        uint32_t probeAdds; // with "DelComp" on
    } cases[] = {
        { "time mode, 100 ms", 5, 44100, "Delay", 100, 4410, 0 },
        { "time mode, 0 passes the input", 20, 44100, "Delay", 0, 0, 0 },
        { "time mode, stereo", 22, 48000, "Delay", 100, 4800, 0 },
        { "time mode, 10 s is held at the ring's end", 45, 44100, "Delay", 10000, 440999, 0 },
        { "samples mode, 100 at 44.1 kHz", 84, 44100, "Samples", 100, 100, 100 },
        { "samples mode, 100 at 48 kHz is 108", 84, 48000, "Samples", 100, 108, 108 },
        { "samples mode, stereo", 85, 44100, "Samples", 250, 250, 250 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (c.id, c.rate);
        rig.set (c.param, c.value);
        const auto [l, r] = impulsePeaks (rig, c.expected + 100);
        EXPECT_EQ (l, Offsets { c.expected });
        if (rig.stereo())
        {
            EXPECT_EQ (r, Offsets { c.expected });
        }
        EXPECT_EQ (rig.probe (5), 5 + c.probeAdds);
        rig.setIndex ("DelComp", 0);
        EXPECT_EQ (rig.probe (5), 5u);
    }
}

// Interpolated reads: 1.5 samples is the mean of the two neighbours, 1.3 samples 0.7 and 0.3 of them,
// at every position of a ring run through more than once (its wrap and 9.9 s into it included).
TEST (ModDelay, InterpolatedReadsBetweenSamples)
{
    constexpr double rate = 44100.0;
    const auto x = noise ((size_t) (10.2 * rate), 11);
    for (DspId id : { 5, 22 })
        for (double d : { 1.5, 1.3 })
        {
            SCOPED_TRACE (std::to_string (id) + " at " + std::to_string (d));
            Rig rig (id);
            rig.setIndex ("Interpolate", 1);
            rig.set ("Delay", (float) (d * 1000.0 / rate));
            const auto [l, r] = rig.run (x, x);
            const auto f = (float) (d - 1.0);
            for (size_t n = 2; n < x.size(); ++n)
            {
                const float want = (1.0f - f) * x[n - 1] + f * x[n - 2];
                ASSERT_NEAR (l[n], want, 1e-5f) << n;
                if (rig.stereo())
                {
                    ASSERT_NEAR (r[n], want, 1e-5f) << n;
                }
            }
        }
}

// A change of "Clear" to above 0.5 empties the ring once; a fall, or no change, leaves it alone.
TEST (ModDelay, ClearEmptiesTheRingOnTheWayUp)
{
    Rig rig (84);
    const auto x = noise (200, 5);
    const std::vector<float> silence (100, 0.0f);
    // 200 samples go in against a delay of 100, so samples 100 to 199 are still in the ring when a
    // run ends. 100 samples of silence push out exactly those, or zeros if the ring was emptied.
    const std::vector<float> heldBack (x.begin() + 100, x.end());

    rig.run (x);
    rig.set ("Clear", 1);
    rig.update();
    EXPECT_TRUE (peaks (rig.runMono (silence), 0.0f).empty());

    // "Clear" is still 1 from before, so this update sees no change and must keep the ring.
    rig.run (x);
    rig.update();
    EXPECT_EQ (rig.runMono (silence), heldBack);

    rig.run (x);
    rig.set ("Clear", 0);
    rig.update();
    EXPECT_EQ (rig.runMono (silence), heldBack);
}

TEST (SimpleDelay, DefaultEchoesOnTheLeft)
{
    Rig rig (SimpleDelay::moduleId);
    rig.run (std::vector<float> (kBlock, 0.0f)); // the cross-fade that reset starts
    // The 9000 samples reach past the second echo at 8820 and stop before a third at 13230. The
    // first echo is the input at level 0.5; the second has been round the feedback once, so 0.5 x
    // 0.5 = 0.25. The right input is silent and its output must be too: nothing crosses over at
    // the default width.
    const auto [l, r] = rig.run (impulse (9000), std::vector<float> (9000, 0.0f));
    EXPECT_EQ (peaks (l), (Offsets { 0, 4410, 8820 }));
    EXPECT_FLOAT_EQ (l[0], 1.0f);
    EXPECT_NEAR (l[4410], 0.5f, 1e-6f);
    EXPECT_NEAR (l[8820], 0.25f, 1e-6f);
    EXPECT_TRUE (peaks (r, 1e-9f).empty());
}

TEST (SimpleDelay, WidthZeroSpreadsBothEchoesEvenly)
{
    Rig rig (SimpleDelay::moduleId);
    rig.set ("Width", 0);
    rig.run (std::vector<float> (kBlock, 0.0f));
    // Unequal impulses tell the echoes apart: the left send of 1 returns after 4410 samples and
    // the right send of 2 after 6615, each at level 0.5 and split in half, so both channels hold
    // 0.25 and then 0.5.
    const auto [l, r] = rig.run (impulse (7000), impulse (7000, 0, 2.0f));
    EXPECT_EQ (peaks (l), (Offsets { 0, 4410, 6615 }));
    EXPECT_EQ (peaks (r), (Offsets { 0, 4410, 6615 }));
    for (const auto& out : { l, r })
    {
        EXPECT_NEAR (out[4410], 0.5f * 0.5f * 1.0f, 1e-6f);
        EXPECT_NEAR (out[6615], 0.5f * 0.5f * 2.0f, 1e-6f);
    }
}

// At "Delay L" 0 the read position is the write position: the output holds the send at once, and it
// is written into the block the module was given.
TEST (SimpleDelay, WorksInPlaceAndReadsWhatItJustWroteAtDelayZero)
{
    Rig rig (SimpleDelay::moduleId);
    rig.set ("Delay L", 0);
    rig.run (std::vector<float> (kBlock, 0.0f));
    auto left = impulse (kBlock);
    std::vector<float> right (kBlock, 0.0f);
    // Drops the warm-up block, so the sink holds just the block processed next and can be compared
    // with it whole.
    rig.sink.clear();
    static_cast<SimpleDelay&> (*rig.module).process (left.data(), right.data(), kBlock, 0, false);
    EXPECT_FLOAT_EQ (left[0], 1.5f);
    EXPECT_EQ (rig.sink.left, left);
}

// A "Delay L" change fades linearly from the old delay to the new one over "SoftMs" and leaves the
// right channel's delay alone.
TEST (SimpleDelay, DelayChangeCrossFadesLinearly)
{
    for (auto [softMs, fadeLength] : { std::pair { 1.0f, 44 }, std::pair { 100.0f, 4410 } })
    {
        SCOPED_TRACE (softMs);
        Rig rig (SimpleDelay::moduleId);
        rig.set ("Fb L", 0);
        rig.set ("Fb R", 0);
        rig.set ("Level", 1);
        rig.set ("SoftMs", softMs);
        // The change falls on a block boundary, late enough for xl[n - 8820] to exist, and leaves
        // at least 8192 samples, more than the longest fade of 4410.
        const size_t total = 66150 + 8192, change = 66150 - 66150 % kBlock;
        std::vector<float> xl (total), xr (total);
        for (size_t n = 0; n < total; ++n)
        {
            // On a ramp the old and new echo differ by 4410 x 1e-5 = 0.0441 at every sample, so
            // their mix can be solved for at each k.
            xl[n] = 1e-5f * (float) n;
            xr[n] = -2e-5f * (float) n;
        }
        rig.run ({ xl.begin(), xl.begin() + (long) change }, { xr.begin(), xr.begin() + (long) change });
        rig.set ("Delay L", 200);
        const auto [l, r] = rig.run ({ xl.begin() + (long) change, xl.end() }, { xr.begin() + (long) change, xr.end() });
        for (size_t k = 0; k < l.size(); ++k)
        {
            const size_t n = change + k;
            const float oldEcho = xl[n - 4410], newEcho = xl[n - 8820];
            // With no feedback and a level of 1, output minus input is the echo alone. At k = 22
            // of a 44-sample fade it lies halfway between the old and new echo, so weightNew is
            // 0.5.
            const float weightNew = ((l[k] - xl[n]) - oldEcho) / (newEcho - oldEcho);
            const float want = k < (size_t) fadeLength ? (float) k / (float) fadeLength : 1.0f;
            ASSERT_NEAR (weightNew, want, 1e-3f) << k;
            ASSERT_NEAR (r[k] - xr[n], xr[n - 6615], 5e-4f * std::abs (xr[n - 6615])) << k; // the weights drift a little as they step
        }
    }
}

// Delay and feedback edits from another thread while audio runs: the values reach the audio thread
// through the module's hand-over alone (the thread sanitizer build checks that), and the output
// stays sound.
TEST (SimpleDelay, EditsFromAnotherThreadDuringAudio)
{
    Rig rig (SimpleDelay::moduleId);
    auto& delay = static_cast<SimpleDelay&> (*rig.module);
    auto* delayL = rig.param ("Delay L");
    auto* fbL = rig.param ("Fb L");
    std::atomic<bool> done { false };
    std::thread editor ([&] {
        for (int i = 0; ! done.load(); ++i)
        {
            delayL->setVal (i % 2 == 0 ? 300.0f : 50.0f, obsValueChanged);
            fbL->setVal (i % 3 == 0 ? 0.9f : 0.2f, obsValueChanged);
            std::this_thread::yield();
        }
    });
    auto left = noise (kBlock, 1), right = noise (kBlock, 2);
    // Gathered in a flag and checked after the join: leaving the test early would destroy a thread
    // that is still joinable, which ends the program.
    bool finite = true;
    for (int block = 0; block < 4000; ++block)
    {
        // Fresh copies for each block, because process overwrites the buffers it is given.
        auto l = left, r = right;
        delay.process (l.data(), r.data(), kBlock, 0, false);
        for (int i = 0; i < kBlock; ++i)
            finite = finite && std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]);
    }
    done = true;
    editor.join();
    EXPECT_TRUE (finite);
}
