#include "support/GraphFakes.h"

#include <gtest/gtest.h>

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
