/*
 * Builds a strip of knobs, sliders and buttons over state shared with the rest of the program:
 * dmxGlobals for the crossfade times, theDU for the audio gain and the root module's parameters
 * for the knobs. The listener callbacks write a user's edits straight to that state, and the timer
 * reads it back into the controls without notifications. createKnobs should run before
 * createControls, which lays everything out; until initialised is set, resized and the timer leave
 * the controls alone.
 */
#include "editor/CommonControls.h"

#include "editor/IcButton.h"
#include "editor/MidiLearnPanel.h"
#include "framework/graph/CompoundModule.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxUniverse.h"
#include "services/EditorServices.h"
#include "services/PluginEngine.h"
#include "video/panels/MediaPanel.h"

namespace
{
constexpr float kMargin = 8.0f;
constexpr double kMaxFadeSeconds = 30.0;

std::unique_ptr<juce::Slider> barSlider (const juce::String& name, double max, double step, const juce::String& suffix)
{
    auto s = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
    s->setName (name);
    s->setRange (0.0, max, step);
    s->setTextValueSuffix (suffix);
    return s;
}

float audioLevel()
{
    // Without a universe the level reads as 1.0, so the slider stands at 100%.
    return theDU != nullptr ? theDU->audioGain.load() : 1.0f;
}
} // namespace

CommonControls::CommonControls (juce::Component* mainView, EditorServices& p)
    : PluginViewContainer (mainView, {}, false, false, 1000, 1000), processor (p)
{
    logo = editorImage ("pellarologo_png");
    // An invalid image would have no height to divide by; the aspect then keeps its default of 1.
    if (logo.isValid())
        logoAspect = (float) logo.getWidth() / (float) logo.getHeight();
    startTimer (kTimerMs);
    openRemoteControl = [this] { remoteDialog = showRemoteControlDialog (processor, getTopLevelComponent()); };
    // The leading colons are needed: the member of the same name hides the free function, and
    // without them the callback would call itself.
    openMediaLibrary = [this] { ::openMediaLibrary (getTopLevelComponent()); };
}

// If the dialog has already been closed, its SafePointer is null and the delete does nothing.
CommonControls::~CommonControls()
{
    stopTimer();
    // The dialog learns into this processor: it closes with the editor.
    delete remoteDialog.getComponent();
}

PluginKnobController* CommonControls::addKnobControl (const juce::String& paramName, const juce::String& label,
                                                      ADspParamListener* listener)
{
    auto* root = processor.getRootModule();
    auto* param = root != nullptr ? root->getNamedParam (paramName) : nullptr;
    if (param == nullptr)
        return nullptr;
    // The vector holds pointers, so the returned knob stays at its address when later knobs are
    // added. It lives as long as the strip.
    knobs.push_back (std::make_unique<PluginKnobController> (this, root, param, 0, 0, listener));
    knobs.back()->setName (label);
    return knobs.back().get();
}

void CommonControls::createKnobs (ADspParamListener* listener, ControllerRefresh& refresh)
{
    speedKnob = addKnobControl ("Master Speed", "Speed", listener);
    masterKnob = addKnobControl ("Grand Master", "Master", listener);
    for (auto* knob : { speedKnob, masterKnob })
        if (knob != nullptr)
            refresh.add (knob);
}

void CommonControls::createControls()
{
    const auto& g = dmxGlobals;
    overrideButton = std::make_unique<juce::TextButton> (g.dmxCrossFadeOverrideOn ? "ON" : "off");
    overrideButton->setClickingTogglesState (true);
    overrideButton->setToggleState (g.dmxCrossFadeOverrideOn, juce::dontSendNotification);
    overrideButton->addListener (this);

    // The slider shows the override time in force, so opening the editor changes no time.
    fadeTimeSlider = barSlider ("Fade Time", kMaxFadeSeconds, 0.01, "s");
    // Half of the slider's travel covers 0 to 5 seconds, the other half 5 to 30.
    fadeTimeSlider->setSkewFactorFromMidPoint (5.0);
    // A time beyond the slider's end is shown at the end: 45 s shows as 30.
    fadeTimeSlider->setValue (std::clamp ((double) g.dmxCrossFadeOverride, 0.0, kMaxFadeSeconds), juce::dontSendNotification);
    fadeTimeSlider->addListener (this);
    fadeTimeSlider->setEnabled (g.dmxCrossFadeOverrideOn);

    audioSlider = barSlider ("Audio", 200.0, 1.0, "%");
    audioSlider->setValue (audioLevel() * 100.0, juce::dontSendNotification);
    audioSlider->addListener (this);

    tapButton = std::make_unique<juce::TextButton> ("Tap");
    remoteButton = std::make_unique<juce::TextButton> ("Remote\ncontrol");
    mediaButton = std::make_unique<juce::TextButton> ("Manage\nmedia");
    for (auto* b : { tapButton.get(), remoteButton.get(), mediaButton.get() })
        b->addListener (this);

    for (juce::Component* c : { (juce::Component*) overrideButton.get(), (juce::Component*) fadeTimeSlider.get(),
                                (juce::Component*) audioSlider.get(), (juce::Component*) tapButton.get(),
                                (juce::Component*) remoteButton.get(), (juce::Component*) mediaButton.get() })
        addAndMakeVisible (c);
    // Set only once every control exists, because resized follows their pointers unchecked.
    // Earlier resizes were skipped, so one is run here.
    initialised = true;
    resized();
}

void CommonControls::doTap()
{
    if (theDU != nullptr)
        theDU->tap (tapTempo, vstApiTopModule != nullptr ? vstApiTopModule->hostInfo : nullptr);
}

void CommonControls::toggleOverride()
{
    setOverride (! dmxGlobals.dmxCrossFadeOverrideOn);
}

// Swaps the crossfade time and keeps the old one for the way back. With a time of 2 s and the
// slider at 5, switching on stores 2 in dmxCrossFadeLast and sets 5; switching off restores 2.
// Callers must pass a real change: switching on twice would store the 5 as the time to restore.
void CommonControls::setOverride (bool on)
{
    auto& g = dmxGlobals;
    g.dmxCrossFadeOverrideOn = on;
    if (on)
    {
        const auto t = fadeTimeSlider != nullptr ? (float) fadeTimeSlider->getValue() : g.dmxCrossFadeOverride.load();
        g.dmxCrossFadeOverride = t;
        // The save has to come before the next line overwrites the time.
        g.dmxCrossFadeLast = g.dmxCrossfadeTime;
        g.dmxCrossfadeTime = t;
    }
    else
    {
        g.dmxCrossfadeTime = g.dmxCrossFadeLast;
    }
    showOverride (on);
}

void CommonControls::showOverride (bool on)
{
    if (overrideButton == nullptr)
        return;
    overrideButton->setToggleState (on, juce::dontSendNotification);
    overrideButton->setButtonText (on ? "ON" : "off");
    fadeTimeSlider->setEnabled (on);
}

void CommonControls::timerCallback()
{
    PluginViewContainer::timerCallback(); // the panel's status lamp
    if (! initialised)
        return;
    // Changes made elsewhere (MIDI, scripts) have already saved or restored their times: only shown.
    const auto& g = dmxGlobals;
    if (overrideButton->getToggleState() != g.dmxCrossFadeOverrideOn)
        showOverride (g.dmxCrossFadeOverrideOn);
    // The slider snaps to steps of 0.01, so a stored 2.503 beside a shown 2.50 counts as equal.
    if (std::abs (fadeTimeSlider->getValue() - g.dmxCrossFadeOverride) > 0.01)
        fadeTimeSlider->setValue (g.dmxCrossFadeOverride, juce::dontSendNotification);
    // The slider holds whole percents, so the level is rounded before comparing: a gain of 0.704
    // matches a shown 70 and is not set again on each pass.
    if (audioSlider->getValue() != std::round (audioLevel() * 100.0))
        audioSlider->setValue (audioLevel() * 100.0, juce::dontSendNotification);
}

void CommonControls::sliderValueChanged (juce::Slider* s)
{
    auto& g = dmxGlobals;
    if (s == fadeTimeSlider.get())
    {
        // The chosen time is kept even while the override is off, but it reaches the crossfade
        // time in force only while it is on.
        g.dmxCrossFadeOverride = (float) s->getValue();
        if (g.dmxCrossFadeOverrideOn)
            g.dmxCrossfadeTime = (float) s->getValue();
    }
    else if (s == audioSlider.get() && theDU != nullptr)
    {
        theDU->audioGain = std::clamp ((float) (s->getValue() * 0.01), 0.0f, 2.0f);
    }
}

void CommonControls::buttonClicked (juce::Button* b)
{
    if (b == overrideButton.get())
    {
        // The check keeps setOverride from running without a change of state, which would lose the
        // saved time.
        if (b->getToggleState() != dmxGlobals.dmxCrossFadeOverrideOn)
            setOverride (b->getToggleState());
    }
    else if (b == remoteButton.get())
    {
        if (openRemoteControl && processor.getRootModule() != nullptr)
            openRemoteControl();
    }
    else if (b == mediaButton.get())
    {
        if (openMediaLibrary)
            openMediaLibrary();
    }
}

void CommonControls::buttonStateChanged (juce::Button* b)
{
    // A tap counts when the button goes down, as a click would come only on release. This callback
    // also runs when the mouse enters or leaves, hence the isDown check.
    if (b == tapButton.get() && b->isDown())
        doTap();
}

void CommonControls::paint (juce::Graphics& g)
{
    g.fillAll (mainColour);
    if (logo.isValid())
    {
        const float w = (float) getWidth() - 2.0f * kMargin;
        g.drawImage (logo, { kMargin, kMargin, w, w / logoAspect }, juce::RectanglePlacement::centred);
    }
}

void CommonControls::resized()
{
    if (! initialised)
        return;
    const int m = (int) kMargin;
    const int w = getWidth() - 2 * m;
    const int h = getHeight() - 2 * m;
    const int logoHeight = logo.isValid() ? std::min (h, (int) ((float) w / logoAspect) + m) : 0;
    const int rest = h - logoHeight;
    // Five rows with four gaps share what the logo leaves. At a height of 416 without a logo, h is
    // 400 and each row is (400 - 32) / 5 = 73 high.
    const int row = std::max (0, (rest - 4 * m) / 5);
    int y = m + logoHeight;
    // Places one or two components in a row and moves y on to the next row.
    const auto split = [&] (juce::Component& left, int leftWidth, juce::Component* right, int height)
    {
        left.setBounds (m, y, leftWidth, height);
        if (right != nullptr)
            right->setBounds (m + leftWidth + m, y, std::max (0, w - leftWidth - m), height);
        y += height + m;
    };
    if (masterKnob != nullptr)
        masterKnob->setBounds ({ m, y, w, row });
    y += row + m;
    // The speed knob shares its row with the tap button, so y moves on only in the split call
    // below. A missing knob leaves its place empty.
    if (speedKnob != nullptr)
        speedKnob->setBounds ({ 2 * m + w / 4, y, std::max (0, w - w / 4 - m), row });
    split (*tapButton, w / 4, nullptr, row);
    split (*overrideButton, w / 4, fadeTimeSlider.get(), row);
    audioSlider->setBounds (m, y, w, row);
    y += row + m;
    // The last row takes all that remains, including the rounding: in the example above y has
    // reached 332, which leaves 408 - 332 = 76.
    const int last = std::max (0, m + h - y);
    split (*remoteButton, std::min (w, (w - m) / 2), mediaButton.get(), last);
}
