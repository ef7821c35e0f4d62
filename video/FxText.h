#pragma once

#include "video/FxFonts.h"
#include "video/FxShape.h"

#include <array>

// One line of text in the shape's colour fill, fitted into a box centred in the shape's area:
// "width" of the area wide, its font "height" of the area high. A line too long for the box is
// squeezed down to 0.01 of its width before it is shortened.
class FxText : public FxShape
{
public:
    static constexpr const char* tag = "FxText";
    static constexpr const char* defaultFontName = "Arial Black";

    FxText();
    explicit FxText (const juce::XmlElement& e);

    void initialise();
    std::unique_ptr<FxShape> clone() const override;
    void drawShape (juce::Graphics& g, bool videoTarget) override;

    // Each stores its text in the tree ("text", "font"); the field follows.
    void setText (const juce::String& newText);
    void setFontName (const juce::String& family);
    juce::String getText() const { return text; }
    juce::String getFontName() const { return fontName; }

    FxProperty* width = nullptr;
    FxProperty* height = nullptr;

    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& property) override;

private:
    // The text in its fill, drawn once for the inputs it was drawn from and reused while they stay.
    struct Picture
    {
        juce::Image image;
        juce::Rectangle<int> covered; // relative to the area's top-left corner
        juce::String text;
        InstalledFace face;
        int areaWidth = 0, areaHeight = 0;
        float widthFactor = 0.0f, heightFactor = 0.0f;
        float fill[9] {};
        bool drawn = false;
    };
    void paint (Picture& p, juce::Rectangle<int> covered, int areaWidth, int areaHeight, float wf, float hf,
                const float (&fill)[9]);

    juce::String text, fontName = defaultFontName;
    // What drawing reads: copies of text and font (the installed face that draws it), which the
    // setters and writes into the tree update under loadingCritSect.
    juce::String drawnText;
    InstalledFace drawnFace;
    std::array<Picture, 2> pictures; // the lights image's, the video image's
};
