/*
 * Edits the beam settings of the selected icons and keeps a plain copy of each control's value
 * beside the control. A user's change enters through sliderValueChanged or buttonClicked, which
 * store the value, raise a flag in pending and then notify the owner. applyTo writes the flagged
 * settings to the icons it is given and lowers the flags. showSelection works the other way: it
 * loads the first icon's values without notifications, so that showing a selection never counts as
 * an edit.
 */
#include "editor/BeamWindow.h"

#include "editor/DevicePanel.h"
#include "gui/EditorDialogs.h"
#include "gui/LumorLookAndFeel.h"
#include "gui/PluginWindows.h"
#include "lighting/DmxRecords.h"
#include "services/PluginEngine.h"

namespace
{
// The hue and saturation that the 8-bit colour of (hue, saturation) at full brightness has: what the
// window shows and stores is always a pair that such a colour represents.
std::pair<float, float> representable (float hue, float saturation)
{
    // The round trip loses what a colour cannot hold: hue 1.0 is the same red as hue 0.0 and comes
    // back as 0.0, and with saturation 0 the colour is white, so any hue comes back as 0.
    const auto c = juce::Colour::fromHSV (hue, saturation, 1.0f, 1.0f);
    return { c.getHue(), c.getSaturation() };
}

void setUp (juce::Slider& s, const char* name, double lo, double hi, double step, double initial)
{
    s.setName (name);
    s.setSliderStyle (juce::Slider::LinearBar);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The range has to be set before the value, because setValue limits the value to the range in
    // force; 180 would not survive the slider's default range.
    s.setRange (lo, hi, step);
    s.setValue (initial, juce::dontSendNotification);
}
} // namespace

BeamWindow::BeamWindow (DevicePanel& plot)
    : juce::DocumentWindow ("Beam properties", mainColour, juce::DocumentWindow::closeButton), owner (plot)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (20);
    setAlwaysOnTop (true);
    // The content is a member, so the window must not delete it; the destructor detaches it again.
    setContentNonOwned (&content, false);

    setUp (hue, "Hue", 0.0, 1.0, 0.01, 0.17);
    hue.setColour (juce::Slider::backgroundColourId, juce::Colours::red);
    setUp (saturation, "Saturation", 0.0, 1.0, 0.01, 0.2);
    setUp (direction, "Direction", 0.0, 360.0, 1.0, 180.0);
    setUp (distance, "Distance", 0.0, 2.0, 0.001, 0.0);
    // The left half of the slider's travel covers 0 to 0.1 and the right half 0.1 to 2, which
    // gives fine control over short distances.
    distance.setSkewFactorFromMidPoint (0.1);
    setUp (beamWidth, "Beam Width", 0.0, 360.0, 1.0, 30.0);
    setUp (panRange, "Pan Range", 0.0, 1080.0, 1.0, 0.0);
    setUp (tiltRange, "Tilt Range", 0.0, 1080.0, 1.0, 0.0);
    setUp (orientX, "Orient X", 0.0, 360.0, 1.0, 0.0);
    setUp (orientY, "Orient Y", 0.0, 360.0, 1.0, 0.0);
    setUp (orientZ, "Orient Z", 0.0, 360.0, 1.0, 0.0);
    for (auto* s : { &hue, &saturation, &direction, &distance, &beamWidth, &panRange, &tiltRange, &orientX, &orientY, &orientZ })
    {
        s->addListener (this);
        content.addAndMakeVisible (*s);
    }
    for (auto* b : { &panReverse, &tiltReverse, &movingHead, &scanner })
    {
        // The toggle state flips before the listener is called, so buttonClicked reads the new
        // state.
        b->setClickingTogglesState (true);
        b->addListener (this);
        content.addAndMakeVisible (*b);
    }

    const auto plotOnScreen = owner.isShowing() ? owner.getScreenPosition() : owner.getPosition();
    // The height is provisional: layOut at the end of the constructor fits it to the visible rows.
    setBounds (plotOnScreen.x + 10, plotOnScreen.y + 10, 350, 280);
    if (EditorDialogs::current().windowsOnScreen())
        addToDesktop();
    // One of the editor's windows: it ends when the editor closes or its host hides it, and beam
    // editing with it, as the plot's own close of it does.
    plugin_windows::add (
        *this,
        [plot = juce::Component::SafePointer<DevicePanel> (&owner)] {
            // The plot may be gone by the time this callback runs, hence the SafePointer instead
            // of the owner reference.
            if (plot != nullptr)
                plot->closeBeamWindow();
        },
        &owner);
    setVisible (true);
    layOut();
}

BeamWindow::~BeamWindow()
{
    // Members are destroyed before the base class, so the content is detached here, while both it
    // and the window still exist.
    clearContentComponent();
}

void BeamWindow::closeButtonPressed()
{
    // The plot deletes the window: after this call has returned.
    juce::Component::SafePointer<DevicePanel> plot (&owner);
    juce::MessageManager::callAsync ([plot] {
        if (plot != nullptr)
            plot->closeBeamWindow();
    });
}

// Escape takes the same deferred path as the close button, so the window is not deleted inside its
// own key handler. Returning true marks the key as used; other keys go to the base class.
bool BeamWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        closeButtonPressed();
        return true;
    }
    return juce::DocumentWindow::keyPressed (key);
}

void BeamWindow::showSelection (const std::vector<DeviceIcon*>& selection)
{
    // An empty selection leaves rows, values and pending flags as they were; the code below needs
    // a first icon.
    if (selection.empty())
        return;
    bool anyPan = false, anyTilt = false, anyRgb = false, anyPlain = false;
    for (auto* icon : selection)
    {
        // Each icon must have a head here, as the pointer is followed without a check.
        const auto& h = *icon->head;
        const bool pan = h.panCh != nullptr, tilt = h.tiltCh != nullptr;
        const bool rgb = h.redCh != nullptr && h.greenCh != nullptr && h.blueCh != nullptr;
        anyPan = anyPan || pan;
        anyTilt = anyTilt || tilt;
        anyRgb = anyRgb || rgb;
        // A plain head lacks a full pan and tilt pair and also lacks full RGB. One with pan but no
        // tilt and no colours is plain; one with red and green but no blue does not count as RGB.
        anyPlain = anyPlain || ((! pan || ! tilt) && ! rgb);
    }
    hue.setVisible (anyPlain);
    saturation.setVisible (anyPlain);
    // One head with pan or tilt hides Direction for the whole selection, even if the other heads
    // are fixed.
    direction.setVisible (! anyPan && ! anyTilt && (anyRgb || anyPlain));
    panRange.setVisible (vis3D && anyPan);
    panReverse.setVisible (vis3D && anyPan);
    tiltRange.setVisible (vis3D && anyTilt);
    tiltReverse.setVisible (vis3D && anyTilt);
    for (juce::Component* c : { (juce::Component*) &orientX, (juce::Component*) &orientY, (juce::Component*) &orientZ,
                                (juce::Component*) &movingHead, (juce::Component*) &scanner })
        c->setVisible (vis3D && (anyPan || anyTilt));
    // The layout has to follow the visibility changes, since a row with nothing visible takes no
    // height.
    layOut();

    const auto& first = *selection.front();
    std::tie (hueValue, saturationValue) = representable (first.beamHue, first.beamSat);
    distanceValue = first.beamDist;
    directionValue = first.beamDir;
    widthValue = first.beamWidth;
    panRangeValue = first.panRange;
    panReverseValue = first.panRev;
    tiltRangeValue = first.tiltRange;
    tiltReverseValue = first.tiltRev;
    orientXValue = first.orientX;
    orientYValue = first.orientY;
    orientZValue = first.orientZ;
    movingHeadValue = first.movingYoke;
    scannerValue = ! first.movingYoke;

    // Notifications would send each value through sliderValueChanged and flag it as a user's edit.
    // The sliders also snap to their step while the stored copies do not: a distance of 0.1234
    // shows as 0.123 but stays 0.1234 in distanceValue.
    const auto show = [] (juce::Slider& s, float v) { s.setValue (v, juce::dontSendNotification); };
    show (hue, hueValue);
    show (saturation, saturationValue);
    show (distance, distanceValue);
    show (direction, directionValue);
    show (beamWidth, widthValue);
    show (panRange, panRangeValue);
    show (tiltRange, tiltRangeValue);
    show (orientX, orientXValue);
    show (orientY, orientYValue);
    show (orientZ, orientZValue);
    panReverse.setToggleState (panReverseValue, juce::dontSendNotification);
    tiltReverse.setToggleState (tiltReverseValue, juce::dontSendNotification);
    movingHead.setToggleState (movingHeadValue, juce::dontSendNotification);
    scanner.setToggleState (scannerValue, juce::dontSendNotification);
    // Edits not yet applied are dropped, so they cannot land on the newly shown selection.
    pending = {};
}

void BeamWindow::applyTo (const std::vector<DeviceIcon*>& selection)
{
    // sliderValueChanged stores the raw slider values, so the pair is brought to a representable
    // colour here, once for all icons.
    const auto [h, s] = representable (hueValue, saturationValue);
    for (auto* icon : selection)
    {
        // Hue and saturation share one flag and are written together. If the first head has
        // saturation 0.2 and the second 0.8, moving only Hue gives both heads 0.2. Pan and tilt
        // couple their range and reverse settings in the same way.
        if (pending.colour)
        {
            icon->beamHue = h;
            icon->beamSat = s;
        }
        if (pending.distance)
            icon->beamDist = distanceValue;
        if (pending.direction)
            icon->beamDir = directionValue;
        if (pending.width)
            icon->beamWidth = widthValue;
        if (pending.orientX)
            icon->orientX = orientXValue;
        if (pending.orientY)
            icon->orientY = orientYValue;
        if (pending.orientZ)
            icon->orientZ = orientZValue;
        if (pending.pan)
        {
            icon->panRange = panRangeValue;
            icon->panRev = panReverseValue;
        }
        if (pending.tilt)
        {
            icon->tiltRange = tiltRangeValue;
            icon->tiltRev = tiltReverseValue;
        }
        if (pending.movingHead)
            icon->movingYoke = true;
        if (pending.scanner)
            icon->movingYoke = false;
        icon->writeBeamToHead();
    }
    // The flags are lowered only after the loop, so that every icon gets the same set of changes.
    pending = {};
}

void BeamWindow::sliderValueChanged (juce::Slider* s)
{
    const auto v = (float) s->getValue();
    if (s == &hue || s == &saturation)
    {
        (s == &hue ? hueValue : saturationValue) = v;
        pending.colour = true;
    }
    else if (s == &direction)
    {
        directionValue = v;
        pending.direction = true;
    }
    else if (s == &distance)
    {
        distanceValue = v;
        pending.distance = true;
    }
    else if (s == &beamWidth)
    {
        widthValue = v;
        pending.width = true;
    }
    else if (s == &panRange)
    {
        panRangeValue = v;
        pending.pan = true;
    }
    else if (s == &tiltRange)
    {
        tiltRangeValue = v;
        pending.tilt = true;
    }
    else if (s == &orientX)
    {
        orientXValue = v;
        pending.orientX = true;
    }
    else if (s == &orientY)
    {
        orientYValue = v;
        pending.orientY = true;
    }
    else if (s == &orientZ)
    {
        orientZValue = v;
        pending.orientZ = true;
    }
    // This stays last: the value and its flag must be in place before the owner hears of the
    // change and can call applyTo.
    owner.beamSettingsChanged();
}

void BeamWindow::buttonClicked (juce::Button* b)
{
    if (b == &panReverse)
    {
        panReverseValue = b->getToggleState();
        pending.pan = true;
    }
    else if (b == &tiltReverse)
    {
        tiltReverseValue = b->getToggleState();
        pending.tilt = true;
    }
    else if (b == &movingHead || b == &scanner)
    {
        // The two buttons act as a pair of which exactly one is lit. Clicking the lit one has just
        // switched it off, and the setToggleState calls below light it again, without
        // notifications that would come back here.
        const bool mover = b == &movingHead;
        movingHeadValue = mover;
        scannerValue = ! mover;
        (mover ? pending.movingHead : pending.scanner) = true;
        movingHead.setToggleState (mover, juce::dontSendNotification);
        scanner.setToggleState (! mover, juce::dontSendNotification);
    }
    owner.beamSettingsChanged();
}

void BeamWindow::layOut()
{
    constexpr int margin = 10, rowHeight = 26, gap = 4;
    const int width = std::max (0, getWidth() - 2 * margin);
    int y = margin;
    const auto row = [&] (std::initializer_list<std::pair<juce::Component*, float>> parts) {
        bool any = false;
        for (auto& part : parts)
            any = any || part.first->isVisible();
        // A wholly hidden row leaves y alone, so the next row moves up into its place. In a row
        // that is shown, a hidden part still keeps its share of the width.
        if (! any)
            return;
        float x = (float) margin;
        for (auto& [c, share] : parts)
        {
            // With a window 350 wide, width is 330 and the three orientation sliders get 110 each.
            const int w = (int) ((float) width * share);
            c->setBounds ((int) x, y, w, rowHeight);
            x += (float) w;
        }
        y += rowHeight + gap;
    };
    row ({ { &hue, 1.0f } });
    row ({ { &saturation, 1.0f } });
    row ({ { &direction, 1.0f } });
    row ({ { &distance, 1.0f } });
    row ({ { &beamWidth, 1.0f } });
    row ({ { &panRange, 0.7f }, { &panReverse, 0.3f } });
    row ({ { &tiltRange, 0.7f }, { &tiltReverse, 0.3f } });
    row ({ { &orientX, 1.0f / 3.0f }, { &orientY, 1.0f / 3.0f }, { &orientZ, 1.0f / 3.0f } });
    row ({ { &movingHead, 0.5f }, { &scanner, 0.5f } });
    const int lastBottom = y - gap;
    // The 30 covers the 20-pixel title bar and a bottom margin of 10. With only Direction,
    // Distance and Beam Width visible, y ends at 100, lastBottom is 96 and the window becomes 126
    // high.
    setSize (getWidth(), lastBottom + 30);
}
