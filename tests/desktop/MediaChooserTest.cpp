// The media library's file chooser as a user meets it: it opens with the keyboard in its file field,
// "Open" takes a typed name, and one Return imports a typed full path; it starts no program in the
// host's process and leaves the host's own helper processes alone.
#include "MediaLibraryDesktop.h"

#include "support/HostHelpers.h"

using namespace desktop;

namespace
{
struct MediaChooser : MediaLibraryDesktop
{
    // A user who finds the field without the keyboard clicks into it (so what follows is checked
    // on its own).
    void clickIntoIfWithoutKeyboard (juce::TextEditor& field, juce::Component& chooser)
    {
        if (field.hasKeyboardFocus (false))
            return;
        click (field);
        ASSERT_TRUE (waitFor ([&] { return field.hasKeyboardFocus (false) && x.focusedClient() == nativeWindowOf (chooser); },
                              kEventually));
    }
};
} // namespace

TEST_F (MediaChooser, TheChooserTakesTypedNamesAndPaths)
{
    openEditor();
    auto* button = findButton (*editor, "Manage\nmedia");
    ASSERT_NE (button, nullptr);
    click (*button);

    // The chooser opens with the keyboard in its file field: a name typed at once shows there and
    // "Open" takes it.
    auto* chooser = openChooser();
    ASSERT_NE (chooser, nullptr);
    auto* field = findShowing<juce::TextEditor> (*chooser);
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (waitFor ([&] { return field->hasKeyboardFocus (false); }, kEventually)) << "the field has no keyboard";
    clickIntoIfWithoutKeyboard (*field, *chooser);
    ASSERT_TRUE (waitUntilKeysLand (*field));
    x.type ("pic.png");
    EXPECT_TRUE (waitFor ([&] { return field->getText() == "pic.png"; }, kEventually)) << field->getText();
    auto* open = findButton (*chooser, "Open");
    ASSERT_NE (open, nullptr);
    EXPECT_TRUE (waitFor ([&] { return open->isEnabled(); }, kEventually)) << "\"Open\" stays greyed";
    click (*open);
    EXPECT_TRUE (waitFor ([&] { return mediaFolder.getChildFile ("pic.png").existsAsFile(); }, kEventually));

    // A full path and one Return.
    chooser = openChooser();
    ASSERT_NE (chooser, nullptr);
    field = findShowing<juce::TextEditor> (*chooser);
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (waitFor ([&] { return field->hasKeyboardFocus (false); }, kEventually)) << "the field has no keyboard";
    clickIntoIfWithoutKeyboard (*field, *chooser);
    ASSERT_TRUE (waitUntilKeysLand (*field));
    const auto path = pictures.getChildFile ("second.png").getFullPathName();
    x.type (path);
    EXPECT_TRUE (waitFor ([&] { return field->getText() == path; }, kEventually)) << field->getText();
    x.type ("\n");
    EXPECT_TRUE (waitFor ([&] { return mediaFolder.getChildFile ("second.png").existsAsFile(); }, kEventually))
        << "one Return did not import the typed path";
    EXPECT_NE (waitForFrontWindow ("Media Files"), nullptr);
}

TEST_F (MediaChooser, TheChooserStartsNoProgramAndLeavesTheHostsHelpers)
{
    openEditor();
    auto* button = findButton (*editor, "Manage\nmedia");
    ASSERT_NE (button, nullptr);
    click (*button);
    ASSERT_NE (waitForFrontWindow ("Media Files"), nullptr);

    // While the chooser opens, takes a file and closes, the host's threads start helpers.
    HostHelpers helpers;
    const int forks = forksOfThisProcess();
    auto* chooser = openChooser();
    ASSERT_NE (chooser, nullptr);
    auto* field = findShowing<juce::TextEditor> (*chooser);
    ASSERT_NE (field, nullptr);
    clickIntoIfWithoutKeyboard (*field, *chooser);
    ASSERT_TRUE (waitUntilKeysLand (*field));
    x.type ("pic.png\n");
    EXPECT_TRUE (waitFor ([&] { return mediaFolder.getChildFile ("pic.png").existsAsFile(); }, kEventually));
    EXPECT_NE (waitForFrontWindow ("Media Files"), nullptr);
    EXPECT_TRUE (waitFor ([&] { return helpers.count() > 8; }, kEventually));
    EXPECT_EQ (forksOfThisProcess(), forks) << "a fork in the host while the chooser ran";
    EXPECT_EQ (helpers.stopAndWaitForEach(), 0) << "helpers of the host reaped by someone else";
}
