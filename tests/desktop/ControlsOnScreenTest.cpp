// The controls as a user meets them on the screen: values typed into the bar sliders' value labels
// reach their parameters, and the DMX status lamp is drawn at the bottom of the settings column.
#include "DesktopEditor.h"
#include "framework/graph/CompoundModule.h"
#include "gui/GuiResources.h"
#include "gui/PluginImage.h"
#include "gui/PluginKnobView.h"
#include "gui/PluginLabelView.h"
#include "gui/PluginViewContainer.h"
#include "gui/LumorLookAndFeel.h"

using namespace desktop;

namespace
{
struct ControlsOnScreen : DesktopEditor
{
};

struct TypedValue
{
    const char* tab;       // the settings tab that shows it; null for the control strip
    const char* param;     // the parameter (its slider's name on screen may differ)
    const char* typed;
    float value;           // the parameter's value afterwards
};

// Master and Speed in the control strip; Level to Shape on the Controls page; Bank Tempo and Fade on
// the Perform page.
const TypedValue kTypedValues[] = {
    { nullptr, "Grand Master", "0.5", 0.5f }, { nullptr, "Master Speed", "90", 0.75f },
    { "Controls", "Level", "2", 2.0f },       { "Controls", "Attack", "2", 2.0f },
    { "Controls", "Release", "90", 90.0f },   { "Controls", "Amount", "90", 0.9f },
    { "Controls", "Offset", "0.5", 0.5f },    { "Controls", "Shape", "90", 0.9f },
    { "Perform", "MasterTempo", "90", 90.0f }, { "Perform", "Crossfade", "2", 2.0f },
};
} // namespace

TEST_F (ControlsOnScreen, ValuesTypedIntoTheSliderLabelsReachTheParameters)
{
    openEditor();
    auto* root = processor->getRootModule();
    for (const auto& row : kTypedValues)
    {
        SCOPED_TRACE (row.param);
        if (row.tab != nullptr && tabs().getCurrentTabName() != row.tab)
            openTab (row.tab);
        auto* param = root->getNamedParam (row.param);
        ASSERT_NE (param, nullptr);
        ASSERT_NE (param->value, row.value) << "the test types a new value";
        auto* label = valueLabelOf (row.param);
        ASSERT_NE (label, nullptr);
        // A click without a drag opens the label's editor (holding the whole text) in the editor's
        // window, which then takes the keys.
        quickClick (*label);
        ASSERT_TRUE (waitFor ([&] { return label->label->getCurrentTextEditor() != nullptr
                                           && x.focusWindow() == nativeWindowOf (*editor); }, kEventually));
        x.type (juce::String (row.typed) + "\n");
        EXPECT_TRUE (waitFor ([&] { return std::abs (param->value - row.value) < 1.0e-4f; }, kEventually))
            << param->value;
        EXPECT_EQ (label->label->getText(), param->getDispModVal (false));
    }
}

TEST_F (ControlsOnScreen, TheStatusLampIsDrawnAtTheFootOfTheSettingsColumn)
{
    openEditor();
    // The lamp's two pictures as drawn over the column's colour: unlit, and lit while output runs.
    std::vector<juce::Image> expected;
    for (auto* name : { "statuslamp_off.png", "statuslamp_on.png" })
    {
        const auto bytes = EmbeddedGuiResources().getNamedResource (PluginImage::resourceName (name));
        const auto lamp = juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size());
        ASSERT_TRUE (lamp.isValid()) << name;
        ASSERT_EQ (lamp.getBounds(), juce::Rectangle<int> (PluginViewContainer::kLampWidth, PluginViewContainer::kLampHeight));
        juce::Image drawn (juce::Image::RGB, lamp.getWidth(), lamp.getHeight(), true);
        juce::Graphics g (drawn);
        g.fillAll (darkerColour);
        g.drawImageAt (lamp, 0, 0);
        expected.push_back (drawn);
    }
    // Where the server shows the column's point (10, H - 32).
    auto& column = *tree().upperRow->settingsColumn;
    const auto corner = onScreen (column, juce::Point<int> (10, column.getHeight() - 32));
    const juce::Rectangle<int> area (corner.x, corner.y, PluginViewContainer::kLampWidth, PluginViewContainer::kLampHeight);
    const auto matches = [] (const juce::Image& shot, const juce::Image& picture) {
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto a = shot.getPixelAt (x, y), b = picture.getPixelAt (x, y);
                if (std::abs (a.getRed() - b.getRed()) > 3 || std::abs (a.getGreen() - b.getGreen()) > 3
                    || std::abs (a.getBlue() - b.getBlue()) > 3)
                    return false;
            }
        return true;
    };
    juce::Image shot;
    EXPECT_TRUE (waitFor ([&] {
        shot = x.screenshot (area);
        return matches (shot, expected[0]) || matches (shot, expected[1]);
    }, kEventually)) << "at " << area.toString();
    // The picture differs from the column around it (so the match is the lamp's, not the background's).
    EXPECT_FALSE (matches (x.screenshot (area.translated (0, -PluginViewContainer::kLampHeight - 4)), shot));
}
