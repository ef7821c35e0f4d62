#include "gui/MessageThreadHold.h"

#include <condition_variable>
#include <mutex>
#include <thread>

MessageThreadHold::MessageThreadHold()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
        return;
    needed = true;

    // tryEnter waits until the message thread stops for this lock or abort() is called; a watch
    // thread calls abort() once the longest wait has passed.
    std::mutex m;
    std::condition_variable ended;
    bool done = false, late = false;
    std::thread watch ([&]
    {
        std::unique_lock<std::mutex> l (m);
        if (! ended.wait_for (l, kLongestWait, [&] { return done; }))
        {
            late = true;
            lock.abort();
        }
    });
    for (;;)
    {
        gained = lock.tryEnter();
        const std::lock_guard<std::mutex> l (m);
        if (gained || late)
            break;
    }
    {
        const std::lock_guard<std::mutex> l (m);
        done = true;
    }
    ended.notify_all();
    watch.join();
}

MessageThreadHold::~MessageThreadHold()
{
    if (gained)
        lock.exit();
}
