#include "framework/graph/QObject.h"
#include "framework/threads/Snapshot.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

// One notification to a list of state.range (0) observers that do next to nothing, as the engine
// sends them to parameters on the audio thread; state.range (1) = 1 notifies inside a reading of
// the published lists, as a notification cascade does.
namespace
{
struct Tally : Observer
{
    int calls = 0;
    void changed (Observable*, ObsReason) override { benchmark::DoNotOptimize (++calls); }
};

void BM_Notify (benchmark::State& state)
{
    Observable source;
    std::vector<Tally> observers ((size_t) state.range (0));
    for (auto& o : observers)
        source.addObs (&o);
    std::optional<SnapshotReading> reading;
    if (state.range (1) != 0)
        reading.emplace();
    for (auto _ : state)
        source.notify (obsValueChanged);
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_Notify)->ArgsProduct ({ { 0, 1, 2, 4 }, { 0, 1 } });
} // namespace
