// The embedded engine at 16 universes (8192 channels); see EngineBench.h.
#include "EngineBench.h"

static void BM_EmbeddedEngineSixteenUniverses (benchmark::State& s) { engine_bench::runEngine (s, 16); }
BENCHMARK (BM_EmbeddedEngineSixteenUniverses);
