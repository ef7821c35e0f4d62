#pragma once

#include "framework/framework.h"
#include "framework/presets/PresetFactory.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A module that holds the parameters a preset test needs and publishes each one in its compound's
// parameter list. It also carries custom data (element "FakeData" with attribute "v") and can stand
// in for the show-configuration module.
class PresetHostModule : public ADspModule, public ShowConfiguration
{
public:
    explicit PresetHostModule (CompoundModule* parent, const juce::String& name = "Host")
        : ADspModule (9998, name, 44100.0, parent)
    {
        parent->registerModule (this);
    }

    // rebuild false leaves the compound's list to one initPinsAndParams after a batch of adds.
    ADspParam* add (const juce::String& name, float min, float max, float def, bool rebuild = true)
    {
        return publish (new ADspParam (this, name, min, max, def, true, false), rebuild);
    }

    StringParam* addText (const juce::String& name, const juce::String& text = {})
    {
        auto* p = new StringParam (this, name, text, true);
        publish (p);
        return p;
    }

    void getCustomData (juce::XmlElement* parentElement) override
    {
        if (! customValue.isEmpty())
            parentElement->createNewChildElement ("FakeData")->setAttribute ("v", customValue);
    }

    // Records the order of events: custom data arrives before any parameter is set.
    void setCustomData (juce::XmlElement* element) override
    {
        receivedTag = element->getTagName();
        receivedChildren.clear();
        for (auto* c : element->getChildIterator())
            receivedChildren.add (c->getTagName() + "(" + juce::String (c->getNumChildElements()) + ")");
        if (auto* e = element->getChildByName ("FakeData"))
            receivedValue = e->getStringAttribute ("v");
        paramValueAtCustomData = params.empty() ? 0.0f : params.front()->value;
    }

    bool doLoad() override
    {
        ++configLoads;
        return configResult;
    }

    void updateParams (int n) override { updates.push_back (n); }
    void reset() override {}

    juce::String customValue;
    juce::String receivedTag, receivedValue;
    juce::StringArray receivedChildren; // tag(number of children) of each child received
    float paramValueAtCustomData = -1.0f;
    int configLoads = 0;
    bool configResult = true;
    std::vector<int> updates;

private:
    ADspParam* publish (ADspParam* p, bool rebuild = true)
    {
        addParam (p);
        parent->addParamTweaks (p)->visible = true;
        if (rebuild)
            parent->initPinsAndParams();
        return p;
    }
};

// The presets' names, in order.
inline std::vector<std::string> namesOf (const std::vector<CmPreset*>& presets)
{
    std::vector<std::string> names;
    for (auto* p : presets)
        names.push_back (p->name);
    return names;
}

// A fresh folder below the test scratch folder (PELLARO_TEST_TMP, else the system's), deleted
// with everything in it at the end of the test. A folder that a process of another user must reach
// lies below the system's temporary folder instead (the scratch folder lies in the build tree, which
// may be below a folder only its owner can enter) and lets everyone in.
struct TempFolder
{
    enum class Reach
    {
        owner,
        everyone
    };

    explicit TempFolder (Reach reach = Reach::owner)
    {
        const auto scratch = juce::SystemStats::getEnvironmentVariable ("PELLARO_TEST_TMP", {});
        const auto base = scratch.isNotEmpty() && reach == Reach::owner
                              ? juce::File (scratch)
                              : juce::File::getSpecialLocation (juce::File::tempDirectory);
        // Test programs run side by side: the process id keeps their folders apart.
        static int count = 0;
        dir = base.getNonexistentChildFile ("presets-" + juce::String (::getpid()) + "-" + juce::String (++count), {}, false);
        dir.createDirectory();
        if (reach == Reach::everyone)
            ::chmod (dir.getFullPathName().toRawUTF8(), 0755);
    }
    ~TempFolder() { dir.deleteRecursively(); }

    std::string path (const juce::String& relative = {}) const
    {
        return (relative.isEmpty() ? dir : dir.getChildFile (relative)).getFullPathName().toStdString();
    }

    juce::File dir;
};
