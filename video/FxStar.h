#pragma once

#include "video/FxShape.h"

// A regular star centred in the shape's area, as tall as the area's smaller side: "npoints" points
// (whole, 2 below 3), its notches at "weight" of the outer radius.
class FxStar : public FxShape
{
public:
    static constexpr const char* tag = "FxStar";

    FxStar();
    explicit FxStar (const juce::XmlElement& e);

    void initialise();
    std::unique_ptr<FxShape> clone() const override;
    void drawShape (juce::Graphics& g, bool videoTarget) override;

    // The star's outline within pixelBounds.
    void outline (juce::Path& path) const;

    FxProperty* points = nullptr;
    FxProperty* weight = nullptr;

private:
    juce::Path path; // kept to draw into without allocating anew
};
