// Our progress windows on a desktop with a window manager: the media library's scan of the presets
// ("Scanning media library", before the media window opens) and the reading of a file being imported
// ("Reading '<name>'", over the media window) each show in front of every other window of ours
// while their job runs. Each job is held until the test has read the stacking from the X server.
#include "HeldProgressJobs.h"
#include "MediaLibraryDesktop.h"

using namespace desktop;

namespace
{
struct ProgressWindows : MediaLibraryDesktop
{
    // A preset that shows a picture of the show's media folder, for the scan to find; the
    // processor's notifications hold their progress jobs.
    void SetUp() override
    {
        MediaLibraryDesktop::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (pictures.getChildFile ("pic.png").copyFileTo (mediaFolder.getChildFile ("shown.png")));
        ASSERT_TRUE (writePicturePreset (showFolder.getChildFile ("Main/Picture.prt"), "shown.png"));
        held = std::make_unique<ProgressJobsHeld>();
    }
    void TearDown() override
    {
        // The held jobs end and their windows go, with the processor's own notifications back.
        if (held != nullptr)
        {
            held->letGo();
            waitFor ([] { return progressWindow() == nullptr; }, kEventually);
        }
        DesktopEditor::TearDown();
        held.reset();
    }

    static juce::Component* progressWindow()
    {
        return desktopWindow ([] (juce::Component& c) {
            return c.getName() == "Scanning media library" || c.getName().startsWith ("Reading '");
        });
    }

    // Waits until the progress window of that title shows on the server and stands in front of every
    // other window there (all of them are ours), and says so; and again once the windows below have
    // handled what the new one set off (one of them may come up above it for a moment).
    void expectInFront (const juce::String& title)
    {
        SCOPED_TRACE (title);
        juce::Component* window = nullptr;
        ASSERT_TRUE (waitFor ([&] { return (window = desktopWindowNamed (title)) != nullptr; }, kEventually))
            << "no window \"" << title << "\"" << describeWindows();
        const auto id = nativeWindowOf (*window);
        ASSERT_TRUE (waitFor ([&] { return x.find (id).has_value(); }, kEventually)) << describeWindows();
        EXPECT_TRUE (waitFor ([&] { return isInFront (id); }, kEventually)) << "not in front:" << describeWindows();
        deliverPostedMessages();
        EXPECT_TRUE (waitFor ([&] { return isInFront (id); }, kEventually)) << "not in front:" << describeWindows();
        EXPECT_NE (desktopWindowNamed (title), nullptr) << "the job ended while held";
    }

    std::unique_ptr<ProgressJobsHeld> held;
};
} // namespace

TEST_F (ProgressWindows, EachStandsInFrontOfOurOtherWindowsWhileItsJobRuns)
{
    openEditor();
    auto* manage = findButton (*editor, "Manage\nmedia");
    ASSERT_NE (manage, nullptr);
    click (*manage);

    // The presets' scan, in front of the editor's window; the media window comes once it ended, in
    // front with the keyboard.
    expectInFront ("Scanning media library");
    // A click into the editor behind it (where nothing reacts) raises the host's window; the
    // progress window comes back in front of it.
    auto& column = *tree().upperRow->settingsColumn;
    x.click (onScreen (column, juce::Point<int> (column.getWidth() / 2, column.getHeight() - 4)));
    expectInFront ("Scanning media library");
    EXPECT_EQ (desktopWindowNamed ("Media Files"), nullptr) << "the media window opened before the scan ended";
    held->jobs.release();
    auto* media = waitForFrontWindow ("Media Files");
    ASSERT_NE (media, nullptr);
    EXPECT_TRUE (waitFor ([] { return progressWindow() == nullptr; }, kEventually)) << describeWindows();

    // "Add new...", a typed full path and Return: the file's reading, in front of the media window;
    // once it ended the file is in the library and the media window is in front again.
    auto* add = findButton (*media, "Add new...");
    ASSERT_NE (add, nullptr);
    click (*add);
    auto* chooser = waitForFrontWindow ("Choose one or more media files");
    ASSERT_NE (chooser, nullptr);
    auto* field = findShowing<juce::TextEditor> (*chooser);
    ASSERT_NE (field, nullptr);
    if (! waitFor ([&] { return field->hasKeyboardFocus (false); }, kEventually))
        click (*field);
    ASSERT_TRUE (waitUntilKeysLand (*field));
    const auto path = pictures.getChildFile ("pic.png").getFullPathName();
    x.type (path);
    ASSERT_TRUE (waitFor ([&] { return field->getText() == path; }, kEventually)) << field->getText();
    x.type ("\n");
    expectInFront ("Reading 'pic.png'");
    // A click on the media window's title bar, where the window manager raises the window: the
    // progress window comes back in front of it.
    const auto mediaBounds = x.find (nativeWindowOf (*media));
    ASSERT_TRUE (mediaBounds.has_value());
    x.click (mediaBounds->bounds.getPosition().translated (30, -8));
    expectInFront ("Reading 'pic.png'");
    held->jobs.release();
    EXPECT_TRUE (waitFor ([&] { return mediaFolder.getChildFile ("pic.png").existsAsFile(); }, kEventually));
    EXPECT_NE (waitForFrontWindow ("Media Files"), nullptr);
}
