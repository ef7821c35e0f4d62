#include "video/FxImage.h"

#include "video/FxMedia.h"

juce::CriticalSection imageCritSect;

namespace
{
const juce::Identifier pathId ("path");
} // namespace

juce::Image placeholderPicture (juce::Colour colour, const juce::String& text)
{
    juce::Image picture (juce::Image::ARGB, 600, 400, true, juce::SoftwareImageType());
    juce::Graphics g (picture);
    g.fillAll (colour);
    g.setColour (juce::Colours::black);
    g.setFont (40.0f);
    g.drawText (text, picture.getBounds(), juce::Justification::centred, true);
    return picture;
}

void drawStretched (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area, float wf, float hf, float a)
{
    if (! picture.isValid() || g.isClipEmpty())
        return;
    const auto box = area.toFloat();
    const float dw = wf * box.getWidth(), dh = hf * box.getHeight();
    if (! (dw > 0.0f && dh > 0.0f))
        return;
    g.setOpacity (a);
    g.drawImageTransformed (picture, juce::AffineTransform::scale (dw / (float) picture.getWidth(), dh / (float) picture.getHeight())
                                         .translated (box.getX() + (box.getWidth() - dw) / 2.0f,
                                                      box.getY() + (box.getHeight() - dh) / 2.0f));
}

FxImage::FxImage() : FxShape (fxShapeImage, tag, "Image")
{
    initialise();
}

FxImage::FxImage (const juce::XmlElement& e) : FxImage()
{
    loadFromXml (&e);
    width->loadFromXml (&e);
    height->loadFromXml (&e);
    if (const auto path = e.getStringAttribute (pathId); path.isNotEmpty())
    {
        // Kept as read, also when it names nothing here: saving the scene again keeps it.
        tree.setProperty (pathId, path, nullptr);
        loadFxImage (path);
    }
}

void FxImage::initialise()
{
    width = addProperty ("Rectangle : Width", "width", 1.0f, 0.0f, 4.0f);
    height = addProperty ("Rectangle : Height", "height", 1.0f, 0.0f, 4.0f);
    auto placeholder = placeholderPicture (juce::Colours::firebrick, "SELECT AN IMAGE!");
    const juce::ScopedLock sl (imageCritSect);
    image = placeholder;
}

std::unique_ptr<FxShape> FxImage::clone() const
{
    return std::make_unique<FxImage> (*toXml());
}

juce::Image FxImage::picture() const
{
    const juce::ScopedLock sl (imageCritSect);
    return image;
}

juce::String FxImage::getLoadedPath() const
{
    const juce::ScopedLock sl (imageCritSect);
    return loadedPath;
}

void FxImage::loadFxImage (const juce::String& path)
{
    const auto found = findMediaFile (CleanPath (path));
    if (! found)
        return;
    // Decoded and shrunk outside the lock: drawing waits only for the swap.
    auto decoded = readPicture (found->file);
    if (decoded.isValid())
    {
        const auto target = fxVideoTargetSize();
        if (decoded.getWidth() > target.x || decoded.getHeight() > target.y)
            decoded = decoded.rescaled (target.x, target.y, juce::Graphics::highResamplingQuality);
    }
    {
        const juce::ScopedLock sl (imageCritSect);
        image = decoded;
        if (decoded.isValid())
            loadedPath = found->file.getFullPathName();
    }
    if (! decoded.isValid())
        return;
    tree.setProperty (pathId, found->storedPath, nullptr);
    setName ("Image: " + found->file.getFileNameWithoutExtension());
}

void FxImage::drawShape (juce::Graphics& g, bool videoTarget)
{
    const float a = drawingAlpha (videoTarget);
    if (a == 0.0f)
        return;
    const juce::ScopedLock sl (imageCritSect);
    drawStretched (g, image, pixelBounds, width->getValueWithMods(), height->getValueWithMods(), a);
}
