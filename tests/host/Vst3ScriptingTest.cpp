// The VST3 bundle loaded the plain way (dlopen, ModuleEntry, its factory) so that the test can
// unload it too: its working instance runs the start-up script, also after an unload and a reload.
// Kept apart from JUCE's headers.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include "host/ProcessState.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace hosttest;
namespace fs = std::filesystem;

namespace
{
// One instance of the bundle's audio component, in a library of its own loading.
class Vst3Instance
{
public:
    Vst3Instance()
    {
        const auto so = std::string (PELLARO_VST3_BUNDLE) + "/Contents/x86_64-linux/Pellaro.so";
        library = dlopen (so.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            error = dlerror();
            return;
        }
        auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry"));
        auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()> (dlsym (library, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (library) || (factory = getFactory()) == nullptr)
            return;
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info {};
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, "Audio Module Class") == 0)
                factory->createInstance (info.cid, Steinberg::Vst::IComponent_iid, reinterpret_cast<void**> (&component));
        }
    }

    ~Vst3Instance()
    {
        if (component != nullptr)
            component->release();
        if (factory != nullptr)
            factory->release();
        if (library != nullptr)
        {
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
                exit();
            dlclose (library);
        }
    }

    bool loaded() const { return component != nullptr; }
    std::string error;

private:
    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
};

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
