#pragma once

// The VST3 bundle loaded the plain way (dlopen, ModuleEntry, its factory), as a host does, so that a
// test can unload it too and reach its audio component and its edit controller without JUCE's
// hosting in between.
#include <dlfcn.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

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
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            connect (false);
            controller->release();
        }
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

    // The component's edit controller, made from the class the component names and connected to
    // it both ways, as a host does on its first use; null where it could not be made.
    Steinberg::Vst::IEditController* editController()
    {
        Steinberg::TUID id {};
        if (controller == nullptr && component != nullptr && component->getControllerClassId (id) == Steinberg::kResultOk
            && factory->createInstance (id, Steinberg::Vst::IEditController_iid, reinterpret_cast<void**> (&controller))
                   == Steinberg::kResultOk)
            connect (true);
        return controller;
    }

    std::string error;

private:
    // Connects (or disconnects) the component and the controller through their connection points.
    void connect (bool on)
    {
        Steinberg::Vst::IConnectionPoint* ofComponent = nullptr;
        Steinberg::Vst::IConnectionPoint* ofController = nullptr;
        component->queryInterface (Steinberg::Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&ofComponent));
        controller->queryInterface (Steinberg::Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&ofController));
        if (ofComponent != nullptr && ofController != nullptr)
        {
            if (on)
            {
                ofComponent->connect (ofController);
                ofController->connect (ofComponent);
            }
            else
            {
                ofController->disconnect (ofComponent);
                ofComponent->disconnect (ofController);
            }
        }
        for (auto* point : { ofComponent, ofController })
            if (point != nullptr)
                point->release();
    }

    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
};
} // namespace hosttest
