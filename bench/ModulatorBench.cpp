#include "modules/Modulator.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// Heap bytes requested since start, to measure what the channel oscillators really cost.
namespace
{
std::atomic<long long> heapBytes { 0 };
}

void* operator new (std::size_t size)
{
    heapBytes += (long long) size;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t size) noexcept
{
    heapBytes -= (long long) size;
    std::free (p);
}

namespace
{
// Two records per DMX channel of 16 universes, each set up as the lighting engine does: centred on 0.5,
// depth 0, built at 8000 entries, then cut to 500 and built again.
constexpr int channelRecords = 16 * 512 * 2;

std::unique_ptr<Modulator2> makeChannelOscillator()
{
    auto osc = std::make_unique<Modulator2>();
    osc->offsetMode = 1;
    osc->depth = 0.0f;
    osc->initLookupTable();
    osc->length = 500;
    osc->phase = 0.0f;
    osc->initLookupTable();
    return osc;
}

void BM_ChannelOscillatorMemory (benchmark::State& state)
{
    double perRecord = 0.0;
    for (auto _ : state)
    {
        const auto before = heapBytes.load();
        std::vector<std::unique_ptr<Modulator2>> records;
        records.reserve (channelRecords);
        for (int i = 0; i < channelRecords; ++i)
            records.push_back (makeChannelOscillator());
        perRecord = (double) (heapBytes.load() - before) / channelRecords;
        benchmark::DoNotOptimize (records.data());
    }
    state.counters["bytes_per_record"] = perRecord;
    state.counters["MB_for_16_universes"] = perRecord * channelRecords / (1024.0 * 1024.0);
}
BENCHMARK (BM_ChannelOscillatorMemory)->Unit (benchmark::kMillisecond)->Iterations (3);

// What an owner pays on the audio thread when it switches a record with its own table to the
// band-limited saw and back.
void BM_BandLimitedSawSwitch (benchmark::State& state)
{
    Modulator2 osc { Modulator2::Storage::own };
    osc.shape = 3;
    osc.initLookupTable();
    bool on = false;
    for (auto _ : state)
    {
        on = ! on;
        osc.setBandLimited (on);
        benchmark::DoNotOptimize (osc.readValue());
    }
}
BENCHMARK (BM_BandLimitedSawSwitch)->Unit (benchmark::kMicrosecond);

// One engine tick of a channel oscillator: advance and read.
void BM_AdvanceAndRead (benchmark::State& state)
{
    auto osc = makeChannelOscillator();
    osc->setDepth (1.0f);
    for (auto _ : state)
    {
        osc->advance (1102.0f);
        benchmark::DoNotOptimize (osc->readValue());
    }
}
BENCHMARK (BM_AdvanceAndRead);
} // namespace
