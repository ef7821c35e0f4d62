/*
 * Hands out the inputs behind one atomic, process-wide pointer, or the engine's own while that
 * pointer is null.
 */
#include "lighting/RemoteInputs.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdlib>

namespace
{
class SystemInputs : public RemoteInputs
{
public:
    uint32_t millisecondCounter() override { return juce::Time::getMillisecondCounter(); }
    int randomNumber() override { return std::rand(); }
    bool altKeyDown() override { return false; }
};

SystemInputs systemInputs;
std::atomic<RemoteInputs*> installedInputs { nullptr };
} // namespace

RemoteInputs& RemoteInputs::current()
{
    auto* r = installedInputs.load (std::memory_order_acquire);
    return r != nullptr ? *r : systemInputs;
}

void RemoteInputs::install (RemoteInputs* inputs)
{
    // Pairs with the acquire in current(): a thread that sees the new pointer also sees the object
    // as it was set up before this call.
    installedInputs.store (inputs, std::memory_order_release);
}
