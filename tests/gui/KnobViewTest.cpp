/*
 * Checks PluginKnobView as an input control: how presses, drags and releases change its value, and
 * which calls its listener receives. A simulated mouse drives a view built for a parameter or for
 * none, and the recording listener notes the begin, value and end calls with their values. While a
 * gesture that edits the value is under way, the parameter's userEditing flag is set, and the
 * release clears it. The last tests cover the size, flags and film strip frames that a view
 * derives when it is constructed.
 */
#include "ControlFixtures.h"
#include "gui/PluginKnobView.h"
#include "support/GraphFakes.h"

#include <gtest/gtest.h>

using namespace gui_test;

namespace
{
struct KnobViewTest : ControlsFixture, testing::Test
{
    ADspParam* param = host->add ("Level");
    RecordingObjectListener seen;

    // The behaviour is set after construction, as it is no constructor argument. The views of one
    // test report to the same recorder, so a test that builds several clears it before checking a
    // new sequence.
    std::unique_ptr<PluginKnobView> knob (ADspParam* p, ControlBehaviour b = ctlDrag, float value = 0.0f)
    {
        auto v = std::make_unique<PluginKnobView> (nullptr, &seen, p, juce::String(), 0, 0, value, drawKnob, 40, 40, 6,
                                                   juce::Colours::yellow);
        v->setBehaviourType (b);
        return v;
    }
};

// Notes the parameter's value at every notification.
struct ValueWatcher : Observer
{
    // The pointer is stored before registering, so a notification can use it at once. The
    // destructor unregisters, so the watched parameter has to outlive the watcher.
    explicit ValueWatcher (ADspParam* watched) : p (watched) { p->addObs (this); }
    ~ValueWatcher() override { p->removeObs (this); }
    void changed (Observable*, ObsReason reason) override { seen.push_back ({ reason, p->value }); }
    ADspParam* p;
    std::vector<std::pair<ObsReason, float>> seen;
};
} // namespace

TEST_F (KnobViewTest, DragTable)
{
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    struct Case
    {
        const char* what;
        int curve;
        float start;
        std::vector<juce::Point<int>> path; // pointer positions after the press at (20, 20)
        juce::ModifierKeys keys;
        float expected;
    };
    // 300 px cover the whole range; right and up add, down and left subtract, and Shift makes the
    // drag five times finer. Movement past an end is not saved up: 400 px right stops at 1, and 30
    // px back gives 0.9. With a curve the drag moves the position, not the value: 0.125 on the
    // cube curve is position 0.5, 30 px make it 0.6, and 0.6 cubed is 0.216. On the cube-root
    // curve 0.2 is position 0.008, which becomes 0.108.
    const Case cases[] = {
        { "300 px right", 0, 0.0f, { { 320, 20 } }, {}, 1.0f },
        { "300 px up", 0, 0.0f, { { 20, -280 } }, {}, 1.0f },
        { "10 right and 10 down", 0, 0.0f, { { 30, 30 } }, {}, 0.0f },
        { "Shift and 300 px", 0, 0.0f, { { 320, 20 } }, shift, 0.2f },
        { "in steps", 0, 0.0f, { { 50, 20 }, { 80, 20 }, { 110, 20 } }, {}, 0.3f },
        { "past the end, then back", 0, 0.0f, { { 420, 20 }, { 390, 20 } }, {}, 0.9f },
        { "cube curve from 0.125", 1, 0.125f, { { 50, 20 } }, {}, 0.216f },
        { "cube-root curve from 0.2", 2, 0.2f, { { 50, 20 } }, {}, std::cbrt (0.108f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto view = knob (param, ctlDrag, c.start);
        view->curve = c.curve;
        Mouse mouse (*view);
        mouse.press (20, 20, c.keys);
        // Each move is measured from the previous pointer position, or from the press for the
        // first one, so three moves of 30 px add up to 0.3.
        for (auto p : c.path)
            mouse.drag (p.x, p.y, c.keys);
        EXPECT_NEAR (view->viewValue, c.expected, 1e-4f);
        mouse.release (c.path.back().x, c.path.back().y, c.keys);
        EXPECT_NEAR (view->viewValue, c.expected, 1e-4f) << "the release keeps the value";
    }
}

TEST_F (KnobViewTest, PositionCurves)
{
    for (float v : { 0.0f, 0.001f, 0.125f, 0.5f, 1.0f })
        for (int c : { 0, 1, 2, 7 })
            EXPECT_NEAR (PluginKnobView::valueOf (PluginKnobView::positionOf (v, c), c), v, 1e-5f) << v << " " << c;
    EXPECT_NEAR (PluginKnobView::positionOf (0.125f, 1), 0.5f, 1e-6f);
    EXPECT_NEAR (PluginKnobView::positionOf (0.5f, 2), 0.125f, 1e-6f);
    EXPECT_EQ (PluginKnobView::positionOf (0.0f, 1), 0.0f);
    // A value below 0 is held at position 0 instead of giving a negative cube root.
    EXPECT_EQ (PluginKnobView::positionOf (-0.5f, 1), 0.0f);
}

TEST_F (KnobViewTest, ToggleAndMomentary)
{
    // A value above 0 switches to 0, and one at or below 0 switches to 1, so a half-way 0.3 counts
    // as on.
    for (auto [from, to] : { std::pair { 0.3f, 0.0f }, { 0.0f, 1.0f }, { -0.2f, 1.0f } })
    {
        auto view = knob (param, ctlToggle, from);
        Mouse (*view).click (5, 5);
        EXPECT_EQ (view->viewValue, to) << from;
        EXPECT_FALSE (param->userEditing);
    }

    seen.calls.clear();
    auto momentary = knob (param, ctlMomentary);
    Mouse mouse (*momentary);
    mouse.press (5, 5);
    EXPECT_EQ (momentary->viewValue, 1.0f);
    EXPECT_TRUE (param->userEditing);
    mouse.release (5, 5);
    EXPECT_EQ (momentary->viewValue, 0.0f);
    EXPECT_FALSE (param->userEditing);
    // The return to 0 is reported before "end", so both values fall inside one gesture.
    EXPECT_EQ (seen.calls, (decltype (seen.calls) { { "begin", 0.0f }, { "value", 1.0f }, { "value", 0.0f }, { "end", 0.0f } }));

    // Any other behaviour: the release leaves the view value alone.
    auto drag = knob (param, ctlDrag, 0.4f);
    Mouse (*drag).click (5, 5);
    EXPECT_EQ (drag->viewValue, 0.4f);
}

TEST_F (KnobViewTest, PopupClicksAndIgnoredPresses)
{
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    const juce::ModifierKeys control (juce::ModifierKeys::ctrlModifier);
    for (auto keys : { right, control })
    {
        seen.calls.clear();
        auto view = knob (param, ctlDrag, 0.4f);
        Mouse mouse (*view);
        mouse.press (5, 5, keys);
        // Had a drag started, these 295 px would have taken the value from 0.4 to 1.
        mouse.drag (300, 5, keys); // a popup-menu click starts no drag
        mouse.release (300, 5, keys);
        EXPECT_EQ (seen.kinds(), (std::vector<std::string> { "begin", "end" }));
        EXPECT_EQ (view->viewValue, 0.4f);
        EXPECT_FALSE (param->userEditing);
    }

    seen.calls.clear();
    auto momentary = knob (param, ctlMomentary);
    Mouse mouse (*momentary);
    mouse.press (5, 5, right);
    mouse.release (5, 5, right);
    // A popup click does not switch the control on, yet the release of a momentary control still
    // reports 0.
    EXPECT_EQ (seen.calls, (decltype (seen.calls) { { "begin", 0.0f }, { "value", 0.0f }, { "end", 0.0f } }));

    // Without a parameter a right click is a left click.
    seen.calls.clear();
    auto free = knob (nullptr, ctlToggle);
    Mouse (*free).click (5, 5, right);
    EXPECT_EQ (free->viewValue, 1.0f);

    // A disabled parameter's view and an unlocked view ignore the mouse.
    seen.calls.clear();
    auto view = knob (param, ctlToggle);
    param->enabled = false;
    Mouse (*view).click (5, 5);
    // Enabled again, so that the second click is ignored for the missing lock alone.
    param->enabled = true;
    view->setLocked (false);
    Mouse (*view).click (5, 5);
    EXPECT_TRUE (seen.calls.empty());
    EXPECT_EQ (view->viewValue, 0.0f);
}

TEST_F (KnobViewTest, DragStartReannouncesTheValueWithoutTouchingIt)
{
    auto* smooth = host->publish (new ADspParam (host, "Smooth", 0.0f, 1.0f, 0.0f, true, true));
    smooth->smoothing = true;
    smooth->setVal (0.4f, obsValueChanged);
    root.prepared = true;
    // The watcher is attached after the value was set, so it records what the press causes and not
    // the preparation.
    ValueWatcher watcher (smooth);
    auto view = knob (smooth, ctlDrag, 0.4f);

    Mouse (*view).press (5, 5);
    // The single notification carries 0.4, so observers hear of the gesture's starting value
    // without a detour through another one. The modulated value and the smoothing target must
    // match it exactly, which shows that the press starts no ramp.
    EXPECT_EQ (watcher.seen, (std::vector<std::pair<ObsReason, float>> { { obsValueChanged, 0.4f } }));
    EXPECT_EQ (smooth->getModulatedVal (0), 0.4f);
    EXPECT_EQ (smooth->smoothTarget, 0.4f);
    EXPECT_EQ (smooth->value, 0.4f);
    // The mouse is never released here, so the gesture is still open.
    EXPECT_TRUE (smooth->userEditing);
    root.prepared = false;
}

TEST_F (KnobViewTest, ViewWithoutParameterDragsItsOwnValue)
{
    auto view = knob (nullptr, ctlDrag, 0.5f);
    Mouse mouse (*view);
    mouse.press (0, 0);
    mouse.drag (30, 0);
    mouse.release (30, 0);
    EXPECT_NEAR (view->viewValue, 0.6f, 1e-6f);
    EXPECT_EQ (seen.kinds(), (std::vector<std::string> { "begin", "value", "end" }));
}

TEST_F (KnobViewTest, ConstructionSizesAndFlags)
{
    ScopedResources resources;
    // The number in "dial-016.png" gives 16 frames, and the picture is 16 * 24 px wide, so one
    // frame is 24 x 30. The resource name drops the hyphen and turns the dot into an underscore.
    resources->putImage ("dial016_png", columns (16 * 24, 30, [] (int x) { return juce::Colour ((juce::uint8) x, 0, 0); }));

    PluginKnobView strip (nullptr, nullptr, nullptr, "dial-016.png", 5, 6, 0.0f, drawFilmStrip, -1, -1, 6, juce::Colours::red);
    // A size of -1 takes over the size of one frame, and the film strip style is turned into
    // drawKnob. A button given the same file gets 10 x 10 instead, and a view without a file gets
    // 0 x 0.
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (5, 6, 24, 30));
    EXPECT_EQ (strip.drawStyle, drawKnob);
    EXPECT_EQ (strip.stepCount, 16);

    PluginKnobView other (nullptr, nullptr, nullptr, "dial-016.png", 5, 6, 0.0f, drawButton, -1, -1, 6, juce::Colours::red);
    EXPECT_EQ (other.getBounds(), juce::Rectangle<int> (5, 6, 10, 10));
    PluginKnobView plain (nullptr, nullptr, nullptr, {}, 5, 6, 0.0f, drawSlider, -1, 0, 6, juce::Colours::red);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (5, 6, 0, 0));

    // This parameter has to be in the host before the delete button is built, because the
    // constructor looks it up.
    auto* deleteEnable = host->add ("DeleteEnable");
    auto* deletePreset = host->add ("DeletePreset");
    PluginKnobView button (nullptr, nullptr, deletePreset, {}, 0, 0, 0.0f, drawButton, 50, 20, 0, juce::Colours::red);
    EXPECT_TRUE (button.isDeletePreset);
    EXPECT_FALSE (button.isDeleteBank);
    EXPECT_EQ (button.deleteEnableParam, deleteEnable);
    auto* overwrite = host->add ("OverwrtPst");
    PluginKnobView overwriteButton (nullptr, nullptr, overwrite, {}, 0, 0, 0.0f, drawButton, 50, 20, 0, juce::Colours::red);
    EXPECT_TRUE (overwriteButton.isOverwritePreset);
    // The overwrite button gets no such link, although DeleteEnable is in the host by now.
    EXPECT_EQ (overwriteButton.deleteEnableParam, nullptr);
}

TEST_F (KnobViewTest, FilmStripFrameFollowsTheValue)
{
    ScopedResources resources;
    // Four frames of 10 px, each in one shade of red: 0, 60, 120 and 180. The shade tells which
    // frame was cut out.
    resources->putImage ("steps004_png", columns (40, 10, [] (int x) { return juce::Colour ((juce::uint8) (x / 10 * 60), 0, 0); }));
    PluginKnobView view (nullptr, nullptr, nullptr, "steps-004.png", 0, 0, 0.0f, drawFilmStrip, -1, -1, 6, juce::Colours::red);
    // The frame is the value times 4, rounded down and held at 3: 0.24 gives 0.96 and frame 0,
    // 0.26 gives 1.04 and frame 1, and 1.0 would give 4 but stays on the last frame.
    for (auto [value, frame] : { std::pair { 0.0f, 0 }, { 0.24f, 0 }, { 0.26f, 1 }, { 0.6f, 2 }, { 1.0f, 3 }, { 1.7f, 3 } })
    {
        view.setViewValue (value);
        EXPECT_EQ (view.getCurrentSubImage().getPixelAt (0, 0).getRed(), frame * 60) << value;
    }
    view.stepCount = 0; // nothing to divide by: taken as one step
    view.setViewValue (0.3f);
    EXPECT_TRUE (view.getCurrentSubImage().isValid());
    // A view without a picture file returns a null image, so callers have to expect one.
    EXPECT_TRUE (knob (nullptr)->getCurrentSubImage().isNull());
}
