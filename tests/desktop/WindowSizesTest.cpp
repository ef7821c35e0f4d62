// Every window of the editor reaches the window manager at its own size and no other. A window's
// size on the way to the screen (a form at the size of its title, before its fields came) is a
// request the window manager may apply late, on a busy desktop after the window was shown: the form
// then stays cut off. The test's own connection sees every size each new window takes while it is a
// child of the root, until the window manager frames it.
#include "DesktopEditor.h"
#include "editor/ChannelsWindow.h"
#include "editor/OutputsDialog.h"
#include "framework/threads/UserNotifications.h"
#include "gui/PluginWindows.h"

#include <atomic>
#include <thread>

using namespace desktop;

namespace
{
struct WindowSizes : DesktopEditor
{
};
} // namespace

TEST_F (WindowSizes, EachWindowReachesTheWindowManagerOnlyAtItsOwnSize)
{
    openEditor();
    auto& dialogs = EditorDialogs::current();
    // The job holds its window on the screen until the window has been looked at.
    auto jobMayEnd = std::make_shared<std::atomic<bool>> (false);
    auto jobEnded = std::make_shared<bool> (true);
    const struct EndTheJob
    {
        std::shared_ptr<std::atomic<bool>> mayEnd;
        ~EndTheJob() { *mayEnd = true; }
    } endTheJob { jobMayEnd };
    const std::vector<EditorDialogs::FormField> newFixture = { { "univ", "Universe", "1", {} },
                                                               { "ch", "First channel", "21", {} },
                                                               { "Name", "Name", "Wash", {} },
                                                               { "Number", "How many", "1", {} } };
    const std::pair<const char*, std::function<void()>> windows[] = {
        { "Wash", [&] { dialogs.askForm ("Wash", newFixture, editor.get(), {}); } },
        { "Type a name for your new preset:", [&] { dialogs.askText ("Type a name for your new preset:", "Look", editor.get(), {}); } },
        { "Not saved", [&] { dialogs.showMessage ("Not saved", "The disk is full.", editor.get()); } },
        { "Save the show?", [&] { dialogs.askButtons ("Save the show?", "It has changed.", { "Save", "Discard", "Cancel" }, editor.get(), {}); } },
        { "Importing", [&] {
             *jobEnded = false;
             UserNotifications::current().runWithProgress ("Importing", [jobMayEnd] (UserNotifications::ProgressReport&) {
                 while (! *jobMayEnd)
                     std::this_thread::sleep_for (std::chrono::milliseconds (1));
             }, [jobEnded] { *jobEnded = true; });
         } },
        { "Configure Universes", [&] { dialogs.showWindow ("Configure Universes", std::make_unique<AllOutputs> (*theDU), editor.get()); } },
        { "Modify Channels", [] { ChannelsWindow::open(); } },
    };
    for (const auto& [title, open] : windows)
    {
        SCOPED_TRACE (title);
        *jobMayEnd = false;
        x.watchNewTopLevelWindows();
        open();
        auto* window = waitForFrontWindow (title);
        ASSERT_NE (window, nullptr);
        // Made at a pixel, then only ever at its size.
        const auto seen = x.boundsBeforeFramed (nativeWindowOf (*window));
        ASSERT_FALSE (seen.empty()) << "the window was not seen made";
        std::string sizes;
        bool others = false;
        for (size_t i = 0; i < seen.size(); ++i)
        {
            sizes += " " + std::to_string (seen[i].getWidth()) + "x" + std::to_string (seen[i].getHeight());
            others = others || (i > 0 && (seen[i].getWidth() != window->getWidth() || seen[i].getHeight() != window->getHeight()));
        }
        EXPECT_FALSE (others) << "'" << title << "' is " << window->getWidth() << "x" << window->getHeight()
                              << "; the window manager had it at" << sizes;

        juce::Component::SafePointer<juce::Component> shown (window);
        *jobMayEnd = true;
        if (auto* channels = dynamic_cast<ChannelsWindow*> (window))
            channels->closeButtonPressed();
        else
            plugin_windows::closeAll();
        ASSERT_TRUE (waitFor ([&] { return shown == nullptr || ! shown->isShowing(); }, kEventually)) << title;
        ASSERT_TRUE (waitFor ([&] { return *jobEnded; }, kEventually));
    }
}
