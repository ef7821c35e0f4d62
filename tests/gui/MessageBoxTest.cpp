/*
 * Opens a message box inside a main view and checks its layout, its answers and its limits under
 * odd preferences. The box takes its size and background from the preferences while it is built,
 * so a ScopedPrefs has to stand before the box it is meant for. A message can carry a callback,
 * which the box then owns; the callbacks report into the fixture's results and deletions, which
 * outlive the box.
 */
#include "ControlFixtures.h"
#include "gui/PluginUserMessage.h"

#include <gtest/gtest.h>

using namespace gui_test;

namespace
{
// Counts its answers and its own deletion.
struct Answers : juce::ModalComponentManager::Callback
{
    Answers (std::vector<int>& r, int& d) : results (r), deletions (d) {}
    ~Answers() override { ++deletions; }
    void modalStateFinished (int result) override { results.push_back (result); }
    std::vector<int>& results;
    int& deletions;
};

struct MessageBoxTest : testing::Test
{
    MainView main;
    std::vector<int> results;
    int deletions = 0;
    // Made with new and never deleted by the tests: the box takes it over, and the deletion count
    // shows when it let go of it.
    Answers* answers() { return new Answers (results, deletions); }
};
} // namespace

TEST_F (MessageBoxTest, ShippedLook)
{
    ScopedPrefs prefs (shippedPrefs());
    PluginUserMessage box (&main.component);
    EXPECT_EQ (box.getParentComponent(), &main.component);
    EXPECT_FALSE (box.isVisible());
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 790, 250));
    // Centred with fractions cut off: (790 - 316) / 2 is 237 and (250 - 187) / 2 is 31. The
    // buttons end 10 above its lower edge, 218 - 10 - 30 = 178, and the pair stands 53 to either
    // side of the single OK at 370.
    EXPECT_EQ (box.inner, juce::Rectangle<int> (237, 31, 316, 187));
    EXPECT_EQ (box.okButton->getBounds(), juce::Rectangle<int> (370, 178, 50, 30));
    EXPECT_EQ (box.pairOkButton->getBounds(), juce::Rectangle<int> (317, 178, 50, 30));
    EXPECT_EQ (box.cancelButton->getBounds(), juce::Rectangle<int> (423, 178, 50, 30));

    const auto& bg = box.background;
    EXPECT_EQ (bg.getPixelAt (0, 0), juce::Colour (0xC0000000));
    const auto top = bg.getPixelAt (395, 40), bottom = bg.getPixelAt (395, 210);
    EXPECT_GT (top.getBrightness(), bottom.getBrightness() + 0.1f) << "the inner box is lighter at its top";
    // This point is only three pixels in from the inner box's corner at (237, 31), yet still shows
    // the dark surround.
    EXPECT_EQ (bg.getPixelAt (240, 34), juce::Colour (0xC0000000)) << "the corner is rounded";

    // Flat without shading.
    ScopedPrefs flat ("<ORU4PREFS><DIALOGBOX w=\"200\" h=\"100\" colour=\"FF6070B0\" bright=\"0\"/></ORU4PREFS>");
    PluginUserMessage plain (&main.component);
    EXPECT_EQ (plain.background.getPixelAt (100, 20), juce::Colour (0xFF6070B0));
    EXPECT_EQ (plain.background.getPixelAt (100, 80), juce::Colour (0xFF6070B0));
}

TEST_F (MessageBoxTest, AnswersReachTheCallbackOnce)
{
    PluginUserMessage box (&main.component);
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 100, 50)) << "no DIALOGBOX";
    EXPECT_EQ (box.look.fontSize, 14);

    box.okMessage ("Title", "Text", answers(), false);
    EXPECT_EQ (deletions, 1) << "a single OK reports to nobody";
    EXPECT_TRUE (box.isVisible());
    EXPECT_TRUE (box.okButton->isVisible());
    EXPECT_FALSE (box.cancelButton->isVisible());
    Mouse (*box.okButton).click (5, 5);
    EXPECT_FALSE (box.isVisible());
    EXPECT_TRUE (results.empty());

    for (auto [button, expected] : { std::pair { &box.pairOkButton, 1 }, { &box.cancelButton, 0 } })
    {
        results.clear();
        box.yesNoMessage ("Sure?", "Really", answers(), false);
        EXPECT_FALSE (box.okButton->isVisible());
        EXPECT_TRUE (box.pairOkButton->isVisible() && box.cancelButton->isVisible());
        Mouse ((**button)).click (5, 5);
        EXPECT_EQ (results, std::vector<int> { expected });
        EXPECT_FALSE (box.isVisible());
        Mouse ((**button)).click (5, 5); // hidden: nothing
        EXPECT_EQ (results.size(), 1u);
    }
    // One from the single OK, and one from each of the two answered questions.
    EXPECT_EQ (deletions, 3);

    // A replaced callback is deleted without being called.
    results.clear();
    box.yesNoMessage ("First", "", answers(), false);
    box.yesNoMessage ("Second", "", answers(), false);
    // Only the first question's callback has gone; the second's still waits for an answer.
    EXPECT_EQ (deletions, 4);
    EXPECT_TRUE (results.empty());
    EXPECT_EQ (box.title, "Second");
}

TEST_F (MessageBoxTest, ExtremePreferencesGiveABoundedBox)
{
    // Each value in every attribute; one side at a time stays small, so that the largest box is a
    // strip and the test stays quick.
    const char* values[] = { "0", "-5", "100000", "nan", "inf", "-inf", "zz", "" };
    for (auto* v : values)
        for (bool wide : { true, false })
        {
            SCOPED_TRACE (std::string (v) + (wide ? " wide" : " tall"));
            // These sides get 20 and the other attributes get the value: with wide, 100000 asks
            // for a huge width at height 20, otherwise for a huge height at width 20.
            const auto smallSides = juce::StringArray::fromTokens (wide ? "h bh" : "w bw", false);
            juce::String attrs;
            for (auto* name : { "w", "h", "hratio", "vratio", "bright", "corner", "fontSize", "bw", "bh", "bgcolour",
                                "colour", "bcol" })
                attrs << name << "=\"" << (smallSides.contains (name) ? "20" : v) << "\" ";
            ScopedPrefs prefs ("<ORU4PREFS><DIALOGBOX " + attrs + "/></ORU4PREFS>");
            PluginUserMessage box (&main.component);
            EXPECT_LE (box.getWidth(), PluginUserMessage::kMaxSide);
            EXPECT_LE (box.getHeight(), PluginUserMessage::kMaxSide);
            EXPECT_GE (box.look.fontSize, 1);
            // A question without a callback is allowed too. Painting afterwards takes the odd
            // corner, shading and font values through the drawing code as well.
            box.yesNoMessage ("T", "M", nullptr, false);
            paintOnce (box);
        }
}
