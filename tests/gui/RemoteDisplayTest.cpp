#include "ControlFixtures.h"
#include "gui/EditorDialogs.h"
#include "gui/PluginRemoteDisplayView.h"
#include "lighting/DmxUniverseFixture.h"

#include <gtest/gtest.h>

using namespace gui_test;

namespace
{
struct Display : testing::Test
{
    Display()
    {
        for (ADspParam* p : { speed, (ADspParam*) preset, (ADspParam*) bank })
            rig.root.textView->addParam (p);
        rig.root.textView->addParam (&rig.channel (515));
        rig.channel (515).functionName = "Dimmer";
        display = std::make_unique<PluginRemoteDisplayView> (&rig.root);
    }

    // A change as the user makes it (held) or as the host does.
    void change (ADspParam* p, float v, bool held)
    {
        p->userEditing = held;
        p->setVal (v, obsValueChanged);
        p->userEditing = false;
        display->pickUpChange();
    }

    UniverseRig rig { 2 };
    ControlHostModule* host = new ControlHostModule (&rig.root, "Host");
    ADspParam* speed = host->add ("Speed", 0.0f, 10.0f);
    EnumParam* preset = host->addList ("Preset", { "Verse", "Intro" });
    EnumParam* bank = host->addList ("Bank", { "Live", "Studio" });
    ScopedPrefs prefs { "<ORU4PREFS><REMOTEDISP xPos=\"5\" yPos=\"6\" width=\"300\" height=\"30\"/></ORU4PREFS>" };
    std::unique_ptr<PluginRemoteDisplayView> display;
};
} // namespace

TEST_F (Display, ShowsUserEditsPresetsAndChannels)
{
    EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (5, 6, 300, 30));
    change (speed, 4.0f, false);
    EXPECT_EQ (display->shownText(), "") << "a host change shows nothing";
    change (speed, 5.0f, true);
    EXPECT_EQ (display->shownText(), "Speed: " + speed->getDispVal (false));
    display->timerCallback();
    EXPECT_EQ (display->shownText(), "");

    change (preset, preset->valueOfIndex (1), false);
    EXPECT_EQ (display->shownText(), "Intro");
    display->timerCallback();
    EXPECT_EQ (display->shownText(), "Intro") << "the preset stays";
    change (speed, 6.0f, true);
    display->timerCallback();
    EXPECT_EQ (display->presetText, "Intro *");
    change (speed, 7.0f, true);
    EXPECT_EQ (display->presetText, "Intro *") << "marked once";

    change (bank, bank->valueOfIndex (1), false);
    EXPECT_EQ (display->shownText(), "Studio");
    EXPECT_EQ (display->presetText, "Intro *");

    auto& ch = rig.channel (515);
    change (&ch, 100.0f / 255.0f, true);
    EXPECT_TRUE (display->shownText().startsWith ("Dimmer: "));
    EXPECT_TRUE (display->shownText().endsWith (" | DMX " + juce::String (ch.indexOfValue (ch.getModulatedVal (0))) + " | Ch 3"))
        << display->shownText();

    // While a preset is applied only "Preset" gets through.
    display->timerCallback();
    rig.root.applyingPreset = true;
    change (speed, 2.0f, true);
    EXPECT_EQ (display->messageText, "");
    change (preset, preset->valueOfIndex (0), false);
    EXPECT_EQ (display->shownText(), "Verse");
    rig.root.applyingPreset = false;

    // A change the display would not show never pushes out one it would: the engine moves fading
    // and oscillating channels many times between two looks.
    preset->setVal (preset->valueOfIndex (1), obsValueChanged);
    ch.setVal (0.2f, obsValueChanged);
    display->pickUpChange();
    EXPECT_EQ (display->presetText, "Intro");
}

TEST_F (Display, BannersAndTunerLamps)
{
    display->setFlashText ("Output held");
    change (speed, 5.0f, true);
    EXPECT_EQ (display->shownText(), "Output held") << "a banner hides messages";
    display->setTimeoutText ("Saved");
    EXPECT_EQ (display->flashText, "");
    EXPECT_EQ (display->shownText(), "Saved");
    display->timerCallback();
    EXPECT_EQ (display->shownText(), "");

    const struct
    {
        const char* banner;
        std::vector<int> lit;
    } tuners[] = {
        { "TUNER 999", {} },
        { "TUNER 0 A", { 0, 5 } },
        { "TUNER -3 C", { 2 } },
        { "TUNER 5 E", { 9 } },
        { "TUNER", { 0, 5 } },
        { "TUNER -2147483648 B", {} },
        { "TUNER 2147483647 B", {} },
    };
    for (const auto& t : tuners)
        EXPECT_EQ (PluginRemoteDisplayView::litTunerLamps (t.banner), t.lit) << t.banner;

    // TUNER -3 C on the screen: the third lamp left of the centre is yellow, the right ones grey.
    display->setFlashText ("TUNER -3 C");
    const auto image = paintOnce (*display);
    const int d = 30 - 2 * 10, c = 150, y = 10 + d / 2;
    EXPECT_EQ (image.getPixelAt (c - 20 - 2 * (d + 3), y), juce::Colour (0xFFFFFF00));
    EXPECT_EQ (image.getPixelAt (c + 20, y), juce::Colour (0xFF555555));

    // A huge banner is cut; empty texts draw nothing, selected or not.
    display->setFlashText (juce::String::repeatedString ("x", 1 << 20));
    EXPECT_EQ (display->flashText.length(), PluginRemoteDisplayView::kMaxText);
    paintOnce (*display);
    display->setTimeoutText ({});
    display->selected = true;
    const auto blank = paintOnce (*display);
    for (int x = 0; x < blank.getWidth(); x += 7)
        EXPECT_EQ (blank.getPixelAt (x, 0).getAlpha(), 0);
}

TEST_F (Display, ForgetsADeletedParameter)
{
    speed->userEditing = true;
    speed->setVal (3.0f, obsValueChanged);
    display->changed (speed, obsDeleted);
    EXPECT_EQ (display->lastChanged.load(), nullptr);
    display->pickUpChange();
    EXPECT_EQ (display->shownText(), "");
    EXPECT_EQ (std::count (display->observedParams.begin(), display->observedParams.end(), speed), 0);
    speed->removeObs (display.get());
}

// A notice longer than the line is drawn cut; a click on the line shows it whole in a box, also once
// the notice's own box is gone. A text that fits, or a click beside the line's text while a control
// is being arranged, shows none.
TEST_F (Display, ACutNoticeIsReadWholeByAClick)
{
    struct Notices : EditorDialogs
    {
        Notices() { EditorDialogs::install (this); }
        ~Notices() override { EditorDialogs::install (nullptr); }
        void showMessage (const juce::String& title, const juce::String&, juce::Component*) override { shown.add (title); }
        void showNotice (const juce::String& title, const juce::String& text, juce::Component*) override
        {
            shown.add (title + ": " + text);
        }
        void askYesNo (const juce::String&, const juce::String&, juce::Component*, std::function<void (bool)>) override {}
        juce::StringArray shown;
    } notices;
    Mouse mouse (*display);

    const juce::String notice = "The settings file could not be read; it was kept as "
                                "/home/someone/Library/Preferences/Pellaro.settings.unread-1 and the defaults are used";
    const struct
    {
        juce::String text;
        bool locked, cut;
    } cases[] = {
        { "Output held", true, false },
        { notice, true, true },
        { "Two lines\nof text", true, true },
        { notice, false, true }, // unlocked: the panel is being arranged, the click is the panel's
        { "TUNER -3 C", true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.toStdString());
        notices.shown.clear();
        display->setFlashText (c.text);
        display->setLocked (c.locked);
        EXPECT_EQ (display->shownTextIsCut(), c.cut);
        mouse.click (150, 15);
        const bool boxed = c.cut && c.locked;
        EXPECT_EQ (notices.shown, boxed ? juce::StringArray { "Message: " + c.text } : juce::StringArray());
    }
}
