#include "services/scripting/ScriptThread.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// A bound no run of these tests comes near unless it hangs.
constexpr auto ample = std::chrono::duration_cast<std::chrono::milliseconds> (test_wait::generousBound);
} // namespace

TEST (ScriptThread, ActionsRunInOrderOnTheAskingThreadBeforePerformReturns)
{
    ScriptThread thread;
    const auto asker = std::this_thread::get_id();
    std::vector<int> order;
    std::vector<bool> onAsker;
    std::thread::id jobThread;
    const auto outcome = thread.run ([&]
    {
        jobThread = std::this_thread::get_id();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE (thread.runsOnCallingThread());
            EXPECT_TRUE (thread.perform ([&, i] { order.push_back (i); onAsker.push_back (std::this_thread::get_id() == asker); }));
            EXPECT_EQ (order.size(), (size_t) i + 1) << "performed before perform returns";
        }
    }, ample);
    EXPECT_EQ (outcome, ScriptThread::Outcome::finished);
    EXPECT_NE (jobThread, asker);
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (onAsker, (std::vector<bool> { true, true, true }));
    EXPECT_FALSE (thread.runsOnCallingThread());
    EXPECT_FALSE (thread.perform ([] { ADD_FAILURE() << "not inside a run"; }));
}

TEST (ScriptThread, AbandonedRunHoldsTheThreadAndItsActionsAreNotPerformed)
{
    ScriptThread thread;
    std::atomic<bool> release { false }, sawAbandoned { false }, performed { false }, returned { false };
    std::atomic<int> lateResult { -1 };
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = thread.run ([&]
    {
        while (! release)
            std::this_thread::sleep_for (1ms);
        sawAbandoned = ScriptThread::abandoned();
        lateResult = thread.perform ([&] { performed = true; }) ? 1 : 0;
        returned = true;
    }, 200ms);
    // The job runs until the test releases it: the asker went on at the bound, not at the job's end.
    EXPECT_EQ (outcome, ScriptThread::Outcome::timedOut);
    EXPECT_GE (std::chrono::steady_clock::now() - start, 200ms);

    EXPECT_TRUE (thread.busy());
    EXPECT_EQ (thread.run ([] { ADD_FAILURE() << "refused"; }, 100ms), ScriptThread::Outcome::refused);

    release = true;
    while (thread.busy())
        std::this_thread::sleep_for (1ms);
    EXPECT_TRUE (sawAbandoned);
    EXPECT_EQ (lateResult, 0);
    EXPECT_FALSE (performed);
    EXPECT_FALSE (ScriptThread::abandoned()) << "only inside a run";

    bool ran = false;
    EXPECT_EQ (thread.run ([&] { ran = true; }, ample), ScriptThread::Outcome::finished);
    EXPECT_TRUE (ran);
}

TEST (ScriptThread, ActionWaitingWhenTheBoundPassesIsDroppedAndOthersThreadsCannotPerform)
{
    ScriptThread thread;
    // The first action must reach the asker before the bound passes: a loaded machine may start the
    // job later than that, which drops the action for its own good reason; then the same run goes
    // again with a longer bound.
    for (auto bound = 100ms;; bound *= 4)
    {
        SCOPED_TRACE (bound.count());
        std::atomic<bool> actionStarted { false }, firstPerformed { false };
        std::atomic<int> secondResult { -1 }, fromOtherThread { -1 };
        const auto outcome = thread.run ([&]
        {
            // An action the asker is still performing when the bound passes completes; the bound is
            // checked between actions.
            firstPerformed = thread.perform ([&]
            {
                // The run's bound began before this action did: it has passed once as long went by.
                actionStarted = true;
                const auto started = std::chrono::steady_clock::now();
                while (std::chrono::steady_clock::now() - started <= bound)
                    std::this_thread::sleep_for (1ms);
            });
            std::thread other ([&] { fromOtherThread = thread.perform ([] {}) ? 1 : 0; });
            other.join();
            secondResult = thread.perform ([] { ADD_FAILURE() << "performed after the bound"; }) ? 1 : 0;
        }, bound);
        EXPECT_EQ (outcome, ScriptThread::Outcome::timedOut);
        EXPECT_TRUE (test_wait::eventually ([&] { return ! thread.busy(); }));
        EXPECT_EQ (fromOtherThread, 0);
        EXPECT_EQ (secondResult, 0);
        if (! actionStarted && bound < ample)
        {
            EXPECT_FALSE (firstPerformed);
            continue;
        }
        EXPECT_TRUE (actionStarted);
        EXPECT_TRUE (firstPerformed);
        break;
    }
}

TEST (ScriptThread, ActionThatAsksForARunIsRefused)
{
    ScriptThread thread;
    ScriptThread::Outcome nested = ScriptThread::Outcome::finished;
    EXPECT_EQ (thread.run ([&] { thread.perform ([&] { nested = thread.run ([] {}, 1s); }); }, ample),
               ScriptThread::Outcome::finished);
    EXPECT_EQ (nested, ScriptThread::Outcome::refused);
}
