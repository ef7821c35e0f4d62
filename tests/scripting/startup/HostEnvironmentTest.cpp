// The interpreter takes nothing from the host's environment and leaves it as it was.
#include "scripting/ScriptingSupport.h"
#include "services/ShellFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace scripting_test;

using HostEnvironment = ShellFixture;

TEST_F (HostEnvironment, PythonHomeAndPathOfTheHostAreNeitherUsedNorChanged)
{
    // This folder is never created, so an interpreter that took it as its home would find no
    // standard library there.
    const auto missing = root.getChildFile ("no-such-python").getFullPathName();
    setenv ("PYTHONHOME", missing.toRawUTF8(), 1);
    setenv ("PYTHONPATH", missing.toRawUTF8(), 1);
    // The imports need a working standard library. Decimal gives exactly 0.3, where binary floats
    // would give 0.30000000000000004.
    writeScript (publicDir.getChildFile ("Macros/System/Startup.py"),
                 "import decimal, json\nsum = str(decimal.Decimal('0.1') + decimal.Decimal('0.2'))\n");

    auto engine = startEngine();
    EXPECT_NE (engine->root(), nullptr);
    EXPECT_EQ (mainValue ("sum"), "'0.3'");
    // Lists the offending entries, so a failure shows which ones got in.
    EXPECT_EQ (mainValue ("[p for p in __import__('sys').path if 'no-such-python' in p]"), "[]");
    EXPECT_STREQ (std::getenv ("PYTHONHOME"), missing.toRawUTF8());
    EXPECT_STREQ (std::getenv ("PYTHONPATH"), missing.toRawUTF8());
}
