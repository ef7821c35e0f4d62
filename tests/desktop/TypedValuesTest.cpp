// Values typed where the editor opens an edit box, as a user types them: a fader's value label
// takes the number in the unit it shows (percent on a dimmer, the DMX value on a plain channel),
// and the wire follows; an effect panel's bar takes a typed percentage; after a typed value or a
// dialog the editor's own keys work at once, without a click into the editor first.
#include "DesktopEditor.h"
#include "editor/FaderRack.h"
#include "editor/FxEditor.h"
#include "editor/PanelTree.h"
#include "editor/PresetPanel.h"
#include "gui/DmxChannelController.h"
#include "gui/PluginKnobView.h"
#include "gui/PluginLabelView.h"
#include "lighting/DmxChannelParam.h"
#include "support/ArtNetWire.h"
#include "video/FxProperty.h"
#include "video/panels/FxWidgets.h"

using namespace desktop;

namespace
{
struct TypedValues : DesktopEditor
{
    // Clicks the label (its editor opens in the editor's window, which holds the keyboard) and types
    // the text and Return.
    void typeInto (PluginLabelView& label, const juce::String& text)
    {
        typeInto (*label.label, text);
    }
    void typeInto (juce::Label& label, const juce::String& text)
    {
        ASSERT_NE (openEditBox (label), nullptr);
        x.type (text + "\n");
        ASSERT_TRUE (waitFor ([&] { return label.getCurrentTextEditor() == nullptr; }, kEventually));
    }


    DmxChannelController* faderOf (int channel)
    {
        for (auto& c : tree().bottomArea->faderPanel->rack->controllers)
            if (c->channelParam != nullptr && c->channelParam->channel == channel)
                return c.get();
        return nullptr;
    }

    // The channel bytes on the wire once the engine ran over the values: a host's audio blocks, then
    // one driver pass to a loopback receiver.
    ArtNetWire::Frame wire()
    {
        if (! prepared)
            processor->prepareToPlay (44100.0, 64);
        prepared = true;
        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        for (int block = 0; block < 40; ++block)
        {
            audio.clear();
            processor->processBlock (audio, midi);
        }
        return ArtNetWire (*theDU->arrays).pass();
    }

    void TearDown() override
    {
        if (prepared)
            processor->releaseResources();
        DesktopEditor::TearDown();
    }

    bool prepared = false;
};

struct TypedFaderValue
{
    int channel;
    const char* typed;
    int byte;          // the channel's DMX value afterwards (on the wire)
    const char* shown; // the label afterwards
};

// Channel 1 is a dimmer ("Dim 0" .. "Dim 100", percent), channel 2 a colour in plain percent,
// channel 9 no fixture's ("0" .. "255", the DMX value). A text that names no value keeps it.
const TypedFaderValue kTypedFaderValues[] = {
    { 1, "50", 128, "Dim 50" }, { 1, "200", 255, "Dim 100" }, { 1, "xyz", 255, "Dim 100" }, { 1, "dim 25", 64, "Dim 25" },
    { 2, "100", 255, "100" },   { 9, "200", 200, "200" },     { 9, "7", 7, "7" },
};
} // namespace

TEST_F (TypedValues, AFadersValueLabelTakesTheTypedNumberInTheUnitItShows)
{
    const auto profile = publicDir.getChildFile ("DmxLibrary/Dim Par.dmx");
    ASSERT_TRUE (profile.getParentDirectory().createDirectory());
    ASSERT_TRUE (profile.replaceWithText ("Dimmer\nD,0,255,Dim\nRed\nD,0,255\nGreen\nD,0,255\nBlue\nD,0,255\n"));
    ASSERT_NE (theDU, nullptr);
    theDU->parseFixtureFile ("Par", profile.getFullPathName().toStdString(), 1, true, false, false);
    openEditor();
    if (tabs().getCurrentTabName() != "Controls")
        openTab ("Controls");

    for (const auto& row : kTypedFaderValues)
    {
        SCOPED_TRACE (juce::String (row.channel) + ": " + row.typed);
        auto* fader = faderOf (row.channel);
        ASSERT_NE (fader, nullptr);
        ASSERT_NE (fader->valueLabel, nullptr);
        typeInto (*fader->valueLabel, row.typed);
        auto& channel = *fader->channelParam;
        EXPECT_EQ (channel.indexOfValue (channel.getUnmodulatedVal()), row.byte);
        EXPECT_EQ (fader->valueLabel->label->getText(), row.shown);
        // The engine hands the channels to the driver on its message-thread timer.
        ArtNetWire::Frame frame;
        EXPECT_TRUE (waitFor ([&] {
            frame = wire();
            return frame.size() >= 512 && frame[(size_t) row.channel - 1] == row.byte;
        }, kEventually)) << (frame.size() >= 512 ? (int) frame[(size_t) row.channel - 1] : -1);
    }
}

TEST_F (TypedValues, AnEffectPanelsBarTakesTheTypedPercentage)
{
    openEditor();
    openTab ("Effects");
    auto* fx = dynamic_cast<FxEditor*> (tabs().effectsPage.get());
    ASSERT_NE (fx, nullptr) << "no effects in this build";
    auto* rectangle = findButton (*fx, "Rectangle");
    ASSERT_NE (rectangle, nullptr);
    click (*rectangle);

    // Width of the rectangle (100.0 % at first) and the scroller's horizontal speed (0.0 %).
    const std::pair<const char*, float> bars[] = { { "Width", 0.01f + 0.25f * 0.99f }, { "H", 0.25f } };
    for (auto [name, expected] : bars)
    {
        SCOPED_TRACE (name);
        FxSlider* bar = nullptr;
        ASSERT_TRUE (waitFor ([&] {
            return (bar = findShowing<FxSlider> (*editor, [name] (FxSlider& s) { return s.label == name; })) != nullptr;
        }, kEventually));
        juce::Component::SafePointer<FxSlider> safe (bar);
        auto* text = findComponent<juce::Label> (*bar);
        ASSERT_NE (text, nullptr);
        ASSERT_NE (text->getText(), "25.0%");
        typeInto (*text, "25");
        ASSERT_NE (safe, nullptr);
        // On the bar's step grid (a step of 0.001 is 0.1 % of the width).
        EXPECT_NEAR (bar->getValue(), expected, 1.0e-3);
        EXPECT_NEAR (text->getText().getDoubleValue(), 25.0, 0.11) << text->getText();
        EXPECT_TRUE (text->getText().endsWithChar ('%')) << text->getText();
        ASSERT_NE (bar->boundProperty(), nullptr);
        EXPECT_TRUE (waitFor ([&] { return safe != nullptr && std::abs (bar->boundProperty()->mirror (FxProperty::value) - expected) < 1.0e-3f; },
                              kEventually));
    }
}

TEST_F (TypedValues, TheEditorsKeysWorkRightAfterADialogAndATypedValue)
{
    openEditor();
    openTab ("Perform");
    auto& page = *tabs().presetPage;

    // The new-bank prompt answered with Return; Control+N right after it opens the new-preset prompt.
    click (*page.newBankButton);
    ASSERT_NE (waitForFrontWindow ("Type a name for your new bank:"), nullptr);
    x.type ("Live\n");
    ASSERT_TRUE (waitFor ([this] { return view().presetControl->selectedBank() != nullptr && alertBox() == nullptr; }, kEventually));
    ASSERT_TRUE (waitFor ([this] { return x.focusWindow() == nativeWindowOf (*editor); }, kEventually))
        << "the keyboard did not come back to the editor:" << describeWindows();
    x.keys ({ "Control_L", "n" });
    ASSERT_NE (waitForFrontWindow ("Type a name for your new preset:"), nullptr);
    x.type ("Wash\n");
    ASSERT_TRUE (waitFor ([this] { return loadedPresetName() == "Wash" && alertBox() == nullptr; }, kEventually)) << loadedPresetName();

    // A fade time typed into its label; Control+S right after it asks whether to overwrite "Wash".
    auto* fade = processor->getRootModule()->getNamedParam ("Crossfade");
    ASSERT_NE (fade, nullptr);
    auto* label = valueLabelOf ("Crossfade");
    ASSERT_NE (label, nullptr);
    ASSERT_TRUE (waitFor ([this] { return x.focusWindow() == nativeWindowOf (*editor); }, kEventually))
        << "the keyboard did not come back to the editor:" << describeWindows();
    typeInto (*label, "2");
    EXPECT_TRUE (waitFor ([&] { return std::abs (fade->value - 2.0f) < 1.0e-4f; }, kEventually)) << fade->value;
    x.keys ({ "Control_L", "s" });
    auto* question = waitForFrontAlert();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
    x.keys ({ "Escape" });
    EXPECT_TRUE (waitFor ([] { return alertBox() == nullptr; }, kEventually));
}

// While the user types into a value's edit box the engine changes that value (a fader moved by a
// preset, a knob by MIDI) and another one: the controls show the other change, and the box stays
// open with what was typed, the rest of the typing goes into it, and its value is taken.
TEST_F (TypedValues, AnEditBoxKeepsWhatIsTypedWhileTheValueChangesUnderIt)
{
    openEditor();
    if (tabs().getCurrentTabName() != "Controls")
        openTab ("Controls");
    auto* grandMaster = processor->getRootModule()->getNamedParam ("Grand Master");
    ASSERT_NE (grandMaster, nullptr);
    ASSERT_NE (faderOf (9), nullptr);
    ASSERT_NE (faderOf (10), nullptr);
    struct Case
    {
        const char* what;
        PluginLabelView* edited;
        ADspParam* param;
        float changedTo;
        PluginLabelView* witness; // a control whose parameter changes at the same time
        ADspParam* witnessParam;
        float witnessTo;
        const char* first;  // typed before the change
        const char* rest;   // after it
        const char* shown;  // the parameter's text afterwards
    };
    const Case cases[] = {
        { "a fader", faderOf (9)->valueLabel, faderOf (9)->channelParam, 0.5f, faderOf (10)->valueLabel, faderOf (10)->channelParam,
          0.25f, "12", "3", "123" },
        { "a knob", valueLabelOf ("Master Speed"), theDU->speedParam, 2.0f, valueLabelOf ("Grand Master"), grandMaster, 0.5f, "9", "0",
          "90 bpm" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.edited != nullptr && c.witness != nullptr);
        auto* box = openEditBox (*c.edited->label);
        ASSERT_NE (box, nullptr);
        juce::Component::SafePointer<juce::TextEditor> safe (box);
        x.type (c.first);
        ASSERT_TRUE (waitFor ([&] { return safe != nullptr && safe->getText() == c.first; }, kEventually));

        c.param->setVal (c.changedTo, obsValueChanged);
        c.witnessParam->setVal (c.witnessTo, obsValueChanged);
        const auto witnessText = c.witnessParam->getDispModVal (false);
        ASSERT_TRUE (waitFor ([&] { return c.witness->label->getText() == witnessText; }, kEventually))
            << c.witness->label->getText() << " for " << witnessText;
        ASSERT_NE (safe, nullptr) << "the edit box closed when its value changed";
        EXPECT_EQ (safe->getText(), c.first);

        x.type (juce::String (c.rest) + "\n");
        ASSERT_TRUE (waitFor ([&] { return c.edited->label->getCurrentTextEditor() == nullptr; }, kEventually));
        EXPECT_TRUE (waitFor ([&] { return c.param->getDispVal (false) == c.shown && c.edited->label->getText() == c.shown; }, kEventually))
            << c.param->getDispVal (false) << ", shown " << c.edited->label->getText();
    }
}
