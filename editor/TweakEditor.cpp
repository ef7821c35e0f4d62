/*
 * Shows and edits the modification of the first selected channel and copies it to the rest of the
 * selection. The panel hands over the channels and then calls initControls, which fills the
 * controls from the editing profile. A control change goes the other way: ensureEntry finds or
 * creates the entry, the handler alters it, and saveToSelParams spreads it and syncs the engine.
 * The curve looks up the same entry whenever it paints, so it needs only a repaint to follow an
 * edit.
 */
#include "editor/TweakEditor.h"

#include "editor/EditorGlobals.h"
#include "editor/LumorV2View.h"
#include "editor/TweakChannelsPanel.h"
#include "gui/EditorDialogs.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxUniverse.h"
#include "services/PluginEngine.h"

#include <cmath>

namespace
{
constexpr int kEditorMargin = 10, kEditorRow = 34;

// The editing profile's entry of a channel, or null.
DmxChMod* editingEntryOf (const DmxChannelParam* channel)
{
    if (theDU == nullptr || channel == nullptr)
        return nullptr;
    auto& mods = theDU->editingModPreset.chMods;
    // Channel numbers count from 1 and the keys from 0, so channel 1 is found under key 0. The
    // result points into the profile's own map; look it up again rather than keep it.
    const auto found = mods.find (channel->channel - 1);
    return found != mods.end() ? &found->second : nullptr;
}

void setUpTweakBar (juce::Slider& s, const char* name, double lo, double hi, double step, const char* suffix, double initial)
{
    s.setSliderStyle (juce::Slider::LinearBar);
    s.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    s.setName (name);
    s.setRange (lo, hi, step);
    // The range precedes the value because JUCE clamps a value to the range in force. Set earlier,
    // the 255 of "Max DMX val" would be cut to the slider's default upper limit.
    s.setTextValueSuffix (suffix);
    s.setValue (initial, juce::dontSendNotification);
    s.setSliderSnapsToMousePosition (false);
}
} // namespace

//==============================================================================
CurveEditor::CurveEditor()
{
    startTimer (kTimerMs);
}

void CurveEditor::setChannel (DmxChannelParam* c)
{
    channel = c;
    // Reads the fader now instead of up to 40 ms later. A null channel returns there without a
    // repaint; the redraw then comes from the panel, which repaints the whole editor.
    timerCallback();
}

float CurveEditor::yOf (int dmx) const
{
    // Leaves a 10 pixel border and turns the axis over, as y grows downwards. At a height of 220,
    // value 0 lies at 210, 51 at 170 and 255 at 10.
    const float h = (float) getHeight();
    return (h - 10.0f) - (float) dmx * (h - 20.0f) / 255.0f;
}

juce::String CurveEditor::shownText() const
{
    if (channel == nullptr)
        return kNoChannelText;
    const auto* mod = editingEntryOf (channel);
    // initControls disables the curve of a chosen channel only while its override is on, so a
    // disabled view is read as an override.
    if (! enabled)
        return "Override activated\n\nDMX value is fixed at " + juce::String (mod != nullptr ? mod->overrideVal : 0);
    const int out = mod != nullptr ? mod->applyMods (fader) : fader;
    return "Fader: " + juce::String (fader) + "\nDMX out: " + juce::String (out);
}

void CurveEditor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto plot = juce::Rectangle<int> (10, 10, w - 20, h - 20);
    g.fillAll (darkestColour);
    g.setColour (lighterColour);
    g.drawRect (getLocalBounds(), 1);
    g.setColour (complementColour);
    if (channel == nullptr || ! enabled)
    {
        g.setFont (14.0f);
        g.drawFittedText (shownText(), plot, juce::Justification::centred, 3);
        return;
    }

    const auto* mod = editingEntryOf (channel);
    // Without an entry the channel is unmodified: the lines sit at 0 and 255 and the curve is the
    // straight diagonal.
    const int lo = mod != nullptr ? mod->minVal : 0, hi = mod != nullptr ? mod->maxVal : 255;
    const float top = yOf (hi), bottom = yOf (lo);
    const float left = 10.0f, right = (float) w - 10.0f;
    const float sparse[] = { 1.0f, 9.0f };
    for (const float y : { bottom, top })
        g.drawDashedLine ({ left, y, right, y }, sparse, 2, 1.0f);

    // Keeps dots and live line between the two dashed lines. At a height of 220 with limits 51 and
    // 204, these lie at 170 and 50, so an output of 0 would be drawn at 170 instead of 210.
    const auto keep = [&] (float y) { return juce::jlimit (std::min (top, bottom), std::max (top, bottom), y); };
    // The 256 inputs have 255 gaps between them. At a width of 530 the step is 2 pixels, and input
    // 255 lands at 520, the right end of the lines.
    const float step = (float) (w - 20) / 255.0f;
    for (int i = 0; i < 256; ++i)
    {
        const int o = mod != nullptr ? mod->applyMods (i) : i;
        g.fillEllipse (left + (float) i * step - 1.0f, keep (yOf (o)) - 1.0f, 2.0f, 2.0f);
    }

    g.drawFittedText (shownText(), juce::Rectangle<int> (20, 20, w - 20, h - 20), juce::Justification::topLeft, 2);
    const int out = mod != nullptr ? mod->applyMods (fader) : fader;
    const float live = keep (yOf (out));
    const float dense[] = { 1.0f, 2.0f };
    g.setColour (lighterColour);
    g.drawDashedLine ({ left, live, right, live }, dense, 2, 2.0f);
}

void CurveEditor::enablementChanged()
{
    enabled = isEnabled();
    repaint();
}

void CurveEditor::timerCallback()
{
    // The timer keeps running without a channel, so this test comes before the pointer is used.
    if (channel == nullptr)
        return;
    fader = dmxByteOf (channel->getModulatedVal (0));
    repaint();
}

//==============================================================================
TweakEditor::TweakEditor (TweakChannelsPanel& owner) : panel (owner)
{
    setName ("tweakEditor");
    setUpTweakBar (overrideVal, "Override val", 0.0, 255.0, 1.0, "", 0.0);
    setUpTweakBar (curveShape, "Curve shape", 0.2, 5.0, 0.001, "", 1.0);
    // 1 at the middle of the bar: shapes below and above 1 get half of it each.
    curveShape.setSkewFactor (std::log (0.5) / std::log ((1.0 - 0.2) / (5.0 - 0.2)));
    // The two ranges leave room for kMinGap: a minimum of at most 245 can push the maximum to 255,
    // and a maximum of at least 10 can push the minimum to 0.
    setUpTweakBar (minVal, "Min DMX val", 0.0, 245.0, 1.0, "", 0.0);
    setUpTweakBar (maxVal, "Max DMX val", 10.0, 255.0, 1.0, "", 255.0);
    setUpTweakBar (scale, "Scale", 25.0, 400.0, 1.0, "%", 100.0);
    setUpTweakBar (shift, "Shift", -100.0, 100.0, 1.0, "%", 0.0);
    for (auto* s : { &overrideVal, &curveShape, &minVal, &maxVal, &scale, &shift })
    {
        s->addListener (this);
        addAndMakeVisible (*s);
    }
    for (auto* b : { &symmetric, &overrideButton })
        b->setClickingTogglesState (true);
    for (auto* b : { &symmetric, &overrideButton, &reset })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    addAndMakeVisible (curve);
    initControls();
}

TweakEditor::~TweakEditor() = default;

// Replaces the selection and points the curve at its first channel, without touching the controls.
// Call initControls afterwards, or they keep showing the previous channel. The channels are not
// owned.
void TweakEditor::setSelectedChannels (std::vector<DmxChannelParam*> channels)
{
    selected = std::move (channels);
    first = selected.empty() ? nullptr : selected.front();
    curve.setChannel (first);
}

DmxChMod* TweakEditor::currentMod() const
{
    return editingEntryOf (first);
}

// Values are set without notification; otherwise loading a channel would return through
// sliderValueChanged as an edit and be copied to the whole selection.
void TweakEditor::initControls()
{
    const DmxChMod defaults;
    const auto* m = currentMod();
    const auto& mod = m != nullptr ? *m : defaults;
    overrideButton.setToggleState (mod.overrideOn, juce::dontSendNotification);
    overrideVal.setValue (mod.overrideVal, juce::dontSendNotification);
    symmetric.setToggleState (mod.range.symmetricSkew, juce::dontSendNotification);
    curveShape.setValue (mod.range.skew, juce::dontSendNotification);
    minVal.setValue (mod.minVal, juce::dontSendNotification);
    maxVal.setValue (mod.maxVal, juce::dontSendNotification);
    // Stored as factors and shown in percent: a scale of 1.5 reads 150 and a shift of -0.25 reads
    // -25. sliderValueChanged converts back with 0.01.
    scale.setValue (mod.scale * 100.0, juce::dontSendNotification);
    shift.setValue (mod.shift * 100.0, juce::dontSendNotification);

    // The override button stays usable with any channel, so an override can be switched off again.
    // Its value works only while it is on, the remaining modification controls only while it is
    // off.
    const bool any = first != nullptr, overrideOn = overrideButton.getToggleState();
    overrideButton.setEnabled (any);
    reset.setEnabled (any);
    overrideVal.setEnabled (any && overrideOn);
    for (juce::Component* c : { (juce::Component*) &curve, (juce::Component*) &symmetric, (juce::Component*) &curveShape,
                                (juce::Component*) &minVal, (juce::Component*) &maxVal, (juce::Component*) &scale,
                                (juce::Component*) &shift })
        c->setEnabled (any && ! overrideOn);
}

DmxChMod* TweakEditor::ensureEntry()
{
    if (first == nullptr || theDU == nullptr)
        return nullptr;
    if (auto* m = currentMod())
        return m;
    // The entry is looked up again after it is set, because the profile holds its own. The result
    // can be null, and callers test for that.
    theDU->setChannelMod (first->channel - 1, DmxChMod {});
    return currentMod();
}

void TweakEditor::saveToSelParams()
{
    auto* m = currentMod();
    if (m == nullptr || theDU == nullptr)
        return;
    // Copied by value because the loop also writes the first channel's entry, the one m points to.
    // The others receive the whole modification, not just the changed control: moving the shift of
    // a first channel with minimum 20 gives them minimum 20 as well.
    const DmxChMod copy = *m;
    for (auto* c : selected)
        theDU->setChannelMod (c->channel - 1, copy);
    theDU->syncEditingModToEngine();
    panel.updateSaveButtons();
    panel.listNeedsRefresh = true;
}

void TweakEditor::afterEdit()
{
    if (lumorView != nullptr)
        lumorView->requestReload();
}

void TweakEditor::buttonClicked (juce::Button* b)
{
    auto* m = ensureEntry();
    if (m == nullptr)
        return;
    if (b == &overrideButton)
    {
        if (overrideButton.getToggleState() != m->overrideOn)
        {
            // JUCE flips the toggle before it reports the click, so the button already has its new
            // state. updateModified follows the assignment because it must see the new value.
            m->overrideOn = overrideButton.getToggleState();
            m->updateModified();
        }
        // Switches the other controls on or off to suit the new override state.
        initControls();
        saveToSelParams();
        afterEdit();
    }
    else if (b == &symmetric)
    {
        if (symmetric.getToggleState() != m->range.symmetricSkew)
        {
            m->range.symmetricSkew = symmetric.getToggleState();
            m->updateModified();
        }
        saveToSelParams();
    }
    else if (b == &reset)
    {
        EditorDialogs::current().askYesNo ({}, "Reset all controls to the default values?", this,
                                           [safe = juce::Component::SafePointer<TweakEditor> (this)] (bool yes) {
                                               if (! yes || safe == nullptr)
                                                   return;
                                               // The entry is fetched anew, since the selection may
                                               // have changed while the question was open; the
                                               // reset applies to the channels selected when the
                                               // answer comes.
                                               if (auto* mod = safe->ensureEntry())
                                               {
                                                   *mod = DmxChMod {};
                                                   mod->updateModified();
                                                   safe->initControls();
                                                   safe->saveToSelParams();
                                               }
                                           });
    }
}

void TweakEditor::sliderValueChanged (juce::Slider* s)
{
    auto* m = ensureEntry();
    if (m == nullptr)
        return;
    const auto v = (float) s->getValue();
    const int n = (int) v;
    if (s == &curveShape)
        m->range.skew = v;
    else if (s == &minVal)
    {
        // The slider being moved wins and pushes its partner. With the maximum at 100, a minimum
        // of 95 exceeds 90, so the maximum becomes 105. Setting it without notification keeps this
        // handler from being entered again.
        if (n > m->maxVal - kMinGap)
        {
            maxVal.setValue (n + kMinGap, juce::dontSendNotification);
            m->maxVal = n + kMinGap;
        }
        m->minVal = n;
    }
    else if (s == &maxVal)
    {
        // The mirror case: with the minimum at 100, a maximum of 105 is below 110, so the minimum
        // drops to 95.
        if (n < m->minVal + kMinGap)
        {
            minVal.setValue (n - kMinGap, juce::dontSendNotification);
            m->minVal = n - kMinGap;
        }
        m->maxVal = n;
    }
    else if (s == &scale)
        m->scale = v * 0.01f;
    else if (s == &shift)
        m->shift = v * 0.01f;
    else if (s == &overrideVal)
        m->overrideVal = n;
    m->updateModified();
    saveToSelParams();
    afterEdit();
    curve.repaint();
}

void TweakEditor::paint (juce::Graphics& g)
{
    g.fillAll (mainColour);
}

void TweakEditor::resized()
{
    auto area = getLocalBounds().reduced (kEditorMargin);
    const auto row = [&] { auto r = area.removeFromTop (kEditorRow); area.removeFromTop (kEditorMargin); return r; };
    const auto bottomRow = [&] { auto r = area.removeFromBottom (kEditorRow); area.removeFromBottom (kEditorMargin); return r; };

    auto top = row();
    const int buttonWidth = std::min (100, top.getWidth());
    overrideButton.setBounds (top.removeFromLeft (buttonWidth));
    top.removeFromLeft (kEditorMargin);
    overrideVal.setBounds (top);

    // The remaining rows are taken from the bottom up, so the calls run in reverse of the order on
    // screen. With the top row they use five times 44 pixels, and the curve gets the rest: at a
    // height of 500 that is 480 - 220 = 260.
    auto last = bottomRow();
    reset.setBounds (last.removeFromLeft (60));
    last.removeFromLeft (kEditorMargin);
    const int half = (last.getWidth() - kEditorMargin) / 2;
    scale.setBounds (last.removeFromLeft (half));
    last.removeFromLeft (kEditorMargin);
    shift.setBounds (last);

    maxVal.setBounds (bottomRow());
    minVal.setBounds (bottomRow());
    auto shapeRow = bottomRow();
    symmetric.setBounds (shapeRow.removeFromLeft (buttonWidth));
    shapeRow.removeFromLeft (kEditorMargin);
    curveShape.setBounds (shapeRow);

    curve.setBounds (area);
}
