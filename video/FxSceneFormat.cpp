/*
 * Links the tag of a scene element to code that builds the matching shape. Loading looks the tag
 * up in one table and calls the entry it finds, so a shape kind can be loaded once it has a row
 * there.
 */
#include "video/FxSceneFormat.h"

#include "video/FxCircle.h"
#include "video/FxImage.h"
#include "video/FxVPX.h"
#include "video/FxMask.h"
#include "video/FxStar.h"
#include "video/FxStarField.h"
#include "video/FxText.h"

namespace
{
template <class Shape>
FxShapeMaker maker()
{
    return [] (const juce::XmlElement& e) -> std::unique_ptr<FxShape> { return std::make_unique<Shape> (e); };
}
} // namespace

const std::map<juce::String, FxShapeMaker>& fxShapeMakers()
{
    // Built on the first call and shared by later ones; callers get a reference to it and never
    // own it.
    static const std::map<juce::String, FxShapeMaker> makers {
        { FxCircle::tag, maker<FxCircle>() },
        { FxText::tag, maker<FxText>() },
        { FxMask::tag, maker<FxMask>() },
        { FxStar::tag, maker<FxStar>() },
        { FxStarField::tag, maker<FxStarField>() },
        { FxImage::tag, maker<FxImage>() },
        { FxVPX::tag, maker<FxVPX>() },
    };
    return makers;
}

std::unique_ptr<FxShape> createShapeFromXml (const juce::XmlElement& e)
{
    const auto& makers = fxShapeMakers();
    const auto found = makers.find (e.getTagName());
    // An unlisted tag gives null rather than an error, so a caller has to test the result before
    // using it.
    return found == makers.end() ? nullptr : found->second (e);
}
