// What the copies of the show cost (services/HostStateCopies.h), on the embedded engine at 16
// universes (8192 channels, every channel oscillating and following a band) with an effect scene of
// 50 shapes:
//   BM_HostStatePublish       the message thread's share of a change of a value (automation, MIDI, an
//                             edit): making and publishing one copy;
//   BM_HostStatePublishSwitch the same after a preset switch, which takes the custom data again;
//   BM_HostStateQuietPass     a background pass's share when nothing changed: the values checked
//                             every pass, the custom data's fingerprint every fifth;
//   BM_HostStateFingerprint   the custom data's fingerprint alone;
//   BM_HostStateFirstSave     a host's first save of a new copy on its own thread: the chunk's text
//                             made from the copy, then appended;
//   BM_HostStateSave          a host's save of a copy saved before: the chunk appended;
//   BM_HostStateSaveAfterSet  a host's save right after it set a channel, before the next copy: the
//                             chunk's text made on its own thread from the copy and the value set.
// Counters: the chunk's bytes and the root's parameters.
#include "EffectScenes.h"
#include "EngineBench.h"

#include "framework/graph/CompoundModule.h"
#include "services/HostParams.h"
#include "services/HostStateCopies.h"
#include "video/SpaceFx.h"

namespace
{
struct SixteenUniversesWithAScene
{
    SixteenUniversesWithAScene()
    {
        installSpaceFxMaker();
        ok = host.load();
        if (! ok)
            return;
        engine_bench::lightEveryChannel (host);
        if (auto* fx = spaceFxInstance())
            fx->loadScene (juce::parseXML (sceneOf (50)).get(), 0.0f);
        table.build (host.root()->params, {}, {});
        copies.setParameterCount (table.size());
        copies.publish (*host.root(), table);
    }

    EngineHost host { 16 };
    bool ok = false;
    HostParamTable table;
    HostStateCopies copies;
};

SixteenUniversesWithAScene& show()
{
    static SixteenUniversesWithAScene s;
    return s;
}

// False, the benchmark skipped, when the engine did not load.
bool ready (benchmark::State& state)
{
    if (! show().ok)
        engine_bench::skip (state, show().host.error());
    return show().ok;
}

void counters (benchmark::State& state)
{
    juce::MemoryBlock chunk;
    show().copies.appendChunk (chunk);
    state.counters["chunkBytes"] = (double) chunk.getSize();
    state.counters["params"] = (double) show().host.root()->params.size();
}
} // namespace

static void BM_HostStatePublish (benchmark::State& state)
{
    if (! ready (state))
        return;
    for (auto _ : state)
        show().copies.publish (*show().host.root(), show().table);
    counters (state);
}
BENCHMARK (BM_HostStatePublish)->Unit (benchmark::kMillisecond);

static void BM_HostStatePublishSwitch (benchmark::State& state)
{
    if (! ready (state))
        return;
    for (auto _ : state)
    {
        ++show().host.root()->presetsApplied;
        show().copies.publish (*show().host.root(), show().table);
    }
    counters (state);
}
BENCHMARK (BM_HostStatePublishSwitch)->Unit (benchmark::kMillisecond);

static void BM_HostStateFirstSave (benchmark::State& state)
{
    if (! ready (state))
        return;
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        state.PauseTiming();
        show().copies.publish (*show().host.root(), show().table);
        block.reset();
        state.ResumeTiming();
        show().copies.appendChunk (block);
        benchmark::DoNotOptimize (block.getData());
    }
    counters (state);
}
BENCHMARK (BM_HostStateFirstSave)->Unit (benchmark::kMillisecond);

static void BM_HostStateQuietPass (benchmark::State& state)
{
    if (! ready (state))
        return;
    for (auto _ : state)
        show().copies.publishIfChanged (*show().host.root(), show().table);
    counters (state);
}
BENCHMARK (BM_HostStateQuietPass)->Unit (benchmark::kMicrosecond);

static void BM_HostStateFingerprint (benchmark::State& state)
{
    if (! ready (state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize (show().host.root()->customDataFingerprint());
    counters (state);
}
BENCHMARK (BM_HostStateFingerprint)->Unit (benchmark::kMicrosecond);

static void BM_HostStateSave (benchmark::State& state)
{
    if (! ready (state))
        return;
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        block.reset();
        show().copies.appendChunk (block);
        benchmark::DoNotOptimize (block.getData());
    }
    counters (state);
}
BENCHMARK (BM_HostStateSave)->Unit (benchmark::kMicrosecond);


static void BM_HostStateSaveAfterSet (benchmark::State& state)
{
    if (! ready (state))
        return;
    auto& copies = show().copies;
    const int channel = show().table.size() - 1;
    copies.publish (*show().host.root(), show().table);
    juce::MemoryBlock block;
    int n = 0;
    for (auto _ : state)
    {
        const float v = (float) (++n % 64 + 1) / 64.0f;
        copies.noteParameterSet (channel, v, v);
        block.reset();
        copies.appendChunk (block);
        benchmark::DoNotOptimize (block.getData());
    }
    counters (state);
    copies.publish (*show().host.root(), show().table);
}
BENCHMARK (BM_HostStateSaveAfterSet)->Unit (benchmark::kMillisecond);
