#pragma once

#include <juce_core/juce_core.h>

// What the lighting engine asks of the user's side: warning boxes and whether a mouse button is
// held (deferred saves wait for the button's release). The editor installs the real one; without
// it warnings go to standard output and no button counts as held.
class DmxUserInterface
{
public:
    virtual ~DmxUserInterface() = default;

    virtual void showWarning (const juce::String& title, const juce::String& text) = 0;
    virtual bool isMouseButtonDown() = 0;
};

// The installed interface, or the console one. Message thread.
DmxUserInterface& dmxUserInterface();
// Installs the interface (not owned); null restores the console one.
void setDmxUserInterface (DmxUserInterface* ui);
