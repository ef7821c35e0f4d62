#pragma once

#include "video/FxShape.h"

// A filled rectangle, "width" and "height" fractions of the shape's area, aligned left, centre or
// right ("alignw" 0, 1, 2) and bottom, centre or top ("alignh" 0, 1, 2) within it.
class FxRect : public FxShape
{
public:
    static constexpr const char* tag = "FxRect";

    FxRect();
    explicit FxRect (const juce::XmlElement& e);

    void initialise();
    std::unique_ptr<FxShape> clone() const override;
    void drawShape (juce::Graphics& g, bool videoTarget) override;

    // The rectangle within pixelBounds.
    juce::Rectangle<float> filledArea() const;

    FxProperty *width = nullptr, *height = nullptr, *alignW = nullptr, *alignH = nullptr;
};
