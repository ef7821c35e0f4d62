/*
 * Ties one DMX channel to its fader and three labels, in both directions. Gestures on the views
 * arrive through the listener callbacks, which write the parameter's value, change the channel
 * selection or change the fixture selection. Changes of the parameter come back through changed(),
 * and the two timed refreshes turn the flags it leaves into fader position, texts and layout. Two
 * selections are kept apart: the selected flag of a channel, and the flag on a fixture's first
 * head. Once the parameter is deleted, forgetParam() nulls the pointers to it, so code that uses
 * them checks for null first.
 */
#include "gui/DmxChannelController.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedEntry.h"
#include "gui/LumorLookAndFeel.h"
#include "gui/PublishedParamController.h"
#include "lighting/DmxModules.h"
#include "modules/XYControl.h"

namespace
{
// The first fixture whose channels enclose ch (1-based); null when none does.
const DmxFixtureMapping* fixtureOf (const DmxUniverse* u, int ch)
{
    if (u == nullptr)
        return nullptr;
    for (const auto& f : u->fixtures)
        if (f.firstCh <= ch && ch <= f.lastCh)
            return &f;
    return nullptr;
}

DmxFixtureMapping* fixtureOf (DmxUniverse* u, int ch)
{
    // Casting const away is sound here: the universe came in as non-const, so its fixtures may be
    // changed.
    return const_cast<DmxFixtureMapping*> (fixtureOf (static_cast<const DmxUniverse*> (u), ch));
}

// The fixture's selection on the stage plot: its first head's flag.
bool fixtureSelected (const DmxFixtureMapping* f)
{
    return f != nullptr && ! f->heads.empty() && f->heads.front().selected;
}

juce::Colour boxColourOf (const DmxFixtureMapping* f)
{
    // A channel outside every fixture gets code 0, the first colour, not the transparent one of
    // unknown codes.
    return getDmxCol (f != nullptr ? f->colour : 0);
}

bool isNumeric (const std::string& t)
{
    // An empty text counts as numeric too, so a channel without a name gets no box in
    // refreshLayout().
    return t.find_first_not_of ("0123456789") == std::string::npos;
}

// False when the label's edit box is open: the label keeps the user's typing.
bool setLabelText (PluginLabelView* l, const juce::String& text)
{
    // A label that is gone counts as shown: false would make the slow refresh raise its flag again
    // on every pass.
    return l == nullptr || l->label->showText (text);
}
} // namespace

juce::Colour getDmxCol (int code)
{
    static const juce::uint32 colours[] = { 0xFF824545, 0xFF458245, 0xFF454582, 0xFF828245, 0xFF824582, 0xFF458282 };
    return code >= 0 && code < 6 ? juce::Colour (colours[code]) : juce::Colour (0x00000000);
}

// Needs a live parameter, which is read without a check; the compound and the panel may be null.
DmxChannelController::DmxChannelController (PluginViewContainer* panel, DmxChannelParam* p, CompoundModule* root,
                                            XYControl* xy, int x, int faderWidth)
    : ObservingController (p, nullptr), container (panel), channelParam (p), compound (root), xyControl (xy)
{
    dirty = true;
    auto* v = new DmxChannelView (this, p, compound != nullptr ? compound->getPluginGraphicFile (p) : juce::String(),
                                  x, 10, PublishedParamController::viewValueOf (*p), p->entries.size(), faderWidth, 600);
    if (compound != nullptr)
        v->setBehaviourType (compound->getPluginControlBehaviour (p));
    view = v;
    // Distance from the fader's top to the value label, 625 for a view 600 high;
    // wantsNewPosition() places both lower labels by it.
    lowerOffsetY = v->getHeight() + 25;

    // The labels start at 0, 0 with a provisional width; refreshLayout() at the end gives them
    // their bounds and the fixture label its font.
    auto* fixture = new PluginLabelView (this, 0, 0, 10, 24, p->chName, false, textColour, kFontSize + 2.0f, true);
    auto* function = new PluginLabelView (this, 0, 0, 10, 17, p->functionName.toStdString(), false, textColour,
                                          kFontSize - 2.0f, false);
    auto* value = new PluginLabelView (this, 0, 0, 10, 17, p->getDispModVal (false).toStdString(), true, textColour,
                                       kFontSize - 2.0f, false);
    fixtureLabel = fixture;
    functionLabel = function;
    valueLabel = value;
    if (container != nullptr)
        for (PluginObjectView* each : { (PluginObjectView*) v, (PluginObjectView*) fixture,
                                        (PluginObjectView*) function, (PluginObjectView*) value })
            container->addView (each);
    refreshLayout();
}

DmxChannelController::~DmxChannelController()
{
    // The SafePointer is null if the panel went first, and then nothing is left to take out.
    if (container != nullptr)
        for (PluginObjectView* each : { (PluginObjectView*) valueLabel.getComponent(),
                                        (PluginObjectView*) functionLabel.getComponent(),
                                        (PluginObjectView*) fixtureLabel.getComponent(),
                                        (PluginObjectView*) view.getComponent() })
            container->deleteView (each);
}

void DmxChannelController::forgetParam()
{
    channelParam = nullptr;
    if (view != nullptr)
    {
        // The view holds the channel as well; left set, its mouse handlers and overridden() would
        // read a deleted parameter.
        view->forgetEnumParam();
        view->channelParam = nullptr;
    }
    ObservingController::forgetParam();
}

void DmxChannelController::changed (Observable* source, ObsReason reason)
{
    if (param == nullptr || source != static_cast<Observable*> (param))
        return;
    if (reason == obsDeleted)
    {
        forgetParam();
        return;
    }
    // Each refresh consumes a flag of its own, so the fast one cannot swallow a change the slow
    // one has yet to show.
    dirty.store (true, std::memory_order_relaxed);
    slowDirty.store (true, std::memory_order_relaxed);
    if (reason == obsSelectionChanged)
        selectionChanged.store (true, std::memory_order_relaxed);
}

void DmxChannelController::setVisible (bool shouldBeVisible)
{
    PluginController::setVisible (shouldBeVisible);
    for (juce::Component* c : { (juce::Component*) view.getComponent(), (juce::Component*) fixtureLabel.getComponent(),
                                (juce::Component*) functionLabel.getComponent(),
                                (juce::Component*) valueLabel.getComponent() })
        if (c != nullptr)
            c->setVisible (shouldBeVisible);
}

void DmxChannelController::refreshGraphics()
{
    if (! takeDirty() || channelParam == nullptr || view == nullptr)
        return;
    // An override wins over the modulated value. Its byte is scaled to the fader's 0..1: 51 gives
    // 0.2, 255 gives 1.
    if (const auto byte = DmxChannelView::overrideByteOf (channelParam))
        view->setViewValue ((float) *byte * (1.0f / 255.0f));
    else
        view->setViewValue (channelParam->getModulatedVal (0));
    view->repaint();
}

void DmxChannelController::refreshGraphicsSlower()
{
    // slowDirty is cleared before the texts are read, so a change that comes in meanwhile raises
    // it again for the next pass.
    const bool slow = slowDirty.exchange (false), selection = selectionChanged.exchange (false);
    if (! slow || channelParam == nullptr)
        return;
    const auto byte = DmxChannelView::overrideByteOf (channelParam);
    bool shown = setLabelText (valueLabel, byte ? "[ " + juce::String (*byte) + " ]" : channelParam->getDispModVal (false));
    // The call stands left of && so that this label is renewed even when the one before it is
    // being edited.
    shown = setLabelText (functionLabel, channelParam->functionName) && shown;
    shown = setLabelText (fixtureLabel, textFromBytes (channelParam->chName)) && shown;
    // A label being edited shows the channel once its box has closed (the typed value, or the
    // channel's own text when the edit was dropped).
    if (! shown)
        slowDirty.store (true, std::memory_order_relaxed);
    refreshLayout();
    if (selection && container != nullptr)
        container->updateSecondaryControls();
}

void DmxChannelController::setBounds (juce::Rectangle<int> r)
{
    // Only the fader takes the rectangle; the labels are placed from its new bounds.
    if (view != nullptr)
        view->setBounds (r);
    refreshLayout();
}

void DmxChannelController::refreshLayout()
{
    if (channelParam == nullptr || view == nullptr || fixtureLabel == nullptr)
        return;
    const auto vb = view->getBounds();
    const std::string& t = channelParam->chName;
    const bool numeric = isNumeric (t);
    auto* u = channelParam->owner;

    // The label covers its own fader plus each nameless channel that follows, up to the next named
    // or null one. With faders 40 wide, a name on channel 5 and none on 6 and 7, the width is 40 +
    // 48 + 48 = 136.
    int width = vb.getWidth();
    if (u != nullptr)
        for (int ch = channelParam->channel + 1; ch <= u->numChannels(); ++ch)
        {
            const auto* next = u->channels[(size_t) (ch - 1)];
            if (next == nullptr || ! next->chName.empty())
                break;
            // With skipHidden an overridden channel adds no width, but the search goes on past it.
            if (! (skipHidden && DmxChannelView::overrideByteOf (next).has_value()))
                width += vb.getWidth() + 8;
        }

    // A nameless channel's label shrinks to nothing, leaving the room to the label that spans it
    // from the left.
    fixtureLabel->setBounds (vb.getX() + fixtureOffsetX, vb.getY() + fixtureOffsetY, t.empty() ? 0 : width, 24);
    fixtureLabel->label->setFont (juce::Font ("Arial", numeric ? kFontSize - 2.0f : kFontSize, juce::Font::plain));
    const auto* fixture = fixtureOf (u, channelParam->channel);
    fixtureLabel->showOutline = fixtureSelected (fixture);
    fixtureLabel->backgroundColour = boxColourOf (fixture);
    // A purely numeric name is centred, smaller and without a box; any other is left-aligned on
    // the fixture's colour.
    fixtureLabel->label->setJustificationType (numeric ? juce::Justification::centred
                                                       : juce::Justification::centredLeft);
    fixtureLabel->showBackground = ! numeric;
    fixtureLabel->repaint();

    // Taken again from the current height, which setBounds() may have changed since construction.
    lowerOffsetY = vb.getHeight() + 25;
    // Both lower labels reach 8 pixels past the fader on each side: a fader at x 100, 40 wide,
    // gets labels from 92 to 148.
    if (functionLabel != nullptr)
        functionLabel->setBounds (vb.getX() + lowerOffsetX - 8, vb.getY() + vb.getHeight() + 10, vb.getWidth() + 16, 17);
    if (valueLabel != nullptr)
        valueLabel->setBounds (vb.getX() + lowerOffsetX - 8, vb.getY() + vb.getHeight() + 25, vb.getWidth() + 16, 17);
}

void DmxChannelController::beginValueChanged (const PluginObject* o)
{
    // Only the fader's gestures are passed on to paramListener; a value typed in the label sets
    // the parameter without it.
    if (o == view && paramListener != nullptr && param != nullptr)
        paramListener->beginValueChanged (param);
}

void DmxChannelController::valueChanged (const PluginObject* o)
{
    if (param == nullptr)
        return;
    if (o == view)
    {
        // The fader's 0..1 is spread over the parameter's range: with min 0 and max 255, 0.5 sets
        // 127.5.
        param->setVal (param->min + (param->max - param->min) * view->viewValue, obsValueChanged);
        // Renews the text at once instead of waiting for the slow refresh.
        setLabelText (valueLabel, param->getDispModVal (false));
        if (paramListener != nullptr)
            paramListener->valueChanged (param);
    }
    else if (o == valueLabel && channelParam != nullptr)
    {
        // The typed value in the unit the label shows; a text that names none keeps the value.
        const int current = channelParam->indexOfValue (channelParam->getUnmodulatedVal());
        if (const auto entry = entryForTypedText (channelParam->entries, current, textFromBytes (valueLabel->getText())))
            channelParam->setVal (channelParam->valueOfIndex (*entry), obsValueChanged);
        // Also done after a text that named no entry, to put the channel's own value back.
        setLabelText (valueLabel, channelParam->getDispModVal (false));
    }
}

void DmxChannelController::endValueChanged (const PluginObject* o)
{
    // actCopyToSelected may have marked many channels, so the mark is cleared on the whole
    // universe, whichever view ended its edit.
    forEachChannel ([] (DmxChannelParam* p) { p->userEditing = false; });
    if (o == view && paramListener != nullptr && param != nullptr)
        paramListener->endValueChanged (param);
}

template <class Fn>
void DmxChannelController::forEachChannel (Fn&& fn)
{
    // With the parameter gone or in no universe nothing is visited, so callers need no check of
    // their own.
    auto* u = channelParam != nullptr ? channelParam->owner : nullptr;
    if (u == nullptr)
        return;
    for (int ch = 1; ch <= u->numChannels(); ++ch)
        if (auto* p = u->channels[(size_t) (ch - 1)])
            fn (p);
}

void DmxChannelController::select (DmxChannelParam* p, bool on)
{
    // Notifies only on a real change, and after the flag is set, so that observers read the new
    // state.
    if (p->selected != on)
    {
        p->selected = on;
        p->notify (obsSelectionChanged);
    }
}

void DmxChannelController::actionRequired (PluginObject* o, ActionType action)
{
    auto* v = dynamic_cast<DmxChannelView*> (o);
    if (v == nullptr || v->channelParam == nullptr)
        return;
    auto* clicked = v->channelParam;
    const int c = clicked->channel;
    auto* u = clicked->owner;

    switch (action)
    {
        case actSelectSameLabel:
        {
            // If the clicked channel's fixture is selected, the match is limited to selected
            // fixtures; otherwise it runs over the whole universe.
            const bool onlySelectedFixtures = fixtureSelected (fixtureOf (u, c));
            forEachChannel ([&] (DmxChannelParam* p) {
                if (p->functionName == clicked->functionName
                    && (! onlySelectedFixtures || fixtureSelected (fixtureOf (u, p->channel))))
                    select (p, true);
            });
            lastCh = c;
            break;
        }
        case actSelect:
            select (clicked, true);
            lastCh = c;
            break;
        case actDeselect:
            select (clicked, false);
            lastCh = c;
            break;
        case actDeselectAll:
            forEachChannel ([this] (DmxChannelParam* p) { select (p, false); });
            // Without this channel as a start, the next range action selects just the clicked
            // channel.
            lastCh = -1;
            break;
        case actSelectRange:
            if (lastCh == -1)
                select (clicked, true);
            else
            {
                // Works in both directions: last channel 9 and a click on 4 select 4 to 9.
                // Channels selected before stay so, and the clicked one starts the next range.
                const int from = std::min (lastCh, c), to = std::max (lastCh, c);
                forEachChannel ([&] (DmxChannelParam* p) {
                    if (p->channel >= from && p->channel <= to)
                        select (p, true);
                });
            }
            lastCh = c;
            break;
        case actCopyToSelected:
        {
            // The position is copied, not the value: each selected channel maps it onto its own
            // min and max.
            const float position = v->viewValue;
            forEachChannel ([position] (DmxChannelParam* p) {
                if (! p->selected)
                    return;
                p->userEditing = true;
                p->setVal (p->min + (p->max - p->min) * position, obsValueChanged);
            });
            lastCh = c;
            // The selection is unchanged, so the XY control and the secondary controls below need
            // no update.
            return;
        }
    }

    if (xyControl != nullptr && u != nullptr)
    {
        // isMoverSelected() needs this argument; only its result is used here.
        bool oscillating = false;
        const bool mover = u->isMoverSelected (oscillating);
        setEnabledNotifying (xyControl->xParam, mover);
        setEnabledNotifying (xyControl->yParam, mover);
    }
    if (container != nullptr)
        container->updateSecondaryControls();
}

void DmxChannelController::wantsNewPosition (const PluginObject* o, int x, int y)
{
    if (o != view || view == nullptr)
        return;
    view->setTopLeftPosition (x, y);
    if (fixtureLabel != nullptr)
        fixtureLabel->setTopLeftPosition (x + fixtureOffsetX, y + fixtureOffsetY);
    if (functionLabel != nullptr)
        functionLabel->setTopLeftPosition (x + lowerOffsetX, y + lowerOffsetY - 12);
    if (valueLabel != nullptr)
        valueLabel->setTopLeftPosition (x + lowerOffsetX, y + lowerOffsetY);
    if (compound != nullptr && param != nullptr)
    {
        // The compound is given the fader's position alone; the labels follow from their offsets.
        compound->setPluginX (param, x);
        compound->setPluginY (param, y);
    }
}

void DmxChannelController::behaviourTypeChanged (ControlBehaviour b)
{
    if (compound != nullptr && param != nullptr)
        compound->setPluginControlBehaviour (param, b);
}

void DmxChannelController::clicked (const PluginObject* o, const juce::MouseEvent& e)
{
    if (o != fixtureLabel || channelParam == nullptr || channelParam->owner == nullptr)
        return;
    auto& u = *channelParam->owner;
    const int c = channelParam->channel;

    // Without Ctrl the old selection goes first, so the toggle below ends in selected; with Ctrl
    // it can also deselect.
    if (! e.mods.isCtrlDown())
        for (auto& f : u.fixtures)
            if (! f.heads.empty())
                f.heads.front().selected = false;

    if (e.mods.isShiftDown())
    {
        // Every fixture of the channels from the last clicked one to this one; channels outside
        // the universes hold none.
        const int from = std::clamp (std::min (lastChNumClicked, c), 1, u.numChannels());
        const int to = std::clamp (std::max (lastChNumClicked, c), 1, u.numChannels());
        for (auto& f : u.fixtures)
            if (f.firstCh <= to && from <= f.lastCh && ! f.heads.empty())
                f.heads.front().selected = true;
    }
    else if (auto* f = fixtureOf (&u, c); f != nullptr && ! f->heads.empty())
        f->heads.front().selected = ! f->heads.front().selected;

    if (fixtureListener != nullptr)
        fixtureListener->fixtureSelectionChanged();
    // Stored last, because the range above still needs the previous click.
    lastChNumClicked = c;
}
