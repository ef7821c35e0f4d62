/*
 * Runs the control sources (three oscillators, a noise generator, a sample and hold) against
 * expected cycle lengths, tables, levels and sampling instants. A Source builds one module through
 * the factory and wires it to a sink; a test sets parameters, calls update() to have the
 * oscillators take them over, then ticks blocks and examines what the sink gathered. The modules
 * depend on process-wide state, namely the clock position, the oscillator speed, the sync switch
 * and the noise sequence, so whatever a test changes there has to be put back for the next one.
 */
#include "framework/graph/DspModuleFactory.h"
#include "framework/graph/GlobalClock.h"
#include "framework/graph/TypedParams.h"
#include "lighting/DmxUniverse.h"
#include "modules/DspModulator.h"
#include "modules/NoiseGenerator.h"
#include "modules/SampleAndHold.h"
#include "support/AllocationCount.h"
#include "tests/modules/ControlFixtures.h"
#include "tests/modules/SinkModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>

namespace
{
// Must not exceed ctltest::kBlock, also 64: the LastBlock sink in the range-end test copies each
// block into an array of that size.
constexpr int kControlBlock = 64;

// Keeps the process-wide clock, oscillator speed and sync switch as a test found them.
struct ProcessWideState
{
    ProcessWideState() = default;
    // Keepers nest: locals are destroyed in reverse order, so the one declared first restores last
    // and its values win. That is why tests that move the clock before they build a Source declare
    // a ProcessWideState of their own ahead of it.
    ~ProcessWideState()
    {
        clockInst->samplePosition = position;
        oscillatorClock.modClockSpeed = speed;
        oscillatorClock.useSyncToClock = sync;
    }
    ProcessWideState (const ProcessWideState&) = delete;
    ProcessWideState& operator= (const ProcessWideState&) = delete;

    // These initialisers take the snapshot at construction. As the base of Source they run before
    // the factory makes the module, and the restore comes after the module is gone.
    int64_t position = clockInst->samplePosition;
    float speed = oscillatorClock.modClockSpeed;
    bool sync = oscillatorClock.useSyncToClock;
};

// A control source made by the factory with its output on a sink.
struct Source : ProcessWideState
{
    explicit Source (DspId id, unsigned rate = 44100) : module (DspModuleFactory::createModule (&root, id, rate))
    {
        module->monoOutputs[0]->connectTo (sink.mono);
    }

    void set (const char* name, float v) { module->getParamByName (name)->setVal (v, obsValueChanged); }
    // The parameter stores a float that is not the index itself ("Saw Up" has index 3 but is also
    // chosen by 0.7), hence the translation through valueOfIndex(). The cast is unchecked, so the
    // name must belong to an EnumParam.
    void setIndex (const char* name, int i)
    {
        auto* p = static_cast<EnumParam*> (module->getParamByName (name));
        p->setVal (p->valueOfIndex (i), obsValueChanged);
    }
    void update() { module->updateParams (kControlBlock); }

    // The next `samples` output samples, ticked in blocks of 64.
    std::vector<float> run (size_t samples)
    {
        // The module moves on by whole blocks even when fewer samples are asked for: run (1)
        // advances it by 64 and drops 63, so the next run starts at the following block. The loop
        // ends only if tick() sends samples; the sample-and-hold tests push blocks into the input
        // instead.
        sink.clear();
        while (sink.left.size() < samples)
            module->tick (kControlBlock);
        sink.left.resize (samples);
        return sink.left;
    }

    // The order of these members matters. The module is built with a pointer to the root and
    // connected to the sink, so both must exist before it and outlive it.
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    SinkModule sink { &root };
    std::unique_ptr<ADspModule> module;
};

// Mean distance between the rises of a wave from its lowest quarter to its highest quarter.
double measuredCycle (const std::vector<float>& v)
{
    // Two thresholds give hysteresis: a rise counts only after the wave has been in its lowest
    // quarter, so ripple near the top or the middle adds none. For a wave from 0 to 1 they are
    // 0.25 and 0.75. The input must not be empty, as the minimum and maximum are dereferenced at
    // once.
    const auto [lo, hi] = std::minmax_element (v.begin(), v.end());
    const float low = *lo + 0.25f * (*hi - *lo), high = *lo + 0.75f * (*hi - *lo);
    std::vector<size_t> rises;
    bool armed = false;
    for (size_t i = 0; i < v.size(); ++i)
    {
        if (v[i] < low)
            armed = true;
        else if (armed && v[i] > high)
        {
            rises.push_back (i);
            armed = false;
        }
    }
    // One rise gives no distance. A flat wave ends here too: its low mark equals its value, so
    // nothing lies below it and the detector stays unarmed.
    if (rises.size() < 2)
        return 0.0;
    // The sum of the distances is just last minus first. Six cycles give about five distances, so
    // an error of one sample at an end shrinks to a fifth.
    return (double) (rises.back() - rises.front()) / (double) (rises.size() - 1);
}

// Index of "Saw Up" in the "Type" parameter.
constexpr int kSawUp = 3;
} // namespace

TEST (ControlOscillators, CycleLengths)
{
    struct Case
    {
        const char* what;
        DspId id;
        unsigned rate;
        std::function<void (Source&)> setUp;
        double cycle;
    };
    // Both helpers return a closure that runs later, from the table loop, so the arguments are
    // captured by value.
    auto speed = [] (float hz) { return [hz] (Source& s) { s.set ("Speed", hz); }; };
    auto period = [] (float ms, float clockSpeed) {
        return [ms, clockSpeed] (Source& s) {
            s.set ("Period", ms);
            oscillatorClock.modClockSpeed = clockSpeed;
        };
    };
    // Cycles are samples: rate / Hz, or ms x rate / 1000. The tempo row is a sixteenth of a beat:
    // 0.5 s x 44100 / 16 = 1378.125, cut to 1378 whole entries. At 20 kHz the 2.205 samples become
    // 2.
    const Case cases[] = {
        { "2 Hz", DspModulator::moduleId, 44100, speed (2), 22050 },
        { "10 Hz", DspModulator::moduleId, 44100, speed (10), 4410 },
        { "20 kHz", DspModulator::moduleId, 44100, speed (20000), 2 },
        { "2 Hz at 48 kHz", DspModulator::moduleId, 48000, speed (2), 24000 },
        { "1/16 at 120 bpm", TempoModulator::moduleId, 44100, [] (Source&) {}, 1378 },
        { "100 ms at 48 kHz", DspModulator2::moduleId, 48000, period (100, 1), 4800 },
        { "100 ms at twice the oscillator speed", DspModulator2::moduleId, 48000, period (100, 2), 2400 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Source s (c.id, c.rate);
        s.set ("Width", 1);
        s.setIndex ("Type", kSawUp);
        // Runs before update(), so that the row's speed or period is in place when the table is
        // worked out.
        c.setUp (s);
        s.update();
        EXPECT_NEAR (measuredCycle (s.run ((size_t) (c.cycle * 6))), c.cycle, 0.5);
    }
}

// Each oscillator's rate means the same cycles a second at every host rate: built at 44.1 kHz and
// updated once, as a graph is loaded, then prepared at the host's rate.
TEST (ControlOscillators, CyclesLastTheSameTimeAtEveryRate)
{
    struct Case
    {
        const char* what;
        DspId id;
        std::function<void (Source&)> setUp;
        double seconds;
    };
    const Case cases[] = {
        { "Speed 2 Hz", DspModulator::moduleId, [] (Source& s) { s.set ("Speed", 2); }, 0.5 },
        { "Speed 10 Hz", DspModulator::moduleId, [] (Source& s) { s.set ("Speed", 10); }, 0.1 },
        { "8 quarters of a beat at 120 bpm", TempoModulator::moduleId,
          [] (Source& s) {
              s.setIndex ("Unit", 3);
              s.set ("Period", 8);
          },
          1.0 },
        { "Period 250 ms", DspModulator2::moduleId, [] (Source& s) { s.set ("Period", 250); }, 0.25 },
    };
    for (unsigned rate : { 22050u, 44100u, 48000u, 96000u, 192000u })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate);
            Source s (c.id);
            // The speed scales the cycle of DspModulator2 (twice the speed halves 4800 samples to
            // 2400), so it is pinned to 1 for the expected seconds to hold.
            oscillatorClock.modClockSpeed = 1.0f;
            s.set ("Width", 1);
            s.setIndex ("Type", kSawUp);
            c.setUp (s);
            s.update();
            s.module->setSampleRate (rate);
            s.update();
            // This need not be whole: 0.25 s at 22050 Hz is 5512.5 samples. The tolerance is
            // therefore relative, 0.1 % or about 5.5 samples here.
            const double cycle = c.seconds * rate;
            EXPECT_NEAR (measuredCycle (s.run ((size_t) (cycle * 6))), cycle, cycle * 0.001);
        }
}

TEST (ControlOscillators, DspModulatorTableFollowsTheSpeed)
{
    struct Case
    {
        float hz;
        int64_t length;
        double samplesPerStep;
    };
    // Length times samples per step gives the cycle: 48000 / 2 = 24000 samples are played as 8000
    // entries of 3 samples each, while 10 Hz gets an entry for each of its 4800 samples. 20 kHz
    // asks for 2.4 samples and gets 2 entries.
    for (const auto& c : { Case { 2, 8000, 3 }, Case { 10, 4800, 1 }, Case { 20000, 2, 1 } })
    {
        SCOPED_TRACE (c.hz);
        Source s (DspModulator::moduleId, 48000);
        s.set ("Speed", c.hz);
        s.update();
        const auto& osc = static_cast<DspModulator&> (*s.module).record();
        EXPECT_EQ (osc.length, c.length);
        EXPECT_DOUBLE_EQ (osc.samplesPerStep, c.samplesPerStep);
    }
}

// The tempo oscillator's table only shrinks: "1/2" after "1/16" stretches the 1378 entries over 11025
// samples.
TEST (ControlOscillators, TempoModulatorKeepsItsShrunkTable)
{
    Source s (TempoModulator::moduleId);
    s.set ("Width", 1);
    s.setIndex ("Type", kSawUp);
    s.update();
    // A reference, so the checks below see what each later update() has done to the same
    // oscillator.
    const auto& osc = static_cast<TempoModulator&> (*s.module).record();
    EXPECT_EQ (osc.length, 1378);
    s.setIndex ("Unit", 5);
    s.update();
    EXPECT_EQ (osc.length, 1378);
    // About 8.0007 samples an entry. The step has to stay fractional: a whole 8 would give a cycle
    // of 11024 samples instead of 11025.
    EXPECT_NEAR (osc.samplesPerStep, 11025.0 / 1378.0, 1e-9);
    EXPECT_NEAR (measuredCycle (s.run (11025 * 6)), 11025.0, 0.5);
}

// "Bandlimited" plays a table of 1024 entries in either direction and keeps the cycle; shapes other
// than "Saw Up" then play their plain table.
TEST (ControlOscillators, BandLimitedKeepsTheCycleAndOtherShapesTheirTable)
{
    Source s (DspModulator2::moduleId, 48000);
    s.setIndex ("Type", kSawUp);
    s.update();
    // Covers switching on, off and on again, and leaves the switch on, which the table length and
    // the shape loop below rely on.
    for (int on : { 1, 0, 1 })
    {
        SCOPED_TRACE (on);
        s.setIndex ("Bandlimited", on);
        s.update();
        EXPECT_NEAR (measuredCycle (s.run (4800 * 6)), 4800.0, 1.0);
    }
    const auto& osc = static_cast<DspModulator2&> (*s.module).record();
    EXPECT_EQ (osc.length, 1024);
    // All the shape indices used in this file except 3, "Saw Up".
    for (int shape : { 0, 1, 2, 4 })
    {
        s.setIndex ("Type", shape);
        s.update();
        // The last sample of each block reads the entry the phase stands on.
        for (int block = 0; block < 50; ++block)
        {
            // Exactly one block, with no samples dropped, so the phase still stands where the last
            // returned sample was read. Asking for a part of a block would leave the phase ahead
            // of it.
            const float last = s.run (kControlBlock).back();
            ASSERT_EQ (last, osc.tableData()[(int64_t) osc.phase]) << shape;
        }
    }
}

// A band-limited "Saw Up" rises from "Min" to "Max" as the plain one does, at a low rate (all
// harmonics; the extremes are met) and a high one (a few; 44 samples a cycle catch the extremes only
// roughly).
TEST (ControlOscillators, BandLimitedSawUpRisesFromMinToMax)
{
    struct Case
    {
        float ms, rangeWithin;
    };
    // The output spans 8, from -2 to 6, so the tolerances are about 1 % of the span at 1 Hz and an
    // eighth of it at 1 kHz.
    for (auto [ms, rangeWithin] : { Case { 1000.0f, 0.1f }, Case { 1.0f, 1.0f } })
    {
        SCOPED_TRACE (ms);
        Source s (DspModulator2::moduleId);
        s.set ("Min", -2);
        s.set ("Max", 6);
        s.set ("Period", ms);
        s.setIndex ("Type", kSawUp);
        s.update();
        // 44100 samples for 1000 ms and 44 for 1 ms, where the fraction of 44.1 is cut off.
        const auto cycle = (size_t) (ms * 44.1f);
        const auto plain = s.run (3 * cycle);
        s.setIndex ("Bandlimited", 1); // both runs start at the start of the cycle
        s.update();
        const auto limited = s.run (3 * cycle);
        const auto [lo, hi] = std::minmax_element (limited.begin(), limited.end());
        EXPECT_NEAR (*lo, -2.0f, rangeWithin);
        EXPECT_NEAR (*hi, 6.0f, rangeWithin);
        // One table entry lasts cycle / 1024 samples, about 43 at 1 Hz, and a rise can be found
        // that much early or late. The extra sample covers the short cycle, whose entries last
        // less than one.
        EXPECT_NEAR (measuredCycle (limited), (double) cycle, (double) cycle / 1024.0 + 1.0); // within an entry
        // In step with the plain saw: strongly correlated (a falling saw would be anticorrelated).
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (size_t i = 0; i < limited.size(); ++i)
        {
            const double x = plain[i], y = limited[i];
            sx += x;
            sy += y;
            sxx += x * x;
            syy += y * y;
            sxy += x * y;
        }
        const double n = (double) limited.size();
        // The usual correlation coefficient, from running sums. It ignores offset and scale, so
        // ripple at the extremes hardly matters and the result speaks for direction and alignment:
        // near 1 in step, near -1 for a mirrored saw.
        const double correlation = (sxy - sx * sy / n) / std::sqrt ((sxx - sx * sx / n) * (syy - sy * sy / n));
        EXPECT_GT (correlation, 0.9);
    }
}

TEST (ControlOscillators, BandTableFollowsTheFrequency)
{
    Source s (DspModulator2::moduleId);
    s.setIndex ("Type", kSawUp);
    s.setIndex ("Bandlimited", 1);
    const auto& osc = static_cast<DspModulator2&> (*s.module).record();
    // The periods are 25, 100 and 5000 Hz; the band index grows with the frequency.
    for (auto [ms, band] : { std::pair { 40.0f, 0 }, std::pair { 10.0f, 2 }, std::pair { 0.2f, 8 } })
    {
        s.set ("Period", ms);
        s.update();
        EXPECT_EQ (osc.bandIndex, band) << ms;
    }
}

// Output = "Min" + ("Max" - "Min") x table: "Width" 0 flattens the wave at "Max", "Min" above "Max"
// turns it upside down, and "Type" 1.0 is "Saw Dn" where 0.7 is "Saw Up".
TEST (ControlOscillators, OutputRangeAndShapes)
{
    // Counts steps instead of comparing the ends: a rising saw has many small steps up and one
    // large drop a cycle, so the majority shows its direction wherever in the cycle the run
    // begins. A flat wave counts as not rising.
    auto rising = [] (const std::vector<float>& v) {
        int up = 0, down = 0;
        for (size_t i = 1; i < v.size(); ++i)
        {
            up += v[i] > v[i - 1];
            down += v[i] < v[i - 1];
        }
        return up > down;
    };
    {
        Source s (DspModulator::moduleId);
        s.set ("Width", 0);
        s.set ("Min", -3);
        s.set ("Max", 7);
        s.update();
        // With "Width" 0 the table must read 1 throughout: -3 + (7 - -3) x 1 = 7.
        for (float v : s.run (30000))
            ASSERT_EQ (v, 7.0f);
    }
    for (DspId id : { DspModulator::moduleId, DspModulator2::moduleId })
    {
        SCOPED_TRACE (id);
        Source s (id);
        // 10 Hz and 100 ms are the same cycle of 4410 samples. The 3000 samples of a run are less
        // than one cycle, so at most one jump falls into them.
        s.set (id == DspModulator::moduleId ? "Speed" : "Period", id == DspModulator::moduleId ? 10.0f : 100.0f);
        s.set ("Width", 1);
        auto* type = s.module->getParamByName ("Type");
        type->setVal (1.0f, obsValueChanged);
        s.update();
        EXPECT_FALSE (rising (s.run (3000)));
        type->setVal (0.7f, obsValueChanged);
        s.update();
        EXPECT_TRUE (rising (s.run (3000)));
        // Output becomes 1 + (0 - 1) x table, so a table rising from 0 to 1 comes out falling from
        // 1 to 0.
        s.set ("Min", 1);
        s.set ("Max", 0);
        s.update();
        const auto inverted = s.run (3000);
        EXPECT_FALSE (rising (inverted));
        EXPECT_GE (*std::min_element (inverted.begin(), inverted.end()), 0.0f);
        EXPECT_LE (*std::max_element (inverted.begin(), inverted.end()), 1.0f);
    }
}

TEST (ControlOscillators, PhaseJumpsToItsEntryAtTheNextUpdate)
{
    Source s (DspModulator::moduleId);
    s.set ("Speed", 10); // 4410 entries, one per sample
    s.set ("Width", 1);
    s.setIndex ("Type", kSawUp);
    s.update();
    // Moves the oscillator away from its start (16 blocks, 1024 samples), so the value checked
    // below has to come from the jump.
    s.run (1000);
    s.set ("Phase", 0.5f);
    s.update();
    // Entry trunc(4409 x 0.5) = 2204; the first sample steps on to 2205 of a ramp over 4409 entries.
    EXPECT_NEAR (s.run (1)[0], 2205.0f / 4409.0f, 1e-6f);
}

// "Trig" restarts the cycle at the phase when it rises through 0.5; touching 0.5 does not, and a held
// trigger restarts once.
TEST (ControlOscillators, TriggerRestartsOnARiseThroughHalf)
{
    struct Case
    {
        std::vector<float> trig;
        int restarts;
    };
    // A restart needs a value below 0.5 followed by one above it. Going from 0.5 to 1 does not
    // qualify, and after 0.6 the trigger must drop, here to 0.2, before 0.7 counts.
    const Case cases[] = {
        { { 0.0f, 1.0f }, 1 },
        { { 0.0f, 0.5f }, 0 },
        { { 0.5f, 1.0f }, 0 },
        { { 0.0f, 1.0f, 1.0f, 1.0f, 0.9f }, 1 },
        { { 0.0f, 0.6f, 0.2f, 0.7f }, 2 },
    };
    for (const auto& c : cases)
    {
        // A new module for each row, so no trigger value is remembered from the row before.
        Source s (DspModulator2::moduleId);
        s.set ("Phase", 0.25f);
        s.update();
        const auto& osc = static_cast<DspModulator2&> (*s.module).record();
        // Copied by value: osc is a reference and its phase moves on with each tick.
        const float start = osc.phase;
        auto* trig = s.module->monoInputs[0];
        int restarts = 0;
        for (float x : c.trig)
        {
            // Ticks a full block of 64 so the phase leaves the start; finding it back at the start
            // after the trigger then means a restart.
            s.run (7);
            float block[1] = { x };
            EXPECT_EQ (trig->processSample (block, 1), 0u);
            restarts += osc.phase == start;
        }
        EXPECT_EQ (restarts, c.restarts);
        // A probe on the trigger, a null block of length 0, must hand back the latency it was
        // given.
        EXPECT_EQ ((s.module.get()->*(trig->process)) (nullptr, 0, 33, false), 33u);
    }
}

// With "Sync" on, oscillators made at different clock positions run in step after their next update.
TEST (ControlOscillators, SyncedOscillatorsRunInStep)
{
    ProcessWideState keep;
    // Set here as well as the "Sync" parameter of each oscillator below.
    oscillatorClock.useSyncToClock = true;
    clockInst->samplePosition = 12345;
    Source a (DspModulator2::moduleId);
    // Puts the first oscillator at a different point of its cycle from the second, which has not
    // run at all.
    a.run (5000);
    clockInst->samplePosition = 9876543;
    Source b (DspModulator2::moduleId);
    // Both updates must see the same clock position, because that is what the two phases are
    // derived from. Changing it between them would pull the oscillators apart.
    clockInst->samplePosition = 4400000;
    for (auto* s : { &a, &b })
    {
        s->set ("Period", 37);
        s->setIndex ("Sync", 1);
        s->update();
    }
    EXPECT_EQ (a.run (5000), b.run (5000));
}

TEST (NoiseGenerator, OneSequenceForTheProcess)
{
    // Pins the recurrence at compile time. The same number gives the first sample checked below:
    // 3326011249 / 2^32 - 0.5 = 0.27440.
    static_assert (NoiseGenerator::nextState (2222) == 3326011249u);
    // The sequence is not part of ProcessWideState, so this test saves it here and writes it back
    // at its end.
    const auto kept = NoiseGenerator::sequence.load();
    NoiseGenerator::sequence = NoiseGenerator::kFirstState;
    Source a (NoiseGenerator::moduleId), b (NoiseGenerator::moduleId);
    // The two declarators are evaluated left to right: the first generator draws 64 states and the
    // second continues with the next 64. Swapping them would fail the replay below.
    const auto first = a.run (kControlBlock), second = b.run (kControlBlock);
    EXPECT_NEAR (first[0], 0.27440f, 1e-5f);

    // Replays the states with one variable carried over from the first block to the second, which
    // is what shows that both generators share a sequence.
    uint32_t s = NoiseGenerator::kFirstState;
    for (const auto* block : { &first, &second })
        for (float v : *block)
        {
            s = NoiseGenerator::nextState (s);
            ASSERT_EQ (v, (float) s / 4294967296.0f - 0.5f);
        }

    // Equal ends leave a range of width 0, so the output must be exactly that value. No update()
    // comes in between: the noise has to follow the new range from the next tick on.
    a.set ("Min", 0.3f);
    a.set ("Max", 0.3f);
    for (float v : a.run (500))
        ASSERT_EQ (v, 0.3f);
    // With "Min" above "Max" the samples must still stay between the two.
    a.set ("Min", 0.8f);
    a.set ("Max", -0.2f);
    for (float v : a.run (5000))
        ASSERT_TRUE (v >= -0.2f && v <= 0.8f) << v;
    NoiseGenerator::sequence = kept;
}

TEST (SampleAndHold, HoldsOnTheClockGrid)
{
    struct Case
    {
        const char* what;
        unsigned rate;
        int64_t clock;
        float holdMs, phase;
        std::vector<size_t> instants; // the first few samples that take a new value
    };
    // With the clock at p and a hold of h samples, sample i takes a value when p + i + 1 is a
    // multiple of h, shifted by the phase. 48 samples give 47, 95, 143, and half of 48 moves 47 to
    // 71. An hour is a multiple of 48, so 5 samples past it the first instant is 48 - 5 - 1 = 42.
    // 44.1 samples are cut to 44, and 0.441 is raised to 1.
    const Case cases[] = {
        { "1 ms at 48 kHz", 48000, 0, 1, 0, { 47, 95, 143 } },
        { "1 ms at 44.1 kHz", 44100, 0, 1, 0, { 43, 87, 131 } },
        { "phase 0.5 shifts by 24", 48000, 0, 1, 0.5f, { 71, 119, 167 } },
        { "an hour in, exactly on the grid", 48000, 3600 * 48000 + 5, 1, 0, { 42, 90, 138 } },
        { "under one sample holds one", 44100, 0, 0.01f, 0, { 0, 1, 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessWideState keep;
        // Set before the module is built and updated, so the grid is laid from this position. The
        // Source then snapshots this value; the keeper above brings back the real one.
        clockInst->samplePosition = c.clock;
        Source s (SampleAndHold::moduleId, c.rate);
        s.set ("Hold Time", c.holdMs);
        s.update();
        s.set ("Phase", c.phase);
        s.update(); // the phase takes the hold length of the update before
        // The inputs 1, 2, 3 and so on are distinct and not 0, so an output equal to its own input
        // can only be a freshly taken value, not a held one or the initial 0.
        std::vector<float> in (200);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (float) i + 1.0f;
        s.sink.clear();
        // Blocks of 64, 64, 64 and 8. The test leaves the clock alone between them, so the
        // instants in the later blocks, such as 95 and 143, depend on the module counting its
        // samples across block borders.
        for (size_t at = 0; at < in.size(); at += kControlBlock)
            s.module->monoInputs[0]->processSample (in.data() + at, (int) std::min<size_t> (kControlBlock, in.size() - at));
        const auto& out = s.sink.left;
        EXPECT_EQ (out[0], c.instants[0] == 0 ? 1.0f : 0.0f); // 0 until the first instant
        std::vector<size_t> taken;
        for (size_t i = 0; i < out.size() && taken.size() < c.instants.size(); ++i)
            if (out[i] == in[i])
                taken.push_back (i);
        EXPECT_EQ (taken, c.instants);
    }
}

TEST (SampleAndHold, ProbePassesThroughAndChangesNothing)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    // Its output is connected to nothing, so there is no one to answer the probe.
    SampleAndHold alone (SampleAndHold::moduleId, "Sample & Hold", 44100, &root);
    EXPECT_EQ (alone.process (nullptr, 0, 3, false), kNoLatency);

    Source s (SampleAndHold::moduleId);
    // The sink's answer to a call; the probes below must bring it back through the module
    // unchanged.
    s.sink.reply = 7;
    clockInst->samplePosition = 0;
    s.update();
    for (int probe = 0; probe < 50; ++probe)
        EXPECT_EQ (s.module->monoInputs[0]->processSample (nullptr, 0), 7u);
    // From clock 0 the first instant is the 44th sample: 43 samples still give the initial 0 and
    // one more takes the 2. If probes counted as samples, the value would be taken earlier.
    std::vector<float> x (44, 2.0f);
    s.module->monoInputs[0]->processSample (x.data(), 43);
    EXPECT_EQ (s.sink.left, std::vector<float> (43, 0.0f)); // the probes counted no sample
    s.module->monoInputs[0]->processSample (x.data(), 1);
    EXPECT_EQ (s.sink.left.back(), 2.0f);
}

// Every parameter swept to its range ends, with the oscillator speed at 0 and the clock near 2^63:
// tables are never read outside their entries (the sanitizer build checks that), the output stays
// finite and modulating the wave allocates nothing.
TEST (ControlSources, RangeEndsAndClockExtremes)
{
    ProcessWideState keep;
    // A fixed seed, so a failing round can be repeated.
    std::mt19937 gen (7);
    // At the largest int64_t there is no room to add even one sample, so a plain signed addition
    // would overflow.
    const int64_t positions[] = { 0, 1, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() - 12345,
                                  int64_t (1) << 62 };
    for (DspId id : { DspModulator::moduleId, TempoModulator::moduleId, DspModulator2::moduleId,
                      NoiseGenerator::moduleId, SampleAndHold::moduleId })
    {
        SCOPED_TRACE (id);
        CompoundModule root ("Pellaro", 44100, nullptr, true);
        // This sink stores into a fixed array. One that grows a vector would add its own
        // allocations to the count.
        ctltest::LastBlock check (&root);
        std::unique_ptr<ADspModule> m (DspModuleFactory::createModule (&root, id, 96000));
        m->monoOutputs[0]->connectTo (check.in);
        bool finite = true;
        float in[kControlBlock];
        std::fill (in, in + kControlBlock, 0.5f);
        int allocations = 0;
        for (int round = 0; round < 200; ++round)
        {
            for (auto* p : m->params)
            {
                // A parameter's min may lie above its max, so the two are sorted first.
                const float lo = std::min (p->min, p->max), hi = std::max (p->min, p->max);
                p->setVal (gen() % 2 == 0 ? lo : hi, obsValueChanged);
            }
            // The cycles of 5 positions, 3 speed steps and 2 sync states share no factor, so each
            // combination turns up within 30 rounds.
            clockInst->samplePosition = positions[(size_t) round % std::size (positions)];
            oscillatorClock.modClockSpeed = round % 3 == 0 ? 0.0f : 1.0f;
            oscillatorClock.useSyncToClock = round % 2 == 0;
            // Starts after the parameters are set and is read before check.block() builds its
            // vector, so only the module's update, tick and input calls are counted.
            allocation::Counter counter;
            m->updateParams (kControlBlock);
            m->tick (kControlBlock);
            for (auto* pin : m->monoInputs)
                pin->processSample (in, kControlBlock);
            allocations += counter.allocations();
            for (float v : check.block())
                finite = finite && std::isfinite (v);
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_TRUE (finite);
        // Shows that the last block was a full one, so the finite check did not pass on an empty
        // block.
        EXPECT_EQ (check.count, kControlBlock);
    }
}

// The lighting engine's oscillator speed, written on another thread while an oscillator runs.
TEST (ControlOscillators, SpeedFromAnotherThread)
{
    ProcessWideState keep;
    Source s (DspModulator2::moduleId);
    s.setIndex ("Sync", 1);
    std::atomic<bool> done { false };
    std::thread engine ([&] {
        for (int i = 0; ! done.load(); ++i)
        {
            oscillatorClock.modClockSpeed = i % 2 == 0 ? 1.0f : 2.0f;
            oscillatorClock.useSyncToClock = i % 3 != 0;
            std::this_thread::yield();
        }
    });
    // Ticks directly instead of through run(), which would clear the sink: all 128000 samples stay
    // there for the check at the end. Updating on each pass lets speed and sync changes arrive
    // while the wave is playing.
    for (int i = 0; i < 2000; ++i)
    {
        s.update();
        s.module->tick (kControlBlock);
    }
    // The thread must be joined before the function is left: destroying a joinable std::thread
    // ends the program, and the keeper restores the same variables the thread writes. So the
    // assertions that can return early come after the join.
    done = true;
    engine.join();
    for (float v : s.sink.left)
        ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
}
