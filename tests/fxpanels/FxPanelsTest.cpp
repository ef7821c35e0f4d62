// Shape editor panels on real shapes: their layout, the sound-trigger and oscillator panel
// following the pressed slider, colour edits, the main panel, stored values out of range, and
// shapes freed under an open panel.
#include "fxpanels/FxPanelFixtures.h"
#include "gui/LumorLookAndFeel.h"

using namespace fx_test;

namespace
{
// The last pressed property is a global that outlives a test, so it is cleared after each one;
// otherwise a trigger panel opened by the next test could start out following a property chosen
// here.
struct Panels : ::testing::Test
{
    void SetUp() override { installShapePanels(); }
    void TearDown() override { lastProp = nullptr; }
};

// The expected boxes are worked out from fixed gaps of 5 pixels, with the last item of a row or
// column taking what is left. A changed gap or share therefore moves several of them at once.
TEST_F (Panels, Layout)
{
    FxCircle circle;
    FxGeneralPanel general (&circle);
    // Across, 50 + 5 + 384 + 5 + 256 makes the 700. Down the left column, 174 + 5 + 58 + 5 + 58
    // makes the 300, and down the right one 145 + 5 + 150 does.
    general.setBounds (0, 0, 700, 300);
    using R = juce::Rectangle<int>;
    EXPECT_EQ (general.mix->getBounds(), R (0, 0, 50, 174));
    EXPECT_EQ (general.lightsSwitch->getBounds(), R (0, 179, 50, 58));
    EXPECT_EQ (general.videoSwitch->getBounds(), R (0, 242, 50, 58));
    EXPECT_EQ (general.colourPanel->getBounds(), R (55, 0, 384, 300));
    EXPECT_EQ (general.rotatorPanel->getBounds(), R (444, 0, 256, 145));
    EXPECT_EQ (general.scrollerPanel->getBounds(), R (444, 150, 256, 150));

    FxColourPanel colour (&circle.colour);
    // The content loses 5 pixels at each side (410 to 400) and 27 at the top for the title and the
    // gap under it, which leaves 150. Two gaps of 5 leave 140 for three controls: 46, 46 and the
    // remaining 48. The two colours share 145 as 72 and 73.
    colour.setBounds (0, 0, 410, 150 + 27);
    ASSERT_EQ (colour.content.getBounds().getWidth(), 400);
    ASSERT_EQ (colour.content.getHeight(), 150);
    EXPECT_EQ (colour.style->getBounds(), R (0, 0, 50, 46));
    EXPECT_EQ (colour.repeat->getBounds(), R (0, 51, 50, 46));
    EXPECT_EQ (colour.blur->getBounds(), R (0, 102, 50, 48));
    EXPECT_EQ (colour.colourA->getBounds(), R (55, 0, 345, 72));
    EXPECT_EQ (colour.colourB->getBounds(), R (55, 77, 345, 73));

    auto panel = circle.createPanel();
    auto& frame = dynamic_cast<FxCirclePanel&> (*panel);
    // A margin of 10 runs round the frame. The general panel ends at 670, where the shape's own
    // section starts without a gap; that one ends at 840, and 5 pixels on the trigger panel takes
    // the last 165, up to 1010.
    frame.setBounds (0, 0, 1020, 300);
    EXPECT_EQ (frame.generalPanel->getBounds(), R (10, 10, 660, 280));
    EXPECT_EQ (frame.ownPanel.getBounds(), R (670, 10, 170, 280));
    EXPECT_EQ (frame.saPanel->getBounds(), R (845, 10, 165, 280));
    EXPECT_EQ (frame.sizeSlider->getY(), 64);
    EXPECT_EQ (frame.shapeSlider->getBounds(), R (0, 0, 160, 59));
    EXPECT_EQ (frame.saPanel->phase->getBounds(), R (120, 122, 35, 117));
    EXPECT_EQ (frame.saPanel->hint->getBounds(), frame.saPanel->content.getLocalBounds());

    // The marker's kind of frame has its own section only.
    FxShapePanel plain ("Projected Area", &circle, false);
    // With no general or trigger panel beside it, the own section takes the full width inside the
    // margins: 1020 - 20 = 1000.
    plain.setBounds (0, 0, 1020, 300);
    EXPECT_EQ (plain.generalPanel, nullptr);
    EXPECT_EQ (plain.saPanel, nullptr);
    EXPECT_EQ (plain.ownPanel.getBounds(), R (10, 10, 1000, 280));
}

// Pressing a bound slider makes the trigger panel show its property; its edits write all seven
// settings onto it.
TEST_F (Panels, TriggerPanelFollowsThePressedSlider)
{
    FxCircle circle;
    // Stored before the panel exists and straight into the tree, so the panel has to read these
    // two from the property once it is pressed.
    circle.tree.setProperty (circle.size->attributeName (FxProperty::saLevel), 1.5, nullptr);
    circle.tree.setProperty (circle.size->attributeName (FxProperty::oscSpeed), 12, nullptr);
    auto made = circle.createPanel();
    auto& frame = dynamic_cast<FxCirclePanel&> (*made);
    frame.setBounds (0, 0, 1020, 300);
    auto& sa = *frame.saPanel;
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (sa.hint->isVisible());
    EXPECT_FALSE (sa.oscillate->isVisible());
    EXPECT_EQ (sa.title->getText(), "Sound Trigger & Oscillator\n---");

    // The press sets the global at once, but the trigger panel only looks at it on its timer,
    // hence the wait. The posted messages are delivered after that, before the texts and values
    // are read.
    gui_test::Mouse (*frame.sizeSlider).click (20, 10);
    EXPECT_EQ (lastProp.get(), circle.size);
    ASSERT_TRUE (waitFor ([&] { return sa.shownProperty() == circle.size; })) << "the panel's next pass shows it";
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (sa.title->getText(), "Sound Trigger & Oscillator\nCircle : Size");
    EXPECT_FALSE (sa.hint->isVisible());
    EXPECT_NEAR (sa.level->getValue(), 1.5, 1e-6);
    // The level is shown as a share of 2, not of 1: 1.5 / 2 is 75 %.
    EXPECT_EQ (sa.level->getTextFromValue (sa.level->getValue()), "75.0%");
    EXPECT_EQ (sa.speed->getValue(), 12.0);

    // Each click steps the choice by one, from 0 to 2. The messages are delivered between the
    // clicks so that the first step has been dealt with before the second starts.
    for (int k = 0; k < 2; ++k)
    {
        gui_test::Mouse (*sa.oscillate).click (10, 10);
        ASSERT_TRUE (deliverPostedMessages());
    }
    EXPECT_EQ (attribute (circle.size, FxProperty::oscType), 2.0);
    // The stored type counts from 1 for the first wave, as 0 means no oscillator, so type 2 is
    // wave shape 1.
    EXPECT_EQ (circle.size->mod.waveShape, 1);   // a square
    // An edit writes the settings together, so the level and speed stored earlier must come
    // through it unchanged.
    EXPECT_FLOAT_EQ ((float) attribute (circle.size, FxProperty::saLevel), 1.5f);
    EXPECT_EQ (attribute (circle.size, FxProperty::oscSpeed), 12.0);

    // Within 200 ms of pressing another slider an edit does not reach either property: the panel
    // shows the new one first.
    gui_test::Mouse (*frame.shapeSlider).click (20, 10);
    // No timer pass is waited for between the press and this edit, so the panel still holds the
    // size's settings. Writing them now would copy the size's trigger and oscillator onto the
    // shape property; instead the edit is dropped and the panel turns to the new property.
    sa.audio->setValue (3, juce::sendNotificationSync);
    EXPECT_EQ (attribute (circle.shape, FxProperty::saType), 0.0);
    EXPECT_EQ (attribute (circle.size, FxProperty::saType), 0.0);
    EXPECT_EQ (sa.shownProperty(), circle.shape);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (sa.title->getText(), "Sound Trigger & Oscillator\nCircle : Shape");
    EXPECT_EQ (attribute (circle.shape, FxProperty::oscType), 0.0);

    // Destroying the panel also forgets the pressed property. The next panel is given two full
    // timer passes before the check, since a hint still visible right after opening would prove
    // nothing.
    made.reset();
    EXPECT_EQ (lastProp.get(), nullptr);
    auto next = circle.createPanel();
    ASSERT_TRUE (runTimerPasses (200, 2)) << "the panel's passes";
    EXPECT_TRUE (dynamic_cast<FxCirclePanel&> (*next).saPanel->hint->isVisible());
}

TEST_F (Panels, ColourEdits)
{
    FxCircle circle;
    auto& c = circle.colour;
    c.hueA->setValue (0.0f);
    c.saturationA->setValue (0.3f);
    c.hueB->setValue (0.6f);
    c.saturationB->setValue (0.4f);
    c.brightnessB->setValue (0.5f);
    FxColourPanel panel (&c);
    // The bars' spectrum is the editor's look.
    LumorLookAndFeel look (InterfaceColours::derive (1.4f, 0xFF303848));
    panel.setLookAndFeel (&look);
    panel.setBounds (0, 0, 410, 177);
    ASSERT_TRUE (deliverPostedMessages());
    // The edited hue is stored exactly, while the saturation comes back from a colour of 8 bits a
    // channel: 0.3 * 255 = 76.5 is stored as 77 / 255. Likewise B's brightness of 0.5 becomes 128
    // / 255, and its hue and saturation are compared with those of the rounded colour, not with
    // 0.6 and 0.4.
    panel.colourA->hue->setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (attribute (c.hueA, FxProperty::value), 0.5);
    EXPECT_FLOAT_EQ ((float) attribute (c.saturationA, FxProperty::value), 77.0f / 255.0f);
    const auto b = fxEditorColour (0.6f, 0.4f, 0.5f);
    EXPECT_NEAR (attribute (c.hueB, FxProperty::value), b.getHue(), 1e-6);
    EXPECT_NEAR (attribute (c.saturationB, FxProperty::value), b.getSaturation(), 1e-6);
    EXPECT_FLOAT_EQ ((float) attribute (c.brightnessB, FxProperty::value), 128.0f / 255.0f);

    // Colour B's swatch shows its brightness at once; the hue bar runs red to cyan mid-way.
    const auto image = gui_test::snapshot (*panel.colourB);
    const auto swatch = panel.colourB->swatch.getBounds();
    const auto pixel = image.getPixelAt (swatch.getCentreX(), swatch.getCentreY());
    EXPECT_NEAR (pixel.getBrightness(), 0.5f, 0.02f);
    auto& hue = *panel.colourB->hue;
    const auto bar = gui_test::snapshot (hue);
    // Sampled 2 pixels in, close to hue 0, and then at the middle, hue 0.5, where red is low and
    // green and blue are high.
    const auto left = bar.getPixelAt (2, hue.getHeight() / 2);
    EXPECT_GT (left.getRed(), 200);
    EXPECT_LT (left.getGreen(), 80);
    EXPECT_LT (left.getBlue(), 80);
    const auto mid = bar.getPixelAt (hue.getWidth() / 2, hue.getHeight() / 2);
    EXPECT_LT (mid.getRed(), 120);
    EXPECT_GT (mid.getGreen(), 150);
    EXPECT_GT (mid.getBlue(), 150);
    // The look was declared after the panel and is destroyed before it, so the panel must let go
    // of it first.
    panel.setLookAndFeel (nullptr);
}

TEST_F (Panels, StoredValuesOutOfRangeOpenInRange)
{
    FxCircle circle;
    auto& tree = circle.tree;
    // One bad value of each kind: text that is no number, NaN, a product that overflows to
    // infinity, and choices beyond the end of their lists. The sliders must open finite and within
    // their limits, the choices at 0 and not at their last entry.
    tree.setProperty ("size", "abc", nullptr);
    tree.setProperty ("shape", std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.setProperty ("opacity", 1e300 * 1e300, nullptr);
    tree.setProperty (circle.size->attributeName (FxProperty::oscType), 9, nullptr);
    circle.colour.tree.setProperty ("colStype", 7, nullptr);
    auto made = circle.createPanel();
    auto& frame = dynamic_cast<FxCirclePanel&> (*made);
    frame.setBounds (0, 0, 1020, 300);
    ASSERT_TRUE (deliverPostedMessages());
    for (auto* s : { frame.sizeSlider.get(), frame.shapeSlider.get(), frame.generalPanel->mix.get() })
    {
        EXPECT_TRUE (std::isfinite (s->getValue()));
        EXPECT_GE (s->getValue(), s->getMinimum());
        EXPECT_LE (s->getValue(), s->getMaximum());
    }
    EXPECT_EQ (frame.generalPanel->colourPanel->style->getValue(), 0.0);
    // Stands in for a press: setting the global is enough for the trigger panel to take the
    // property up on its next pass.
    lastProp = circle.size;
    ASSERT_TRUE (waitFor ([&] { return frame.saPanel->shownProperty() == circle.size; }));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (frame.saPanel->oscillate->getValue(), 0.0);
}

TEST_F (Panels, MainPanel)
{
    // Declared first so that it outlives the panels added to it below.
    juce::Component parent;
    FxCircle circle;
    std::vector<FxShape*> shapes { &circle };
    // A negative index gives no panel at all, whereas an index past the end (3 in a list of one)
    // gives an outer panel that is added to the parent but has nothing inside.
    EXPECT_EQ (createEditPanel (shapes, -1, parent), nullptr);
    auto past = createEditPanel (shapes, 3, parent);
    ASSERT_NE (past, nullptr);
    EXPECT_EQ (past->panel, nullptr);
    EXPECT_EQ (past->getParentComponent(), &parent);
    auto filled = createEditPanel (shapes, 0, parent);
    ASSERT_NE (dynamic_cast<FxCirclePanel*> (filled->panel.get()), nullptr);
    filled->setBounds (0, 0, 1020, 300);
    EXPECT_EQ (filled->panel->getBounds(), filled->getLocalBounds());
}

// A preset load, "Delete" or switching the effects off frees the shape under the open panel: the
// panel's timers and controls go idle and destroying the panel leaves the shape alone.
TEST_F (Panels, ShapeFreedUnderAnOpenPanel)
{
    // Held by pointer so that it can be freed before its panel, the reverse of the other tests,
    // where the shape is declared first and goes last.
    auto circle = std::make_unique<FxCircle>();
    auto made = circle->createPanel();
    auto& frame = dynamic_cast<FxCirclePanel&> (*made);
    frame.setBounds (0, 0, 1020, 300);
    gui_test::Mouse (*frame.sizeSlider).click (20, 10);
    // The trigger panel must really be holding the property when the shape goes, or the case would
    // not be tested.
    ASSERT_TRUE (waitFor ([&] { return frame.saPanel->shownProperty() == circle->size; }));
    circle.reset();
    EXPECT_EQ (lastProp.get(), nullptr);
    const auto idle = [&frame] { return frame.saPanel->title->getText() == "Sound Trigger & Oscillator\n---"; };
    EXPECT_TRUE (waitFor (idle)) << "the panel's next pass lets go of the freed property";
    // No values are expected here: the drags are there to run the controls' handlers while their
    // properties are gone.
    for (auto* s : { frame.sizeSlider.get(), frame.generalPanel->mix.get(), frame.generalPanel->colourPanel->colourA->hue.get() })
    {
        gui_test::Mouse mouse (*s);
        mouse.press (5, 5);
        mouse.drag (60, 5);
        mouse.release (60, 5);
    }
    frame.saPanel->oscillate->setValue (2, juce::sendNotificationSync);
    frame.generalPanel->colourPanel->style->setValue (3, juce::sendNotificationSync);
    // Gives the timers, and whatever the edits above posted, the chance to run before the panel is
    // checked to be idle still.
    ASSERT_TRUE (runTimerPasses (200, 2)) << "the panel's passes";
    EXPECT_TRUE (idle());
    made.reset();
}
} // namespace
