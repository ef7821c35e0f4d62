// Compiled alone: fst's types at file scope, which JUCE's client declares inside a namespace.
#include "plugin/vst2/HostCallGate.h"

#include "plugin/vst2/Vst2Opcodes.h"

#include <array>
#include <atomic>
#include <thread>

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

// One open effect. Slots are never freed (an effect's slot is emptied at "close" and may be taken
// by a later effect), so a thread that found a slot never reads freed memory.
struct Slot
{
    std::atomic<void*> effect { nullptr };
    std::atomic<HostCallback> host { nullptr };
    std::atomic<std::thread::id> hostThread {};
    std::atomic<uint32_t> waiting { 0 };
};

constexpr size_t kSlots = 256;
std::array<Slot, kSlots> slots;

// The client's own dispatcher: one function for every effect it builds.
std::atomic<AEffectDispatcherProc> clientDispatcher { nullptr };

// The host of the effect being built on this thread.
thread_local HostCallback opening = nullptr;

Slot* slotOf (void* effect)
{
    if (effect != nullptr)
        for (auto& slot : slots)
            if (slot.effect.load (std::memory_order_acquire) == effect)
                return &slot;
    return nullptr;
}

void deliverWaiting (Slot& slot, void* effect)
{
    const auto bits = slot.waiting.exchange (0, std::memory_order_acq_rel);
    if (bits == 0)
        return;
    const auto host = slot.host.load (std::memory_order_acquire);
    for (uint32_t i = 0; i < std::size (kWaiting); ++i)
        if ((bits & (1u << i)) != 0)
            host (effect, kWaiting[i], 0, 0, nullptr, 0.0f);
}

intptr_t callHost (void* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    auto* slot = slotOf (effect);
    if (slot == nullptr)
        // The effect is being built on this thread (its host is known here), or it is closed: a
        // closed effect has nothing more to tell.
        return opening != nullptr ? opening (effect, opcode, index, value, ptr, opt) : 0;

    if (const auto bit = bitOf (opcode); bit != 0)
    {
        if (std::this_thread::get_id() != slot->hostThread.load (std::memory_order_acquire))
        {
            slot->waiting.fetch_or (bit, std::memory_order_acq_rel);
            return 0;
        }
        deliverWaiting (*slot, effect); // older news first
    }
    return slot->host.load (std::memory_order_acquire) (effect, opcode, index, value, ptr, opt);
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
        return client (effect, opcode, index, value, ptr, opt);
    }
    // A host opens an effect on its main thread, and that is where it hears from it.
    if (opcode == effOpen)
        slot->hostThread.store (std::this_thread::get_id(), std::memory_order_release);

    const auto result = client (effect, opcode, index, value, ptr, opt);
    if (std::this_thread::get_id() == slot->hostThread.load (std::memory_order_acquire))
        deliverWaiting (*slot, effect);
    return result;
}

intptr_t callHostEntry (void* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return callHost (effect, opcode, index, value, ptr, opt);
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
        clientDispatcher.store (record->dispatcher, std::memory_order_release);
        record->dispatcher = &dispatch;
        slot.effect.store (effect, std::memory_order_release);
        return effect;
    }
    // No slot left (hundreds of open effects): this one's notifications cannot wait, and its calls
    // made on other threads are dropped; it still works.
    return effect;
}
} // namespace vst2gate
