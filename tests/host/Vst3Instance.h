#pragma once

// The VST3 bundle loaded the plain way (dlopen, ModuleEntry, its factory), as a host does, so that a
// test can unload it too and reach its audio component without JUCE's hosting in between.
#include <dlfcn.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstring>
#include <string>

namespace hosttest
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
    Steinberg::Vst::IComponent& audioComponent() { return *component; }
    std::string error;

private:
    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
};
} // namespace hosttest
