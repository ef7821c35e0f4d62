// How long the message thread and the DMX driver hold the engine lock, and how long the audio thread
// waits for it, while the embedded engine runs 16 universes in a real-time loop: 64-sample blocks
// at 48 kHz (one every 1.33 ms) on a thread of their own. The bench's own thread plays the message
// thread and does, in turn, each of the operations below several times. Counters, in microseconds,
// as medians and maxima over the runs of an operation:
//   "hold_us"        the longest hold of the message thread (goal: under 200)
//   "hold_cpu_us"    the same in the thread's processor time (without preemption while holding)
//   "audio_wait_us"  the longest time the audio loop waited to take the lock (goal: under 300)
//   "heaviest_place_mean_us"  the mean hold, in processor time, of the place that holds the lock
//                    longest on average (named by the label); the engine tick is left out
// On a loaded machine a single longest hold may be a preemption of a short one: the mean of the
// heaviest place shows what the work costs. The driver's own figures come last.
// Needs the hold meter (builds other than Release and MinSizeRel). With PELLARO_LOCK_DETAIL set, a run
// over a goal prints every thread's longest hold and wait, with where they were taken.
#include "EngineBench.h"

#include "framework/presets/CmPreset.h"
#include "framework/graph/CompoundModule.h"
#include "framework/files/PublicDir.h"
#include "lighting/DmxHandler.h"
#include "lighting/GlobalDmx.h"
#include "tests/support/PresetFakes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <pthread.h>
#include <thread>

namespace
{
using Figures = MeteredLock::ThreadFigures;
constexpr int universes = 16;

MeteredLock& engineLock()
{
    return DmxChannelArrays::shared().engineLock;
}

// 64-sample blocks on the schedule a host keeps, at real-time priority where the system allows it
// (as hosts run their audio threads); a late block is not caught up.
class AudioLoop
{
public:
    explicit AudioLoop (engine_bench::Engine& e) : engine (e), thread ([this] { run(); })
    {
        while (id.load() == nullptr)
            std::this_thread::yield();
    }

    ~AudioLoop()
    {
        stop = true;
        thread.join();
    }

    juce::Thread::ThreadID threadId() const { return id.load(); }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::nanoseconds ((int64_t) (1e9 * engine_bench::block / engine_bench::sampleRate));
        sched_param realtime {};
        realtime.sched_priority = 10;
        pthread_setschedparam (pthread_self(), SCHED_FIFO, &realtime);
        id = juce::Thread::getCurrentThreadId();
        auto next = Clock::now();
        while (! stop)
        {
            engine.nextBlock();
            next += period;
            const auto now = Clock::now();
            if (next < now)
                next = now;
            std::this_thread::sleep_until (next);
        }
    }

    engine_bench::Engine& engine;
    std::atomic<bool> stop { false };
    std::atomic<juce::Thread::ThreadID> id { nullptr };
    std::thread thread;
};

// The engine, a public folder with the fixture library and a show of one bank of two presets, the
// audio loop and the driver thread.
struct Stage
{
    Stage()
    {
        savedInstallDir = installDir;
        installDir = publicFolder.path();
        juce::File (PELLARO_SOURCE_DIR "/resources/DmxLibrary").copyDirectoryTo (publicFolder.dir.getChildFile ("DmxLibrary"));
        show = publicFolder.dir.getChildFile ("Presets");
        show.getChildFile ("Bank").createDirectory();

        engine = std::make_unique<engine_bench::Engine> (universes);
        if (! engine->loaded)
            return;
        root = engine->host.root();
        root->presetsFolder = show.getFullPathName().toStdString();
        universe = dynamic_cast<DmxUniverse*> (engine->host.findModule (EngineHost::kUniverseId));
        global = dynamic_cast<GlobalDmx*> (engine->host.findModule (GlobalDmx::kModuleId));
        if (universe == nullptr || global == nullptr)
            return;

        buildSetUp();
        for (int i = 0; i < 2; ++i)
            savePreset (i);
        root->loadBanksAndPresets (root->presetsFolder);

        DmxDriverDependencies deps;
        deps.arrays = &DmxChannelArrays::shared();
        deps.clock = std::make_unique<SystemDmxClock>();
        driver = std::make_unique<DmxHandler> (std::move (deps));
        driver->startThread();
        audio = std::make_unique<AudioLoop> (*engine);
        ready = true;
    }

    ~Stage()
    {
        audio.reset();
        driver.reset();
        for (auto* p : presets)
            delete p;
        engine.reset();
        installDir = savedInstallDir;
    }

    static std::string profile (const char* name) { return (getPublicDir() + "DmxLibrary/Generic/" + name).toStdString(); }

    // Fixtures over every universe, soft patches, two channel-modification profiles that touch
    // every channel, all saved in the show's DmxConfig.xml.
    void buildSetUp()
    {
        const int n = universe->numChannels();
        for (int first = 1; first + 8 <= n; first += 16)
            universe->parseFixtureFile ("Bar", profile ("RGBW Bar 4.dmx"), first, true, false, false);
        for (int u = 0; u < universes; ++u)
        {
            DmxChannelPatch p;
            p.startFader = u * 512 + 300;
            p.endFader = u * 512 + 363;
            p.targetCh = u * 512 + 400;
            universe->softPatches.push_back (p);
        }
        for (const char* name : { "Dim", "Bright" })
        {
            universe->createNewModPreset (name);
            universe->activateModPreset (name, true);
            DmxChMod m;
            if (std::string (name) == "Dim")
                m.maxVal = 200;
            else
                m.minVal = 20;
            m.updateModified();
            for (int i = 0; i < n; ++i)
                universe->setChannelMod (i, m);
            universe->saveModPresetEdits();
        }
        universe->doSave();
    }

    // A preset that sets every channel and runs every oscillator, unlike the other one.
    void savePreset (int which)
    {
        const int n = universe->numChannels();
        for (int i = 0; i < n; ++i)
        {
            universe->channels[(size_t) i]->setVal (which == 0 ? 0.2f : 0.8f, obsValueChanged);
            universe->setModType (i, which == 0 ? 1 : 2);
        }
        CmPreset preset ("P" + std::to_string (which));
        preset.algorithmName = "Pellaro";
        const auto path = show.getChildFile ("Bank/P" + juce::String (which) + ".prt").getFullPathName().toStdString();
        root->savePreset (&preset, path);
        CmPreset* loaded = nullptr;
        if (root->createPreset (path, loaded))
            presets.push_back (loaded);
    }

    TempFolder publicFolder;
    juce::String savedInstallDir;
    juce::File show;
    std::unique_ptr<engine_bench::Engine> engine;
    CompoundModule* root = nullptr;
    DmxUniverse* universe = nullptr;
    GlobalDmx* global = nullptr;
    std::vector<CmPreset*> presets;
    std::unique_ptr<DmxHandler> driver;
    std::unique_ptr<AudioLoop> audio;
    bool ready = false;
};

Stage& stage()
{
    static Stage s;
    return s;
}

// The place with the longest mean hold, leaving out the audio thread's own engine tick.
MeteredLock::SiteFigures heaviestPlace (const MeteredLock& lock)
{
    MeteredLock::SiteFigures sites[MeteredLock::maxSites];
    const int n = lock.siteFigures (sites, MeteredLock::maxSites);
    MeteredLock::SiteFigures heaviest;
    for (int i = 0; i < n; ++i)
        if (std::string (sites[i].function).find ("engineTick") == std::string::npos && sites[i].meanCpuUs > heaviest.meanCpuUs)
            heaviest = sites[i];
    return heaviest;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs the operation once per iteration, with 100 ms of the message thread's timers after it.
void measure (benchmark::State& state, const std::function<void (Stage&, int)>& operation)
{
    if (! MeteredLock::meterCompiledIn)
        return engine_bench::skip (state, "needs the lock hold meter (not in release builds)");
    auto& s = stage();
    if (! s.ready)
        return engine_bench::skip (state, s.engine != nullptr ? s.engine->host.error() : "no engine");

    auto& lock = engineLock();
    const auto me = juce::Thread::getCurrentThreadId();
    std::vector<double> holds, cpuHolds, waits, placeMeans;
    MeteredLock::SiteFigures heaviest;
    int run = 0;
    for (auto _ : state)
    {
        lock.resetFigures();
        lock.setMetering (true);
        operation (s, run++);
        s.engine->host.advanceMessageTime (100);
        lock.setMetering (false);

        const auto mine = lock.figuresOf (me);
        holds.push_back (mine.longestHoldUs);
        cpuHolds.push_back (mine.longestHoldCpuUs);
        waits.push_back (lock.figuresOf (s.audio->threadId()).longestWaitUs);
        if (getenv ("PELLARO_LOCK_DETAIL") && (waits.back() > 300 || holds.back() > 200))
        {
            Figures all[MeteredLock::maxThreads];
            const int n = lock.allFigures (all, MeteredLock::maxThreads);
            for (int i = 0; i < n; ++i)
                fprintf (stderr, "  thr %p%s hold %.0f (%s:%d) cpu %.0f wait %.0f (%s:%d) holds %llu\n", (void*) all[i].thread,
                         all[i].thread == s.audio->threadId() ? "[audio]" : all[i].thread == me ? "[msg]" : "",
                         all[i].longestHoldUs, all[i].holdFunction, all[i].holdLine, all[i].longestHoldCpuUs,
                         all[i].longestWaitUs, all[i].waitFunction, all[i].waitLine, (unsigned long long) all[i].holds);
        }
        const auto place = heaviestPlace (lock);
        placeMeans.push_back (place.meanCpuUs);
        if (place.meanCpuUs >= heaviest.meanCpuUs)
            heaviest = place;
    }
    state.counters["hold_us"] = median (holds);
    state.counters["hold_max_us"] = *std::max_element (holds.begin(), holds.end());
    state.counters["hold_cpu_us"] = median (cpuHolds);
    state.counters["hold_cpu_max_us"] = *std::max_element (cpuHolds.begin(), cpuHolds.end());
    state.counters["audio_wait_us"] = median (waits);
    state.counters["audio_wait_max_us"] = *std::max_element (waits.begin(), waits.end());
    state.counters["heaviest_place_mean_us"] = median (placeMeans);
    state.SetLabel (std::string (heaviest.function) + ":" + std::to_string (heaviest.line));
}

void BM_ShowLoad (benchmark::State& state)
{
    measure (state, [] (Stage& s, int) { s.root->loadBanksAndPresets (s.root->presetsFolder); });
}

void BM_PresetLoadWithCrossfade (benchmark::State& state)
{
    measure (state, [] (Stage& s, int run) {
        dmxGlobals.dmxCrossfadeTime = 1.0f;
        s.root->doLoadPreset (s.presets[(size_t) run % s.presets.size()]);
        dmxGlobals.dmxCrossfadeTime = 0.0f;
    });
}

void BM_ChannelModProfileSwitch (benchmark::State& state)
{
    measure (state, [] (Stage& s, int run) { s.universe->activateModPreset (run % 2 == 0 ? "Dim" : "Bright", false); });
}

void BM_FixtureProfileChange (benchmark::State& state)
{
    measure (state, [] (Stage& s, int run) {
        s.universe->parseFixtureFile ("Head", Stage::profile (run % 2 == 0 ? "Moving Head.dmx" : "RGBW Bar 4.dmx"), 1,
                                      true, false, false);
    });
}

void BM_DmxConfigLoad (benchmark::State& state)
{
    measure (state, [] (Stage& s, int) { s.universe->doLoad(); });
}

// Every channel selected; each run changes the oscillator shape, the sound-to-light gain and the
// phase of all of them.
void BM_GroupEditOfAllChannels (benchmark::State& state)
{
    measure (state, [] (Stage& s, int run) {
        for (int i = 0; i < s.universe->numChannels(); ++i)
            s.universe->channels[(size_t) i]->selected = true;
        s.global->modTypeParam->setVal (run % 2 == 0 ? 0.3f : 0.1f, obsValueChanged);
        s.global->stlGainParam->setVal (run % 2 == 0 ? 1.5f : 0.5f, obsValueChanged);
        s.global->modPhaseParam->setVal (run % 2 == 0 ? 0.5f : 0.25f, obsValueChanged);
    });
}

// The driver thread's passes over two seconds.
void BM_DriverPasses (benchmark::State& state)
{
    if (! MeteredLock::meterCompiledIn)
        return engine_bench::skip (state, "needs the lock hold meter (not in release builds)");
    auto& s = stage();
    if (! s.ready)
        return engine_bench::skip (state, "no engine");
    auto& lock = engineLock();
    std::vector<double> holds, cpuHolds, placeMeans;
    MeteredLock::SiteFigures heaviest;
    for (auto _ : state)
    {
        lock.resetFigures();
        lock.setMetering (true);
        std::this_thread::sleep_for (std::chrono::seconds (2));
        lock.setMetering (false);
        const auto driver = lock.figuresOf (s.driver->getThreadId());
        holds.push_back (driver.longestHoldUs);
        cpuHolds.push_back (driver.longestHoldCpuUs);
        const auto place = heaviestPlace (lock);
        placeMeans.push_back (place.meanCpuUs);
        if (place.meanCpuUs >= heaviest.meanCpuUs)
            heaviest = place;
    }
    state.counters["heaviest_place_mean_us"] = median (placeMeans);
    state.SetLabel (std::string (heaviest.function) + ":" + std::to_string (heaviest.line));
    state.counters["hold_us"] = median (holds);
    state.counters["hold_max_us"] = *std::max_element (holds.begin(), holds.end());
    state.counters["hold_cpu_us"] = median (cpuHolds);
    state.counters["hold_cpu_max_us"] = *std::max_element (cpuHolds.begin(), cpuHolds.end());
}
} // namespace

BENCHMARK (BM_ShowLoad)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PresetLoadWithCrossfade)->Iterations (9)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ChannelModProfileSwitch)->Iterations (9)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FixtureProfileChange)->Iterations (9)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DmxConfigLoad)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GroupEditOfAllChannels)->Iterations (9)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DriverPasses)->Iterations (3)->Unit (benchmark::kMillisecond);
