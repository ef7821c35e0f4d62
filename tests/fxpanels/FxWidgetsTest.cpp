// The bar sliders of the effect panels: value texts and typed values, the write-back on the step
// grid, drag distances, enum clicks, and the sound-trigger and oscillator marks; the panels' titles.
#include "fxpanels/FxPanelFixtures.h"
#include "gui/LumorLookAndFeel.h"

using namespace fx_test;

namespace
{
TEST (FxSlider, ValueTexts)
{
    struct Row
    {
        float min, max, step, percentTop, value;
        bool percent;
        const char* text;
    };
    const Row rows[] = {
        { 0, 1, 0.001f, 1, 0.5f, true, "50.0%" },
        { 0.01f, 4, 0.001f, 1, 1, true, "100.0%" },
        { 0.01f, 4, 0.001f, 1, 2.98f, true, "300.0%" },
        { 0.01f, 4, 0.001f, 1, 4, true, "403.0%" },
        { 0, 40, 0.001f, 40, 12, false, "12.000" },
        { 0, 2, 0.01f, 2, 1, true, "50.0%" },
        { 0.5f, 3, 0.5f, 0.5f, 1.5f, true, "1.5" },   // a base equal to the minimum: the number
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        FxSlider s (nullptr, "S", true, row.min, row.max, row.step, row.value, false);
        s.setPercentTop (row.percentTop);
        s.setPercentText (row.percent);
        // The value box shows the text of the settings just made, not of those it was built with.
        EXPECT_EQ (shownText (s), row.text);
        s.setValue (row.value, juce::dontSendNotification);
        EXPECT_EQ (s.getTextFromValue (s.getValue()), row.text);
    }
}

TEST (FxSlider, TypedValuesStayInRange)
{
    FxSlider s (nullptr, "S", true, 0, 1, 0.001f, 0.5f, false);
    for (const char* typed : { "25", "25%", " 25 %" })
        EXPECT_DOUBLE_EQ (s.getValueFromText (typed), 0.25) << typed;
    const juce::String manyDigits = juce::String::repeatedString ("9", 10000);
    for (const juce::String typed : { "abc", "", "nan", "inf", "-inf", "1e39", "-1e39", manyDigits.toRawUTF8() })
    {
        SCOPED_TRACE (typed.substring (0, 10));
        s.setValue (0.5, juce::dontSendNotification);
        s.setValue (s.getValueFromText (typed), juce::dontSendNotification);
        const double v = s.getValue();
        EXPECT_TRUE (std::isfinite (v));
        EXPECT_GE (v, 0.0);
        EXPECT_LE (v, 1.0);
    }
    // Text without a number changes nothing.
    s.setValue (0.3, juce::dontSendNotification);
    EXPECT_EQ (s.getValueFromText ("abc"), s.getValue());
    EXPECT_EQ (s.getValueFromText ("nan"), s.getValue());
}

// Opening a panel writes each bound value back once, on its slider's step grid.
TEST (FxSlider, OpeningWritesValuesBackOnTheGrid)
{
    FxCircle circle;
    circle.rotator.rotation->setValue (0.12345f);
    circle.opacity->setValue (0.555f);
    {
        FxRotatorPanel rotator (&circle.rotator);
        FxSlider mix (circle.opacity, "Mix", false, 0, 1, 0.01f, storedValue (circle.opacity), false);
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_NEAR (attribute (circle.rotator.rotation, FxProperty::value), 0.1235, 1e-7);
        EXPECT_EQ ((float) attribute (circle.opacity, FxProperty::value), 0.56f);
        EXPECT_EQ (mix.getTextFromValue (mix.getValue()), "56.0%");
    }
    // A value of exactly 0 is what the slider holds already: nothing is written.
    FxCircle zero;
    WriteCounter writes (zero.rotator.tree, "rotation");
    FxRotatorPanel rotator (&zero.rotator);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (writes.writes, 0);
}

TEST (FxSlider, DragCoversTheRangeOverTheBarOrThreeHundredPixels)
{
    for (auto [length, drag, moved] : { std::tuple { 120, 150, 0.5 }, { 500, 500, 1.0 }, { 500, 250, 0.5 } })
    {
        SCOPED_TRACE (length);
        FxSlider s (nullptr, "S", true, 0, 1, 0, 0, false);
        s.setBounds (0, 0, length, 24);
        gui_test::Mouse mouse (s);
        mouse.press (5, 12);
        mouse.drag (5 + drag, 12);
        mouse.release (5 + drag, 12);
        EXPECT_NEAR (s.getValue(), moved, 1e-9);
    }
}

TEST (FxEnumSlider, ClicksStepAndWrap)
{
    FxCircle circle;
    const juce::StringArray styles { "Vert", "Hor", "Circle", "TL", "TR", "BL", "BR" };
    FxEnumSlider style (circle.colour.style, "Style", false, styles, 6);
    style.setBounds (0, 0, 50, 100);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (style.getTextFromValue (style.getValue()), "BR");
    gui_test::Mouse mouse (style);
    mouse.press (20, 50);
    mouse.release (20, 52);   // 2 pixels: a click
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (style.getValue(), 0.0);
    EXPECT_EQ (attribute (circle.colour.style, FxProperty::value), 0.0);
    mouse.press (20, 50);
    mouse.release (23, 50);   // 3 pixels: no click
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (style.getValue(), 0.0);
    EXPECT_EQ (style.getValueFromText ("TL"), 3.0);
    EXPECT_EQ (style.getValueFromText ("tl"), 0.0);
    EXPECT_EQ (style.getTextFromValue (9.0), "");

    // Switches: "lights" 0 opens empty and one click writes 1; H Reverse toggles, H keeps its value.
    circle.lights->setValue (0.0f);
    circle.scroller.speedH->setValue (0.25f);
    FxGeneralPanel general (&circle);
    general.setBounds (0, 0, 700, 300);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (general.lightsSwitch->getValue(), 0.0);
    gui_test::Mouse (*general.lightsSwitch).click (10, 10);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (attribute (circle.lights, FxProperty::value), 1.0);
    auto& scroller = *general.scrollerPanel;
    for (double expected : { 1.0, 0.0 })
    {
        gui_test::Mouse (*scroller.hReverse).click (5, 5);
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (attribute (circle.scroller.reverseH, FxProperty::value), expected);
    }
    EXPECT_FLOAT_EQ ((float) attribute (circle.scroller.speedH, FxProperty::value), 0.25f);
}

// The marks of a property's sound trigger and oscillator, set elsewhere, appear within 200 ms.
TEST (FxSlider, TriggerAndOscillatorMarks)
{
    FxCircle circle;
    FxSlider s (circle.size, "Size", true, 0, 2, 0.001f, 1, false);
    s.setBounds (0, 0, 160, 40);
    ASSERT_TRUE (deliverPostedMessages());
    const auto bare = gui_test::snapshot (s);
    const int cx = 80, cy = 20;
    // The pixels that differ from the bare bar, as boxes of 18 x 18 starting at each mark's corner.
    auto inkOutside = [&] (const juce::Image& image, std::vector<juce::Rectangle<int>> boxes) {
        int inside = 0, outside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != bare.getPixelAt (x, y))
                    (std::any_of (boxes.begin(), boxes.end(), [x, y] (auto b) { return b.contains (x, y); }) ? inside : outside)++;
        return std::pair { inside, outside };
    };
    circle.tree.setProperty (circle.size->attributeName (FxProperty::oscType), 2, nullptr);
    EXPECT_TRUE (waitFor ([&s] { return s.oscillatorOn; }));
    auto [in1, out1] = inkOutside (gui_test::snapshot (s), { { cx - 9, cy - 9, 19, 19 } });
    EXPECT_GT (in1, 20);
    EXPECT_EQ (out1, 0);

    circle.tree.setProperty (circle.size->attributeName (FxProperty::saType), 1, nullptr);
    EXPECT_TRUE (waitFor ([&s] { return s.soundTriggerOn; }));
    auto [in2, out2] = inkOutside (gui_test::snapshot (s), { { cx - 20, cy - 9, 20, 19 }, { cx + 2, cy - 9, 20, 19 } });
    EXPECT_GT (in2, 40);
    EXPECT_EQ (out2, 0);

    circle.tree.setProperty (circle.size->attributeName (FxProperty::saType), 0, nullptr);
    circle.tree.setProperty (circle.size->attributeName (FxProperty::oscType), 0, nullptr);
    EXPECT_TRUE (waitFor ([&s] { return ! s.soundTriggerOn && ! s.oscillatorOn; }));
    EXPECT_EQ (inkOutside (gui_test::snapshot (s), {}).second, 0);
}

// The title's plate shows its grain faintly: the noise picture at 3 % over the lightest colour.
TEST (FxPanel, TitleGrainIsFaint)
{
    gui_test::ScopedResources resources;
    juce::Image white (juce::Image::ARGB, 8, 8, true);
    white.clear (white.getBounds(), juce::Colours::white);
    resources->putImage ("noise_png", white);
    FxTitle title ("");
    title.setBounds (0, 0, 120, 22);
    const auto plate = gui_test::paintOnce (title).getPixelAt (60, 11);
    const auto expected = lightestColour.interpolatedWith (juce::Colours::white, 0.03f);
    EXPECT_TRUE (gui_test::near (plate, expected, 2)) << gui_test::describe (plate) << " " << gui_test::describe (expected);
}

TEST (FxPanel, TitleAndContent)
{
    FxPanel titled ("Colour", 22), bare ({}, 22);
    titled.setBounds (0, 0, 200, 100);
    bare.setBounds (0, 0, 200, 100);
    EXPECT_EQ (titled.title->getBounds(), juce::Rectangle<int> (5, 0, 190, 22));
    EXPECT_EQ (titled.content.getBounds(), juce::Rectangle<int> (5, 27, 190, 73));
    EXPECT_EQ (bare.title, nullptr);
    EXPECT_EQ (bare.content.getBounds(), juce::Rectangle<int> (5, 0, 190, 100));
    titled.setBounds (0, 0, 8, 10);
    EXPECT_EQ (titled.content.getBounds(), juce::Rectangle<int> (5, 10, 0, 0));
}
} // namespace
