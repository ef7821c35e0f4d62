/*
 * Paints a title as text on a rounded plate, with a grain image tiled over the plate's colour.
 */
#include "editor/FxTitle.h"

#include "editor/IcButton.h"
#include "plugin/LumorLookAndFeel.h"

namespace
{
constexpr float kCorner = 4.0f;
}

FxTitle::FxTitle (const juce::String& t) : text (t), grain (editorImage ("noise_png"))
{
    setName (t);
    setInterceptsMouseClicks (false, false);
}

void FxTitle::paint (juce::Graphics& g)
{
    const auto plate = getLocalBounds().toFloat();
    g.setColour (lightestColour);
    g.fillRoundedRectangle (plate, kCorner);
    // Without a grain image the plate keeps its plain colour.
    if (grain.isValid())
    {
        g.setTiledImageFill (grain, 0, 0, 1.0f);
        g.fillRoundedRectangle (plate, kCorner);
    }
    // Derived from the plate's colour, so the text stays readable when that changes.
    g.setColour (lightestColour.contrasting());
    g.setFont (arialFont (14.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}
