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
std::atomic<RemoteInputs*> installed { nullptr };
} // namespace

RemoteInputs& RemoteInputs::current()
{
    auto* r = installed.load (std::memory_order_acquire);
    return r != nullptr ? *r : systemInputs;
}

void RemoteInputs::install (RemoteInputs* inputs)
{
    installed.store (inputs, std::memory_order_release);
}
