// The embedded engine at one universe (512 channels); see EngineBench.h.
#include "EngineBench.h"

static void BM_EmbeddedEngineOneUniverse (benchmark::State& s) { engine_bench::runEngine (s, 1); }
BENCHMARK (BM_EmbeddedEngineOneUniverse);
