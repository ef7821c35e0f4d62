#pragma once

#include "framework/threads/MessageThreadWork.h"
#include "framework/graph/QObject.h"
#include "gui/LumorLookAndFeel.h"
#include "gui/UserNotificationWindows.h"
#include "services/AudioPass.h"
#include "services/EditorServices.h"
#include "services/HostParams.h"
#include "services/HostPrograms.h"
#include "services/HostStateCopies.h"
#include "services/MidiStage.h"
#include "services/PluginEngine.h"
#include "services/PublicFolderHold.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The audio processor a host creates for every instance of the plug-in. Its constructor is the
// start-up and its destructor the shutdown. Only the instance created while no other instance of
// the bundle is open works, and only when no other instance (the other bundle, another host) drives
// the show of its public folder: it starts the engine. Every other instance stays inert for its
// whole life and passes audio through untouched.
//
// It is headless: made, run and deleted on any thread, it opens no window and no display connection,
// starts no process and never waits for JUCE's message thread. Its look-and-feel is only noted at
// the start: it is made where a window of ours opens (gui/DesktopWindows.h); and JUCE's connection,
// which JUCE's plug-in code opens, hears nothing of other programs' windows until then
// (gui/JuceDisplay.h). What lives on the
// message thread (the notification windows, the 20 ms background pass) is made and ended there:
// posted from other threads, never made where no message loop takes posts any more, and ended with
// JUCE's shutdown (which follows the last instance) where no loop took the post before; the
// destructor ends it without waiting (a background pass under way ends first: it never calls the
// host, whose calls it posts).
class PluginAudioProcessor : public juce::AudioProcessor, public EditorServices
{
public:
    PluginAudioProcessor();
    // Starts with the given services in place of the bundle's own (tests give their resources).
    explicit PluginAudioProcessor (StartupServices services);
    ~PluginAudioProcessor() override;

    // Live instances of this bundle in the process.
    static int openInstanceCount();

    // What the editor asks of its instance.
    bool isWorkingInstance() const noexcept override { return firstInstance; }
    juce::String instanceNotice() const override { return notice; }
    juce::StringArray settingsWarnings() const override
    {
        return engine != nullptr ? engine->settingsWarnings() : juce::StringArray();
    }
    CompoundModule* getRootModule() const noexcept override { return engine != nullptr ? engine->root() : nullptr; }
    void runScript (const juce::String& path) override
    {
        if (engine != nullptr)
            engine->runScript (path);
    }
    void setMidiMonitor (MidiStage::Monitor monitor) override { midiStage.setMonitor (std::move (monitor)); }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    // The editor window (plugin/PluginEditor.cpp); the host owns it.
    juce::AudioProcessorEditor* createEditor() override;
    // The working instance's editor opened or closed: while none is open, nothing of the instance
    // opens a window (gui/UserNotificationWindows.h). Message thread.
    void workingEditorOpened();
    void workingEditorClosed();
    bool hasEditor() const override { return true; }

    // The bundle's name: each bundle compiles this source with its own.
    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    // What the host asks about the show (programs, state, parameter values and texts) is answered at
    // once, on any thread, from the copies the message thread publishes (services/HostStateCopies.h).

    // Programs: every preset of the current show, in load order. A program set is loaded by the
    // next timer pass.
    int getNumPrograms() override;
    int getCurrentProgram() override { return programs.current(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    // The state as a preset document, appended to the block (nothing before the engine has
    // started); the current program's state (JUCE's default) is the same. Restoring state does
    // nothing.
    void getStateInformation (juce::MemoryBlock& block) override;
    void setStateInformation (const void*, int) override {}

    // Host parameters by host index: 0..1 views of the published parameters; indexes outside the
    // list read 0 and an empty text, and setting them does nothing. A value the host set reads back
    // at once, and so does its text.
    float getHostParameter (int index);
    void setHostParameter (int index, float value);
    juce::String getHostParameterText (int index);
    // The 0..1 value a text typed into the host selects (a channel's "200", a list entry's label).
    float getHostParameterValueForText (int index, const juce::String& text);

    // User edits of published parameters reach the host as gestures.
    void beginValueChanged (ADspParam* p) override;
    void valueChanged (ADspParam* p) override;
    void endValueChanged (ADspParam* p) override;

private:
    // The 20 ms pass on the message thread.
    void backgroundPass();
    void publishHostParameters();

    LumorLookAndFeelHost lookAndFeel;     // every instance notes its colours; the last one removes it
    std::unique_ptr<UserNotificationWindows> notificationWindows; // installed by the working instance
    std::unique_ptr<PublicFolderHold> folderHold; // the working instance's hold on its public folder
    std::unique_ptr<PluginEngine> engine; // the working instance's engine; null in an inert one
    AudioPass audioPass;
    SilencedBlockNotice silencedNotice;   // used by the timer only
    MidiStage midiStage;
    HostParamTable hostParams;
    HostPrograms programs;
    HostStateCopies stateCopies;
    bool starting = true;                 // while true the audio callback runs no graph
    bool firstInstance = false;
    juce::String notice;                  // instanceNotice()
    PeriodicWork background;              // the working instance's background pass
    PostedCalls hostCalls;                // what the background pass tells the host

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};

// The host's view of one published parameter, under its host index ("0", "1", ...).
class OruAudioParameterFloat : public juce::AudioParameterFloat
{
public:
    OruAudioParameterFloat (PluginAudioProcessor& owner, int hostIndex, const juce::String& name);

private:
    float getValue() const override { return processor.getHostParameter (index); }
    void setValue (float v) override { processor.setHostParameter (index, v); }
    juce::String getText (float, int) const override { return processor.getHostParameterText (index); }
    float getValueForText (const juce::String& text) const override
    {
        return processor.getHostParameterValueForText (index, text);
    }

    PluginAudioProcessor& processor;
    const int index;
};
