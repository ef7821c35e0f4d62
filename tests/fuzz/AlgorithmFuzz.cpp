// libFuzzer target: arbitrary bytes as an algorithm text, through the header dispatch and straight
// into one loader of each family (the first byte picks the line loader). Besides the modules of the
// factory it builds the small test modules; the universe module (11006), which starts timers and
// touches process-wide engine state, is stood in for by the test universe.
#include "framework/algorithms/AlgorithmText.h"
#include "lighting/EngineModules.h"
#include "tests/framework/AlgorithmFakes.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const bool makerSet = []
    {
        registerEngineModules();
        algorithm_loading::setExtraModuleMaker ([] (CompoundModule& parent, DspId id)
                                                { return makeFakeModule (parent, id == 11006 ? kUniverseId : id); });
        return true;
    }();
    (void) makerSet;
    const std::string text (reinterpret_cast<const char*> (data), size);
    std::string error;

    {
        CompoundModule root ("Pellaro", 44100, nullptr, true);
        loadAlgorithm (root, text, error);
    }
    {
        CompoundModule root ("Pellaro", 44100, nullptr, true);
        root.loadV13 (text, "Pellaro", error);
    }
    {
        CompoundModule root ("Pellaro", 44100, nullptr, true);
        std::string copy = text;
        switch (size > 0 ? data[0] % 4 : 0)
        {
            case 0: root.loadV3 (copy, "Pellaro", error); break;
            case 1: root.loadV4 (copy, "Pellaro", error); break;
            case 2: root.loadV8 (copy, "Pellaro", error); break;
            default: root.loadV10 (copy, "Pellaro", error); break;
        }
    }
    return 0;
}
