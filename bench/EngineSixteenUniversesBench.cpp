// The embedded engine at 16 universes (8192 channels); see EngineBench.h. The real effects engine
// runs beside it with a scene of 50 shapes, as the bundles have it: the audio thread only hands it
// band levels and time (lock-free), it never renders ("renders" counts the frames published while
// the blocks ran: 0). The pixel mapper samples a lights image at 2730 RGB heads every 40 ms on a
// thread of its own, as the message thread does, and hands the levels over under the engine lock.
// PELLARO_BENCH_NO_EFFECTS=1 leaves the effects engine and the mapper out, PELLARO_BENCH_NO_MAPPER=1
// the mapper alone, for the block cost without them.
#include "EffectScenes.h"
#include "EngineBench.h"

#include "video/FxFrames.h"
#include "video/FxPixelMapper.h"
#include "video/SpaceFx.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
const bool withEffects = [] {
    const bool on = std::getenv ("PELLARO_BENCH_NO_EFFECTS") == nullptr;
    if (on)
        installSpaceFxMaker();
    return on;
}();

// The pixel mapper's 40 ms passes, on a thread of its own until the program ends.
class MapperThread
{
public:
    explicit MapperThread (SpaceFx& engine) : mapper (engine)
    {
        thread = std::thread ([this] {
            while (! done)
            {
                mapper.mapPass();
                ++passes;
                std::this_thread::sleep_for (std::chrono::milliseconds (40));
            }
        });
    }
    ~MapperThread()
    {
        done = true;
        thread.join();
    }

    std::atomic<long> passes { 0 };

private:
    FxPixelMapper mapper;
    std::atomic<bool> done { false };
    std::thread thread;
};

MapperThread* mapperThread = nullptr;

void startEffects()
{
    auto* engine = spaceFxInstance();
    if (engine == nullptr || engine->universe() == nullptr)
        return;
    juce::String xml ("<SpaceFx>");
    for (int k = 0; k < 50; ++k)
        xml << (k % 2 == 0 ? "<FxCircle size=\"0.5\"/>" : "<FxRect width=\"0.5\"/>");
    engine->loadScene (juce::parseXML (xml + "</SpaceFx>").get(), 0.0f);
    addRgbHeads (*engine->universe());
    publishFrame (0, gradientLights());
    if (std::getenv ("PELLARO_BENCH_NO_MAPPER") != nullptr)
        return;
    // Made after the engine, so it stops before the engine goes at exit.
    static MapperThread thread (*engine);
    mapperThread = &thread;
}
} // namespace

static void BM_EmbeddedEngineSixteenUniverses (benchmark::State& s)
{
    const int framesBefore = fxImageCounter.load() + videoImageCounter.load();
    const long passesBefore = mapperThread != nullptr ? mapperThread->passes.load() : 0;
    engine_bench::runEngine (s, 16, withEffects ? startEffects : nullptr);
    s.counters["effectShapes"] = withEffects ? 50 : 0;
    s.counters["mapperPasses"] = mapperThread != nullptr ? (double) (mapperThread->passes.load() - passesBefore) : 0.0;
    s.counters["renders"] = fxImageCounter.load() + videoImageCounter.load() - framesBefore;
}
BENCHMARK (BM_EmbeddedEngineSixteenUniverses);
