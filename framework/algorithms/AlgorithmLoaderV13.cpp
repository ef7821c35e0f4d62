// The XML algorithm text (version 13): a document whose ALGO children each describe one algorithm.
#include "framework/algorithms/AlgorithmLoading.h"
#include "framework/algorithms/AlgorithmText.h"
#include "framework/algorithms/AlgorithmXml.h"
#include "framework/graph/HostSidechainInput.h"
#include "framework/graph/TypedParams.h"

#include <algorithm>

using namespace algorithm_loading;

namespace
{
using Element = AlgorithmXml::Element;

std::vector<const Element*> children (const Element& parent, const char* tag)
{
    return parent.childrenTagged (tag);
}

juce::String text (const Element& e, const char* attribute)
{
    return e.attribute (attribute);
}

int32_t integer (const Element& e, const char* attribute)
{
    return algorithm_text::toInt (text (e, attribute).toStdString());
}

float decimal (const Element& e, const char* attribute)
{
    return algorithm_text::toFloat (text (e, attribute).toStdString());
}

// Builds compounds from one parsed document. load fills a single compound, and createModule calls
// it again for a nested one, which finds its own ALGO in the same document. The object keeps only
// a reference to the document, so the document has to outlive it.
class V13Load : public AlgorithmLoad
{
public:
    V13Load (const Element& doc, std::string& errorText) : AlgorithmLoad (errorText), document (doc) {}

    bool load (CompoundModule& c, const juce::String& name);

private:
    // The module of a MODULE entry, registered with c; null, with an error text, on failure.
    ADspModule* createModule (CompoundModule& c, const Element& entry);
    void applyParam (CompoundModule& c, ADspParam& p, const Element& entry);
    void applyPins (CompoundModule& c, ADspModule& m, const Element& entry);
    bool applySettings (CompoundModule& c, const Element& algo);
    void applyTextView (CompoundModule& c, const Element& entry, const ParamsByName& published);

    const Element& document;
};

// A nested compound is filled before it is registered, so when its load fails it can be discarded
// without ever having been registered with c.
ADspModule* V13Load::createModule (CompoundModule& c, const Element& entry)
{
    const auto id = integer (entry, "id");
    if (id != CompoundModule::kModuleId)
        return addModule (c, id);
    auto* nested = newCompound (c);
    if (nested == nullptr)
        return nullptr;
    if (! load (*nested, text (entry, "cmname")))
    {
        discardCompound (nested);
        return nullptr;
    }
    c.registerModule (nested);
    return nested;
}

// Range, smoothing and curve come before setVal so that the stored value arrives with the loaded
// settings in place, not those the module was created with. A string parameter takes its text
// first and then the numeric attributes as well.
void V13Load::applyParam (CompoundModule& c, ADspParam& p, const Element& e)
{
    if (auto* s = dynamic_cast<StringParam*> (&p))
        s->setValueX (text (e, "strval"), false);
    p.setRange (decimal (e, "min"), decimal (e, "max"));
    p.smoothing = integer (e, "smooth") != 0;
    p.smoothTarget = p.value;
    // Keeps the factor within 0.001 to 1: a stored 0 becomes 0.001 and a stored 5 becomes 1.
    p.smoothFactor = std::clamp (decimal (e, "sfactor"), 0.001f, 1.0f);
    p.curve = integer (e, "curve");
    p.chaos = integer (e, "chaos") != 0;
    p.setVal (decimal (e, "val"), obsValueChanged);
    publish (c, &p, integer (e, "visible") != 0);
    rename (p, text (e, "name"));
    // Channel and controller numbers fit 8 signed bits, and -1 survives the cast; an NRPN number
    // has 14 bits (up to 16383) and needs the 16-bit type.
    const auto channel = (int8_t) integer (e, "ch");
    p.setMidiCC (channel, (int8_t) integer (e, "cc"));
    p.setMidiNRPN (channel, (int16_t) integer (e, "nrpn"));
}

// Entries and pins are paired by position, since the entry brings the name the pin is to get. The
// shorter list decides: with 3 entries for 2 pins the third entry is ignored, and with 1 entry the
// second pin keeps its name and visibility. A pin's visible must be exactly 1, while a parameter's
// counts when it is nonzero.
template <class Pin>
void applyPinEntries (CompoundModule& c, const std::vector<Pin*>& pins, const Element& module,
                      const char* tag)
{
    const auto entries = children (module, tag);
    for (size_t i = 0; i < std::min (entries.size(), pins.size()); ++i)
    {
        rename (*pins[i], text (*entries[i], "name"));
        c.setPinVisible (pins[i], integer (*entries[i], "visible") == 1);
    }
}

void V13Load::applyPins (CompoundModule& c, ADspModule& m, const Element& entry)
{
    applyPinEntries (c, m.monoInputs, entry, "IM");
    applyPinEntries (c, m.stereoInputs, entry, "IS");
    applyPinEntries (c, m.monoOutputs, entry, "OM");
    applyPinEntries (c, m.stereoOutputs, entry, "OS");
}

void V13Load::applyTextView (CompoundModule& c, const Element& entry, const ParamsByName& published)
{
    auto& view = *c.textView;
    view.setVisible (integer (entry, "visible") == 1);
    view.x = integer (entry, "x");
    view.y = integer (entry, "y");
    view.setPageFlag (0, integer (entry, "onp1") == 1);
    view.setPageFlag (1, integer (entry, "onp2") == 1);
    view.graphicFile = text (entry, "gfile");

    // DMX channels are left out here because the loop below adds them all from c.params; adding
    // them here too would list them twice.
    for (auto* listed : children (entry, "TVPARAM"))
        if (integer (*listed, "intextview") == 1)
            for (auto* p : published.named (text (*listed, "name")))
                if (! isDmxChannel (p))
                    view.addParam (p);
    for (auto* p : c.params)
        if (isDmxChannel (p))
            view.addParam (p);
}

bool V13Load::applySettings (CompoundModule& c, const Element& algo)
{
    // Needs the final c.params, so load calls this after initPinsAndParams. One name can stand for
    // several parameters, which then all get the settings.
    const ParamsByName published (c.params);
    for (auto* entry : children (algo, "PUB-PARAM"))
        for (auto* p : published.named (text (*entry, "name")))
        {
            c.setPluginX (p, integer (*entry, "x"));
            c.setPluginY (p, integer (*entry, "y"));
            c.setPluginGraphicFile (p, text (*entry, "gfile"));
            c.setPluginShowName (p, integer (*entry, "showname") == 1);
            c.setPluginShowValue (p, integer (*entry, "showval") == 1);
            c.setPluginControlBehaviour (p, integer (*entry, "ctltype"));
        }

    for (auto* entry : children (algo, "FACT-PRESET"))
    {
        auto preset = newFactoryPreset (c, text (*entry, "name"));
        if (preset == nullptr)
            return false;
        for (auto* value : children (*entry, "FP-PARAM"))
            preset->setParamVal (text (*value, "name").toStdString(), decimal (*value, "val"),
                                 (int8_t) integer (*value, "ch"), (int8_t) integer (*value, "cc"),
                                 (int16_t) integer (*value, "nrpn"));
        c.addFactoryPreset (preset.release());
    }

    for (auto* entry : children (algo, "BG"))
    {
        c.bgWidth = integer (*entry, "w");
        c.bgHeight = integer (*entry, "h");
        c.mainPageImage = text (*entry, "mainpage");
        c.presetPageImage = text (*entry, "presetpage");
        // Sent once all four fields are set, so an observer that reads them finds the new
        // background complete.
        c.notify (obsBackgroundSet);
    }

    for (auto* entry : children (algo, "PARAMVIS"))
        for (auto* p : published.named (text (*entry, "name")))
        {
            // The attribute names count pages from 1, the call from 0: onp1 is page 0, onp2 page
            // 1.
            c.setPluginViewConnection (p, 0, integer (*entry, "onp1") == 1);
            c.setPluginViewConnection (p, 1, integer (*entry, "onp2") == 1);
        }

    for (auto* entry : children (algo, "TEXTVIEW"))
        applyTextView (c, *entry, published);
    return true;
}

// Works in a fixed order: find the algorithm, create the modules with their parameters and pins,
// connect them, rebuild the lists, then apply what refers to parameters by name. The first failure
// returns false and does not undo here what c already received.
bool V13Load::load (CompoundModule& c, const juce::String& name)
{
    const Element* algo = nullptr;
    for (auto* candidate : children (document, "ALGO"))
        if (text (*candidate, "name") == name)
        {
            algo = candidate;
            // The first ALGO of that name wins; a later one with the same name is not reached.
            break;
        }
    if (algo == nullptr)
    {
        fail ("Could not find module [" + name + "] in file");
        return false;
    }
    // Held until load returns, so the guards of the outer algorithms are still in place while a
    // nested one loads. It can refuse entry, which fails the load before any module is created.
    const Entered entered (*this, name);
    if (! entered)
        return false;

    // Registering modules and publishing parameters leave the rebuild of the lists to the explicit
    // one below (or, on failure, to the end of the load).
    const CompoundModule::DeferredRebuild deferred (c);
    for (auto* entry : children (*algo, "MODULE"))
    {
        const auto id = integer (*entry, "id");
        // Entries with these two ids are passed over whole: no module is created, and their
        // parameters and pins are not read.
        if (id == 160 || id == 161)
            continue;
        auto* m = createModule (c, *entry);
        if (m == nullptr)
            return false;
        m->x = integer (*entry, "x");
        m->y = integer (*entry, "y");
        m->name = text (*entry, "name");

        const auto paramEntries = children (*entry, "PARAM");
        // A copy, so the positions that pair entries with parameters hold while applyParam
        // publishes and renames.
        const auto params = m->params;
        for (size_t i = 0; i < std::min (paramEntries.size(), params.size()); ++i)
            applyParam (c, *params[i], *paramEntries[i]);
        applyPins (c, *m, *entry);
        if (m->className == "DmxUniverse")
            for (auto* p : m->params)
                publish (c, p, true);
    }

    // Connections wait until the modules exist, because one may lead to a module listed later.
    for (auto* x : children (*algo, "MONOX"))
        connectMono (c, integer (*x, "src"), text (*x, "srcname"), integer (*x, "dest"), text (*x, "destname"), error);
    for (auto* x : children (*algo, "STEREOX"))
        connectStereo (c, integer (*x, "src"), text (*x, "srcname"), integer (*x, "dest"), text (*x, "destname"),
                       error);

    // Does the rebuild that deferred holds back. applySettings depends on it, as it looks
    // parameters up in c.params.
    c.initPinsAndParams();
    if (! applySettings (c, *algo))
        return false;
    c.algorithmDescription = text (*algo, "desc");
    // The processor feeds the host's sidechain input to the first module that takes it.
    for (auto* m : c.modules)
        if (auto* sidechain = dynamic_cast<HostSidechainInput*> (m))
        {
            c.sidechainModule = sidechain;
            break;
        }
    return true;
}
} // namespace

bool CompoundModule::loadV13 (const std::string& algorithmText, const std::string& algorithmName, std::string& error)
{
    // Anything before the first angle bracket is skipped: if the text starts with 13 and a line
    // feed, the parser gets it from index 3 on.
    const auto start = algorithmText.find ('<');
    if (start == std::string::npos)
    {
        error = "The algorithm text holds no XML document";
        return false;
    }
    const auto document = AlgorithmXml::parse (std::string_view (algorithmText).substr (start), error);
    if (document == nullptr)
        return false;
    V13Load load (*document, error);
    return load.load (*this, algorithm_text::fromLatin1 (algorithmName));
}
