// The macro engine on the audio thread: 64 channel compounds (32 "fade", 32 "colour") and a looping
// macro at 48 kHz. Per 64-sample block: the cost of a tick while the macro waits, and of a tick that
// runs 16 fade and colour commands (each walks every channel compound), as "budget%", the share of
// the block's real-time budget (64 / 48000 s) in percent (printed with an "s"), and "allocs/block".
// Goals: 0 allocations; the 16-command block under 10 %.
#include "bench/CountingNew.h"
#include "lighting/DmxChannelArrays.h"
#include "lighting/DmxScript.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int block = 64;
constexpr double rate = 48000.0;

// The oscillator settings of a channel compound, and a further parameter macros aim at.
class ChannelSettings : public ADspModule
{
public:
    explicit ChannelSettings (CompoundModule* parent) : ADspModule (9994, "Osc", rate, parent)
    {
        for (auto* n : { "OscOn", "OscLevel", "OscTiming", "Milliseconds", "OscWave", "OscPhase", "Intensity" })
            addParam (new ADspParam (this, n, 0.0f, 1.0f, 0.0f, false, false));
    }
    void reset() override {}
    void updateParams (int) override {}
};

// 16 commands that change every channel, then a wait; the second half sets everything back.
std::string benchMacro()
{
    std::string half[2];
    for (int h = 0; h < 2; ++h)
    {
        for (int i = 0; i < 4; ++i)
            half[h] += h == 0 ? "fade 255\nfade 200 Intensity\n" : "fade 0\nfade 10 Intensity\n";
        for (int i = 0; i < 4; ++i)
            half[h] += h == 0 ? "colour Red\ncolour Blue Value\n" : "colour Green\ncolour Amber\n";
        half[h] += "wait 10:00\n";
    }
    return half[0] + half[1];
}

struct MacroRig
{
    MacroRig()
    {
        auto labels = juce::StringArray();
        for (int i = 0; i < 256; ++i)
            labels.add (juce::StringArray { "Red", "Blue", "Green", "Amber" }[i / 16 % 4]);
        for (int k = 0; k < 64; ++k)
        {
            auto* c = new CompoundModule ("Channel", (int) rate, &root, true);
            auto* dmx = new DmxChannel (DmxChannel::kModuleId, "DMX Channel", rate, c, &arrays);
            c->registerModule (dmx);
            c->registerModule (new ChannelSettings (c));
            dmx->valueParam->name = "Ch" + juce::String (k + 1);
            const bool colour = k % 2 == 1;
            dmx->functionParam->setValueX (colour ? "colour" : "fade", true);
            if (colour)
                dmx->valueParam->setVals (labels);
            for (auto* m : c->modules)
                for (auto* p : m->params)
                    c->paramTweaks[p]->setVisible (true);
            root.registerModule (c);
        }
        file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("macro-bench-" + juce::String (::getpid()), ".txt", false);
        const auto text = benchMacro();
        file.replaceWithData (text.data(), text.size());

        script = dynamic_cast<DmxScript*> (root.addModule (DmxScript::kModuleId));
        script->scriptParam->setValueX (file.getFullPathName(), false);
        script->goParam->setVal (script->goParam->valueOfIndex (2), obsValueChanged);
        script->updateParams (block);
        // The background passes run on a thread of their own, as the message thread is not the
        // audio thread: parameter reactions meant for it wait for its next pass.
        std::thread ([this] { root.backgroundTasks(); }).join();
        script->tick (block);
    }
    ~MacroRig() { file.deleteFile(); }

    // Ends the wait in progress, so the next tick runs the following 16 commands.
    void endWait() { script->stack.top().wait = 0; }

    DmxChannelArrays arrays { 1 };
    CompoundModule root { "Pellaro", (int) rate, nullptr, true };
    DmxScript* script;
    juce::File file;
};

void report (benchmark::State& state, long allocations)
{
    state.counters["budget%"] = benchmark::Counter (block / rate / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs/block"] = (double) allocations / (double) state.iterations();
}

void BM_MacroWaiting (benchmark::State& state)
{
    MacroRig rig;
    bench_allocations::arm();
    for (auto _ : state)
        rig.script->tick (block);
    bench_allocations::disarm();
    report (state, bench_allocations::count);
}
BENCHMARK (BM_MacroWaiting);

void BM_MacroSixteenCommands (benchmark::State& state)
{
    MacroRig rig;
    if (rig.script->stack.empty() || rig.arrays.values.empty())
    {
        state.SkipWithError ("the macro did not start");
        return;
    }
    bench_allocations::arm();
    for (auto _ : state)
    {
        rig.endWait();
        rig.script->tick (block);
    }
    bench_allocations::disarm();
    report (state, bench_allocations::count);
}
BENCHMARK (BM_MacroSixteenCommands);
} // namespace
