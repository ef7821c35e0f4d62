#pragma once

// When a host hands the edit controller the component's state, JUCE's VST3 client reads every
// parameter value back from the processor and asks the host to read them again (a restart with
// "parameter values changed"). The client asks at once, inside the host's call: a host that hands
// the state over while it holds a lock of its own that its restart handler takes too waits for
// itself for good (Ardour 7.3 loading one of its own presets of the plug-in does). The build's copy
// of the client (cmake/PellaroPlugins.cmake) asks through a ValuesRestart instead: as a message of
// its own on JUCE's message thread, which runs after the host's call has returned, also when the
// host made that call on the message thread.
#include <juce_events/juce_events.h>

namespace vst3_state
{
// The restart request of one edit controller (any type with the SDK's getComponentHandler), with the
// SDK's flag for "parameter values changed".
template <class Controller>
class ValuesRestart final : private juce::AsyncUpdater
{
public:
    ValuesRestart (Controller& owner, int valuesChangedFlag) : controller (owner), flag (valuesChangedFlag) {}
    ~ValuesRestart() override { cancelPendingUpdate(); }

    // Any thread, without waiting; several requests before the message runs ask the host once.
    void request() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override
    {
        if (auto* handler = controller.getComponentHandler())
            handler->restartComponent (flag);
    }

    Controller& controller;
    const int flag;
};
} // namespace vst3_state
