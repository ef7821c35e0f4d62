#pragma once

#include "framework/graph/QObject.h"
#include "services/MidiStage.h"

#include <juce_core/juce_core.h>

class CompoundModule;

// What the editor asks of the plug-in instance it belongs to; the audio processor implements it.
// User edits of published parameters go through the listener calls, which reach the host as
// gestures.
class EditorServices : public ADspParamListener
{
public:
    // Whether this instance runs the engine (only the first one of a bundle in a process does, and
    // only while no other instance drives the show of its public folder).
    virtual bool isWorkingInstance() const noexcept = 0;
    // Why an instance that does not work stays inert; what the working one's user must know about its
    // hold on the show (its lock had to be kept elsewhere, or could not be taken). Empty otherwise.
    virtual juce::String instanceNotice() const = 0;
    // What the start-up found wrong with the user settings (a value out of its range, a file set
    // aside); it holds while the engine runs. Asked for when the editor shows it (the notice on a
    // settings file set aside then stops standing for later instances). Empty in an instance that
    // does not work.
    virtual juce::StringArray settingsWarnings() const = 0;
    // The engine's root module; null in an instance that does not work.
    virtual CompoundModule* getRootModule() const noexcept = 0;
    // Runs a script file the user chose in the editor (full path); nothing in an inert instance.
    virtual void runScript (const juce::String& path) = 0;
    // The MIDI-learn dialog's monitor: while installed it gets all MIDI (an empty function removes it).
    virtual void setMidiMonitor (MidiStage::Monitor monitor) = 0;

protected:
    ~EditorServices() = default;
};
