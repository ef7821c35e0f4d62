// The main of the engine's benchmark programs: Google Benchmark's, with every module class of the
// engine registered first, as the plug-in's start-up does.
#include "lighting/EngineModules.h"

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    registerEngineModules();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
