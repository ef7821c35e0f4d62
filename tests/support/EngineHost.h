#pragma once

#include "framework/framework.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The algorithm loader and the presets arrive with their own headers; until a build has them,
// load() reports that and the root has no preset settings.
#if __has_include("framework/algorithms/AlgorithmText.h")
#define PELLARO_HAS_ALGORITHM_LOADER 1
#else
#define PELLARO_HAS_ALGORITHM_LOADER 0
#endif
#if __has_include("framework/presets/CmPreset.h")
#define PELLARO_HAS_PRESETS 1
#else
#define PELLARO_HAS_PRESETS 0
#endif

// Runs the engine the way the plug-in does, for tests and benchmarks, without a plug-in host: the
// root compound "Pellaro" built from an algorithm text through the module factory, audio and MIDI
// in 64-sample blocks, the message thread's 20 ms background pass and the universe module's 8 ms
// timer on a virtual clock, and the channel values the universe hands to the DMX driver.
//
// Not the processor: no host parameters, no state, no latency queue (process() takes whole
// 64-sample blocks), and the incoming MIDI goes to the root's MIDI receivers only.
class EngineHost
{
public:
    static constexpr int kSubBlock = 64;
    static constexpr int kBackgroundPassMs = 20;
    static constexpr int kUniverseTimerMs = 8;
    static constexpr DspId kUniverseId = 11006;

    // The root as the processor creates it (before any algorithm). The universe count applies to
    // the process-wide channel arrays, so only the first host of a process sets it.
    explicit EngineHost (int universes = 1);
    ~EngineHost();
    EngineHost (const EngineHost&) = delete;
    EngineHost& operator= (const EngineHost&) = delete;

    // The shipped algorithm text, the binary resource "Pellaro_pub".
    static std::string embeddedAlgorithm();
    // The module ids of the text's MODULE entries that this build cannot create, each once, in
    // text order; empty when every module of the text can be built.
    static std::vector<DspId> missingModules (const std::string& algorithmText);
    // "VolumeSt (3), Mixer3S (30)": the class names and ids, for skip messages.
    static std::string describe (const std::vector<DspId>& ids);

    // Builds the graph from the text through the version dispatch. False, with error(), when the
    // text does not load; the root then holds whatever the loader left.
    bool load (const std::string& algorithmText = embeddedAlgorithm());
    const std::string& error() const noexcept { return loadError; }

    // What the processor does when the host prepares it: rate, destination bus, latency probe.
    void prepare (double sampleRate);
    // Latency of the graph plus the processor's 64-sample queue, as the processor reports it.
    int latency() const noexcept { return reportedLatency; }

    // Runs n samples (a multiple of 64) through the graph in place. The MIDI events, positions
    // 0..n-1, reach the root's MIDI receivers first, as the processor hands them on per host block.
    void process (float* left, float* right, int n, const juce::MidiBuffer& midi = {});
    // Silence in, output dropped: n samples (a multiple of 64).
    void runSilence (int n);

    // The message thread on a virtual clock: moves it on by ms milliseconds, running the root's
    // background pass every 20 ms and the universe timer every 8 ms as they fall due (the
    // background pass first when both are due together).
    void advanceMessageTime (int ms);
    void runBackgroundPass();
    void runUniverseTimer();

    CompoundModule* root() const noexcept { return rootModule; }
    // The first module of that id among the root's modules, or null.
    ADspModule* findModule (DspId id) const;
    // The first module of that name in the compound, or null.
    static ADspModule* findModule (const CompoundModule& compound, const juce::String& name);
    // The value of channel index i (universe i / 512 + 1) that the driver reads.
    uint8_t sharedValue (int i) const;

private:
    void deliverMidi (const juce::MidiMessage& m, int position);
    InputPinS* inputPin() const;

    CompoundModule* rootModule;
    std::string loadError;
    int reportedLatency = 0;
    int messageTimeMs = 0;
    std::array<float, kSubBlock> inL {}, inR {}, outL {}, outR {};
};
