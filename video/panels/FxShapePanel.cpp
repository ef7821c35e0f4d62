/*
 * Picks the editor panel for a shape and lays out the frame common to these panels.
 * installShapePanels hands makeShapePanel to FxShape, and that function chooses the panel by the
 * shape's runtime class. FxShapePanel then holds the shape's own section and, when asked for, the
 * general and sound-trigger panels. Derived panels add their controls to ownPanel.content in their
 * constructors and place them only after FxShapePanel::resized has sized it.
 */
#include "video/panels/FxShapePanel.h"

#include "video/panels/FxMediaShapePanels.h"
#include "video/panels/FxShapeKindPanels.h"

#include <cmath>

namespace
{
// Gives 1 only for a value that truncates to 1: 1.9 gives 1, while 0.9, 2 and NaN give 0. The
// finite test comes first because converting NaN to int is undefined.
int switchEntry (const FxProperty* p)
{
    const float v = storedValue (p);
    return std::isfinite (v) && (int) v == 1 ? 1 : 0;
}

// Returns the panel of the first class that matches, or null for a class not listed. dynamic_cast
// accepts derived classes too, so a class derived from a listed one must be tested before it to
// get a panel of its own.
std::unique_ptr<juce::Component> makeShapePanel (FxShape& shape)
{
    // By class: a shape kept only to be written back may carry any kind's number.
    if (auto* s = dynamic_cast<FxCircle*> (&shape))
        return std::make_unique<FxCirclePanel> (s);
    if (auto* s = dynamic_cast<FxText*> (&shape))
        return std::make_unique<FxTextPanel> (s);
    if (auto* s = dynamic_cast<FxRect*> (&shape))
        return std::make_unique<FxRectPanel> (s);
    if (auto* s = dynamic_cast<FxMask*> (&shape))
        return std::make_unique<FxMaskPanel> (s);
    if (auto* s = dynamic_cast<FxVideo*> (&shape))
        return std::make_unique<FxVideoPanel> (s);
    if (auto* s = dynamic_cast<FxImage*> (&shape))
        return std::make_unique<FxImagePanel> (s);
    if (auto* s = dynamic_cast<FxVPX*> (&shape))
        return std::make_unique<FxVPXPanel> (s);
    if (auto* s = dynamic_cast<FxStar*> (&shape))
        return std::make_unique<FxStarPanel> (s);
    if (auto* s = dynamic_cast<FxStarField*> (&shape))
        return std::make_unique<FxStarFieldPanel> (s);
    return nullptr;
}
} // namespace

//==============================================================================
FxGeneralPanel::FxGeneralPanel (FxShape* shape)
{
    // The three modifier panels get pointers to parts of the shape itself, while the controls
    // below are bound to single properties.
    colourPanel = std::make_unique<FxColourPanel> (&shape->colour);
    scrollerPanel = std::make_unique<FxScrollerPanel> (&shape->scroller);
    rotatorPanel = std::make_unique<FxRotatorPanel> (&shape->rotator);
    // Two entries make a slider with the positions 0 and 1, so each click flips the switch.
    const juce::StringArray onOff { "", "" };
    lightsSwitch = std::make_unique<FxEnumSlider> (shape->lights, "Lights", true, onOff, switchEntry (shape->lights));
    videoSwitch = std::make_unique<FxEnumSlider> (shape->video, "Video", true, onOff, switchEntry (shape->video));
    mix = std::make_unique<FxSlider> (shape->opacity, "Mix", false, 0.0f, 1.0f, 0.01f, storedValue (shape->opacity), false);
    for (juce::Component* child : std::initializer_list<juce::Component*> { colourPanel.get(), scrollerPanel.get(), rotatorPanel.get(), mix.get(),
                         videoSwitch.get(), lightsSwitch.get() })
        addAndMakeVisible (*child);
}

void FxGeneralPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // Below 10 pixels, H - 10 turns negative. Clamping each piece to 0 and to the space left keeps
    // the children inside the panel.
    auto atLeast0 = [] (int v) { return std::max (0, v); };
    const int cw = std::min (W, 50);
    // With H = 210 the left column gives mix 120, lights 40 and video 40 pixels, with gaps of 5.
    // The video switch takes the remainder, so rounding leaves no hole at the bottom.
    const int h1 = atLeast0 (std::min (H, (int) (0.6 * (H - 10))));
    mix->setBounds (0, 0, cw, h1);
    const int g1 = atLeast0 (std::min (H - h1, 5));
    const int h2 = atLeast0 (std::min (H - h1 - g1, (int) (0.2 * (H - 10))));
    lightsSwitch->setBounds (0, h1 + g1, cw, h2);
    const int g2 = atLeast0 (std::min (H - h1 - g1 - h2, 5));
    videoSwitch->setBounds (0, h1 + g1 + h2 + g2, cw, atLeast0 (H - h1 - g1 - h2 - g2));

    const int gx = atLeast0 (std::min (W - cw, 5));
    const int x1 = cw + gx;
    const int r = atLeast0 (W - cw - gx);
    // With W = 360, r is 305: the colour panel gets 180 pixels, and rotation and scrolling share a
    // column of 120.
    const int wc = atLeast0 (std::min (r, (int) (0.6 * (r - 5))));
    colourPanel->setBounds (x1, 0, wc, H);
    const int gx2 = atLeast0 (std::min (r - wc, 5));
    const int x2 = x1 + wc + gx2, w2 = atLeast0 (r - wc - gx2);
    // The 10 taken off here exceeds the single 5-pixel gap, so at H = 210 the rotator gets 100 and
    // the scroller 105.
    const int hr = atLeast0 (std::min (H, (int) ((float) (H - 10) * 0.5f)));
    rotatorPanel->setBounds (x2, 0, w2, hr);
    const int gy = atLeast0 (std::min (H - hr, 5));
    scrollerPanel->setBounds (x2, hr + gy, w2, atLeast0 (H - hr - gy));
}

//==============================================================================
FxShapePanel::FxShapePanel (const juce::String& title, FxShape* shape, bool withCommonPanels) : ownPanel (title, 22)
{
    // Without the common panels both pointers stay null; resized tests generalPanel to choose its
    // layout, so the two must be created together.
    if (withCommonPanels)
    {
        generalPanel = std::make_unique<FxGeneralPanel> (shape);
        saPanel = std::make_unique<FxSaPanel> (shape);
        addAndMakeVisible (*generalPanel);
        addAndMakeVisible (*saPanel);
    }
    addAndMakeVisible (ownPanel);
}

void FxShapePanel::resized()
{
    const int a = getWidth() < 21 ? 0 : getWidth() - 20;
    const int b = getHeight() < 21 ? 0 : getHeight() - 20;
    if (generalPanel == nullptr)
        ownPanel.setBounds (10, 10, a, b);
    else
    {
        // A width of 1020 leaves a = 1000: general gets 660, the shape's own section 170 and the
        // trigger panel the last 165 after a 5-pixel gap. No gap is needed after the general
        // panel, since FxPanel insets its content by 5.
        const int gw = std::min (a, (int) (0.66 * a));
        const int ow = std::min (a - gw, (int) (0.17 * a));
        const int g = std::min (a - gw - ow, 5);
        generalPanel->setBounds (10, 10, gw, b);
        ownPanel.setBounds (10 + gw, 10, ow, b);
        saPanel->setBounds (10 + gw + ow + g, 10, a - gw - ow - g, b);
    }
    // Its controls are placed again even when its size stayed.
    ownPanel.resized();
}

//==============================================================================
FxCirclePanel::FxCirclePanel (FxCircle* circle) : FxShapePanel ("Circle", circle, true)
{
    // The text is a percentage of the range, so the middle position, 0, reads 50.0%.
    shapeSlider = std::make_unique<FxSlider> (circle->shape, "Shape", true, -0.99f, 0.99f, 0.01f, storedValue (circle->shape), false);
    sizeSlider = std::make_unique<FxSlider> (circle->size, "Size", true, 0.0f, 2.0f, 0.001f, storedValue (circle->size), false);
    ownPanel.content.addAndMakeVisible (*shapeSlider);
    ownPanel.content.addAndMakeVisible (*sizeSlider);
}

void FxCirclePanel::resized()
{
    FxShapePanel::resized();
    const int w = ownPanel.content.getWidth(), h = ownPanel.content.getHeight();
    // Rows are sized as if there were four, so the two sliders fill the upper half: at h = 215
    // each is 50 high.
    const int rh = (h - 15) / 4;
    const int hs = std::max (0, std::min (h, rh));
    const int g = std::max (0, std::min (h - hs, 5));
    shapeSlider->setBounds (0, 0, w, hs);
    sizeSlider->setBounds (0, hs + g, w, std::max (0, std::min (h - hs - g, rh)));
}

// makeShapePanel is local to this file, so other code reaches it only through this pointer.
void installShapePanels() { FxShape::panelMaker = makeShapePanel; }
