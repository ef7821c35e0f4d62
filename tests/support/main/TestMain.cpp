// The main of the engine's test programs: GoogleTest's, with every module class of the engine
// registered first, as the plug-in's start-up does.
#include "lighting/EngineModules.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    registerEngineModules();
    return RUN_ALL_TESTS();
}
