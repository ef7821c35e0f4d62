// While the working instance has no editor open, nothing of the plug-in opens a window: a message is
// kept for the next editor (its box and its status line), a question is answered "No" and told as
// not asked, a progress job runs without a window and what follows it still follows, and a choice
// of files is cancelled. The same holds for a job the editor started that ends after it closed.
#include "DesktopEditor.h"
#include "HeldProgressJobs.h"
#include "gui/PluginRemoteDisplayView.h"
#include "gui/PluginWindows.h"
#include "video/FxMedia.h"
#include "video/FxMediaUpgrade.h"

#include <atomic>
#include <optional>
#include <thread>

using namespace desktop;

namespace
{
struct NoWindowWithoutTheEditor : DesktopEditor
{
    // Whether a window of ours shows now (our list of windows, a modal component, any window of
    // JUCE's on the desktop); once seen, remembered.
    void noteWindows()
    {
        if (plugin_windows::openCount() > 0 || juce::Component::getCurrentlyModalComponent() != nullptr)
            windowSeen = describeWindows();
        else if (auto* shown = desktopWindow ([] (juce::Component&) { return true; }))
            windowSeen = "'" + shown->getName().toStdString() + "'" + describeWindows();
    }

    // The box the engine's status text keeps for the next editor.
    juce::String waitingBox() { return processor->getRootModule()->errorParam->unseenBox().text; }

    // The editor opened in the host's window, and the box it opens at once: in front, holding the
    // keyboard.
    juce::AlertWindow* openEditorToItsBox()
    {
        editor.reset (static_cast<PluginAudioProcessorEditor*> (processor->createEditor()));
        window = std::make_unique<HostWindow> (*editor);
        return waitForFrontAlert();
    }

    juce::String statusLine() { return view().remoteDisplay != nullptr ? view().remoteDisplay->shownText() : juce::String(); }

    std::optional<std::string> windowSeen;
};
} // namespace

TEST_F (NoWindowWithoutTheEditor, EachKindIsKeptOrAnsweredAndTheNextEditorTellsIt)
{
    auto& notifications = UserNotifications::current();
    // Told from a worker thread, as a job of the engine tells its end.
    std::thread ([&] { notifications.showWarning ("Samples not loaded", "3 of the 48 pipe samples could not be loaded."); }).join();
    ASSERT_TRUE (deliverPostedMessages());

    bool continued = false, answered = false, answeredYes = true, followed = false;
    std::atomic<bool> worked { false };
    std::optional<juce::StringArray> chosen;
    notifications.showInformation ("Fixture file not found", "Wash.dmx");
    notifications.showMessageThen (false, "Media library initialised successfully", "You can now add images & videos.",
                                   [&] { continued = true; });
    notifications.askYesNo ("Old show detected (media library is empty)", "Proceed?", [&] (bool yes) {
        answered = true;
        answeredYes = yes;
    });
    notifications.runWithProgress ("Upgrading show", [&] (UserNotifications::ProgressReport&) { worked = true; },
                                   [&] { followed = true; });
    notifications.chooseSampleFiles ("Choose samples for Pad 1", [&] (juce::StringArray paths) { chosen = paths; });
    EXPECT_TRUE (continued) << "what follows a message nobody sees waits for nothing";
    EXPECT_TRUE (answered);
    EXPECT_FALSE (answeredYes) << "a question nobody sees is answered as a dismissed one";
    ASSERT_TRUE (chosen.has_value());
    EXPECT_TRUE (chosen->isEmpty()) << "a choice nobody sees is cancelled";
    ASSERT_TRUE (waitFor ([&] {
        noteWindows();
        return followed;
    }, kEventually)) << "what follows the job never came";
    EXPECT_TRUE (worked.load());
    ASSERT_TRUE (deliverPostedMessages());
    noteWindows();
    EXPECT_FALSE (windowSeen.has_value()) << "a window opened without the editor: " << windowSeen.value_or ("");

    // Every message, and the question not asked, waits for the next editor.
    const auto waiting = waitingBox();
    for (const auto* told : { "Samples not loaded\n3 of the 48 pipe samples", "Fixture file not found\nWash.dmx",
                              "Media library initialised successfully\nYou can now add images",
                              "Old show detected (media library is empty)\nNot asked while the editor was closed, and taken as \"No\": Proceed?" })
        EXPECT_TRUE (waiting.contains (told)) << told << " is not in:\n" << waiting;
    EXPECT_FALSE (waiting.contains ("Upgrading show") || waiting.contains ("Choose samples")) << waiting;

    // The editor shows them in a box as it opens, and the newest in its status line.
    auto* box = openEditorToItsBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Message");
    EXPECT_EQ (waitingBox(), "") << "the box shown is the one kept";
    EXPECT_TRUE (statusLine().startsWith ("Old show detected (media library is empty): Not asked while the editor was closed"))
        << statusLine();
}

TEST_F (NoWindowWithoutTheEditor, WhatWasPostedForAnInstanceThatEndedDoesNothing)
{
    // Asked from a worker thread just before the host ends the instance; the message loop takes
    // the posts only afterwards.
    auto& notifications = UserNotifications::current();
    std::atomic<int> calls { 0 };
    std::thread ([&] {
        notifications.showWarning ("Samples not loaded", "3 of the 48 pipe samples could not be loaded.");
        notifications.showMessageThen (true, "Show not loaded", "Gig", [&] { ++calls; });
        notifications.askYesNo ("Old show detected (media library is empty)", "Proceed?", [&] (bool) { ++calls; });
        notifications.runWithProgress ("Upgrading show", [&] (UserNotifications::ProgressReport&) { ++calls; }, [&] { ++calls; });
        notifications.chooseSampleFiles ("Choose samples for Pad 1", [&] (juce::StringArray) { ++calls; });
    }).join();
    processor.reset();

    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_TRUE (runTimerPasses (100, 3)); // a progress job's end would be seen by now
    noteWindows();
    EXPECT_FALSE (windowSeen.has_value()) << "a window opened after the instance ended: " << windowSeen.value_or ("");
    EXPECT_EQ (calls.load(), 0) << "something of the ended instance ran";
}

namespace
{
// An older show: a preset shows a picture from elsewhere on disk, and the show has no media folder
// yet. The processor's notifications hold their progress jobs.
struct AJobOfTheEditorEndsAfterIt : NoWindowWithoutTheEditor
{
    void SetUp() override
    {
        NoWindowWithoutTheEditor::SetUp();
        if (HasFatalFailure())
            return;
        const auto picture = root.getChildFile ("pictures/pic.png");
        ASSERT_TRUE (writePicture (picture));
        const auto places = showMediaPlaces (fxMediaPlaces());
        ASSERT_TRUE (places.usable);
        mediaFolder = places.showMediaFolder;
        ASSERT_FALSE (mediaFolder.exists());
        ASSERT_TRUE (writePicturePreset (places.showFolder.getChildFile ("Main/Picture.prt"), picture.getFullPathName()));
        held = std::make_unique<ProgressJobsHeld>();
    }
    void TearDown() override
    {
        held.reset();
        NoWindowWithoutTheEditor::TearDown();
    }

    juce::File mediaFolder;
    std::unique_ptr<ProgressJobsHeld> held;
};
} // namespace

TEST_F (AJobOfTheEditorEndsAfterIt, TheMediaLibraryCheckOpensNoWindowAndTheNextEditorSaysWhatWasNotAsked)
{
    // "Manage media": the show is being checked behind its window when the host closes the editor.
    openEditor();
    auto* manage = findButton (*editor, "Manage\nmedia");
    ASSERT_NE (manage, nullptr);
    click (*manage);
    ASSERT_TRUE (waitFor ([] { return desktopWindowNamed ("Checking show") != nullptr; }, kEventually)) << describeWindows();
    closeEditor();
    EXPECT_EQ (desktopWindowNamed ("Checking show"), nullptr);

    // The check ends: the question of an older show comes with no editor to ask it in.
    held->jobs.release();
    ASSERT_TRUE (waitFor ([&] {
        noteWindows();
        return windowSeen.has_value() || waitingBox().contains ("Operation cancelled");
    }, kEventually)) << "the check never ended";
    ASSERT_TRUE (deliverPostedMessages());
    noteWindows();
    EXPECT_FALSE (windowSeen.has_value()) << "a window opened without the editor: " << windowSeen.value_or ("");
    EXPECT_FALSE (mediaFolder.exists()) << "nothing is brought in without a \"Yes\"";
    EXPECT_TRUE (waitingBox().contains ("Old show detected (media library is empty)\nNot asked while the editor was closed"))
        << waitingBox();

    // The next editor tells it: the box, then the status line.
    auto* box = openEditorToItsBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (waitingBox(), "");
    EXPECT_TRUE (statusLine().startsWith ("Operation cancelled: You need to initialise the media library")) << statusLine();
}
