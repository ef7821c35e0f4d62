// libFuzzer target: arbitrary bytes as an algorithm text, through the header dispatch and straight
// into one loader of each family (the first byte picks the line loader).
#include "framework/AlgorithmText.h"
#include "tests/framework/AlgorithmFakes.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FakeModuleIds fakes;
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
