// The VST3 bundle loaded the plain way (dlopen, ModuleEntry, its factory) so that the test can
// unload it too: its working instance runs the start-up script, also after an unload and a reload.
// Kept apart from JUCE's headers.
#include <gtest/gtest.h>

#include "host/ProcessState.h"
#include "host/Vst3Instance.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace hosttest;
namespace fs = std::filesystem;

namespace
{
std::vector<std::string> linesOf (const fs::path& file)
{
    std::ifstream in (file);
    std::vector<std::string> lines;
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}
} // namespace

TEST (HostTest, Vst3RunsItsStartupScriptAgainAfterAnUnload)
{
    const fs::path macros = fs::path (testPublicDir()) / "Macros";
    const fs::path marker = fs::path (testHome()) / "startup-ran.txt";
    fs::create_directories (macros / "System");
    // decimal and ctypes are extension modules: they load only where the bundle has made the
    // interpreter's symbols visible.
    std::ofstream (macros / "System" / "Startup.py") << "import ctypes, decimal\n"
                                                        "with open(r'" << marker.string() << "', 'a') as f:\n"
                                                        "    f.write(str(decimal.Decimal(1) / 4) + ' ' + str(ctypes.sizeof(ctypes.c_int32)) + '\\n')\n";
    fs::remove (marker);

    for (int load = 1; load <= 2; ++load)
    {
        Vst3Instance instance;
        ASSERT_TRUE (instance.loaded()) << "load " << load << ": " << instance.error;
        EXPECT_EQ (dmxDriverThreads (1), 1) << "a working instance";
        EXPECT_EQ (linesOf (marker), std::vector<std::string> ((size_t) load, "0.25 4")) << "load " << load;
    }
    EXPECT_EQ (dmxDriverThreads (0), 0);
    fs::remove_all (macros);
    fs::remove (marker);
}
