#pragma once

#include "plugin/core/AudioPass.h"
#include "plugin/core/MidiStage.h"
#include "plugin/core/PluginEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The audio processor a host creates for every instance of the plug-in. Its constructor is the
// start-up and its destructor the shutdown. Only the instance created while no other instance of
// the bundle is open works: it starts the engine. Every other instance stays inert for its whole
// life and passes audio through untouched.
class PluginAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    PluginAudioProcessor();
    ~PluginAudioProcessor() override;

    // Live instances of this bundle in the process.
    static int openInstanceCount();

    bool isWorkingInstance() const noexcept { return firstInstance; }
    CompoundModule* getRootModule() const noexcept { return engine != nullptr ? engine->root() : nullptr; }
    // The MIDI-learn dialog's monitor: while installed it gets all MIDI (empty function removes it).
    void setMidiMonitor (MidiStage::Monitor monitor) { midiStage.setMonitor (std::move (monitor)); }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    void timerCallback() override;

    std::unique_ptr<PluginEngine> engine; // the working instance's engine; null in an inert one
    AudioPass audioPass;
    MidiStage midiStage;
    bool starting = true;                 // while true the audio callback runs no graph
    bool firstInstance = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
