/*
 * Edits the trigger and oscillator settings of one property at a time through seven controls that
 * are bound to no property themselves. Pressing a bound slider in another panel sets the shared
 * lastProp; the timer copies it to shown, and refresh loads the controls from it. An edit goes
 * back through sliderValueChanged, which writes only while shown and lastProp are the same
 * property. Both references are weak, so a deleted property reads as null.
 */
#include "video/panels/FxSaPanel.h"

#include <cmath>

namespace
{
// Truncates a stored number to a list index and falls back to entry 0 for NaN, infinity or an
// index outside the list. With 5 entries, 2.7 gives 2 and 7 gives 0.
int entryIndex (float v, int count)
{
    const int i = std::isfinite (v) ? (int) v : 0;
    return i >= 0 && i < count ? i : 0;
}
} // namespace

FxSaPanel::FxSaPanel (FxShape*) : FxPanel ("Oscillate / Audio Trigger", 36)
{
    audio = std::make_unique<FxEnumSlider> (nullptr, "Audio", false, juce::StringArray { "OFF", "SUB", "LO", "MID", "HI" }, 0);
    dir = std::make_unique<FxEnumSlider> (nullptr, "Dir", false, juce::StringArray { "UP", "DOWN" }, 0);
    level = std::make_unique<FxSlider> (nullptr, "Level", false, 0.0f, 2.0f, 0.01f, 1.0f, false);
    oscillate = std::make_unique<FxEnumSlider> (nullptr, "Oscillate", false,
                                                juce::StringArray { "OFF", "SIN", "SQUARE", "TRIANGLE", "SAW-UP", "SAW-DN" }, 0);
    oscLevel = std::make_unique<FxSlider> (nullptr, "Level", false, 0.0f, 1.0f, 0.0f, 1.0f, false);
    // The middle of the travel stands at 0.1, which gives the small depths half of the slider.
    oscLevel->setSkewFactorFromMidPoint (0.1);
    phase = std::make_unique<FxSlider> (nullptr, "Phase", false, 0.0f, 1.0f, 0.001f, 1.0f, false);
    juce::StringArray speeds;
    for (const char* name : speedNames)
        speeds.add (name);
    speed = std::make_unique<FxEnumSlider> (nullptr, "Speed", false, speeds, 7);
    for (auto* c : { audio.get(), dir.get(), oscillate.get(), speed.get() })
    {
        c->addListener (this);
        content.addAndMakeVisible (*c);
    }
    for (auto* c : { level.get(), oscLevel.get(), phase.get() })
    {
        c->addListener (this);
        content.addAndMakeVisible (*c);
    }
    hint = std::make_unique<RoundedLbl> ("Click a parameter, then adjust audio trigger and oscillator settings here.");
    hint->setJustificationType (juce::Justification::centred);
    content.addAndMakeVisible (*hint);
    startTimer (200);
    refresh();
}

FxSaPanel::~FxSaPanel()
{
    stopTimer();
    for (juce::Slider* c : std::initializer_list<juce::Slider*> { audio.get(), dir.get(), oscillate.get(), speed.get(), level.get(), oscLevel.get(), phase.get() })
        c->removeListener (this);
    // lastProp is global and outlives the panel. Clearing it lets a panel built afterwards open
    // with the hint until a bound slider is pressed.
    lastProp = nullptr;
}

void FxSaPanel::timerCallback()
{
    // When the shown property is deleted, both references turn null and compare equal. The showing
    // flag remembers that something was displayed, so the panel still goes back to the hint.
    if (lastProp.get() != shown.get() || (showing && shown == nullptr))
    {
        shown = lastProp.get();
        showing = shown != nullptr;
        refresh();
    }
}

void FxSaPanel::refresh()
{
    auto* p = shown.get();
    title->setText ("Sound Trigger & Oscillator\n" + (p != nullptr ? p->name : juce::String ("---")), juce::dontSendNotification);
    for (juce::Component* c : std::initializer_list<juce::Component*> { audio.get(), dir.get(), oscillate.get(), speed.get(), level.get(), oscLevel.get(), phase.get() })
        c->setVisible (p != nullptr);
    hint->setVisible (p == nullptr);
    if (p == nullptr)
        return;
    // Asynchronous notification lets all the controls load before sliderValueChanged runs. A
    // synchronous one would fire after the first setValue and write the previous property's
    // remaining values onto this one.
    const auto async = juce::sendNotificationAsync;
    dir->setValue (entryIndex (p->mirror (FxProperty::saDir), dir->items.size()), async);
    audio->setValue (entryIndex (p->mirror (FxProperty::saType), audio->items.size()), async);
    level->setValue (p->mirror (FxProperty::saLevel), async);
    oscillate->setValue (entryIndex (p->mirror (FxProperty::oscType), oscillate->items.size()), async);
    oscLevel->setValue (p->mirror (FxProperty::oscLevel), async);
    phase->setValue (p->mirror (FxProperty::oscPhase), async);
    speed->setValue (entryIndex (p->mirror (FxProperty::oscSpeed), speed->items.size()), async);
}

void FxSaPanel::sliderValueChanged (juce::Slider*)
{
    auto* p = lastProp.get();
    if (p == nullptr)
        return;
    if (p != shown.get())
    {
        // The controls still show another property's settings: show the pressed one instead.
        timerCallback();
        return;
    }
    // These three go straight into the value tree with no undo manager. The level passes through
    // float first, so 0.3 is stored as about 0.30000001.
    p->tracker->tree.setProperty (p->attributeName (FxProperty::saType), (int) audio->getValue(), nullptr);
    p->tracker->tree.setProperty (p->attributeName (FxProperty::saLevel), (double) (float) level->getValue(), nullptr);
    p->tracker->tree.setProperty (p->attributeName (FxProperty::saDir), (double) (int) dir->getValue(), nullptr);
    p->setOscType ((int) oscillate->getValue());
    p->setOscLevel ((float) oscLevel->getValue());
    p->setOscPhase ((float) phase->getValue());
    p->setOscSpeed ((float) (int) speed->getValue());
}

void FxSaPanel::resized()
{
    FxPanel::resized();
    const int w = content.getWidth(), h = content.getHeight();
    // Four columns share the width with three 5-pixel gaps. A width of 217 gives three columns of
    // 50 at 0, 55 and 110, and the last one, at 165, takes the remaining 52.
    const int cw = std::max (0, (w - 15) / 4);
    const int rh = std::max (0, std::min (h, (h - 5) / 2));
    const int gy = std::min (h - rh, 5);
    hint->setBounds (0, 0, w, h);
    int x = 0;
    // Hands out the next column and moves x past it and its gap, but not beyond w. The calls must
    // run from left to right.
    auto column = [&] (int width) {
        const int c = std::max (0, std::min (w - x, width));
        const int at = x;
        x += c;
        x += std::min (w - x, 5);
        return std::pair { at, c };
    };
    const auto [x1, c1] = column (cw);
    audio->setBounds (x1, 0, c1, rh);
    dir->setBounds (x1, rh + gy, c1, h - rh - gy);
    const auto [x2, c2] = column (cw);
    level->setBounds (x2, 0, c2, h);
    const auto [x3, c3] = column (cw);
    oscillate->setBounds (x3, 0, c3, rh);
    oscLevel->setBounds (x3, rh + gy, c3, h - rh - gy);
    const int c4 = std::max (0, w - x);
    speed->setBounds (x, 0, c4, rh);
    phase->setBounds (x, rh + gy, c4, h - rh - gy);
}
