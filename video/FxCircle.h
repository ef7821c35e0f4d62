#pragma once

#include "video/FxShape.h"

// A filled ellipse centred in the shape's area: "size" of the area's smaller side across, squeezed
// by "shape" (above 0 flatter, below 0 narrower).
class FxCircle : public FxShape
{
public:
    static constexpr const char* tag = "FxCircle";

    FxCircle();
    explicit FxCircle (const juce::XmlElement& e);

    void initialise();
    std::unique_ptr<FxShape> clone() const override;
    void drawShape (juce::Graphics& g, bool videoTarget) override;

    // The ellipse within pixelBounds.
    juce::Rectangle<float> ellipse() const;

    FxProperty* shape = nullptr;
    FxProperty* size = nullptr;
};
