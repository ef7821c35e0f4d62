#pragma once

// Parameters published by a module of a root compound, a panel for their controls and the
// preferences text the controllers read.

#include "framework/graph/TypedParams.h"
#include "gui/PluginViewContainer.h"
#include "services/PluginEngine.h"
#include "support/gui/GuiTestSupport.h"

#include <string>
#include <vector>

// A module whose parameters are published in its root's parameter list.
class ControlHostModule : public ADspModule
{
public:
    explicit ControlHostModule (CompoundModule* parent, const juce::String& name = "Controls")
        : ADspModule (9997, name, 44100.0, parent)
    {
        parent->registerModule (this);
    }

    template <class P>
    P* publish (P* p)
    {
        addParam (p);
        parent->addParamTweaks (p)->visible = true;
        parent->initPinsAndParams();
        return p;
    }
    ADspParam* add (const juce::String& name, float min = 0.0f, float max = 1.0f, float def = 0.0f)
    {
        return publish (new ADspParam (this, name, min, max, def, true, false));
    }
    EnumParam* addList (const juce::String& name, const juce::StringArray& entries)
    {
        return publish (new EnumParam (this, name, entries));
    }

    void updateParams (int) override {}
    void reset() override {}
};

// The preferences text the bundles embed.
inline juce::String shippedPrefs()
{
    const auto bytes = EmbeddedGuiResources().getNamedResource ("Pellaro_prefs");
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// Sets the process-wide preferences text for the life of the object.
struct ScopedPrefs
{
    explicit ScopedPrefs (const juce::String& text) : saved (prefsFile) { prefsFile = text; }
    ~ScopedPrefs() { prefsFile = saved; }
    juce::String saved;
};

// Records what a view reports, with the view value at each report.
struct RecordingObjectListener : PluginObjectListener
{
    void beginValueChanged (const PluginObject* o) override { calls.push_back ({ "begin", o->viewValue }); }
    void valueChanged (const PluginObject* o) override { calls.push_back ({ "value", o->viewValue }); }
    void endValueChanged (const PluginObject* o) override { calls.push_back ({ "end", o->viewValue }); }
    void wantsNewPosition (const PluginObject*, int x, int y) override { positions.push_back ({ x, y }); }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> k;
        for (auto& c : calls)
            k.push_back (c.first);
        return k;
    }

    std::vector<std::pair<std::string, float>> calls;
    std::vector<juce::Point<int>> positions;
};

// A root with one module of controls and a panel under a main view.
struct ControlsFixture
{
    explicit ControlsFixture (const juce::String& prefs = "<ORU4PREFS/>") : scopedPrefs (prefs) {}

    gui_test::MainView main;
    ScopedPrefs scopedPrefs;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    ControlHostModule* host = new ControlHostModule (&root);
    PluginViewContainer panel { &main.component, {}, false, false, 400, 300 };
    gui_test::RecordingParamListener listener;
};
