#include "DmxUniverseFixture.h"
#include "EngineTickHelpers.h"
#include "tests/support/FxEngineState.h"

#include "framework/presets/CmPresetBank.h"
#include "framework/graph/GlobalClock.h"
#include "framework/graph/HostInfo.h"
#include "framework/presets/PresetControl.h"
#include "framework/presets/ShowManager.h"
#include "support/AllocationCounter.h"
#include "support/GraphFakes.h"
#include "support/PresetFakes.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
// Feeds `seconds` of a signal through the universe in 64-sample sub-blocks, module tick first as
// the root does, and returns the highest level each band reached.
template <typename Signal>
std::array<float, 4> feed (DmxUniverse& u, double seconds, Signal signal, double skipSeconds)
{
    std::array<float, 4> peaks {};
    const int total = (int) (seconds * u.sampleRate), skip = (int) (skipSeconds * u.sampleRate);
    float l[64], r[64];
    for (int start = 0; start < total; start += 64)
    {
        for (int s = 0; s < 64; ++s)
            l[s] = r[s] = signal ((start + s) / u.sampleRate);
        u.tick (64);
        u.process2 (l, r, 64, 0, false);
        if (start >= skip)
            for (int b = 0; b < 4; ++b)
                peaks[(size_t) b] = std::max (peaks[(size_t) b], u.bandLevels[b]);
    }
    return peaks;
}

float sine (double hz, double t)
{
    return (float) std::sin (2.0 * std::numbers::pi * hz * t);
}
} // namespace

TEST (EngineTick, BandLevelsAreSignedPeaksOfTheirBand)
{
    UniverseRig rig;
    auto& u = *rig.universe;

    // Levels over the second half second, once the filters have settled.
    const auto sub = feed (u, 1.0, [] (double t) { return sine (40.0, t); }, 0.5);
    EXPECT_GT (sub[0], 0.7f);
    EXPECT_LT (sub[2], 0.1f);
    EXPECT_LT (sub[3], 0.1f);

    // The low band passes the offset: its output stays below 0 throughout, so the signed peak
    // never leaves 0 (an absolute peak would read about 1).
    UniverseRig negative;
    const auto neg = feed (*negative.universe, 1.0, [] (double t) { return -1.0f + 0.2f * sine (40.0, t); }, 0.0);
    EXPECT_EQ (neg[0], 0.0f);

    // The levels reach the effects engine and the engine tick clears them.
    EXPECT_GT (rig.fx.audioLevels[0], 0.7f);
    runEngineTicks (u, 1);
    EXPECT_EQ (u.bandLevels[0], 0.0f);
}

TEST (EngineTick, TicksAverageTheirIntervalOverAnySubBlockLengths)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    const int lengths[] = { 64, 1, 17, 63, 32, 5, 64, 40 };
    int64_t samples = 0;
    int ticks = 0;
    for (int k = 0; samples < 441000; ++k)
    {
        const int n = lengths[k % 8];
        const double before = u.tickAccumulator;
        u.tick (n);
        samples += n;
        if (u.tickAccumulator < before)
            ++ticks;
    }
    // Every engine tick came as soon as its interval was complete: the remainder is exact.
    EXPECT_EQ (ticks, (int) ((double) samples / 1102.5));
    EXPECT_EQ (u.tickAccumulator, (double) samples - ticks * 1102.5);
    EXPECT_EQ (ticks, 400);
}

TEST (EngineTick, HostTempoRetunesSyncedOscillatorsAndRephasesThemToTheClock)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    u.setModType (0, 1);
    auto& m = *u.oscillators[0]->current;
    EXPECT_FLOAT_EQ (m.frequency, 0.5f);   // one bar at 120 bpm: 88200 samples

    rig.root.hostInfo->tempo = 60.0;
    clockInst->samplePosition = 123456;
    runEngineTicks (u, 1);
    EXPECT_FLOAT_EQ (m.frequency, 0.25f);
    EXPECT_EQ (u.speedParam->tempo, 60.0f);
    EXPECT_EQ (u.lastTempo, 60.0f);

    // In step with the clock (where it stood at the engine tick in the 176400-sample bar), then
    // one tick further.
    const double position = (double) clockInst->samplePosition;
    ASSERT_GT (position, 123456.0);
    const double expected = std::fmod ((std::fmod (position, 176400.0) + 1102.0) * 500.0 / 176400.0, 500.0);
    EXPECT_NEAR (u.oscillatorPhase (0), expected, 0.01);
    clockInst->samplePosition = 0;
}

// A tap after a pause restarts the synced oscillators at the clock's position; when the host then
// plays from an earlier place, the clock passes that origin again, and the phase runs on through it:
// every tick moves it by no more than the samples between two ticks.
TEST (EngineTick, SyncedPhaseRunsOnAcrossTheTapOrigin)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    u.setModType (0, 1);
    const auto& m = *u.oscillators[0]->current;
    const auto saved = oscillatorClock.origin.load();
    clockInst->samplePosition = 10'000'000;
    u.restartOscillators();
    ASSERT_EQ (oscillatorClock.origin.load(), 10'000'000);

    clockInst->samplePosition = 10'000'000 - 20 * 1102;
    runEngineTicks (u, 1);
    const float length = (float) m.length;
    const float mostPerTick = 18.0f * 64.0f * m.increment;   // ticks come 17 or 18 sub-blocks apart
    float last = u.oscillatorPhase (0);
    for (int k = 0; k < 40; ++k)
    {
        runEngineTicks (u, 1);
        const float now = u.oscillatorPhase (0);
        const float step = std::fmod (now - last + length, length);
        EXPECT_LE (step, mostPerTick + 0.01f) << "tick " << k << " at " << clockInst->samplePosition.load() << ": " << last << " to " << now;
        last = now;
    }
    EXPECT_GT (clockInst->samplePosition.load(), 10'000'000 + 10 * 1102);
    oscillatorClock.origin = saved;
    clockInst->samplePosition = 0;
}

// A channel oscillator's cycle lasts the same time at every host rate, tempo-synced (half a bar at
// 120 bpm: 1 s) and free (0.8 s): the mean distance of its rising zero crossings over ten cycles,
// read from the modulation at each engine tick.
TEST (EngineTick, OscillatorCyclesLastTheSameTimeAtEveryRate)
{
    struct Case
    {
        bool synced;
        double seconds;
    };
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (auto c : { Case { true, 1.0 }, Case { false, 0.8 } })
        {
            SCOPED_TRACE (testing::Message() << rate << (c.synced ? " synced" : " free"));
            UniverseRig rig;
            auto& u = *rig.universe;
            u.setSampleRate ((long) rate);   // the host prepares after the graph is built
            u.oscTempoSync = c.synced;
            u.oscSpeed[0] = 5;               // 8 sixteenths
            u.oscFreeRate[0] = 0.8f;
            u.oscAmount[0] = 1.0f;
            u.setModType (0, 1);

            std::vector<double> rises;
            double samples = 0.0, lastTime = 0.0;
            float last = u.channels[0]->modulation();
            while (rises.size() < 11 && samples < 20.0 * rate)
            {
                const double before = u.tickAccumulator;
                clockInst->advance (64);
                u.tick (64);
                samples += 64.0;
                if (u.tickAccumulator >= before)
                    continue;
                const float now = u.channels[0]->modulation();
                if (last < 0.0f && now >= 0.0f)
                    rises.push_back (lastTime + (samples - lastTime) * (double) (-last / (now - last)));
                last = now;
                lastTime = samples;
            }
            ASSERT_EQ (rises.size(), 11u);
            const double cycle = (rises.back() - rises.front()) / 10.0 / rate;
            EXPECT_NEAR (cycle, c.seconds, c.seconds * 0.001);
            clockInst->samplePosition = 0;
        }
}

TEST (EngineTick, FollowerDipsAFullChannelOnEachPeak)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    auto& ch = rig.channel (1);
    ch.setVal (1.0f, obsValueChanged);
    u.changeFollower (0, [] (StlFollower& f) {
        f.gain = 2.0f;
        f.direction = 1;
    });

    for (int peak = 0; peak < 3; ++peak)
    {
        u.bandLevels[0] = 0.3f;   // a peak of the sub band since the last engine tick
        runEngineTicks (u, 1);
        const float dipped = ch.getModulatedVal (0);
        EXPECT_LT (dipped, 0.9f);
        runEngineTicks (u, 20);
        EXPECT_GT (ch.getModulatedVal (0), dipped);
    }

    // A peak below the follower's floor counts as silence: the envelope decays towards 0.
    u.bandLevels[0] = u.follower (0).floor * 0.5f;
    const float before = u.followerEnvelope (0);
    runEngineTicks (u, 1);
    EXPECT_LT (u.followerEnvelope (0), before);
}

TEST (EngineTick, OscillatorValuesReachTheChannelAndTheTickDoesNotAllocate)
{
    UniverseRig rig (16);
    auto& u = *rig.universe;
    for (int i = 0; i < u.numChannels(); ++i)
    {
        u.setModType (i, 1 + i % 5);
        u.changeFollower (i, [] (StlFollower& f) { f.gain = 1.0f; });
    }
    runEngineTicks (u, 2);
    runTimerPasses (u);

    float l[64] {}, r[64] {};
    int allocations = -1;
    {
        allocation::Counter counter;
        for (int k = 0; k < 100; ++k)
        {
            u.tick (64);
            u.process2 (l, r, 64, 0, false);
        }
        allocations = counter.allocations();
    }
    EXPECT_EQ (allocations, 0);

    // Sine at depth 0.5: the modulation stays within -0.5..0.5 and moves.
    auto& p = rig.channel (1);
    const float first = p.modulation();
    runEngineTicks (u, 5);
    EXPECT_NE (p.modulation(), first);
    EXPECT_LE (std::abs (p.modulation()), 0.5f);
}

TEST (EngineTick, OscillatorPeriodsOfZeroOrInfinityStayFinite)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    u.oscTempoSync = false;
    const float rates[] = { 0.0f, INFINITY, -INFINITY, NAN, -3.0f, 1.0e-30f };
    for (int i = 0; i < (int) std::size (rates); ++i)
    {
        u.oscFreeRate[(size_t) i] = rates[i];
        u.setModType (i, 1);
    }
    clockInst->samplePosition = 987654321;
    rig.root.hostInfo->tempo = 90.0;   // retunes every running oscillator
    runEngineTicks (u, 3);
    for (int i = 0; i < (int) std::size (rates); ++i)
    {
        SCOPED_TRACE (rates[i]);
        const float phase = u.oscillatorPhase (i);
        EXPECT_TRUE (std::isfinite (phase));
        EXPECT_TRUE (phase >= 0.0f && phase < (float) u.oscillators[(size_t) i]->current->length);
        EXPECT_TRUE (std::isfinite (u.channels[(size_t) i]->modulation()));
    }
    clockInst->samplePosition = 0;
}

TEST (EngineTick, FadesStepOncePerTickOnEveryArmedChannelUntilEachEnds)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    auto &a = rig.channel (1), &b = rig.channel (2), &c = rig.channel (3);
    a.armFade (1.0f);
    b.armFade (0.5f);
    c.armFade (1.0f);
    c.armFade (1.0f);   // armed twice: still one step per tick
    for (auto* p : { &a, &b, &c })
        p->setVal (1.0f, obsValueChanged);

    runEngineTicks (u, 10);
    EXPECT_EQ (c.value, 11020.0f / 44100.0f);
    runEngineTicks (u, 11);   // 21 steps of 1102 samples cover half a second
    EXPECT_FALSE (b.fadeActive);
    EXPECT_EQ (b.value, 1.0f);
    EXPECT_TRUE (a.fadeActive);

    // A fade ended early by setting the current value, one armed again after its end, and the
    // others still running.
    c.setVal (c.value, obsValueChanged);
    const float cStopped = c.value;
    b.armFade (0.5f);
    b.setVal (0.0f, obsValueChanged);
    runEngineTicks (u, 21);
    EXPECT_EQ (a.value, 1.0f);
    EXPECT_FALSE (a.fadeActive);
    EXPECT_EQ (b.value, 0.0f);
    EXPECT_EQ (c.value, cStopped);
}

TEST (EngineTick, ObserversAndHoldsChangedBetweenTicksApplyToTheNextTick)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    u.setModType (0, 1);
    auto& p = rig.channel (1);
    runEngineTicks (u, 2);
    runTimerPasses (u);

    RecordingObserver watcher;
    p.addObs (&watcher);
    runEngineTicks (u, 1);
    ASSERT_EQ (watcher.calls.size(), 1u);
    EXPECT_EQ (watcher.calls[0].source, &p);
    EXPECT_EQ (u.changedQueue.size(), 1u);

    p.removeObs (&watcher);
    runTimerPasses (u);
    runEngineTicks (u, 1);
    EXPECT_EQ (watcher.calls.size(), 1u);
    EXPECT_EQ (u.changedQueue.size(), 1u);

    // A held channel only remembers the change; its release hands it on.
    runTimerPasses (u);
    p.holdNotifications();
    runEngineTicks (u, 1);
    EXPECT_TRUE (p.pending);
    EXPECT_TRUE (u.changedQueue.empty());
    p.releaseNotifications();
    EXPECT_EQ (u.changedQueue.size(), 1u);
}

//==============================================================================
TEST (EngineTimer, QueueHoldsEachChannelOnceAndPagingCountsEveryNotification)
{
    UniverseRig rig (2);
    auto& u = *rig.universe;
    runTimerPasses (u);
    const auto room = u.changedQueue.capacity();

    for (int k = 0; k < 50; ++k)
        for (int i = 0; i < u.numChannels(); ++i)
            u.channels[(size_t) i]->notify (obsValueChanged);
    EXPECT_EQ (u.changedQueue.size(), (size_t) u.numChannels());
    EXPECT_EQ (u.changedQueue.capacity(), room);

    rig.arrays.invert[4] = 1;
    rig.channel (5).setVal (0.5f, obsValueChanged);
    u.nextPageParam->setVal (1.0f, obsValueChanged);
    u.nextPageParam->notify (obsValueChanged);
    u.nextPageParam->notify (obsValueChanged);
    u.timerCallback();
    u.timerCallback();
    EXPECT_EQ (rig.arrays.values[4], 0);
    u.timerCallback();
    EXPECT_EQ (rig.arrays.values[4], 127);   // inverted entry 128
    EXPECT_EQ (u.pageParam->value, 4.0f);
    EXPECT_TRUE (u.changedQueue.empty());
}

TEST (EngineTimer, EveryQueuedChannelReachesTheDriverAroundOtherEntries)
{
    UniverseRig rig (2);
    auto& u = *rig.universe;
    runTimerPasses (u);
    rig.arrays.invert[700] = 1;
    for (int i = 0; i < u.numChannels(); ++i)
    {
        u.channels[(size_t) i]->setVal ((float) (i % 251) / 250.0f, obsValueChanged);
        if (i == 100)
            u.nextPageParam->setVal (1.0f, obsValueChanged);
        if (i == 130)
            u.speedParam->setVal (2.0f, obsValueChanged);
    }
    runTimerPasses (u);

    EXPECT_EQ (u.pageParam->value, 2.0f);
    EXPECT_EQ (oscillatorClock.modClockSpeed, 2.0f);
    for (int i = 0; i < u.numChannels(); ++i)
    {
        const auto v = u.channels[(size_t) i]->indexOfValue (u.channels[(size_t) i]->getModulatedVal (0));
        ASSERT_EQ (rig.arrays.values[(size_t) i], (uint8_t) (i == 700 ? ~v : v)) << i;
    }
}

TEST (EngineTimer, TempoReachesTheBankFileOnceItSettles)
{
    TempFolder show;
    UniverseRig rig;
    auto& u = *rig.universe;
    auto* bank = new CmPresetBank();
    bank->name = "Live";
    bank->folder = show.path();
    bank->bankSelected = true;
    rig.root.addPresetBank (bank);
    const auto file = show.dir.getChildFile ("bank.xml");
    const auto fileTempo = [&file] { return readBankFileText (file.loadFileAsString()).tempo; };

    // Automation moving the tempo on every pass writes nothing while it moves.
    for (int bpm = 100; bpm <= 140; ++bpm)
    {
        u.tempoParam->setVal ((float) bpm, obsValueChanged);
        runTimerPasses (u);
    }
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (rig.root.hostInfo->tempo, 140.0);
    EXPECT_EQ (bank->bankTempo, 140.0);

    runTimerPasses (u, DmxUniverse::bankTempoQuietPasses - 1);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (fileTempo(), 140.0);

    // A tempo set by a preset load leaves the bank's tempo alone, although the timer handles it
    // after the load.
    rig.root.applyingPreset = true;
    u.tempoParam->setVal (90.0f, obsValueChanged);
    rig.root.applyingPreset = false;
    runTimerPasses (u, DmxUniverse::bankTempoQuietPasses + 1);
    EXPECT_EQ (rig.root.hostInfo->tempo, 90.0);
    EXPECT_EQ (bank->bankTempo, 140.0);
    EXPECT_EQ (fileTempo(), 140.0);

    // A pending tempo is written when the universe goes.
    u.tempoParam->setVal (100.0f, obsValueChanged);
    runTimerPasses (u);
    EXPECT_EQ (fileTempo(), 140.0);
    rig.universe.reset();
    EXPECT_EQ (fileTempo(), 100.0);
}

// The root deletes its banks before its modules: a tempo still waiting for quiet reaches the bank
// file before its bank goes.
TEST (EngineTimer, PendingTempoReachesTheBankFileWhenTheRootGoes)
{
    TempFolder show;
    dmxGlobals = DmxEngineGlobals {};
    oscillatorClock = OscillatorClock {};
    DmxChannelArrays arrays (1);
    juce::PropertySet settings;
    FxEngineState fx;
    auto root = std::make_unique<CompoundModule> ("Pellaro", 44100, nullptr, true);
    auto* u = new DmxUniverse (DmxUniverse::kModuleId, "DMX Univ", 44100.0, root.get(),
                               DmxUniverseServices { &arrays, &settings, &fx });
    root->registerModule (u);
    auto* bank = new CmPresetBank();
    bank->name = "Live";
    bank->folder = show.path();
    bank->bankSelected = true;
    root->addPresetBank (bank);
    const auto file = show.dir.getChildFile ("bank.xml");

    u->tempoParam->setVal (133.0f, obsValueChanged);
    runTimerPasses (*u);
    ASSERT_FALSE (file.existsAsFile());

    root.reset();
    EXPECT_EQ (readBankFileText (file.loadFileAsString()).tempo, 133.0);
}

TEST (EngineTimer, PadNotesLoadTheLayoutsBankAndPreset)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    rig.root.product = "Pellaro";
    auto* pc = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &rig.root);
    rig.root.registerModule (pc);
    CmPreset* drop = nullptr;
    for (auto [name, presets] : { std::pair { "Other", std::vector<std::string> { "Drop" } },
                                  std::pair { "Live", std::vector<std::string> { "Intro", "Drop" } } })
    {
        auto* bank = new CmPresetBank();
        bank->name = name;
        for (auto& n : presets)
        {
            auto* p = new CmPreset (n);
            bank->add (p);
            rig.root.addFactoryPreset (p);
            drop = p;
        }
        rig.root.addPresetBank (bank);
    }
    pc->refreshBankList();
    auto* shows = ShowManager::getInstance();
    shows->presetControl = pc;

    // Pads 0 and 1 name only half a button; note 9 lies beyond the layout.
    u.perfLayoutBanks = { "", "Live", "Live" };
    u.perfLayoutPresets = { "Drop", "", "Drop" };
    {
        const juce::ScopedLock sl (dmxuSect);
        for (int note : { 0, 1, 2, 9 })
            u.midiQueue.push_back (juce::MidiMessage::noteOn (14, note, (juce::uint8) 100));
    }
    u.timerCallback();
    shows->presetControl = nullptr;

    EXPECT_EQ (PresetControl::listIndex (pc->bankParam), 1);
    EXPECT_EQ (PresetControl::listIndex (pc->presetParam), 1);
    EXPECT_TRUE (drop->loaded);
    EXPECT_TRUE (u.midiQueue.empty());
}
