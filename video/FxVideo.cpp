/*
 * Keeps the shape's box and the universe's projected area in step. Making the shape copies the
 * area into the tree; a later change of one of the four properties goes through the callback into
 * the universe, which is asked to save. Without an engine or a universe both directions do
 * nothing.
 */
#include "video/FxVideo.h"

#include "lighting/DmxUniverse.h"
#include "video/SpaceFx.h"

namespace
{
const juce::Identifier areaIds[4] = { "x", "y", "w", "h" };

DmxUniverse* universeOf (SpaceFx* engine)
{
    return engine != nullptr ? engine->universe() : nullptr;
}
} // namespace

FxVideo::FxVideo (SpaceFx* e) : FxShape (fxShapeVideo, tag, "Projected Area"), engine (e)
{
    initialise();
}

FxVideo::FxVideo (const juce::XmlElement&, SpaceFx* e) : FxVideo (e) {}

void FxVideo::initialise()
{
    auto* u = universeOf (engine);
    if (u == nullptr)
        return;
    // Filled before the tree is written: the callback of each setProperty then finds its value
    // unchanged and requests no save.
    std::copy (std::begin (u->projectedArea), std::end (u->projectedArea), area);
    for (int k = 0; k < 4; ++k)
        tree.setProperty (areaIds[k], (double) area[k], nullptr);
}

std::unique_ptr<FxShape> FxVideo::clone() const
{
    return std::make_unique<FxVideo> (*toXml(), engine);
}

void FxVideo::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    auto* u = universeOf (engine);
    if (u == nullptr)
        return;
    for (int k = 0; k < 4; ++k)
    {
        if (property != areaIds[k])
            continue;
        const auto v = (float) fxNumber (tree.getProperty (areaIds[k]));
        if (v == area[k])
            return;
        area[k] = v;
        std::copy (std::begin (area), std::end (area), u->projectedArea);
        u->requestSave();
        return;
    }
}
