#pragma once

#include "video/FxShape.h"

// Many small round stars scattered at random over a box centred in the shape's area ("width" and
// "height" of it). The stars are drawn once into a 300 x 225 picture, scattered anew whenever the
// count, the size, a colour or the stored repeat, blur or style of the colour fill changes; each
// frame draws that picture scaled into the box.
class FxStarField : public FxShape
{
public:
    static constexpr const char* tag = "FxStarField";
    static constexpr int imageWidth = 300, imageHeight = 225;

    FxStarField();
    explicit FxStarField (const juce::XmlElement& e);

    void initialise();
    std::unique_ptr<FxShape> clone() const override;
    void drawShape (juce::Graphics& g, bool videoTarget) override;

    // The inputs a star picture was drawn from.
    struct Key
    {
        int count = 0;
        float size = 0.0f;
        juce::uint32 colourA = 0, colourB = 0;
        float repeat = 0.0f, blur = 0.0f;
        int style = 0;
        bool operator== (const Key&) const = default;
    };

    // The current picture (none before the first draw) and what it was drawn from. Drawing alone
    // reads and writes them, under loadingCritSect.
    const juce::Image& starPicture() const { return starImage; }
    Key starPictureKey() const { return starImageKey; }
    // The smallest box around every star of the picture.
    juce::Rectangle<float> starBounds() const { return scattered; }

    FxProperty* width = nullptr;
    FxProperty* height = nullptr;
    FxProperty* numStars = nullptr;
    FxProperty* starSize = nullptr;

private:
    void scatterStars (const Key& key);

    juce::Image starImage;
    Key starImageKey;
    juce::Rectangle<float> scattered;
    juce::Random random;
    juce::Path stars;
};
