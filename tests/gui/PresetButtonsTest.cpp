/*
 * Checks the preset buttons that ask before they act. The fixture writes two banks to a temporary
 * folder and loads them, so presses work on real files. A test marks a bank and a preset with
 * highlight, clicks a button and reads the box that opens, which either offers Cancel beside OK or
 * merely refuses. The parameter changes after OK, and one test follows that as far as the deleted
 * file. Boxes hang under the main view, not the button, so the last test counts them there.
 */
#include "ControlFixtures.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/presets/PresetControl.h"
#include "gui/PluginKnobController.h"
#include "gui/PluginUserMessage.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

using namespace gui_test;

namespace
{
// A preset controller over a show of two banks: "Factory Presets" (F1) and "User" (U1, U2).
struct PresetButtonsTest : testing::Test
{
    PresetButtonsTest()
    {
        root.product = "Pellaro";
        level = host->add ("Level");
        pc = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &root);
        root.registerModule (pc);
        root.presetsFolder = show.path();
        // The files must exist before the load below. The last numbers, 0 and 1, go into each
        // bank.xml as its place, which makes the factory bank index 0 in the tests.
        writeBank ("Factory Presets", { "F1" }, 0);
        writeBank ("User", { "U1", "U2" }, 1);
        root.loadBanksAndPresets (show.path());
    }

    void writeBank (const std::string& bank, std::vector<std::string> presets, int order)
    {
        show.dir.getChildFile (bank).createDirectory();
        juce::String orderText;
        for (auto& name : presets)
        {
            CmPreset p (name);
            p.algorithmName = "Pellaro";
            // ASSERT_TRUE returns from the function it stands in, which needs a void one; the
            // constructor could not hold it. After a failure this bank stays unfinished and the
            // constructor carries on.
            ASSERT_TRUE (root.savePreset (&p, show.path (bank + "/" + name + ".prt")));
            orderText << "<Preset name=\"" << name << "\"/>";
        }
        show.dir.getChildFile (bank).getChildFile ("bank.xml").replaceWithText (
            "<CmPresetBank><Order>" + orderText + "</Order><BankOrder val=\"" + juce::String (order)
            + "\"/></CmPresetBank>");
    }

    // Marks bank b selected (-1 none) and, in it, preset p loaded (-1 none).
    void highlight (int b, int p)
    {
        // Goes over all banks and presets so that earlier marks are cleared. highlight (1, -1)
        // selects User and leaves U1 and U2 not loaded, as -1 equals no index.
        for (size_t i = 0; i < root.presetBanks.size(); ++i)
        {
            auto* bank = root.presetBanks[i];
            bank->bankSelected = (int) i == b;
            for (size_t j = 0; j < bank->bankPresets.size(); ++j)
                bank->bankPresets[j]->loaded = (int) i == b && (int) j == p;
        }
    }

    std::unique_ptr<PluginKnobView> button (ADspParam* p)
    {
        // The view is made without a controller, so what it reports goes straight to seen.
        auto v = std::make_unique<PluginKnobView> (&panel, &seen, p, juce::String(), 0, 0, 0.0f, drawButton, 50, 20, 0,
                                                   juce::Colours::red);
        v->setBehaviourType (ctlConfirmed);
        return v;
    }

    int boxesUnderMain() const
    {
        int n = 0;
        for (auto* c : main.component.getChildren())
            n += dynamic_cast<PluginUserMessage*> (c) != nullptr ? 1 : 0;
        return n;
    }

    // Members are built from the top down: host takes root, and panel takes main.component and
    // needs prefs set, so they come later.
    TempFolder show;
    MainView main;
    ScopedPrefs prefs { "<ORU4PREFS/>" };
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    ControlHostModule* host = new ControlHostModule (&root);
    ADspParam* level;
    PresetControl* pc;
    PluginViewContainer panel { &main.component, {}, false, false, 400, 300 };
    RecordingObjectListener seen;
};
} // namespace

TEST_F (PresetButtonsTest, EachButtonAsksOrRefuses)
{
    const struct
    {
        const char* button;
        int bank, preset;
        bool confirm;
        const char* title;
        const char* text;
    } rows[] = {
        { "DeleteBank", 0, -1, false, "Factory Bank", "You cannot delete the factory bank!" },
        { "DeleteBank", 1, -1, true, "About to permanently delete bank!",
          "Really delete the selected\nbank and all its presets?\n\nThis action cannot be undone!" },
        { "DeleteBank", -1, -1, false, "No bank loaded", "Please highlight a bank first!" },
        { "DeletePreset", 0, 0, false, "Factory Bank", "You cannot modify the factory bank!" },
        { "DeletePreset", 1, 1, true, "About to permanently delete preset!",
          "Really delete the selected preset?\n\nThis action cannot be undone!" },
        { "DeletePreset", 1, -1, false, "No preset loaded", "Please highlight a preset first!" },
        { "OverwrtPst", 0, 0, false, "Factory Bank",
          "Factory presets cannot be modified!\n\nGo to another bank, then click 'New' to save your current settings as a new preset." },
        { "OverwrtPst", 1, 0, true, "Overwrite preset?", "Overwrite the selected preset\nwith the current settings?" },
        { "OverwrtPst", -1, -1, false, "No preset loaded", "Please highlight a preset first!" },
    };
    // The rows name banks by index, so their order is settled before any row runs.
    ASSERT_EQ (root.presetBanks.size(), 2u);
    ASSERT_EQ (root.presetBanks[0]->name, "Factory Presets");
    for (const auto& r : rows)
    {
        SCOPED_TRACE (std::string (r.button) + " " + r.title);
        highlight (r.bank, r.preset);
        // A new view for each row, so its confirmBox cannot be left over from the row before.
        auto view = button (pc->getParamByName (r.button));
        Mouse (*view).click (5, 5);
        ASSERT_NE (view->confirmBox, nullptr);
        const auto& box = *view->confirmBox;
        EXPECT_TRUE (box.isVisible());
        EXPECT_EQ (box.title, r.title);
        EXPECT_EQ (box.message, r.text);
        // Cancel shows where there is something to confirm; a refusal leaves nothing to call off.
        EXPECT_EQ (box.cancelButton->isVisible(), r.confirm);
        EXPECT_TRUE (seen.calls.empty()) << "a confirmed press starts no gesture";
    }

    // A confirmed view of another name, or one whose root has no preset controller, shows nothing.
    auto other = button (level);
    Mouse (*other).click (5, 5);
    EXPECT_EQ (other->confirmBox, nullptr);
}

TEST_F (PresetButtonsTest, OkDeletesExactlyTheHighlightedPreset)
{
    highlight (1, 1);
    // Set before the controller is built, because its view takes the behaviour over then; the
    // assertions check that and the link to the enabling parameter.
    root.setPluginControlBehaviour (pc->deletePresetParam, ctlConfirmed);
    RecordingParamListener edits;
    PluginKnobController control (&panel, &root, pc->deletePresetParam, 0, 0, &edits);
    auto& view = *control.view;
    ASSERT_EQ (view.behaviour, ctlConfirmed);
    ASSERT_EQ (view.deleteEnableParam, pc->deleteEnableParam);

    Mouse (view).click (5, 5);
    Mouse (*view.confirmBox->cancelButton).click (5, 5);
    EXPECT_TRUE (edits.calls.empty()) << "Cancel changes nothing";
    EXPECT_TRUE (show.dir.getChildFile ("User/U2.prt").existsAsFile());

    Mouse (view).click (5, 5);
    Mouse (*view.confirmBox->pairOkButton).click (5, 5);
    // OK sends the parameter to 1 and back to 0, like a push button, so the next press starts from
    // 0 again.
    EXPECT_EQ (edits.kinds(), (std::vector<std::string> { "value", "value" })) << "no begin or end";
    EXPECT_EQ (edits.calls[0].value, 1.0f);
    EXPECT_EQ (edits.calls[1].value, 0.0f);
    EXPECT_FALSE (show.dir.getChildFile ("User/U2.prt").existsAsFile());
    EXPECT_TRUE (show.dir.getChildFile ("User/U1.prt").existsAsFile());
    EXPECT_TRUE (show.dir.getChildFile ("Factory Presets/F1.prt").existsAsFile());
}

TEST_F (PresetButtonsTest, PressesReuseOneBox)
{
    highlight (1, 0);
    const int panelBoxes = boxesUnderMain(); // the panel's own
    auto view = button (pc->overwritePresetParam);
    for (int i = 0; i < 10; ++i)
        Mouse (*view).click (5, 5);
    // Ten presses without an answer add a single box: a press reuses the one its button already
    // has.
    EXPECT_EQ (boxesUnderMain(), panelBoxes + 1);
    // The box is a child of main.component, so it would stay there if the button did not take it
    // along.
    view.reset();
    EXPECT_EQ (boxesUnderMain(), panelBoxes) << "the box goes with its button";
}
