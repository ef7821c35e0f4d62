// The plug-in's user notifications with real windows: a progress job runs off the message thread
// behind its window, which goes away by itself before the follow-up runs on the message thread.
#include "gui/UserNotificationWindows.h"
#include "support/gui/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (NotificationWindows, AProgressJobRunsOnAWorkerAndFollowsUpOnTheMessageThread)
{
    UserNotificationWindows windows;
    std::atomic<bool> workedOffMessageThread { false };
    bool done = false, doneOnMessageThread = false, workFinishedFirst = false;
    std::atomic<bool> workFinished { false };
    windows.runWithProgress (
        "Upgrading show",
        [&] (UserNotifications::ProgressReport& report) {
            workedOffMessageThread = ! juce::MessageManager::getInstance()->isThisTheMessageThread();
            report.setStatus ("Processing show Gig");
            for (int k = 1; k <= 4; ++k)
                report.setProgress (k / 4.0);
            workFinished = true;
        },
        [&] {
            done = true;
            doneOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            workFinishedFirst = workFinished.load();
        });
    EXPECT_FALSE (done); // nothing waits in a modal loop
    ASSERT_TRUE (waitFor ([&done] { return done; }));
    EXPECT_TRUE (workedOffMessageThread.load());
    EXPECT_TRUE (doneOnMessageThread);
    EXPECT_TRUE (workFinishedFirst);
    // The window is gone.
    for (int k = 0; k < juce::Desktop::getInstance().getNumComponents(); ++k)
        EXPECT_NE (juce::Desktop::getInstance().getComponent (k)->getName(), "Upgrading show");
}
