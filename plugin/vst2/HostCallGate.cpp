// Compiled alone: fst's types at file scope, which JUCE's client declares inside a namespace.
#include "plugin/vst2/HostCallGate.h"

#include "plugin/vst2/Vst2Opcodes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace vst2gate
{
namespace
{
// The notifications that wait for the host's thread, in the order they are delivered.
constexpr int32_t kWaiting[] = { audioMasterUpdateDisplay, audioMasterIOChanged };

uint32_t bitOf (int32_t opcode)
{
    for (uint32_t i = 0; i < std::size (kWaiting); ++i)
        if (kWaiting[i] == opcode)
            return 1u << i;
    return 0;
}

bool isEdit (int32_t opcode)
{
    return opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit;
}

// One edit of a parameter as the client made it.
struct Edit
{
    int32_t opcode;
    int32_t index;
    float value;
};

// Room for every parameter's worst shortened run ("automate", "end edit" of an edit the host saw
// begin, "automate", "begin edit", "automate", "end edit") and some to spare; the last kEndRoom
// entries take only "end edit", so an edit whose beginning is queued or delivered can always end.
constexpr size_t kEntriesPerParameter = 6;
constexpr size_t kSpareEntries = 64;
constexpr size_t kEndRoom = 32;
// Parameters whose "begin edit" found no room: their "end edit" is dropped with it.
constexpr size_t kUnpairedBegins = 16;

struct Flag
{
    bool tryTake() noexcept { return ! flag.test_and_set (std::memory_order_acquire); }
    void take() noexcept
    {
        while (! tryTake())
            std::this_thread::yield();
    }
    void give() noexcept { flag.clear (std::memory_order_release); }

    std::atomic_flag flag = ATOMIC_FLAG_INIT;
};

// The edits made off the host's threads. Every vector is sized when an effect takes the slot and
// never grows afterwards.
struct EditQueue
{
    Flag lock;         // over waiting, pending, unpaired, the scratch; held to copy, never to call
    Flag delivering;   // one thread at a time hands edits to the host, so they keep their order
    std::vector<Edit> waiting;
    std::vector<Edit> outgoing; // the delivering thread's
    std::atomic<size_t> pending { 0 };
    size_t capacity = 0;
    std::array<int32_t, kUnpairedBegins> unpaired {};
    size_t unpairedCount = 0;
    // Scratch of the shortening: per entry, and per parameter.
    std::vector<uint8_t> matchedEnd;
    std::vector<int32_t> depth;
    std::vector<uint8_t> later, segmentAutomate;
    std::vector<int32_t> dropping;
};

// One open effect. Slots are never freed (an effect's slot is emptied at "close" and may be taken
// by a later effect), so a thread that found a slot never reads freed memory.
// Calls the host's callback with the type hosts define it with (the effect as an AEffect), which
// the gate keeps as a plain pointer.
// How deep this thread is in calls to the host (a host may call the effect back while it takes one:
// Ardour reads a parameter while it takes its "automate").
[[gnu::tls_model ("initial-exec")]] thread_local int tellingHost = 0;

intptr_t tellHost (HostCallback host, void* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    using HostFunction = VstIntPtr (*) (AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float);
    ++tellingHost;
    const auto result = reinterpret_cast<HostFunction> (host) (static_cast<AEffect*> (effect), opcode, index, value, ptr, opt);
    --tellingHost;
    return result;
}

struct Slot
{
    std::atomic<void*> effect { nullptr };
    std::atomic<HostCallback> host { nullptr };
    std::atomic<std::thread::id> hostThread {};
    std::atomic<uint32_t> waiting { 0 };
    EditQueue edits;
};

constexpr size_t kSlots = 256;
std::array<Slot, kSlots> slots;

// The client's own functions: one of each for every effect it builds.
std::atomic<AEffectDispatcherProc> clientDispatcher { nullptr };
std::atomic<AEffectProcessProc> clientProcess { nullptr };
std::atomic<AEffectProcessDoubleProc> clientProcessDouble { nullptr };
std::atomic<AEffectSetParameterProc> clientSetParameter { nullptr };
std::atomic<AEffectGetParameterProc> clientGetParameter { nullptr };

// Per thread, in static storage (the audio thread never allocates a block for them on first use).
// The host of the effect being built on this thread.
[[gnu::tls_model ("initial-exec")]] thread_local HostCallback opening = nullptr;
// The effect the host is calling into on this thread (innermost call), or null.
[[gnu::tls_model ("initial-exec")]] thread_local void* insideCallOf = nullptr;
// The effect whose process call this thread is in (innermost), or null.
[[gnu::tls_model ("initial-exec")]] thread_local void* processingOf = nullptr;
// This thread has made a process call: it is one of the host's audio threads.
[[gnu::tls_model ("initial-exec")]] thread_local bool madeProcessCalls = false;

struct InsideCall
{
    explicit InsideCall (void* effect) : previous (insideCallOf) { insideCallOf = effect; }
    ~InsideCall() { insideCallOf = previous; }
    void* const previous;
};

struct InsideProcess : InsideCall
{
    explicit InsideProcess (void* effect) : InsideCall (effect), previousProcessing (processingOf)
    {
        processingOf = effect;
        madeProcessCalls = true;
    }
    ~InsideProcess() { processingOf = previousProcessing; }
    void* const previousProcessing;
};

Slot* slotOf (void* effect)
{
    if (effect != nullptr)
        for (auto& slot : slots)
            if (slot.effect.load (std::memory_order_acquire) == effect)
                return &slot;
    return nullptr;
}

// Whether the host takes calls from the effect on this thread now: on the thread that opened it (a
// host with one thread processes there too), and on any other thread inside one of the host's calls
// into the effect, unless the thread is one of the host's audio threads.
bool hostListensHere (const Slot& slot, void* effect)
{
    if (std::this_thread::get_id() == slot.hostThread.load (std::memory_order_acquire))
        return true;
    return insideCallOf == effect && processingOf == nullptr && ! madeProcessCalls;
}

//==== The edit queue ==================================================================================

bool inRange (const EditQueue& q, int32_t index)
{
    return index >= 0 && (size_t) index < q.depth.size();
}

// Shortens the waiting edits (lock held): of a parameter's "automate" values with no "begin" or
// "end" of it between them only the last stays, and a whole edit from "begin" to "end" gives way
// to anything of its parameter that comes after it. Every other entry keeps its place.
void shorten (EditQueue& q)
{
    auto& w = q.waiting;
    const size_t n = w.size();
    q.matchedEnd.assign (n, 0);
    std::fill (q.depth.begin(), q.depth.end(), 0);
    for (size_t k = 0; k < n; ++k)
    {
        const auto& e = w[k];
        if (! inRange (q, e.index))
            continue;
        if (e.opcode == audioMasterBeginEdit)
            ++q.depth[(size_t) e.index];
        else if (e.opcode == audioMasterEndEdit && q.depth[(size_t) e.index] > 0)
        {
            --q.depth[(size_t) e.index];
            q.matchedEnd[k] = 1; // its "begin edit" waits too
        }
    }

    std::fill (q.later.begin(), q.later.end(), 0);
    std::fill (q.segmentAutomate.begin(), q.segmentAutomate.end(), 0);
    std::fill (q.dropping.begin(), q.dropping.end(), 0);
    // Marks, from the back, what stays (matchedEnd becomes "keep").
    for (size_t k = n; k-- > 0;)
    {
        const auto& e = w[k];
        if (! inRange (q, e.index))
        {
            q.matchedEnd[k] = 1;
            continue;
        }
        const auto i = (size_t) e.index;
        bool keep = true;
        if (q.dropping[i] > 0)
        {
            keep = false;
            if (e.opcode == audioMasterEndEdit)
                ++q.dropping[i];
            else if (e.opcode == audioMasterBeginEdit)
                --q.dropping[i];
        }
        else if (e.opcode == audioMasterEndEdit && q.matchedEnd[k] != 0 && q.later[i] != 0)
        {
            keep = false;
            q.dropping[i] = 1;
        }
        else if (e.opcode == audioMasterAutomate && q.segmentAutomate[i] != 0)
            keep = false;
        if (keep)
        {
            q.later[i] = 1;
            q.segmentAutomate[i] = e.opcode == audioMasterAutomate ? 1 : 0;
        }
        q.matchedEnd[k] = keep ? 1 : 0;
    }
    size_t kept = 0;
    for (size_t k = 0; k < n; ++k)
        if (q.matchedEnd[k] != 0)
            w[kept++] = w[k];
    w.resize (kept);
}

bool takeUnpaired (EditQueue& q, int32_t index)
{
    for (size_t i = 0; i < q.unpairedCount; ++i)
        if (q.unpaired[i] == index)
        {
            q.unpaired[i] = q.unpaired[--q.unpairedCount];
            return true;
        }
    return false;
}

// Queues an edit made off the host's threads. Never waits for the host.
void enqueue (Slot& slot, void* effect, const Edit& edit)
{
    auto& q = slot.edits;
    q.lock.take();
    if (slot.effect.load (std::memory_order_acquire) != effect)
    {
        q.lock.give(); // closed meanwhile
        return;
    }
    if (edit.opcode == audioMasterEndEdit && takeUnpaired (q, edit.index))
    {
        q.lock.give(); // its beginning found no room
        return;
    }
    const auto room = edit.opcode == audioMasterEndEdit ? q.capacity : q.capacity - std::min (q.capacity, kEndRoom);
    if (q.waiting.size() >= room)
        shorten (q);
    if (q.waiting.size() < room)
        q.waiting.push_back (edit);
    else if (edit.opcode == audioMasterAutomate)
    {
        // Still full: the value replaces its parameter's last waiting one, where that is a value.
        for (auto e = q.waiting.rbegin(); e != q.waiting.rend(); ++e)
            if (e->index == edit.index)
            {
                if (e->opcode == audioMasterAutomate)
                    e->value = edit.value;
                break;
            }
    }
    else if (edit.opcode == audioMasterBeginEdit && q.unpairedCount < kUnpairedBegins)
        q.unpaired[q.unpairedCount++] = edit.index;
    q.pending.store (q.waiting.size(), std::memory_order_release);
    q.lock.give();
}

// Hands the waiting edits to the host, oldest first (the caller holds `delivering`); leaves them
// where a maker holds the lock at this moment.
void deliverEdits (Slot& slot, void* effect)
{
    auto& q = slot.edits;
    while (q.pending.load (std::memory_order_acquire) != 0)
    {
        if (! q.lock.tryTake())
            return;
        if (slot.effect.load (std::memory_order_acquire) != effect)
        {
            q.lock.give();
            return;
        }
        q.outgoing.swap (q.waiting);
        q.pending.store (0, std::memory_order_release);
        q.lock.give();
        const auto host = slot.host.load (std::memory_order_acquire);
        for (const auto& e : q.outgoing)
            tellHost (host, effect, e.opcode, e.index, 0, nullptr, e.opcode == audioMasterAutomate ? e.value : 0.0f);
        q.outgoing.clear();
    }
}

// At a host's call into the effect: the waiting edits go out, unless another thread is handing
// them out already.
void deliverEditsIfFree (Slot& slot, void* effect)
{
    auto& q = slot.edits;
    if (q.pending.load (std::memory_order_acquire) == 0 || ! q.delivering.tryTake())
        return;
    deliverEdits (slot, effect);
    q.delivering.give();
}

// Sizes the queue of a slot being taken on the host's thread (no other thread uses it then).
void prepareEdits (EditQueue& q, int numParams)
{
    const auto parameters = (size_t) std::max (0, numParams);
    q.delivering.take();
    q.lock.take();
    q.capacity = kEntriesPerParameter * parameters + kSpareEntries;
    for (auto* list : { &q.waiting, &q.outgoing })
    {
        list->clear();
        list->reserve (q.capacity);
    }
    q.matchedEnd.reserve (q.capacity);
    q.depth.assign (parameters, 0);
    q.later.assign (parameters, 0);
    q.segmentAutomate.assign (parameters, 0);
    q.dropping.assign (parameters, 0);
    q.unpairedCount = 0;
    q.pending.store (0, std::memory_order_relaxed);
    q.lock.give();
    q.delivering.give();
}

void clearEdits (EditQueue& q)
{
    q.lock.take();
    q.waiting.clear();
    q.unpairedCount = 0;
    q.pending.store (0, std::memory_order_release);
    q.lock.give();
}

//==== Calls from the client to the host ==============================================================

void deliverWaiting (Slot& slot, void* effect)
{
    const auto bits = slot.waiting.exchange (0, std::memory_order_acq_rel);
    if (bits == 0)
        return;
    const auto host = slot.host.load (std::memory_order_acquire);
    for (uint32_t i = 0; i < std::size (kWaiting); ++i)
        if ((bits & (1u << i)) != 0)
            tellHost (host, effect, kWaiting[i], 0, 0, nullptr, 0.0f);
}

intptr_t callHost (void* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    auto* slot = slotOf (effect);
    if (slot == nullptr)
        // The effect is being built on this thread (its host is known here), or it is closed: a
        // closed effect has nothing more to tell.
        return opening != nullptr ? tellHost (opening, effect, opcode, index, value, ptr, opt) : 0;

    const bool listening = hostListensHere (*slot, effect);
    if (isEdit (opcode))
    {
        if (! listening && insideCallOf != effect)
        {
            enqueue (*slot, effect, { opcode, index, opt });
            return 0;
        }
        // At once (inside a host's call on its audio thread too, which never waits for the queue),
        // after the edits waiting where the host listens; those stay for later where another thread
        // is handing them out or copying one in at this moment (edits made on two threads at once
        // have no order of their own). A thread the host calls from never waits here.
        const bool delivering = listening && slot->edits.delivering.tryTake();
        if (delivering)
            deliverEdits (*slot, effect);
        const auto result = tellHost (slot->host.load (std::memory_order_acquire), effect, opcode, index, value, ptr, opt);
        if (delivering)
            slot->edits.delivering.give();
        return result;
    }

    if (const auto bit = bitOf (opcode); bit != 0)
    {
        if (! listening || processingOf != nullptr)
        {
            slot->waiting.fetch_or (bit, std::memory_order_acq_rel);
            return 0;
        }
        deliverWaiting (*slot, effect); // older news first
    }
    return tellHost (slot->host.load (std::memory_order_acquire), effect, opcode, index, value, ptr, opt);
}

//==== Calls from the host to the client ==============================================================

// After a host's call into the effect on a thread where it takes calls: the edits waiting, then
// the notifications, in order. Nothing from a call the host makes while it takes one of ours.
void deliverAfterHostsCall (Slot& slot, void* effect)
{
    const InsideCall inside (effect);
    if (tellingHost > 0 || ! hostListensHere (slot, effect))
        return;
    deliverEditsIfFree (slot, effect);
    deliverWaiting (slot, effect);
}

intptr_t dispatch (AEffect* effect, int opcode, int index, intptr_t value, void* ptr, float opt)
{
    const auto client = clientDispatcher.load (std::memory_order_acquire);
    auto* slot = slotOf (effect);
    if (slot == nullptr)
        return client (effect, opcode, index, value, ptr, opt);
    if (opcode == effClose)
    {
        slot->waiting.store (0, std::memory_order_relaxed);
        slot->effect.store (nullptr, std::memory_order_release);
        clearEdits (slot->edits);
        return client (effect, opcode, index, value, ptr, opt);
    }
    // A host opens an effect on its main thread, and that is where it hears from it.
    if (opcode == effOpen)
        slot->hostThread.store (std::this_thread::get_id(), std::memory_order_release);

    intptr_t result = 0;
    {
        const InsideCall inside (effect);
        result = client (effect, opcode, index, value, ptr, opt);
    }
    // Events come on the audio thread, just before its process call.
    if (opcode != effProcessEvents)
        deliverAfterHostsCall (*slot, effect);
    return result;
}

// A process call hands the waiting edits out before the client's processing only on the thread that
// opened the effect (a host with one thread); the audio thread of any other host hears nothing.
template <class Sample>
void processThroughGate (AEffect* effect, Sample** inputs, Sample** outputs, int frames,
                         void (*client) (AEffect*, Sample**, Sample**, int))
{
    const InsideProcess inside (effect);
    if (auto* slot = slotOf (effect); slot != nullptr && hostListensHere (*slot, effect))
        deliverEditsIfFree (*slot, effect);
    client (effect, inputs, outputs, frames);
}

void process (AEffect* effect, float** inputs, float** outputs, int frames)
{
    processThroughGate (effect, inputs, outputs, frames, clientProcess.load (std::memory_order_acquire));
}

void processDouble (AEffect* effect, double** inputs, double** outputs, int frames)
{
    processThroughGate (effect, inputs, outputs, frames, clientProcessDouble.load (std::memory_order_acquire));
}

void setParameter (AEffect* effect, int index, float value)
{
    {
        const InsideCall inside (effect);
        clientSetParameter.load (std::memory_order_acquire) (effect, index, value);
    }
    if (auto* slot = slotOf (effect))
        deliverAfterHostsCall (*slot, effect);
}

float getParameter (AEffect* effect, int index)
{
    float value = 0.0f;
    {
        const InsideCall inside (effect);
        value = clientGetParameter.load (std::memory_order_acquire) (effect, index);
    }
    if (auto* slot = slotOf (effect))
        deliverAfterHostsCall (*slot, effect);
    return value;
}

intptr_t callHostEntry (void* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return callHost (effect, opcode, index, value, ptr, opt);
}

template <class Proc>
void hook (Proc& field, std::atomic<Proc>& client, Proc gate)
{
    if (field == nullptr)
        return;
    client.store (field, std::memory_order_release);
    field = gate;
}
} // namespace

HostCallback gated (HostCallback host)
{
    opening = host;
    return host != nullptr ? &callHostEntry : nullptr;
}

void* opened (void* effect)
{
    const auto host = opening;
    opening = nullptr;
    auto* record = static_cast<AEffect*> (effect);
    if (record == nullptr || host == nullptr)
        return effect;

    for (auto& slot : slots)
    {
        void* expected = nullptr;
        // Claimed with a marker first, so that no other thread finds the slot half filled.
        if (! slot.effect.compare_exchange_strong (expected, &slot, std::memory_order_acq_rel))
            continue;
        slot.host.store (host, std::memory_order_relaxed);
        slot.hostThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
        slot.waiting.store (0, std::memory_order_relaxed);
        prepareEdits (slot.edits, record->numParams);
        hook (record->dispatcher, clientDispatcher, &dispatch);
        hook (record->processReplacing, clientProcess, &process);
        hook (record->processDoubleReplacing, clientProcessDouble, &processDouble);
        hook (record->setParameter, clientSetParameter, &setParameter);
        hook (record->getParameter, clientGetParameter, &getParameter);
        slot.effect.store (effect, std::memory_order_release);
        return effect;
    }
    // No slot left (hundreds of open effects): this one's notifications cannot wait, and its calls
    // made on other threads are dropped; it still works.
    return effect;
}
} // namespace vst2gate
