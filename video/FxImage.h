#pragma once

#include "video/FxShape.h"

// Guards the pictures of image shapes: loading swaps a picture under it, drawing holds it.
extern juce::CriticalSection imageCritSect;

// One still picture of the media library, stretched to "width" x "height" of the shape's area and
// centred in it. Its "path" is a bare name of the media folders, an absolute path, or "../"
// below the public folder's "Media" folder.
class FxImage : public FxShape
{
public:
    static constexpr const char* tag = "FxImage";

    FxImage();
    explicit FxImage (const juce::XmlElement& e);

    void initialise();
    std::unique_ptr<FxShape> clone() const override;
    void drawShape (juce::Graphics& g, bool videoTarget) override;

    // Finds the file the path names and shows its picture; a path that names no file changes
    // nothing, a file that is no picture leaves no picture.
    void loadFxImage (const juce::String& path);

    // The picture drawn (null: nothing drawn) and the file it came from (empty until one loaded).
    juce::Image picture() const;
    juce::String getLoadedPath() const;

    FxProperty* width = nullptr;
    FxProperty* height = nullptr;

private:
    juce::Image image;
    juce::String loadedPath;
};

// The 600 x 400 picture a shape shows until it has one: the colour, with the text in black, centred.
juce::Image placeholderPicture (juce::Colour colour, const juce::String& text);

// Draws a picture stretched to wf x hf of the area and centred in it, at opacity a.
void drawStretched (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area, float wf, float hf, float a);
