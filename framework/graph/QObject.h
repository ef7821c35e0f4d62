#pragma once

#include <atomic>
#include <cstdint>
#include <juce_core/juce_core.h>
#include <vector>

class ADspParam;

// Root of modules, pins, parameters and shared records. The reference count is plain (not atomic):
// retain and release of one object happen on one thread.
class QObject
{
public:
    QObject() = default;
    virtual ~QObject() = default;

    QObject (const QObject&) = delete;
    QObject& operator= (const QObject&) = delete;

    void retain() { ++refCount; }

    // Drops one reference; deletes the object when none is left. A null pointer is skipped.
    static void release (QObject* object);

    juce::String description { "An object" };
    juce::String className { "QObject" };
    int32_t refCount = 1;
};

// Why an observable notified. The numbers are shared by every subsystem: senders and receivers test
// for them, so they never change. Values without a name are unused; 24 to 44 belong to the sampler.
enum ObsReason : int32_t
{
    obsGeneric = 0,
    obsSilent = 1,
    obsValueChanged = 2,
    obsLayoutChanged = 5,
    obsGraphLoaded = 6,
    obsLabelChanged = 7,
    obsDeleted = 8,
    obsPresetLoaded = 9,
    obsBankChanged = 10,
    obsMidiMapChanged = 11,
    obsDisplayRefresh = 13,
    obsEntriesChanged = 14,
    obsBackgroundSet = 15,
    obsTransportRecord = 16,
    obsTransportPlay = 17,
    obsTransportStop = 18,
    obsReload = 19,
    obsSelectionChanged = 20,
    obsListsChanged = 21,
    obsSamplerFirst = 24,
    obsSamplerLast = 44
};

class Observable;

class Observer
{
public:
    virtual ~Observer() = default;
    virtual void changed (Observable* source, ObsReason reason) = 0;
};

// Keeps an ordered list of observers (not owned, duplicates allowed) and calls each in list order.
// While held, notifications are only remembered; the release delivers the last reason once.
//
// Any thread may change the list while another notifies: the list is published as an immutable
// snapshot that writers replace (see Snapshot.h), so notify takes no lock and allocates nothing.
// No observer, or one observer added to an empty list, needs no allocation: the object's own word
// names it.
//
// A delivery calls every entry listed when it gets there, in list order, each once: an observer
// added during delivery is called in the same pass, one removed is not called after its removal
// (on another thread: not after the delivery has seen the removal), and the others keep their turn.
class Observable
{
public:
    Observable() = default;
    virtual ~Observable();
    Observable (const Observable&) = delete;
    Observable& operator= (const Observable&) = delete;

    // Appends o (null is ignored).
    void addObs (Observer* o);

    // Takes every occurrence of o out of the list, for observers that go before the observable.
    void removeObs (Observer* o);

    void notify (ObsReason reason);
    void holdNotifications()
    {
        held = true;
        listChanged();
    }
    void releaseNotifications();

    // The list as it stands, in order.
    std::vector<Observer*> observerList() const;
    // The observer when exactly one is listed, else null.
    Observer* soleObserver() const noexcept
    {
        const auto now = observers.load (std::memory_order_acquire);
        return (now & 1) == 0 ? reinterpret_cast<Observer*> (now) : soleListed();
    }

    // Counts the changes of any observable's observer list or hold, process-wide, for callers that
    // remember whom a notification would reach: while it stays the same, so does that.
    static uint32_t deliveryGeneration() noexcept { return generation.load (std::memory_order_acquire); }

    // Atomic, as a hold on one thread may meet a notification on another (the audio thread).
    std::atomic<bool> held { false };
    std::atomic<bool> pending { false };
    std::atomic<ObsReason> pendingReason { obsGeneric };

private:
    struct List;

    // 0: no observer. An even value: the one observer, entry number 0. An odd value: a List.
    std::atomic<uintptr_t> observers { 0 };

    void deliver (ObsReason reason);
    void deliverList (uint64_t next, ObsReason reason);
    Observer* soleListed() const noexcept;
    void publish (uintptr_t next, List* replaced);
    static void listChanged() noexcept { generation.fetch_add (1, std::memory_order_release); }

    static inline std::atomic<uint32_t> generation { 0 };
};

// Counts the changes of a parameter, pin list or module.
class Changeable
{
public:
    virtual ~Changeable() = default;
    int32_t changeCount = 0;
};

// Receives the three phases of a user's edit of a parameter.
class ADspParamListener
{
public:
    virtual ~ADspParamListener() = default;
    virtual void beginValueChanged (ADspParam*) {}
    virtual void valueChanged (ADspParam*) = 0;
    virtual void endValueChanged (ADspParam*) {}
};
