// libFuzzer target: any bytes as an effect scene element ("SpaceFx" with one child per shape) or as
// one shape element. Every shape built from it is ticked with loud audio at several oscillator
// speeds and drawn into a small image; every property then evaluates to a finite value inside its
// range. Its element written, read back and written again gives the same element.
#include "framework/WrappedXml.h"
#include "lighting/DmxUniverse.h"
#include "video/FxSceneFormat.h"
#include "video/FxLocks.h"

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
        dmxGlobals.modClockSpeed = speed;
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
    dmxGlobals.modClockSpeed = 1.0f;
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
    return 0;
}
