#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class MidiReceiver;

// The MIDI receivers of a graph, in registration order (duplicates and null allowed). The message
// thread changes the list while the audio thread walks it: a change builds the new list aside,
// publishes it atomically and then waits until no walk that began before is left, so the old list
// can go and a receiver taken out is never called once its removal has returned. A walk neither
// locks, allocates nor waits, and must not change the list itself.
class MidiReceiverList
{
public:
    MidiReceiverList() = default;
    ~MidiReceiverList();
    MidiReceiverList (const MidiReceiverList&) = delete;
    MidiReceiverList& operator= (const MidiReceiverList&) = delete;

    void add (MidiReceiver* receiver);
    // Takes every occurrence of the receiver out.
    void remove (MidiReceiver* receiver);
    // Takes out every receiver that picks picks.
    void removeIf (const std::function<bool (MidiReceiver*)>& picks);

    // A copy of the list as it stands.
    std::vector<MidiReceiver*> list() const;

    // Marks a walk of the list for its lifetime: the receivers it reads stay listed and alive.
    class Walk
    {
    public:
        explicit Walk (const MidiReceiverList& list) noexcept;
        ~Walk();
        Walk (const Walk&) = delete;
        Walk& operator= (const Walk&) = delete;

        const std::vector<MidiReceiver*>& receivers() const noexcept { return *walked; }

    private:
        const MidiReceiverList& owner;
        const std::vector<MidiReceiver*>* walked;
    };

private:
    void change (const std::function<void (std::vector<MidiReceiver*>&)>& edit);

    static inline const std::vector<MidiReceiver*> none {};
    std::atomic<const std::vector<MidiReceiver*>*> live { &none };
    mutable std::atomic<int> walks { 0 };
    mutable std::mutex writeLock; // serialises changes; never taken by a walk
};
