#pragma once

#include "tests/video/EffectFixtures.h"
#include "video/SpaceFx.h"

#include <memory>

// An effects engine with a universe of its own (one DMX universe, no settings file), drawing into
// software images of its target sizes.
struct EffectsRig
{
    EffectsRig() = default;
    ~EffectsRig() { universe.reset(); }
    EffectsRig (const EffectsRig&) = delete;
    EffectsRig& operator= (const EffectsRig&) = delete;

    // One render pass of the target into a new cleared image.
    juce::Image render (int target)
    {
        const auto size = engine.targetSize (target);
        juce::Image image (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        engine.tick (g, target);
        return image;
    }

    // Installs a scene element given as text (nullptr: a preset without one).
    void load (const char* sceneXml, float fadeSeconds)
    {
        const auto e = sceneXml != nullptr ? juce::parseXML (sceneXml) : nullptr;
        engine.loadScene (e.get(), fadeSeconds);
    }

    EffectClock clock;
    SpaceFx engine;
    DmxChannelArrays arrays { 1 };
    juce::PropertySet settings;
    std::unique_ptr<DmxUniverse> universe = std::make_unique<DmxUniverse> (
        DmxUniverse::kModuleId, "DMX Univ", 44100.0, &clock.root, DmxUniverseServices { &arrays, &settings, &engine });
};

// The premultiplied red of a pixel, as the image holds it.
inline int redAt (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getRed();
}

// The tags of a scene's list, in order.
inline juce::StringArray tagsOf (const FxCompoundShape& scene)
{
    juce::StringArray tags;
    for (auto& s : scene.shapes)
        tags.add (s->tree.getType().toString());
    return tags;
}
