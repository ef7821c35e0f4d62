#include "framework/threads/Snapshot.h"
#include "support/AllocationCount.h"
#include "support/GraphFakes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace
{
// Adds another observer to the observable from inside its first notification.
struct AddingObserver : Observer
{
    Observable* target = nullptr;
    Observer* toAdd = nullptr;
    int calls = 0;

    void changed (Observable*, ObsReason) override
    {
        if (calls++ == 0)
            target->addObs (toAdd);
    }
};
// Writes its letter to a shared log when called and runs its action on the first call.
struct ScriptedObserver : Observer
{
    char letter = '?';
    std::string* log = nullptr;
    std::function<void()> onFirstCall;
    int calls = 0;

    void changed (Observable*, ObsReason) override
    {
        *log += letter;
        if (calls++ == 0 && onFirstCall)
            onFirstCall();
    }
};

struct CountingObserver : Observer
{
    int calls = 0;
    void changed (Observable*, ObsReason) override { ++calls; }
};
} // namespace

TEST (Observable, ReasonNumbersAreFixed)
{
    EXPECT_EQ (obsGeneric, 0);
    EXPECT_EQ (obsSilent, 1);
    EXPECT_EQ (obsValueChanged, 2);
    EXPECT_EQ (obsLayoutChanged, 5);
    EXPECT_EQ (obsGraphLoaded, 6);
    EXPECT_EQ (obsLabelChanged, 7);
    EXPECT_EQ (obsDeleted, 8);
    EXPECT_EQ (obsPresetLoaded, 9);
    EXPECT_EQ (obsBankChanged, 10);
    EXPECT_EQ (obsMidiMapChanged, 11);
    EXPECT_EQ (obsDisplayRefresh, 13);
    EXPECT_EQ (obsEntriesChanged, 14);
    EXPECT_EQ (obsBackgroundSet, 15);
    EXPECT_EQ (obsTransportRecord, 16);
    EXPECT_EQ (obsTransportPlay, 17);
    EXPECT_EQ (obsTransportStop, 18);
    EXPECT_EQ (obsReload, 19);
    EXPECT_EQ (obsSelectionChanged, 20);
    EXPECT_EQ (obsListsChanged, 21);
    EXPECT_EQ (sizeof (ObsReason), 4u);
}

TEST (Observable, HeldNotificationsCollapseToTheLastReasonOnRelease)
{
    Observable o;
    RecordingObserver a, b;
    o.addObs (&a);
    o.addObs (&b);
    o.addObs (&a);

    o.holdNotifications();
    o.notify (obsValueChanged);
    o.notify (obsReload);
    EXPECT_TRUE (a.calls.empty());
    EXPECT_TRUE (o.pending);
    EXPECT_EQ (o.pendingReason, obsReload);

    o.releaseNotifications();
    EXPECT_EQ (a.reasons(), (std::vector<ObsReason> { obsReload, obsReload })); // listed twice
    EXPECT_EQ (b.reasons(), (std::vector<ObsReason> { obsReload }));
    EXPECT_EQ (b.calls[0].source, &o);
    EXPECT_FALSE (o.pending);

    o.holdNotifications();
    o.releaseNotifications(); // nothing pending: nothing delivered
    EXPECT_EQ (b.calls.size(), 1u);
}

TEST (Observable, ObserverAddedDuringDeliveryIsCalledInTheSamePass)
{
    Observable o;
    RecordingObserver late;
    AddingObserver adder;
    adder.target = &o;
    adder.toAdd = &late;
    o.addObs (&adder);

    o.notify (obsGeneric);
    EXPECT_EQ (late.reasons(), (std::vector<ObsReason> { obsGeneric }));

    Observable empty;
    empty.notify (obsGeneric);
    EXPECT_FALSE (empty.pending);
}

// Changes made by an observer while it is being called, on the delivering thread. The action is a
// sequence of "+x" (add x) and "-x" (remove x); the first pass runs it, the second shows the list.
TEST (Observable, ListChangesDuringDeliveryOnTheDeliveringThread)
{
    struct Case
    {
        const char* list;
        char actor;
        const char* action;
        bool held;
        const char* firstPass;
        const char* secondPass;
    };
    const Case cases[] = {
        { "abc", 'a', "", false, "abc", "abc" },    // list order
        { "aba", 'a', "", false, "aba", "aba" },    // a duplicate is called once per entry
        { "ab", 'a', "+c", false, "abc", "abc" },   // an added observer is called in the same pass
        { "ab", 'b', "+a", true, "aba", "aba" },    // the same when the release delivers
        { "abc", 'a', "-b", false, "ac", "ac" },    // a removed observer is not called any more
        { "abac", 'b', "-a", true, "abc", "bc" },   // removal takes every occurrence
        { "abc", 'a', "-a", false, "abc", "bc" },   // the others keep their turn ...
        { "abc", 'b', "-a", false, "abc", "bc" },   // ... also after an earlier one left
        { "abc", 'c', "-b+d", false, "abcd", "acd" },
        { "ab", 'b', "-b+c", false, "ab", "ac" },   // the last one leaving: what it adds comes next pass
        { "a", 'a', "-a+a", false, "a", "a" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.list) + " " + c.actor + c.action);
        std::string log;
        Observable o;
        std::array<ScriptedObserver, 4> observers;
        auto of = [&observers] (char letter) { return &observers[(size_t) (letter - 'a')]; };
        for (char letter = 'a'; letter <= 'd'; ++letter)
        {
            of (letter)->letter = letter;
            of (letter)->log = &log;
        }
        of (c.actor)->onFirstCall = [&o, &of, action = std::string (c.action)]
        {
            for (size_t i = 0; i + 1 < action.size(); i += 2)
            {
                if (action[i] == '+')
                    o.addObs (of (action[i + 1]));
                else
                    o.removeObs (of (action[i + 1]));
            }
        };
        const auto generation = Observable::deliveryGeneration();
        for (const char* letter = c.list; *letter != 0; ++letter)
            o.addObs (of (*letter));
        EXPECT_EQ (Observable::deliveryGeneration() - generation, std::strlen (c.list));

        if (c.held)
        {
            o.holdNotifications();
            o.notify (obsValueChanged);
            EXPECT_EQ (log, "");
            o.releaseNotifications();
        }
        else
        {
            o.notify (obsValueChanged);
        }
        EXPECT_EQ (log, c.firstPass);
        log.clear();
        o.notify (obsValueChanged);
        EXPECT_EQ (log, c.secondPass);
    }
}

// One thread notifies without pause while another changes the list through every form (none, one,
// several). An observer listed throughout is called exactly once per notification.
TEST (Observable, ListChangesOnOneThreadWhileAnotherNotifies)
{
    Observable steadyList, changingList;
    CountingObserver steady;
    std::array<CountingObserver, 3> others;
    steadyList.addObs (&steady);

    std::atomic<bool> stop { false };
    std::atomic<int> notifications { 0 };
    std::thread notifier ([&]
    {
        while (! stop.load())
        {
            steadyList.notify (obsValueChanged);
            changingList.notify (obsValueChanged);
            notifications.fetch_add (1);
        }
    });
    while (notifications.load() == 0)
        std::this_thread::yield();

    for (int i = 0; i < 20000; ++i)
    {
        auto* x = &others[(size_t) i % 3];
        auto* y = &others[(size_t) (i + 1) % 3];
        for (auto* list : { &steadyList, &changingList })
        {
            list->addObs (x);
            list->addObs (y);
            list->removeObs (x);
            list->addObs (x);
            list->removeObs (y);
            list->removeObs (x);
        }
    }
    stop = true;
    notifier.join();

    EXPECT_EQ (steady.calls, notifications.load());
    // With nobody delivering any more, the next change frees every list replaced meanwhile.
    steadyList.addObs (&others[0]);
    steadyList.removeObs (&others[0]);
    EXPECT_EQ (Snapshot::retiredCount(), 0);
}

TEST (Observable, NotifyAllocatesNothing)
{
    Observable none, one, several;
    CountingObserver a, b;
    {
        const allocation::Counter counter;
        one.addObs (&a); // one observer added to an empty list lives in the object itself
        one.removeObs (&a);
        one.addObs (&a);
        EXPECT_EQ (counter.allocations(), 0);
    }
    several.addObs (&a);
    several.addObs (&b);
    several.addObs (&a);

    const allocation::Counter counter;
    none.notify (obsValueChanged);
    one.notify (obsValueChanged);
    several.notify (obsValueChanged);
    several.holdNotifications();
    several.notify (obsReload);
    several.releaseNotifications();
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (a.calls, 5);
    EXPECT_EQ (b.calls, 2);
    EXPECT_EQ (several.observerList(), (std::vector<Observer*> { &a, &b, &a }));
    EXPECT_EQ (one.soleObserver(), &a);
    EXPECT_EQ (several.soleObserver(), nullptr);
    EXPECT_LE (sizeof (Observable), 24u); // a virtual table and one word beside the hold fields
}

TEST (QObject, ReleaseDeletesAtZeroAndSkipsNull)
{
    static int destroyed;
    destroyed = 0; // counts this run only when the test repeats
    struct Counted : QObject
    {
        ~Counted() override { ++destroyed; }
    };

    auto* c = new Counted();
    EXPECT_EQ (c->refCount, 1);
    EXPECT_EQ (c->className, "QObject");
    EXPECT_EQ (c->description, "An object");
    c->retain();
    QObject::release (c);
    EXPECT_EQ (destroyed, 0);
    QObject::release (c);
    EXPECT_EQ (destroyed, 1);
    QObject::release (nullptr);
}
