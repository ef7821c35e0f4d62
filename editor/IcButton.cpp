/*
 * Paints a picture over the stock button face; editorImage decodes embedded pictures, and a failed
 * load yields an invalid image that painting skips.
 */
#include "editor/IcButton.h"

#include "gui/GuiResources.h"

namespace
{
constexpr int kInset = 6;
}

IcButton::IcButton (juce::Image picture) : image (std::move (picture)) {}

juce::Rectangle<float> IcButton::pictureArea (juce::Rectangle<int> bounds, int pictureWidth, int pictureHeight)
{
    const auto inner = bounds.reduced (kInset).toFloat();
    // Keeps the divisions below from dividing by zero; paintButton draws no picture for the empty
    // result.
    if (pictureWidth < 1 || pictureHeight < 1 || inner.isEmpty())
        return {};
    // The smaller ratio keeps the proportions: a 100 x 50 picture in a 52 x 52 button has 40 x 40
    // inside, so 0.4 gives 40 x 20.
    const float scale = std::min (inner.getWidth() / (float) pictureWidth, inner.getHeight() / (float) pictureHeight);
    return inner.withSizeKeepingCentre ((float) pictureWidth * scale, (float) pictureHeight * scale);
}

void IcButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton (g, highlighted, down);
    if (! image.isValid())
        return;
    const auto area = pictureArea (getLocalBounds(), image.getWidth(), image.getHeight());
    if (! area.isEmpty())
        g.drawImage (image, area);
}

juce::Image editorImage (const char* resourceName)
{
    const auto bytes = guiResources().getNamedResource (resourceName);
    return bytes.empty() ? juce::Image() : juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size());
}
