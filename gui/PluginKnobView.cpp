/*
 * Turns mouse gestures into a view value, reports them to the listener and picks the film-strip
 * frame for that value. The behaviour decides what a press does: a pulse, a switch, the start of a
 * drag or a question. A drag depends on mouseDown having stored the start position, value and
 * step. A confirmed button sends no begin or end; it asks through a message box, and
 * dialogStaticCB sends its pulse once the answer is OK. Dragging and frame choice both go through
 * positionOf, so the picture follows the curve the mouse moves on.
 */
#include "gui/PluginKnobView.h"

#include "framework/graph/ADspModule.h"
#include "framework/graph/ADspParam.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/presets/PresetControl.h"
#include "gui/GuiResources.h"
#include "gui/ImageDecoding.h"
#include "gui/PluginImage.h"
#include "gui/PluginUserMessage.h"
#include "gui/PluginViewContainer.h"

#include <cmath>

namespace
{
float cubeRoot (float x)
{
    return x > 0.0f ? std::pow (10.0f, std::log10 (x) / 3.0f) : 0.0f;
}

float cube (float x)
{
    return (float) ((double) x * x * x);
}
} // namespace

PluginKnobView::PluginKnobView (PluginViewContainer* owner, PluginObjectListener* l, ADspParam* p,
                                const juce::String& graphicFile, int x, int y, float value, VectorDrawStyle style,
                                int w, int h, int m, juce::Colour c)
    : PluginObjectView (l),
      container (owner),
      param (p),
      drawStyle (style == drawFilmStrip ? drawKnob : style),
      colour (c),
      margin (m)
{
    if (param != nullptr)
    {
        isDeleteBank = param->name == "DeleteBank";
        isDeletePreset = param->name == "DeletePreset";
        isOverwritePreset = param->name == "OverwrtPst";
        // Only the two delete buttons look for this parameter; for the overwrite button the
        // pointer is not set here.
        if ((isDeleteBank || isDeletePreset) && param->owner != nullptr)
            deleteEnableParam = param->owner->getParamByName ("DeleteEnable");
        curve = param->curve;
    }

    int width = w, height = h;
    if (graphicFile.isNotEmpty())
    {
        // Tests the argument because drawStyle has already turned a film strip into drawKnob.
        if (style == drawFilmStrip)
        {
            image = loadImage (graphicFile);
            stepCount = (int) image->frames->size();
            // Without a width both sizes come from the frame, even if a height was passed.
            if (w <= 0)
            {
                width = (int) image->frameWidth;
                height = (int) image->frameHeight;
            }
        }
        else if (w <= 0)
        {
            width = height = 10;
        }
        if (style == drawGraphic)
        {
            const auto bytes = guiResources().getNamedResource (PluginImage::resourceName (graphicFile));
            graphic = decodeDrawable (bytes.data(), bytes.size());
            if (graphic != nullptr)
                graphic->replaceColour (juce::Colours::black, colour);
        }
    }
    setBounds (x, y, width, height);
    setViewValue (value);
}

PluginKnobView::~PluginKnobView() = default;

float PluginKnobView::positionOf (float value, int curveKind)
{
    // On curve 1 the value 0.125 sits at position 0.5, which gives small values more travel; curve
    // 2 does the reverse. valueOf undoes this for values from 0 up, and other curve numbers are
    // linear.
    return curveKind == 1 ? cubeRoot (value) : (curveKind == 2 ? cube (value) : value);
}

float PluginKnobView::valueOf (float position, int curveKind)
{
    return curveKind == 1 ? cube (position) : (curveKind == 2 ? cubeRoot (position) : position);
}

bool PluginKnobView::paramDisabled() const
{
    return param != nullptr && ! param->enabled;
}

void PluginKnobView::forgetParam()
{
    param = nullptr;
    // It was looked up in the same owner, so it is dropped together with the parameter.
    deleteEnableParam = nullptr;
}

void PluginKnobView::resized()
{
    resizedFlag = true;
}

void PluginKnobView::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    if (! locked || paramDisabled())
        return;
    // Sent before the popup test because mouseUp also sends the end for a popup click, and the two
    // have to pair up.
    if (behaviour != ctlConfirmed && listener != nullptr)
        listener->beginValueChanged (this);
    if (param != nullptr && isPopupClick (e))
        return;

    switch (behaviour)
    {
        case ctlMomentary:
            if (param != nullptr)
                param->userEditing = true;
            setViewValue (1.0f);
            if (listener != nullptr)
                listener->valueChanged (this);
            repaint();
            break;

        case ctlToggle:
            // Anything above 0 counts as on: 0.3 switches to 0, not to 1.
            setViewValue (viewValue <= 0.0f ? 1.0f : 0.0f);
            if (listener != nullptr)
                listener->valueChanged (this);
            repaint();
            break;

        case ctlConfirmed:
            pressConfirmed();
            break;

        default:
            // A drag starts. The parameter's observers hear its value again (the controls that show
            // it take it up); value and smoothing target stay as they are.
            dragStarted = true;
            pressPosition = lastPosition = e.getPosition();
            // The drag carries its own value from here on, so a change of viewValue between two
            // mouse events does not make it jump.
            dragValue = viewValue;
            dragStep = (rangeMax - rangeMin) / dragPixels;
            if (param != nullptr)
            {
                param->userEditing = true;
                param->notify (obsValueChanged);
            }
            break;
    }
}

void PluginKnobView::mouseDrag (const juce::MouseEvent& e)
{
    // Only after a press that started a drag: a popup-menu click's movement moves nothing.
    if (behaviour == ctlMomentary || behaviour == ctlToggle || behaviour == ctlExclusive || behaviour == ctlConfirmed
        || paramDisabled() || ! locked || ! dragStarted)
        return;

    // Right and up both increase: 10 pixels right and 5 up make 15 steps.
    float delta = (float) ((e.x - lastPosition.x) + (lastPosition.y - e.y)) * dragStep;
    lastPosition = e.getPosition();
    // Movement is added to the position, not to the value. On curve 1 a value of 0.125 has
    // position 0.5; a delta of 0.1 leads to 0.6 and so to the value 0.216.
    const float base = positionOf (dragValue, curve);
    if (e.mods.isShiftDown())
        delta *= 0.2f;
    const float position = std::max (std::min (base + delta, rangeMax), rangeMin);
    const float value = valueOf (position, curve);

    setViewValue (value);
    // Keeps the limited value, so movement past the end does not add up and the knob responds as
    // soon as the mouse turns back.
    dragValue = value;
    if (listener != nullptr)
        listener->valueChanged (this);
    repaint();
}

void PluginKnobView::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
    if (behaviour == ctlConfirmed || paramDisabled() || ! locked)
        return;
    if (behaviour == ctlMomentary)
        releaseMomentary();
    if (listener != nullptr)
        listener->endValueChanged (this);
    repaint();
    // Cleared last, so the parameter still counts as being edited while the listener handles the
    // end.
    if (param != nullptr)
        param->userEditing = false;
}

void PluginKnobView::releaseMomentary()
{
    setViewValue (0.0f);
    if (listener != nullptr)
        listener->valueChanged (this);
    repaint();
}

juce::Image PluginKnobView::getCurrentSubImage()
{
    if (image == nullptr || image->frames->empty())
        return {};
    const auto& frames = *image->frames;
    // Treats an unset step count as one step, which avoids dividing by zero.
    const float step = 1.0f / (float) std::max (1, stepCount);
    const float v = viewValue;
    // Moves to the middle of the step the value falls in, away from rounding at the borders. With
    // 4 steps and 4 frames, 0.6 becomes 0.5 + 0.125 = 0.625, and 0.625 * 4 = 2.5 selects frame 2.
    float q = v - std::fmod (v, step) + step / 2.0f;
    // At the top end the middle would lie outside the range: 1.0 with 4 steps gives 1.125, brought
    // back to 0.875 and so to frame 3.
    if (q > 1.0f)
        q -= step;
    q = positionOf (q, curve);
    const int count = (int) frames.size();
    const int index = juce::jlimit (0, count - 1, (int) std::floor (q * (float) count));
    return frames[(size_t) index];
}

juce::String PluginKnobView::entryText (const juce::String& entry)
{
    // The slash is handled before the dot: "Room.A.wav/3" becomes "Room.A.wav" and then "Room.A".
    // Only the last dot and what follows it go.
    auto text = entry.contains ("/") ? entry.upToFirstOccurrenceOf ("/", false, false) : entry;
    return text.contains (".") ? text.upToLastOccurrenceOf (".", false, false) : text;
}

namespace
{
// The preset controller of the parameter's root: the last in its module list.
PresetControl* presetControlOf (ADspParam* p)
{
    auto* root = p != nullptr && p->owner != nullptr ? p->owner->getRoot() : nullptr;
    PresetControl* found = nullptr;
    if (root != nullptr)
        for (auto* m : root->modules)
            if (auto* presets = dynamic_cast<PresetControl*> (m))
                found = presets;
    return found;
}

struct Question
{
    bool confirm; // OK/Cancel; otherwise a refusal with OK alone
    const char* title;
    const char* text;
};

// What a preset-manager button asks, or why it refuses.
Question questionOf (const PluginKnobView& button, bool factory, bool bankHighlighted, bool presetHighlighted)
{
    const Question factoryBank { false, "Factory Bank", nullptr };
    const Question noPreset { false, "No preset loaded", "Please highlight a preset first!" };
    if (button.isDeleteBank)
    {
        // The factory bank is tested before any highlight, so it is refused even with a preset
        // selected.
        if (factory)
            return { false, factoryBank.title, "You cannot delete the factory bank!" };
        if (bankHighlighted)
            return { true, "About to permanently delete bank!",
                     "Really delete the selected\nbank and all its presets?\n\nThis action cannot be undone!" };
        return { false, "No bank loaded", "Please highlight a bank first!" };
    }
    if (button.isDeletePreset)
    {
        if (factory)
            return { false, factoryBank.title, "You cannot modify the factory bank!" };
        if (presetHighlighted)
            return { true, "About to permanently delete preset!",
                     "Really delete the selected preset?\n\nThis action cannot be undone!" };
        return noPreset;
    }
    if (factory)
        return { false, factoryBank.title,
                 "Factory presets cannot be modified!\n\nGo to another bank, then click 'New' to save your current "
                 "settings as a new preset." };
    if (presetHighlighted)
        return { true, "Overwrite preset?", "Overwrite the selected preset\nwith the current settings?" };
    return noPreset;
}
} // namespace

void PluginKnobView::pressConfirmed()
{
    // A confirmed button with none of the three known names does nothing when pressed.
    if (! (isDeleteBank || isDeletePreset || isOverwritePreset) || container == nullptr)
        return;
    auto* presets = presetControlOf (param);
    if (presets == nullptr)
        return;
    const auto* bank = presets->selectedBank();
    CmPreset* loaded = nullptr;
    // Only the returned flag is used; the preset itself is not needed to choose the question.
    const bool presetHighlighted = presets->getLoadedPreset (loaded, nullptr);
    const auto q = questionOf (*this, bank != nullptr && bank->name == "Factory Presets", bank != nullptr,
                               presetHighlighted);

    // One box per button, reused for every press.
    if (confirmBox == nullptr)
        confirmBox = std::make_unique<PluginUserMessage> (container->mainView);
    // The answer arrives later, when this view may be gone; forComponent then passes null to the
    // callback. A refusal has no callback, so it cannot start the pulse.
    if (q.confirm)
        confirmBox->yesNoMessage (q.title, q.text, juce::ModalCallbackFunction::forComponent (dialogStaticCB, this), false);
    else
        confirmBox->okMessage (q.title, q.text, nullptr, false);
}

void PluginKnobView::dialogStaticCB (int result, PluginKnobView* view)
{
    if (view == nullptr || result != 1)
        return;
    // The pulse the preset controller acts on: the button's maximum, then its minimum.
    for (float value : { 1.0f, 0.0f })
    {
        // Raised ahead of each half of the pulse, so deletion is already enabled when the listener
        // hears the button. The order for a delete button is enable, 1, enable, 0.
        if (view->deleteEnableParam != nullptr)
            view->deleteEnableParam->setVal (view->deleteEnableParam->max, obsValueChanged);
        view->setViewValue (value);
        if (view->listener != nullptr)
            view->listener->valueChanged (view);
    }
}
