#pragma once

#include "video/FxShape.h"

#include <functional>
#include <map>

// The shape a scene element describes, made by the constructor its tag names (tags compare
// exactly); null for a tag of no built shape kind.
std::unique_ptr<FxShape> createShapeFromXml (const juce::XmlElement& e);

// Tag to constructor of every shape kind built so far.
using FxShapeMaker = std::function<std::unique_ptr<FxShape> (const juce::XmlElement&)>;
const std::map<juce::String, FxShapeMaker>& fxShapeMakers();

// The kind a shape tag of scenes names (the tags compare exactly); -1 for any other tag.
int fxShapeTypeOfTag (const juce::String& tag);

// A shape of a kind that scenes hold but that is not built here: it keeps its element (as its
// tree) to be written back unchanged, and draws nothing.
class FxStoredShape : public FxShape
{
public:
    FxStoredShape (FxShapeType type, const juce::XmlElement& e);
    std::unique_ptr<FxShape> clone() const override;
    void drawShape (juce::Graphics&, bool) override {}
};
