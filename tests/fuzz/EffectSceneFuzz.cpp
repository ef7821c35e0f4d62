// libFuzzer target: any bytes as an effect scene element ("SpaceFx" with one child per shape) or as
// one shape element. Every shape built from it is ticked with loud audio at several oscillator
// speeds and drawn into a small image; every property then evaluates to a finite value inside its
// range. Its element written, read back and written again gives the same element. The scene is then
// installed into an effects engine, rendered into both targets and written back: every shape it
// kept is written, in order.
#include "framework/text/WrappedXml.h"
#include "lighting/DmxUniverse.h"
#include "video/FxLocks.h"
#include "video/FxSceneFormat.h"
#include "video/SpaceFx.h"

#include <cmath>
#include <cstdint>

namespace
{
void check (bool ok)
{
    if (! ok)
        __builtin_trap();
}

void exercise (FxShape& shape)
{
    static const float loud[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    auto image = juce::Image (juce::Image::ARGB, 32, 24, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const juce::ScopedLock sl (loadingCritSect);
    for (float speed : { 1.0f, 0.0f, 3.5f })
    {
        oscillatorClock.modClockSpeed = speed;
        tickShape (shape, loud, 40.0f);
        shape.pixelBounds = { 2, 2, 28, 20 };
        shape.drawShape (g, speed == 1.0f);
        for (const FxAudioTracker* t : std::initializer_list<const FxAudioTracker*> {
                 &shape, &shape.rotator, &shape.scroller, &shape.trails, &shape.colour })
            for (const auto& p : t->properties())
            {
                const float v = p->getValueWithMods();
                check (std::isfinite (v) && v >= p->minimum && v <= p->maximum);
            }
    }
    oscillatorClock.modClockSpeed = 1.0f;
}

// One engine with a universe for every input (a small video target).
struct Stage
{
    Stage() { engine.setTargetSize (40, 30); }
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxChannelArrays arrays { 1 };
    SpaceFx engine;
    DmxUniverse universe { DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root, DmxUniverseServices { &arrays, nullptr, &engine } };
};

void install (const juce::XmlElement& scene)
{
    static Stage stage;
    auto& engine = stage.engine;
    engine.loadScene (&scene, 0.0f);
    static const float loud[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    engine.addAudio (loud, 40.0f);
    for (int target : { 0, 1 })
    {
        const auto size = engine.targetSize (1);
        auto image = juce::Image (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        engine.tick (g, target);
    }
    juce::XmlElement parent ("DmxUniverse");
    engine.writeScene (parent);
    int kept = 0;
    for (auto& s : engine.scene->shapes)
        kept += s->shapeType != fxShapeVideo ? 1 : 0;
    check (parent.getChildElement (0)->getNumChildElements() == kept);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Scenes reach the shapes through the project's guarded XML reader, as in a show file.
    const auto xml = parseXmlText (juce::String::fromUTF8 ((const char*) data, (int) size));
    if (xml == nullptr)
        return 0;
    std::vector<const juce::XmlElement*> elements;
    if (xml->hasTagName ("SpaceFx"))
        for (const auto* child : xml->getChildIterator())
            elements.push_back (child);
    else
        elements.push_back (xml.get());

    for (const auto* e : elements)
    {
        auto shape = createShapeFromXml (*e);
        if (shape == nullptr)
            continue;
        exercise (*shape);
        const auto first = shape->toXml();
        auto read = createShapeFromXml (*first);
        check (read != nullptr);
        exercise (*read);
        check (read->toXml()->isEquivalentTo (first.get(), false));
    }

    if (xml->hasTagName ("SpaceFx"))
        install (*xml);
    else
    {
        juce::XmlElement scene ("SpaceFx");
        scene.addChildElement (new juce::XmlElement (*xml));
        install (scene);
    }
    return 0;
}
