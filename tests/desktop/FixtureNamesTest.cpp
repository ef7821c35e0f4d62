// Fixture names as a user meets them: two fixtures of one profile renamed from the stage plot, then
// the Modify Channels window's rows, which must tell the two apart on every channel.
#include "DesktopEditor.h"
#include "editor/ChannelsWindow.h"
#include "editor/ParamsList.h"
#include "editor/TweakChannelsPanel.h"

#include <set>
#include <string>

using namespace desktop;

namespace
{
struct FixtureNames : DesktopEditor
{
};
} // namespace

TEST_F (FixtureNames, RenamedFixturesNameEachOfTheirChannelRows)
{
    patchTwoFixtures ("DmxLibrary/Par.dmx");
    openEditor();
    selectAllFixtures();
    click (plot().renameButton);
    auto* prompt = waitForFrontAlert();
    ASSERT_NE (prompt, nullptr);
    // The user types once the caret shows in the name field.
    auto* name = prompt->getTextEditor ("Name");
    ASSERT_NE (name, nullptr);
    ASSERT_TRUE (waitFor ([&] { return name->hasKeyboardFocus (false); }, kEventually)) << describeWindows();
    // The plot rebuilds its icons while the prompt is open, as it does after any resize of the
    // window (which openbox makes now and then as it places the host's window): the name still
    // goes to the two fixtures.
    plot().doRefresh();
    x.type ("RGB Par\n");
    const auto renamed = [] {
        std::set<std::string> names;
        for (const auto& f : theDU->fixtures)
            names.insert (f.dispName);
        return names == std::set<std::string> { "RGB Par1", "RGB Par2" };
    };
    ASSERT_TRUE (waitFor ([&] { return alertBox() == nullptr && renamed(); }, kEventually))
        << "named '" << theDU->fixtures[0].dispName << "', '" << theDU->fixtures[1].dispName << "'"
        << (alertBox() != nullptr ? ", the prompt holds '" + alertBox()->getTextEditorContents ("Name").toStdString() + "'" : std::string())
        << describeWindows();

    auto* button = findButton (*editor, "Modify\nchannels");
    ASSERT_NE (button, nullptr);
    click (*button);
    auto* window = dynamic_cast<ChannelsWindow*> (waitForFrontWindow ("Modify Channels"));
    ASSERT_NE (window, nullptr);
    auto& list = window->panel().list;
    ASSERT_TRUE (waitFor ([&] { return list.getNumRows() == 8; }, kEventually)) << list.getNumRows();
    juce::StringArray rows;
    for (const auto& row : list.rows)
        rows.add (ParamsList::channelText (*row.channel));
    // The fixtures in channel order, each name on its four rows.
    juce::StringArray expected;
    for (const auto& f : theDU->fixtures)
        for (auto* function : { "Dimmer", "Red", "Green", "Blue" })
            expected.add (juce::String (f.dispName) + " : " + function);
    EXPECT_EQ (rows.joinIntoString ("|"), expected.joinIntoString ("|"));
    window->closeButtonPressed();
}
