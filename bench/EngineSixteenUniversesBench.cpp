// The embedded engine at 16 universes (8192 channels); see EngineBench.h. The real effects engine
// runs beside it with a scene of 50 shapes, as the bundles have it: the audio thread only hands it
// band levels and time (lock-free), it never renders. PELLARO_BENCH_NO_EFFECTS=1 leaves the effects
// engine out, for the block cost without it.
#include "EngineBench.h"

#include "video/SpaceFx.h"

#include <cstdlib>

namespace
{
const bool withEffects = [] {
    const bool on = std::getenv ("PELLARO_BENCH_NO_EFFECTS") == nullptr;
    if (on)
        installSpaceFxMaker();
    return on;
}();

void loadFiftyShapes()
{
    auto* engine = spaceFxInstance();
    if (engine == nullptr)
        return;
    juce::String xml ("<SpaceFx>");
    for (int k = 0; k < 50; ++k)
        xml << (k % 2 == 0 ? "<FxCircle size=\"0.5\"/>" : "<FxRect width=\"0.5\"/>");
    engine->loadScene (juce::parseXML (xml + "</SpaceFx>").get(), 0.0f);
}
} // namespace

static void BM_EmbeddedEngineSixteenUniverses (benchmark::State& s)
{
    engine_bench::runEngine (s, 16, withEffects ? loadFiftyShapes : nullptr);
    s.counters["effectShapes"] = withEffects ? 50 : 0;
}
BENCHMARK (BM_EmbeddedEngineSixteenUniverses);
