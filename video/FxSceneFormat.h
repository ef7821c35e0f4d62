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
