// The plug-in's windows end with the editor: every kind the editor opens, ended while it shows, is
// gone with no modal component left and no answer given; a progress window ends while its job runs
// on to its end, and what follows the job still follows.
#include "gui/EditorDialogs.h"
#include "gui/FilePicker.h"
#include "gui/PluginWindows.h"
#include "gui/UserNotificationWindows.h"
#include "support/gui/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace
{
bool desktopHolds (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == title)
            return true;
    return false;
}
} // namespace

TEST (PluginWindows, EveryKindEndsUnansweredWithTheEditor)
{
    auto& dialogs = EditorDialogs::current();
    int answers = 0;
    const auto answered = [&answers] (auto&&...) { ++answers; };
    dialogs.showMessage ("A message", "text", nullptr);
    dialogs.askYesNo ("A question", "text", nullptr, answered);
    dialogs.askButtons ("Buttons", "text", { "Cancel", "Overwrite", "Keep both" }, nullptr, answered);
    dialogs.askText ("A prompt", "typed", nullptr, answered);
    dialogs.askForm ("A form", { { "name", "Name", "typed", {} } }, nullptr, answered);
    dialogs.showWindow ("A window", std::make_unique<juce::Label> ("content", "content"), nullptr);
    auto picker = pickFiles ("A browser", {}, {}, answered);
    juce::PopupMenu menu;
    menu.addItem (1, "item");
    dialogs.showMenu (menu, nullptr, answered);
    const juce::StringArray titles { "A message", "A question", "Buttons", "A prompt", "A form", "A window", "A browser" };
    EXPECT_EQ (plugin_windows::openCount(), titles.size());
    for (const auto& title : titles)
        EXPECT_TRUE (desktopHolds (title)) << title;

    plugin_windows::closeAll();
    EXPECT_EQ (plugin_windows::openCount(), 0);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    for (const auto& title : titles)
        EXPECT_FALSE (desktopHolds (title)) << title;
    picker.reset(); // its owner lets go of it afterwards
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_EQ (answers, 0) << "a window ended with the editor answered";

    // One opened afterwards answers as ever.
    dialogs.askYesNo ("Another question", "text", nullptr, answered);
    auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    box->exitModalState (0);
    EXPECT_TRUE (waitFor ([&answers] { return answers == 1; }));
}

TEST (PluginWindows, AProgressJobRunsOnToItsEndWhenItsWindowEnds)
{
    UserNotificationWindows windows;
    std::mutex m;
    std::condition_variable released;
    bool go = false;
    std::atomic<bool> workEnded { false };
    bool done = false;
    windows.runWithProgress (
        "Upgrading show",
        [&] (UserNotifications::ProgressReport&) {
            std::unique_lock<std::mutex> held (m);
            released.wait (held, [&] { return go; });
            workEnded = true;
        },
        [&] { done = true; });
    ASSERT_TRUE (waitFor ([] { return desktopHolds ("Upgrading show"); }));

    // The editor's end does not wait for the job.
    plugin_windows::closeAll();
    EXPECT_FALSE (desktopHolds ("Upgrading show"));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_FALSE (workEnded.load());
    {
        const std::lock_guard<std::mutex> held (m);
        go = true;
    }
    released.notify_one();
    ASSERT_TRUE (waitFor ([&done] { return done; })) << "what follows the job never came";
    EXPECT_TRUE (workEnded.load());
}

// Two editors, each with a question open over it: ending one editor's windows leaves the other's
// question up, and its answer still comes.
TEST (PluginWindows, OneEditorsEndLeavesAnotherEditorsQuestionAnswerable)
{
    juce::Component first, second;
    std::optional<bool> firstAnswer, secondAnswer;
    {
        plugin_windows::Owner firstWindows (first, true), secondWindows (second, false);
        auto& dialogs = EditorDialogs::current();
        dialogs.askYesNo ("First", "text", &first, [&] (bool yes) { firstAnswer = yes; });
        dialogs.askYesNo ("Second", "text", &second, [&] (bool yes) { secondAnswer = yes; });
        EXPECT_EQ (firstWindows.openCount(), 1);
        EXPECT_EQ (secondWindows.openCount(), 1);

        plugin_windows::closeAllOf (first);
        EXPECT_FALSE (desktopHolds ("First"));
        ASSERT_TRUE (desktopHolds ("Second"));
        auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Second");
        box->exitModalState (1);
        EXPECT_TRUE (waitFor ([&] { return secondAnswer.has_value(); }));
        EXPECT_TRUE (deliverPostedMessages());
    }
    EXPECT_FALSE (firstAnswer.has_value()) << "a question ended with its editor answered";
    EXPECT_EQ (secondAnswer, std::optional<bool> (true));
    EXPECT_EQ (plugin_windows::openCount(), 0);
}
