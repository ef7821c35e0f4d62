#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// What the panels ask outside the GUI: telling the user something, and the DMX output's state.

// Tells the user something without waiting for an answer and without a modal loop (a plug-in may
// not run one). The panels show JUCE's asynchronous alert; tests install a recorder.
class UserNotices
{
public:
    virtual ~UserNotices() = default;
    virtual void inform (const juce::String& title, const juce::String& text) = 0;

    // The installed notices, or JUCE's asynchronous alert.
    static UserNotices& current();
    // Installs notices (not owned); null restores JUCE's alert.
    static void install (UserNotices* notices);
};

// The two states of the DMX output that the status lamp shows.
class DmxOutputStatus
{
public:
    virtual ~DmxOutputStatus() = default;
    // Every output that exists failed its last frame: no USB box took it (or none is open) and no
    // Art-Net node was sent one.
    virtual bool writeFailed() const = 0;
    // The engine writes nothing (start-up hold, freeze).
    virtual bool outputHeld() const = 0;

    // The driver of the working instance; both flags clear while no driver runs. Creates nothing.
    static std::unique_ptr<DmxOutputStatus> ofRunningDriver();
};
