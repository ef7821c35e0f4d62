/*
 * Checks a text label with an optional box and outline, which wraps a juce::Label that fills it.
 * Clicks and edits on the inner label reach the listener as events of the outer view, so the tests
 * mostly drive the inner one and read what LabelListener recorded. Text goes in as bytes and comes
 * out as UTF-8. The labels share one look, which goes when the last of them does.
 */
#include "gui/LumorLookAndFeel.h"
#include "gui/PluginLabelView.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace gui_test;

namespace
{
// Records who called, in order. clicks and clickPositions grow together, so equal indexes belong
// to one click.
struct LabelListener : PluginObjectListener
{
    void valueChanged (const PluginObject* o) override { changed.push_back (o); }
    void wantsNewPosition (const PluginObject*, int, int) override {}
    void clicked (const PluginObject* o, const juce::MouseEvent& e) override
    {
        clicks.push_back (o);
        clickPositions.push_back (e.getPosition());
    }
    std::vector<const PluginObject*> changed, clicks;
    std::vector<juce::Point<int>> clickPositions;
};
} // namespace

TEST (PluginLabelView, BoxAndOutlineColours)
{
    struct Case
    {
        juce::uint8 channel, outlined;
    };
    // The expected values are 170 + channel / 3, rounded down: 0x60 is 96, which gives 170 + 32 =
    // 202. The half-transparent alpha leaves the result unchanged.
    for (auto [c, o] : { Case { 0, 170 }, Case { 0x45, 193 }, Case { 0x60, 202 }, Case { 0xA0, 223 }, Case { 255, 255 } })
        EXPECT_EQ (PluginLabelView::outlineColourOf (juce::Colour (c, c, c, (juce::uint8) 0x80)).getRed(), o) << (int) c;

    PluginLabelView label (nullptr, 0, 0, 60, 20, "", false, juce::Colours::white, 12.0f, true);
    label.showOutline = true;
    const auto image = paintOnce (label);
    // Column 2 lies on the outline and column 10 in the box. The box colour 6060A0 gives 202 for
    // 0x60 and 223 for 0xA0, as in the table above.
    EXPECT_EQ (image.getPixelAt (2, 10), juce::Colour (202, 202, 223)) << describe (image.getPixelAt (2, 10));
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0xFF6060A0));

    label.showBackground = false; // no box: the outline goes with it
    EXPECT_EQ (paintOnce (label).getPixelAt (2, 10).getAlpha(), 0);
}

TEST (PluginLabelView, FontAndLayout)
{
    // A size of 0 or less falls back to 14.
    for (auto [size, height] : { std::pair { 0.0f, 14.0f }, { -3.0f, 14.0f }, { 9.5f, 9.5f } })
    {
        PluginLabelView label (nullptr, 5, 6, 70, 15, "x", false, juce::Colours::red, size, false);
        EXPECT_FLOAT_EQ (label.label->getFont().getHeight(), height);
        EXPECT_EQ (label.label->getFont().getTypefaceName(), "Liberation Sans");
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (5, 6, 70, 15));
        EXPECT_EQ (label.label->getBounds(), juce::Rectangle<int> (0, 0, 70, 15));
        EXPECT_EQ (label.label->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (label.label->findColour (juce::Label::textColourId), juce::Colours::red);
        // The inner label has to follow a resize, or clicks in the new area would miss it.
        label.setSize (40, 30);
        EXPECT_EQ (label.label->getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
    }
}

TEST (PluginLabelView, ClicksAndEdits)
{
    LabelListener listener;
    PluginLabelView fixed (&listener, 0, 0, 50, 15, "Level", false, juce::Colours::white, 12.0f, false);
    Mouse (*fixed.label).click (7, 4);
    EXPECT_EQ (listener.clicks, std::vector<const PluginObject*> { &fixed });
    EXPECT_EQ (listener.clickPositions.back(), juce::Point<int> (7, 4));
    // sendNotificationSync tells the label's listeners before the call returns, so a change that
    // got through would already be in changed.
    fixed.label->setText ("Other", juce::sendNotificationSync);
    EXPECT_FALSE (fixed.label->isEditableOnSingleClick());
    EXPECT_TRUE (listener.changed.empty()) << "a label that cannot be edited never reports a value";

    PluginLabelView editable (&listener, 0, 0, 50, 15, "0.5", true, juce::Colours::white, 12.0f, false);
    EXPECT_TRUE (editable.label->isEditableOnSingleClick());
    EXPECT_TRUE (editable.label->isEditableOnDoubleClick());
    editable.label->showEditor();
    ASSERT_NE (editable.label->getCurrentTextEditor(), nullptr);
    editable.label->getCurrentTextEditor()->setText ("0.75");
    // false keeps the typed text instead of discarding it, and the change is reported before the
    // call returns.
    editable.label->hideEditor (false);
    EXPECT_EQ (listener.changed, std::vector<const PluginObject*> { &editable });
    EXPECT_EQ (editable.getText(), "0.75");

    // Without a listener clicks and edits go nowhere.
    PluginLabelView alone (nullptr, 0, 0, 50, 15, "1", true, juce::Colours::white, 12.0f, false);
    Mouse (alone).click (3, 3);
    alone.label->setText ("2", juce::sendNotificationSync);
    EXPECT_EQ (alone.getText(), "2");
}

TEST (PluginLabelView, TextsKeepTheirBytes)
{
    struct Case
    {
        std::string bytes;
        juce::String shown;
        std::string returned;
    };
    // Valid UTF-8 comes back byte for byte. In the third case the lone E9 bytes are not UTF-8, so
    // each becomes the character of that number and is returned as C3 A9: 3 bytes go in, 5 come
    // out.
    const Case cases[] = {
        { "Caf\xC3\xA9", juce::String (juce::CharPointer_UTF8 ("Caf\xC3\xA9")), "Caf\xC3\xA9" },
        { "\xE2\x82\xAC 5", juce::String (juce::CharPointer_UTF8 ("\xE2\x82\xAC 5")), "\xE2\x82\xAC 5" },
        // Not UTF-8: one character per byte.
        { "\xE9t\xE9", juce::String::charToString (0xE9) + "t" + juce::String::charToString (0xE9), "\xC3\xA9t\xC3\xA9" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.returned);
        PluginLabelView label (nullptr, 0, 0, 50, 15, c.bytes, true, juce::Colours::white, 12.0f, false);
        EXPECT_EQ (label.label->getText(), c.shown);
        EXPECT_EQ (label.getText(), c.returned);
    }
}

TEST (PluginLabelView, OneSharedLabelLookThatTheLastLabelTakesAlong)
{
    const int before = PluginLabelView::liveCount();
    {
        PluginLabelView a (nullptr, 0, 0, 10, 10, "a", false, juce::Colours::white, 0.0f, false);
        PluginLabelView b (nullptr, 0, 0, 10, 10, "b", false, juce::Colours::white, 0.0f, false);
        EXPECT_EQ (&a.label->getLookAndFeel(), &b.label->getLookAndFeel());
        EXPECT_NE (dynamic_cast<LabelLF*> (&a.label->getLookAndFeel()), nullptr);
        EXPECT_EQ (LabelLF::instances(), 1);
    }
    EXPECT_EQ (PluginLabelView::liveCount(), before);
    // Labels alive from before would keep the shared look in use, so its end can be checked only
    // if there were none at the start.
    if (before == 0)
        EXPECT_EQ (LabelLF::instances(), 0);
}

TEST (PluginLabelView, EditorColoursFollowTheTextColour)
{
    PluginLabelView label (nullptr, 0, 0, 60, 20, "12", true, juce::Colours::white, 12.0f, false);
    paintOnce (label);
    EXPECT_EQ (label.label->findColour (juce::TextEditor::textColourId), textColour);
    EXPECT_EQ (label.label->findColour (juce::TextEditor::highlightedTextColourId), juce::Colours::black);
    EXPECT_EQ (label.label->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::orange);
}
