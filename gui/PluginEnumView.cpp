/*
 * Decides which entry a click selects, and leaves dragging to PluginKnobView. The parameter's
 * published behaviour is tested first, then the view's own behaviour. Picked, exclusive and
 * toggled lists change on the press; a plain list waits for the release, since the press may still
 * become a drag. pressTaken and pressMaySteps carry that decision from mouseDown to mouseUp, which
 * closes the gesture with endValueChanged.
 */
#include "gui/PluginEnumView.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "lighting/DmxChannelParam.h"

namespace
{
ControlBehaviour publishedBehaviour (EnumParam* p)
{
    // Without an owner or a root there is nothing published, and the list counts as an ordinary
    // draggable one.
    auto* root = p != nullptr && p->owner != nullptr ? p->owner->getRoot() : nullptr;
    return root != nullptr ? root->getPluginControlBehaviour (p) : ctlDrag;
}
} // namespace

PluginEnumView::PluginEnumView (PluginViewContainer* owner, PluginObjectListener* l, EnumParam* p,
                                const juce::String& graphicFile, int x, int y, float value, int count,
                                VectorDrawStyle style, int w, int h, juce::Colour c)
    : PluginKnobView (owner, l, p, graphicFile, x, y, value, style, w, h, 6, c),
      enumParam (p),
      isChannel (dynamic_cast<DmxChannelParam*> (p) != nullptr),
      rootBehaviour (publishedBehaviour (p))
{
    // Replaces the frame count the base class stores for a film strip, so getCurrentSubImage
    // divides the range by entries, not by frames.
    stepCount = count;
}

void PluginEnumView::forgetEnumParam()
{
    forgetParam();
    enumParam = nullptr;
}

float PluginEnumView::steppedValue (int steps) const
{
    const int n = enumParam->entries.size();
    if (n == 0)
        return viewValue;
    // Starts from the parameter's modulated value, not from viewValue. With 4 entries, a step of 1
    // from index 3 gives 4 and wraps to 0; a step of -1 from 0 gives -1 and wraps to 3.
    int i = enumParam->indexOfValue (enumParam->getModulatedVal (0)) + steps;
    if (i < 0)
        i = n - 1;
    else if (i >= n)
        i = 0;
    return enumParam->valueOfIndex (i);
}

void PluginEnumView::mouseDown (const juce::MouseEvent& e)
{
    pressTaken = pressMaySteps = false;
    if (! locked || enumParam == nullptr || ! enumParam->enabled || isPopupClick (e))
        return;
    pressTaken = true;

    if (rootBehaviour == ctlPickX || rootBehaviour == ctlPickY)
    {
        // Picked by position across the film strip's frame, or the view itself without one.
        const bool across = rootBehaviour == ctlPickX;
        double extent = image != nullptr ? (across ? image->frameWidth : image->frameHeight) : 0.0;
        if (extent <= 0.0)
            extent = across ? getWidth() : getHeight();
        if (extent <= 0.0)
            return;
        if (listener != nullptr)
            listener->beginValueChanged (this);
        // A press at x = 30 on a frame 120 wide sets the view value to 0.25.
        setViewValue ((float) ((across ? e.x : e.y) / extent));
        if (listener != nullptr)
            listener->valueChanged (this);
        repaint();
    }
    else if (rootBehaviour == ctlExclusive)
    {
        if (listener != nullptr)
            listener->beginValueChanged (this);
        // Written straight to the parameter; the view value is not touched here, unlike in the
        // other branches.
        enumParam->setVal (enumParam->max, obsValueChanged);
        if (listener != nullptr)
            listener->valueChanged (this);
    }
    else if (behaviour != ctlToggle)
    {
        pressMaySteps = true;
        PluginKnobView::mouseDown (e);
    }
    else
    {
        if (listener != nullptr)
            listener->beginValueChanged (this);
        enumParam->userEditing = true;
        setViewValue (steppedValue (1));
        if (listener != nullptr)
            listener->valueChanged (this);
        repaint();
    }
}

void PluginEnumView::mouseUp (const juce::MouseEvent& e)
{
    // A release ends only a press the view took (not a popup-menu click).
    if (! pressTaken || enumParam == nullptr || ! enumParam->enabled || behaviour == ctlConfirmed
        || drawStyle == drawDropDown || ! locked)
        return;

    if (behaviour == ctlMomentary)
    {
        releaseMomentary();
    }
    else if (behaviour != ctlToggle && pressMaySteps && ! isChannel && e.getPosition() == pressPosition)
    {
        // Movement of a single pixel between press and release makes it a drag and skips this
        // step.
        setViewValue (steppedValue (e.mods.isShiftDown() ? -1 : 1));
        if (listener != nullptr)
            listener->valueChanged (this);
    }
    // Cleared so that a release without a new accepted press is ignored.
    pressTaken = pressMaySteps = false;

    if (listener != nullptr)
        listener->endValueChanged (this);
    repaint();
    enumParam->userEditing = false;
}
