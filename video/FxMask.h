#pragma once

#include "video/FxShape.h"

// Darkens what lies under it: black (at the shape's mix) fading to transparent, as a frame along
// the area's edges, a band at one side, or a vignette around a clear circle. It has no colour of
// its own: the colour modifier stays unused.
class FxMask : public FxShape
{
public:
    static constexpr const char* tag = "FxMask";
    enum Type { frame = 0, sideBand = 1, bottomBand = 2, vignette = 3 };

    FxMask();
    explicit FxMask (const juce::XmlElement& e);

    void initialise();
    std::unique_ptr<FxShape> clone() const override;
    void drawShape (juce::Graphics& g, bool videoTarget) override;

    FxProperty* dimension = nullptr;
    FxProperty* blur = nullptr;
    FxProperty* maskType = nullptr;
    FxProperty* maskInvert = nullptr;
};
