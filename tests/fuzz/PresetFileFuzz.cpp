// libFuzzer target: any bytes as a preset file, read the way a show load reads it (from the file,
// through the compound's reader) by a root of algorithm version 13 (the XML layout, the line layout
// for text that is not XML), 11 (the headed line layout) and 10 (the line layout), and every preset
// accepted applied to a small graph: a universe module with a few published channels, parameters of
// several ranges and a text parameter. Afterwards every parameter holds a finite value inside its
// range, and so does every channel value the engine tick computes.
//
// Building a universe module takes far longer than reading a preset, so each root is built once for
// the run. Applying a preset resets what it does not name (parameters to 0, channel settings to
// their defaults when it has universe data), so little carries from one input to the next.
#include "lighting/DmxModules.h"
#include "video/SpaceFx.h"
#include "support/PresetFakes.h"
#include "FuzzScratch.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>

namespace
{
struct Graph
{
    Graph()
    {
        root.product = "Pellaro";
        universe = new DmxUniverse (DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root,
                                    DmxUniverseServices { &arrays, &settings, &fx });
        root.registerModule (universe);
        for (int ch = 0; ch < 8; ++ch)
            root.paramTweaks[universe->channels[(size_t) ch]]->visible = true;
        auto* host = new PresetHostModule (&root);
        host->add ("Crossfade", 0, 30, 0, false);
        host->add ("MasterTempo", 60, 300, 120, false);
        host->add ("Grand Master", 0, 1, 1, false);
        host->add ("Level", -1, 1, 0, false);
        host->add ("Wide", -1.0e6f, 1.0e6f, 0, false);
        host->add ("Reversed", 10, -10, 0, false);
        host->add ("Trim", 0, 1, 0.5f, false);
        host->addText ("Label", "text");
        root.initPinsAndParams();
    }

    DmxChannelArrays arrays { 1 };
    juce::PropertySet settings;
    SpaceFx fx;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxUniverse* universe = nullptr;
};

// The roots, one per algorithm version, for the whole run (never destroyed: their timers must not
// outlive the framework at exit).
Graph& graphFor (int version)
{
    static auto* graphs = new std::map<int, Graph>();
    return (*graphs)[version];
}

bool inside (float v, float a, float b)
{
    return std::isfinite (v) && v >= std::min (a, b) && v <= std::max (a, b);
}

// A file of our own, removed when the run ends.
const juce::File& presetFile()
{
    static const juce::TemporaryFile file (fuzzScratchFolder().getChildFile ("pellaro-preset-fuzz.prt"));
    return file.getFile();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& file = presetFile();
    if (! file.replaceWithData (data, size))
        __builtin_trap();
    const auto path = file.getFullPathName().toStdString();
    for (const int version : { 13, 11, 10 })
    {
        auto& g = graphFor (version);
        dmxGlobals = DmxEngineGlobals {};
        dmxGlobals.dmxCrossfadeTime = 0.5f;
        g.root.algorithmVersion = version;
        g.root.presetMidiEnabled = version == 10;
        CmPreset* read = nullptr;
        if (! g.root.createPreset (path, read))
            continue;
        const std::unique_ptr<CmPreset> preset (read);
        g.root.doLoadPreset (preset.get());
        for (int k = 0; k < 20; ++k)
            g.universe->tick (64);   // one more engine tick with the preset's oscillators and fades

        for (auto* p : g.root.params)
            if (! inside (p->getUnmodulatedVal(), p->min, p->max))
                __builtin_trap();
        for (auto* ch : g.universe->channels)
            if (ch != nullptr && (! inside (ch->getModulatedVal (0), 0.0f, 1.0f) || ! std::isfinite (ch->modulation())))
                __builtin_trap();
    }
    return 0;
}
