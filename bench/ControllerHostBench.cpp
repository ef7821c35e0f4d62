// How long a controlling host's calls take on a thread of its own (not the message thread), with a
// show of 40 banks of 2,500 presets published: the getters read the snapshot, the setters keep the
// latest tempo or copy their arguments into the queue. Goal: each call well under a microsecond, whatever the message thread
// does (it never comes into these calls). "publish_ms": what one snapshot of that show costs the
// message thread.
#include "framework/presets/CmPreset.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/presets/ShowManager.h"
#include "services/ControllerHostApi.h"
#include "services/PluginEngine.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
constexpr int kBanks = 40, kPresets = 2500;

// A root with the big show's banks, made the working one, and a message manager whose thread is
// another than the bench's: the calls here take the path of a host's own threads.
struct BigShow
{
    BigShow()
    {
        std::thread ([] { juce::MessageManager::getInstance(); }).join();
        root = new CompoundModule ("Pellaro", 44100, nullptr, true);
        for (int b = 0; b < kBanks; ++b)
        {
            auto* bank = new CmPresetBank();
            bank->name = "Bank" + std::to_string (b);
            for (int p = 0; p < kPresets; ++p)
                bank->bankPresets.push_back (new CmPreset ("Preset " + std::to_string (p)));
            root->presetBanks.push_back (bank);
        }
        vstApiTopModule = root;
        ShowManager::getInstance()->rootModule = root;
        ShowManager::getInstance()->showNames = { "Big", "Small" };
        ShowManager::getInstance()->currentShowName = "Big";
        controller_host::started();
    }

    CompoundModule* root = nullptr;
};

BigShow& bigShow()
{
    static BigShow show;
    return show;
}

void getters (benchmark::State& state)
{
    bigShow();
    int sum = 0;
    for (auto _ : state)
    {
        sum += lumorGetNumBanks();
        sum += lumorGetBankName (39) != nullptr;
        sum += lumorGetNumPresets ("Bank39");
        sum += lumorGetPresetName ("Bank39", 2499) != nullptr;
        benchmark::DoNotOptimize (sum);
    }
    state.counters["calls"] = benchmark::Counter (4.0 * (double) state.iterations(), benchmark::Counter::kIsRate
                                                                                        | benchmark::Counter::kInvert);
}
BENCHMARK (getters);

void setters (benchmark::State& state)
{
    bigShow();
    int n = 0;
    for (auto _ : state)
    {
        lumorSetTempo (100.0f + (float) (n & 1));
        lumorLoadPreset ("Bank39", "Preset 2499", 1.0f);
        if (++n % 100 == 0)
        {
            state.PauseTiming();
            controller_host::backgroundPass(); // empties the queue (nothing matches a preset controller)
            state.ResumeTiming();
        }
    }
    state.counters["calls"] = benchmark::Counter (2.0 * (double) state.iterations(), benchmark::Counter::kIsRate
                                                                                        | benchmark::Counter::kInvert);
}
BENCHMARK (setters);

void publish (benchmark::State& state)
{
    auto& show = bigShow();
    for (auto _ : state)
    {
        ++show.root->presetListEdits;
        const auto start = std::chrono::steady_clock::now();
        controller_host::backgroundPass();
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK (publish)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
