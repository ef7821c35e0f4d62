#include "video/FxSceneFormat.h"

#include "video/FxCircle.h"
#include "video/FxImage.h"
#include "video/FxMask.h"
#include "video/FxRect.h"
#include "video/FxStar.h"
#include "video/FxStarField.h"
#include "video/FxText.h"
#include "video/FxVPX.h"
#include "video/SpaceFx.h"

namespace
{
template <class Shape>
FxShapeMaker maker()
{
    return [] (const juce::XmlElement& e) -> std::unique_ptr<FxShape> { return std::make_unique<Shape> (e); };
}

// The tags of scenes, indexed by their kind.
const char* const shapeTags[] = { "FxCircle", "FxText", "FxRect",  "FxMask",        "FxVideo",
                                  "FxImage",  "FxVPX",  "FxStar", "FxStarField", "FxCompoundShape" };
} // namespace

const std::map<juce::String, FxShapeMaker>& fxShapeMakers()
{
    static const std::map<juce::String, FxShapeMaker> makers {
        { FxCircle::tag, maker<FxCircle>() },
        { FxRect::tag, maker<FxRect>() },
        { FxCompoundShape::tag, maker<FxCompoundShape>() },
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
    return found == makers.end() ? nullptr : found->second (e);
}

int fxShapeTypeOfTag (const juce::String& tag)
{
    for (int k = 0; k < (int) std::size (shapeTags); ++k)
        if (tag == shapeTags[k])
            return k;
    return -1;
}

FxStoredShape::FxStoredShape (FxShapeType type, const juce::XmlElement& e) : FxShape (type, e.getTagName(), {})
{
    // The element replaces every default attribute: it is what the shape writes back.
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (e), nullptr);
}

std::unique_ptr<FxShape> FxStoredShape::clone() const
{
    return std::make_unique<FxStoredShape> ((FxShapeType) shapeType, *toXml());
}
