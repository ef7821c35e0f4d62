/*
 * Drives the Effects tab and its bottom panel on one engine and checks the scene that results. The
 * fixture clicks buttons by their text and lets the posted messages run, then reads the engine's
 * shapes, the list and the dialogs recorded by a fake. The engine's currentIndex links the parts:
 * buttons act on that shape, the list selects its row and the bottom panel shows its settings.
 * Shapes are ordered front first with the "Projected Area" marker last, so row and shape numbers
 * agree. A final test opens the real editor and finds both parts there on the process-wide engine.
 */
#include "editor/FxEditor.h"
#include "support/FakeNotifications.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MessageLoop.h"
#include "tests/editor/EditorFixture.h"
#include "tests/video/EffectsRig.h"
#include "tests/video/MediaFixtures.h"
#include "video/FxMediaUpgrade.h"

#include <gtest/gtest.h>

namespace
{
struct EffectsTab : ::testing::Test
{
    EffectsTab()
    {
        tab.setSize (450, 444); // the browser 430 x 400
        bottom.setSize (600, 300);
    }

    FxEditorBrowser& browser() { return *tab.browser; }
    FxBrowserListBox& list() { return *browser().list; }
    FxCompoundShape& live() { return *rig.engine.liveScene; }

    void click (juce::Button& b)
    {
        // triggerClick only posts a message, so the button's handler hasn't run until the messages
        // are delivered. A failed ASSERT leaves this helper, not the test that called it.
        b.triggerClick();
        ASSERT_TRUE (deliverPostedMessages());
    }
    // Looks only at the browser's direct children, by their present text. The switch is therefore
    // found as "FX ON" or "FX OFF" depending on its state, and a wrong text throws, which fails
    // the test.
    juce::TextButton& button (const juce::String& text)
    {
        for (auto* c : browser().getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == text)
                return *b;
        throw std::runtime_error ("no button " + text.toStdString());
    }

    // Shapes with these names, front first, then the marker; none current.
    void makeScene (std::initializer_list<const char*> names)
    {
        juce::XmlElement scene ("SpaceFx");
        for (auto* name : names)
            scene.createNewChildElement ("FxRect")->setAttribute ("name", name);
        rig.engine.loadScene (&scene, 0.0f);
        // Clears the selection after loading, so a test that needs a current shape must set it
        // after this call.
        live().currentIndex = -1;
    }

    // Index order, front first, with the marker's "Projected Area" at the end.
    juce::StringArray names()
    {
        juce::StringArray n;
        for (auto& s : live().shapes)
            n.add (s->name);
        return n;
    }

    // The message of every dialog recorded so far, oldest first; clear dialogs.shown to start
    // afresh.
    juce::StringArray texts()
    {
        juce::StringArray t;
        for (auto& s : dialogs.shown)
            t.add (s.text);
        return t;
    }

    // Both panels hold on to this engine, so it is declared first and destroyed last.
    EffectsRig rig;
    FakeDialogs dialogs;
    FxEditor tab { rig.engine };
    FxEditorPanel bottom { rig.engine };
};
} // namespace

TEST_F (EffectsTab, LayoutOfButtonsAndList)
{
    EXPECT_EQ (tab.title->getBounds(), juce::Rectangle<int> (10, 10, 430, 24));
    EXPECT_EQ (browser().getBounds(), juce::Rectangle<int> (10, 34, 430, 400));
    // The add buttons step by 90 across and 38 down. The list takes the rest inside a margin of
    // 10: 430 - 80 - 10 = 340 wide and 400 - 86 - 10 = 304 high.
    const std::pair<const char*, juce::Rectangle<int>> places[] = {
        { "Video", { 75, 10, 80, 28 } },       { "Image", { 165, 10, 80, 28 } },  { "Rectangle", { 255, 10, 80, 28 } },
        { "Text", { 345, 10, 80, 28 } },       { "Circle", { 75, 48, 80, 28 } },  { "Star", { 165, 48, 80, 28 } },
        { "Star Field", { 255, 48, 80, 28 } }, { "Mask", { 345, 48, 80, 28 } },  { "Up", { 5, 86, 60, 28 } },
        { "Down", { 5, 124, 60, 28 } },        { "Copy", { 5, 162, 60, 28 } },    { "Delete", { 5, 200, 60, 28 } },
        { "FX ON", { 5, 362, 60, 28 } },
    };
    for (const auto& [text, bounds] : places)
        EXPECT_EQ (button (text).getBounds(), bounds) << text;
    EXPECT_EQ (list().getBounds(), juce::Rectangle<int> (80, 86, 340, 304));

    // A low browser: rows of (H - 50) / 3, at least 10.
    browser().setSize (430, 80);
    EXPECT_EQ (button ("Video").getHeight(), 10);
    EXPECT_EQ (button ("Circle").getY(), 30);
    EXPECT_EQ (list().getY(), 50);
    browser().setSize (430, 20);
    EXPECT_EQ (button ("Video").getHeight(), 10);
    EXPECT_EQ (list().getHeight(), 0);
}

TEST_F (EffectsTab, TheMarkerIsRefusedAndNothingSelectedDeletesNothing)
{
    // A fresh scene holds the marker alone, so it is row 0.
    ASSERT_EQ (list().getNumRows(), 1);
    // The marker's row has no eye: its right end stays clear.
    const int w = list().getVisibleRowWidth(), h = list().getRowHeight();
    juce::Image row (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (row);
        list().paintListBoxItem (0, g, w, h, false);
    }
    for (int x = w - h; x < w; ++x)
        for (int y = 0; y < h; ++y)
            ASSERT_EQ (row.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    // Each refusal shows one dialog, so the texts below follow the order of the clicks, with the
    // move message once for each direction.
    live().currentIndex = 0;
    for (auto* text : { "Delete", "Copy", "Up", "Down" })
        click (button (text));
    EXPECT_EQ (texts(), juce::StringArray ({ "You cannot delete 'Projected Area'", "You cannot duplicate 'Projected Area'",
                                             "You cannot move 'Projected Area'", "You cannot move 'Projected Area'" }));
    EXPECT_EQ (names(), juce::StringArray ("Projected Area"));

    makeScene ({ "A" });
    dialogs.shown.clear();
    // The question comes even with nothing selected. The fake agrees to it, as the delete at the
    // end of the rename test shows, so A survives only because currentIndex is -1.
    click (button ("Delete"));
    EXPECT_EQ (texts(), juce::StringArray ("Really delete the selected effect?"));
    EXPECT_EQ (names(), juce::StringArray ({ "A", "Projected Area" }));
}

TEST_F (EffectsTab, EachAddButtonPutsItsKindInFrontWithItsPanel)
{
    // Needed for the Image and Video buttons; without the media folder, adding an image brings up
    // the question tested at the end.
    MediaPlaces places; // the show media folder exists
    FakeNotifications notifications;
    const std::pair<const char*, const char*> kinds[] = { { "Rectangle", "FxRect" }, { "Circle", "FxCircle" }, { "Star", "FxStar" },
                                                          { "Text", "FxText" },      { "Star Field", "FxStarField" },
                                                          { "Image", "FxImage" },    { "Video", "FxVPX" },
                                                          { "Mask", "FxMask" } };
    for (const auto& [text, tag] : kinds)
    {
        click (button (text));
        EXPECT_EQ (live().shapes[0]->tree.getType().toString(), tag) << text;
        EXPECT_EQ (live().currentIndex, 0) << text;
        EXPECT_EQ (list().getSelectedRow(), 0) << text;
        EXPECT_NE (bottom.editPanel, nullptr) << text;
        EXPECT_FALSE (bottom.hint->isVisible()) << text;
    }
    // Eight added shapes and the marker. Each new one goes to index 0 and pushes the others back,
    // so the Star, added third, ends at 5 and the Star Field, added fifth, at 3.
    EXPECT_EQ (live().shapes.size(), 9u);
    const auto& star = *live().shapes[5];
    EXPECT_EQ ((int) star.tree.getProperty ("npoints"), 6);
    EXPECT_FLOAT_EQ ((float) (double) star.tree.getProperty ("weight"), 0.5f);
    const auto& field = *live().shapes[3];
    EXPECT_EQ ((int) field.tree.getProperty ("numStars"), 300);
    EXPECT_FLOAT_EQ ((float) (double) field.tree.getProperty ("starSize"), 0.02f);

    // An image in an older show without its media folder, answered "No": nothing.
    places.show.deleteRecursively();
    // The folder is removed first, so the older show really lacks it. One warning and still nine
    // shapes mean that the question came and "No" added nothing.
    places.makeOlderShow();
    notifications.scriptedAnswers.push_back (false);
    click (button ("Image"));
    EXPECT_EQ (live().shapes.size(), 9u);
    EXPECT_EQ (notifications.warnings.size(), 1u);
}

TEST_F (EffectsTab, MovesStopAtTheFrontAndAboveTheMarker)
{
    makeScene ({ "A", "B" });
    live().currentIndex = 1;
    // B already stands just above the marker, so Down leaves the order alone and the marker stays
    // last.
    click (button ("Down"));
    EXPECT_EQ (names(), juce::StringArray ({ "A", "B", "Projected Area" }));
    click (button ("Up"));
    EXPECT_EQ (names(), juce::StringArray ({ "B", "A", "Projected Area" }));
    // The selection travels with the shape, so the next Up acts on B again and stops at the front.
    EXPECT_EQ (list().getSelectedRow(), 0);
    click (button ("Up"));
    EXPECT_EQ (names(), juce::StringArray ({ "B", "A", "Projected Area" }));
    // The copy goes directly in front of its original, with "(copy)" added to the name.
    click (button ("Copy"));
    EXPECT_EQ (names(), juce::StringArray ({ "B (copy)", "B", "A", "Projected Area" }));
}

TEST_F (EffectsTab, SoloWithControlAndTheEye)
{
    makeScene ({ "A", "B", "C" });
    // Gives the list a known size, so the row width and the eye's place derived from it are fixed.
    list().setBounds (0, 0, 340, 304);
    const int h = list().getRowHeight();
    const int w = list().getVisibleRowWidth();
    {
        juce::Image row (juce::Image::ARGB, w, h, true);
        juce::Graphics g (row);
        // A row is painted before iconX is first read. Keep that order, as the clicks on the eye
        // below are placed from iconX.
        list().paintListBoxItem (0, g, w, h, false);
    }
    EXPECT_EQ (list().iconX, w - h - 2);
    // One letter per shape, h for hidden and v for visible, with the marker last.
    auto mutedFlags = [this] {
        juce::String flags;
        for (auto& s : live().shapes)
            flags << (s->muted ? "h" : "v");
        return flags;
    };
    // Calls the list's handler directly with a row number, so the mouse event's y plays no part in
    // choosing the row.
    auto clickRow = [&] (int row, int x, juce::ModifierKeys mods) {
        list().listBoxItemClicked (row, gui_test::mouseEvent (list(), { x, h / 2 }, mods, { x, h / 2 }));
    };
    clickRow (1, 10, juce::ModifierKeys::ctrlModifier);
    // Control on B's name hides all the others, the marker included, and makes B current. The same
    // click again shows everything.
    EXPECT_EQ (mutedFlags(), "hvhh");
    EXPECT_EQ (live().currentIndex, 1);
    clickRow (1, 10, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (mutedFlags(), "vvvv");

    // Three pixels into the eye: this toggles A alone and also makes it current.
    clickRow (0, list().iconX + 3, {});
    EXPECT_EQ (mutedFlags(), "hvvv");
    EXPECT_EQ (live().currentIndex, 0);
    clickRow (0, list().iconX + 3, {});
    EXPECT_EQ (mutedFlags(), "vvvv");
    // A hidden shape's eye is dimmer.
    auto eyeAlpha = [&] {
        juce::Image row (juce::Image::ARGB, w, h, true);
        juce::Graphics g (row);
        list().paintListBoxItem (0, g, w, h, false);
        int most = 0;
        for (int x = list().iconX; x < w; ++x)
            for (int y = 0; y < h; ++y)
                most = std::max (most, (int) row.getPixelAt (x, y).getAlpha());
        return most;
    };
    const int visible = eyeAlpha();
    live().shapes[0]->muted = true;
    EXPECT_LT (eyeAlpha(), visible / 2);
}

TEST_F (EffectsTab, SwitchingOffDisablesAllButTheSwitchAndKeepsTheScene)
{
    makeScene ({ "A", "B" });
    juce::XmlElement before ("P");
    // Written while on, to compare with what is written while off: switching off must not drop
    // shapes from a saved show.
    rig.engine.writeScene (before);
    click (button ("FX ON"));
    EXPECT_FALSE (rig.engine.enabled);
    EXPECT_EQ (button ("FX OFF").getToggleState(), false);
    for (auto* text : { "Up", "Down", "Copy", "Delete", "Rectangle", "Mask" })
        EXPECT_FALSE (button (text).isEnabled()) << text;
    EXPECT_FALSE (list().isEnabled());
    EXPECT_TRUE (button ("FX OFF").isEnabled());
    // The list shows the edit scene's names, greyed.
    EXPECT_EQ (list().getNumRows(), 3);
    juce::XmlElement off ("P");
    rig.engine.writeScene (off);
    EXPECT_EQ (off.getChildElement (0)->getNumChildElements(), before.getChildElement (0)->getNumChildElements());

    click (button ("FX OFF"));
    EXPECT_TRUE (rig.engine.enabled);
    // Switching back on makes the edit scene the live one again.
    EXPECT_EQ (rig.engine.liveScene, rig.engine.scene);
    EXPECT_TRUE (button ("Mask").isEnabled());
    EXPECT_EQ (button ("FX ON").getButtonText(), "FX ON");
}

TEST_F (EffectsTab, RenameActsOnTheShapeAskedAboutOnly)
{
    makeScene ({ "A", "B" });
    auto doubleClick = [this] (int row) { list().listBoxItemDoubleClicked (row, gui_test::mouseEvent (list(), {}, {}, {})); };
    // Scripted answers for the text prompt. This one is used up by the first double-click, so the
    // second finds none and counts as Cancel.
    dialogs.texts = { juce::String ("Wash") };
    doubleClick (1);
    EXPECT_EQ (dialogs.shown.back().title, "Effect name");
    EXPECT_EQ (dialogs.shown.back().text, "B");
    EXPECT_EQ (names(), juce::StringArray ({ "A", "Wash", "Projected Area" }));

    doubleClick (0); // Cancel
    EXPECT_EQ (names(), juce::StringArray ({ "A", "Wash", "Projected Area" }));

    // A preset loads while the prompt is open: nothing is renamed.
    dialogs.holdAnswers = true;
    dialogs.texts = { juce::String ("Late") };
    doubleClick (0);
    makeScene ({ "A", "B" });
    dialogs.answerHeld();
    EXPECT_EQ (names(), juce::StringArray ({ "A", "B", "Projected Area" }));

    // The same for the delete question.
    live().currentIndex = 1;
    dialogs.holdAnswers = true;
    click (button ("Delete"));
    makeScene ({ "A", "B" });
    dialogs.answerHeld();
    EXPECT_EQ (names(), juce::StringArray ({ "A", "B", "Projected Area" }));
    // makeScene cleared the selection, so B is chosen again. This time the answer comes at once
    // and B goes, which shows that the held delete failed only because its shape was gone.
    live().currentIndex = 1;
    click (button ("Delete"));
    EXPECT_EQ (names(), juce::StringArray ({ "A", "Projected Area" }));

    // Very long names paint.
    dialogs.texts = { juce::String::repeatedString ("x", 100000) };
    doubleClick (0);
    juce::Image row (juce::Image::ARGB, 300, 20, true);
    juce::Graphics g (row);
    // Nothing is expected of the pixels; the check is that painting 100000 characters into a 300
    // pixel row returns.
    list().paintListBoxItem (0, g, 300, 20, true);
}

TEST_F (EffectsTab, AShapePickedElsewhereGetsItsRowAndPanel)
{
    makeScene ({ "A", "B", "C" });
    EXPECT_EQ (bottom.editPanel, nullptr);
    // Puts C in the top left corner, so the point (0.02, 0.02) lies inside it.
    rig.engine.liveScene->shapes[2]->setPosition ({ 0.0f, 0.0f, 0.05f, 0.05f });
    rig.engine.selectShapeAt (0.02f, 0.02f);
    // The pick goes through the engine and not the list, which catches up later, so the message
    // loop must run before the row is right.
    EXPECT_TRUE (waitFor ([this] { return list().getSelectedRow() == 2; })) << "the list follows on its next pass";
    EXPECT_NE (bottom.editPanel, nullptr);
    EXPECT_FALSE (bottom.hint->isVisible());

    // A click on the background selects nothing, and the hint returns.
    list().backgroundClicked (gui_test::mouseEvent (list(), {}, {}, {}));
    EXPECT_EQ (live().currentIndex, -1);
    EXPECT_EQ (bottom.editPanel, nullptr);
    EXPECT_TRUE (bottom.hint->isVisible());
}

// The editor's Effects tab and bottom area are these, on the process-wide engine.
TEST_F (EditorFixture, TheEffectsTabAndItsBottomPanelAreOnTheEngine)
{
    openEditor();
    // Fetched after the editor is open, then used to see that a click in the tab reaches this very
    // engine.
    auto* engine = spaceFxInstance();
    ASSERT_NE (engine, nullptr);
    auto& tabs = *tree().upperRow->settingsColumn->prefsPanel;
    // The editor holds both parts under more general types; a null cast would mean that something
    // else sits in their place.
    auto* tab = dynamic_cast<FxEditor*> (tabs.effectsPage.get());
    auto* panel = dynamic_cast<FxEditorPanel*> (tree().bottomArea->fxEditorPanel.get());
    ASSERT_NE (tab, nullptr);
    ASSERT_NE (panel, nullptr);
    tabs.setCurrentTabIndex (1);
    // Selecting a row in the tab must change the engine's current shape and fill the bottom panel,
    // which shows that both work on the same engine.
    tab->browser->list->selectRow (0);
    EXPECT_EQ (engine->liveScene->currentIndex, 0);
    EXPECT_NE (panel->editPanel, nullptr);
    closeEditor();
}
