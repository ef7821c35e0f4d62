// Building the root compound from the embedded algorithm at 16 universes (8,192 channel
// parameters published by the universe module), and destroying that graph again.
#include "support/EngineHost.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kUniverses = 16;

void loadEmbeddedAlgorithm (benchmark::State& state)
{
    // Fetched once before the loop, so the timing covers making the host and loading the text into
    // it.
    const auto text = EngineHost::embeddedAlgorithm();
    for (auto _ : state)
    {
        auto host = std::make_unique<EngineHost> (kUniverses);
        if (! host->load (text))
        {
            state.SkipWithError ("the embedded algorithm does not load");
            break;
        }
        // Read while the host is still alive, since the root goes with it.
        state.counters["params"] = (double) host->root()->params.size();
        // Destruction happens with the clock stopped; deleteEmbeddedGraph measures that part.
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (loadEmbeddedAlgorithm)->Unit (benchmark::kMillisecond)->Iterations (3);

// The mirror of loadEmbeddedAlgorithm: building is untimed and the reset at the end of each
// iteration is what counts.
void deleteEmbeddedGraph (benchmark::State& state)
{
    const auto text = EngineHost::embeddedAlgorithm();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto host = std::make_unique<EngineHost> (kUniverses);
        const bool loaded = host->load (text);
        state.ResumeTiming();
        if (! loaded)
        {
            // After an error the loop must be left at once, hence the break.
            state.SkipWithError ("the embedded algorithm does not load");
            break;
        }
        host.reset();
    }
}
BENCHMARK (deleteEmbeddedGraph)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
