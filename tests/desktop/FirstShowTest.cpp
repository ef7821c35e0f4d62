// A first show as a new user starts it, by real keys and clicks: a preset made before any bank
// exists keeps the name typed for it (it lands in a bank made for it); the new-fixture form
// proposes the first channels free for the profile, and a start that meets a patched fixture keeps
// the form open with what was typed while a box names the first free channel.
#include "DesktopEditor.h"
#include "editor/NewFixtureChooser.h"
#include "editor/PresetLists.h"
#include "editor/PresetPanel.h"
#include "lighting/DmxUniverse.h"

using namespace desktop;

namespace
{
struct FirstShow : DesktopEditor
{
    // The showing JUCE menu window; null while none shows.
    static juce::Component* openMenu()
    {
        return desktopWindow ([] (juce::Component& c) { return c.getName() == "menu"; });
    }

    // Points at the menu's first item, and clicks it once the menu shows it highlighted (its row
    // drawn anew) and the menu has been open for a quarter of a second: JUCE's menus take no click
    // that ends sooner after they opened (it would be the release of the click that opened them),
    // and a hand takes longer than that to reach an item.
    void clickFirstItem (juce::Component& menu)
    {
        const auto openedAt = juce::Time::getMillisecondCounter();
        const auto shown = x.find (nativeWindowOf (menu));
        ASSERT_TRUE (shown.has_value()) << describeWindows();
        const auto row = shown->bounds.withHeight (std::min (shown->bounds.getHeight(), 20)).reduced (3);
        const auto before = x.screenshot (row);
        const auto differs = [&] {
            const auto now = x.screenshot (row);
            for (int py = 0; py < now.getHeight(); ++py)
                for (int px = 0; px < now.getWidth(); ++px)
                    if (now.getPixelAt (px, py) != before.getPixelAt (px, py))
                        return true;
            return false;
        };
        x.moveTo (row.getCentre());
        ASSERT_TRUE (waitFor (differs, kEventually)) << "the item was never highlighted";
        waitFor ([&] { return juce::Time::getMillisecondCounter() - openedAt > 300; }, kEventually);
        click (row.getCentre());
    }

    // Clicks into the text field, selects what it holds and types the text over it.
    void typeInto (juce::TextEditor& field, const juce::String& text)
    {
        click (field);
        ASSERT_TRUE (waitUntilKeysLand (field));
        x.keys ({ "Control_L", "a" });
        x.type (text);
        EXPECT_TRUE (waitFor ([&] { return field.getText() == text; }, kEventually)) << "the field holds '" << field.getText() << "'";
    }
};
} // namespace

TEST_F (FirstShow, APresetMadeBeforeAnyBankKeepsItsName)
{
    // The default show has no bank yet.
    ASSERT_FALSE (publicDir.getChildFile ("Presets").containsSubDirectories());
    openEditor();
    // The user clicks the Perform page's free space and presses Control+N.
    openTab ("Perform");
    auto& page = *tabs().presetPage;
    click (page, juce::Point<int> (page.getWidth() / 2, page.getHeight() - 6));
    ASSERT_TRUE (waitFor ([this] { return x.focusWindow() == nativeWindowOf (*editor); }, kEventually));
    x.keys ({ "Control_L", "n" });
    auto* prompt = dynamic_cast<juce::AlertWindow*> (waitForFrontWindow ("Type a name for your new preset:"));
    ASSERT_NE (prompt, nullptr);
    auto* name = prompt->getTextEditor ("Name");
    ASSERT_NE (name, nullptr);
    ASSERT_TRUE (waitUntilKeysLand (*name));
    x.type ("Opening");
    ASSERT_TRUE (waitFor ([&] { return name->getText() == "Opening"; }, kEventually)) << name->getText();
    x.keys ({ "Return" });

    // The preset is written into a bank made for it, listed there, and loaded.
    const auto file = publicDir.getChildFile ("Presets/Bank 1/Opening.prt");
    EXPECT_TRUE (waitFor ([&] { return file.existsAsFile() && loadedPresetName() == "Opening"; }, kEventually))
        << "loaded '" << loadedPresetName() << "'" << describeWindows();
    auto* control = view().presetControl;
    ASSERT_NE (control, nullptr);
    auto* bank = control->selectedBank();
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->name, "Bank 1");
    ASSERT_EQ (bank->bankPresets.size(), 1u);
    EXPECT_EQ (bank->bankPresets[0]->name, "Opening");
    EXPECT_EQ (alertBox(), nullptr) << "no box follows the name:" << describeWindows();

    // The Perform page lists the bank and the preset.
    EXPECT_TRUE (waitFor ([&] { return page.banksList->getNumRows() == 1 && page.presetsList->getNumRows() == 1; }, kEventually))
        << page.banksList->getNumRows() << " banks, " << page.presetsList->getNumRows() << " presets listed";
}

TEST_F (FirstShow, TheNewFixtureFormProposesFreeChannelsAndKeepsWhatWasTypedOnAClash)
{
    // Channels 1 to 20 are taken by five fixtures of a four-channel profile.
    const auto profile = publicDir.getChildFile ("DmxLibrary/Wash.dmx");
    ASSERT_TRUE (profile.getParentDirectory().createDirectory());
    ASSERT_TRUE (profile.replaceWithText ("Dimmer\nD,0,255\nRed\nD,0,255\nGreen\nD,0,255\nBlue\nD,0,255\n"));
    ASSERT_NE (theDU, nullptr);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ (theDU->parseFixtureFile ("Par" + std::to_string (i + 1), profile.getFullPathName().toStdString(), 1 + 4 * i, true, false, false), 4);
    ASSERT_EQ (theDU->fixtures.size(), 5u);

    openEditor();
    click (plot().editButton);
    ASSERT_TRUE (waitFor ([this] { return plot().isEditMode() && plot().newFixtureButton.isShowing(); }, kEventually));
    click (plot().newFixtureButton);
    auto* chooser = waitForFrontWindow ("Creating new fixture");
    ASSERT_NE (chooser, nullptr);
    auto* profiles = findShowing<FixButton> (*chooser);
    ASSERT_NE (profiles, nullptr);
    click (*profiles);
    juce::Component* menu = nullptr;
    ASSERT_TRUE (waitFor ([&] { return (menu = openMenu()) != nullptr; }, kEventually)) << describeWindows();
    // The menu lists the library (its placement at the click is the pop-up menus' test); the user
    // clicks its only profile, the first item.
    clickFirstItem (*menu);

    // The form proposes the first channel after the patched ones.
    auto* form = dynamic_cast<juce::AlertWindow*> (waitForFrontWindow ("Wash"));
    ASSERT_NE (form, nullptr);
    juce::Component::SafePointer<juce::AlertWindow> kept (form);
    auto* universe = form->getTextEditor ("univ");
    auto* channel = form->getTextEditor ("ch");
    auto* iconName = form->getTextEditor ("Name");
    auto* count = form->getTextEditor ("Number");
    ASSERT_TRUE (universe != nullptr && channel != nullptr && iconName != nullptr && count != nullptr);
    EXPECT_EQ (universe->getText(), "1");
    EXPECT_EQ (channel->getText(), "21");

    // Two fixtures asked for at channel 1: refused, the box names the first free channel for
    // eight, and the form stays with what was typed.
    typeInto (*iconName, "Spot");
    typeInto (*channel, "1");
    typeInto (*count, "2");
    auto* ok = findButton (*form, "OK");
    ASSERT_NE (ok, nullptr);
    click (*ok);
    auto* refusal = dynamic_cast<juce::AlertWindow*> (waitForFrontWindow ("Insufficient free channels!"));
    ASSERT_NE (refusal, nullptr);
    EXPECT_TRUE (refusal->getDescription().contains ("You need 8 channels starting at U1:1. A fixture exists at U1:1"))
        << refusal->getDescription();
    EXPECT_TRUE (refusal->getDescription().contains ("first free channel with room for them is U1:21")) << refusal->getDescription();
    auto* refusalOk = findButton (*refusal, "OK");
    ASSERT_NE (refusalOk, nullptr);
    juce::Component::SafePointer<juce::Component> box (refusal);
    click (*refusalOk);
    ASSERT_TRUE (waitFor ([&] { return box == nullptr || ! box->isShowing(); }, kEventually));

    ASSERT_NE (kept, nullptr) << "the form closed:" << describeWindows();
    ASSERT_NE (waitForFrontWindow ([&] (juce::Component& c) { return &c == kept.getComponent(); }, "the form, again"), nullptr);
    EXPECT_EQ (iconName->getText(), "Spot");
    EXPECT_EQ (channel->getText(), "1");
    EXPECT_EQ (count->getText(), "2");
    EXPECT_EQ (theDU->fixtures.size(), 5u);

    // The channel it names takes them.
    typeInto (*channel, "21");
    click (*findButton (*form, "OK"));
    ASSERT_TRUE (waitFor ([&] { return theDU->fixtures.size() == 7u; }, kEventually)) << describeWindows();
    EXPECT_TRUE (waitFor ([&] { return kept == nullptr || ! kept->isShowing(); }, kEventually));
    EXPECT_EQ (theDU->fixtures[5].firstCh, 21);
    EXPECT_EQ (theDU->fixtures[5].dispName, "Spot1");
    EXPECT_EQ (theDU->fixtures[6].firstCh, 25);
    EXPECT_EQ (theDU->fixtures[6].dispName, "Spot2");
}
