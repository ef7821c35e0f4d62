#pragma once

#include "modules/DelayModule.h"

#include <array>
#include <atomic>

class EnumParam;

// A plain delay (no feedback, no dry signal) of whole note units at a tempo: "Delay" units of "Unit"
// at "Tempo" beats per minute, the tempo being the host's whenever the host reports one (then shown in
// "Tempo"). The ring holds 10 seconds at the running rate; longer delays are held at its last sample.
// Before the first update the input passes undelayed.
class TempoDel : public DelayModule
{
public:
    static constexpr int32_t monoId = 55, stereoId = 56;
    static constexpr double kRingSeconds = 10.0;

    TempoDel (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);

    void setSampleRate (long rate) override;
    void reset() override;
    void updateParams (int) override;

    uint32_t delaySamples (int channel) const { return channel == 0 ? delayL : delayR; }
    uint32_t ringSamples() const { return ringLength; }

protected:
    void render (const float* left, const float* right, int n) override;

private:
    void allocateRings (double rate);
    uint32_t unitsToSamples (float units, float unitFraction, float beat) const;

    ADspParam* tempo;
    EnumParam* unit;
    ADspParam* delayParamL;
    ADspParam* delayParamR = nullptr;
    delays::Line lineL, lineR;
    uint32_t ringLength = 1;
    uint32_t delayL = 0, delayR = 0;
    uint32_t readPos = 0;
};

// A plain delay over a 10-second ring whose delay may move at audio rate: with "Interpolate" on every
// sample reads its own delay and the ring between samples (linear interpolation), otherwise the delay
// is a whole number of samples taken once per block. In time mode the delay is "Delay" in ms; in
// samples mode it is "Samples" counted at 44100 Hz, and "DelComp" on reports it as latency. Delays are
// held at the ring's length minus one sample.
class ModDelayBase : public DelayModule
{
public:
    static constexpr double kRingSeconds = 10.0;

    void setSampleRate (long rate) override;
    void reset() override;

    uint32_t ringSamples() const { return ringLength; }
    size_t ringBytes() const { return rings[0].bytes() + rings[1].bytes(); }

protected:
    ModDelayBase (int32_t id, const juce::String& name, double sampleRate, bool samplesMode, CompoundModule* parent,
                  bool stereo);

    // The parameters as both forms create them, up to "DelComp".
    void createParams();
    // Rings of 10 seconds at the rate, cleared; writing starts at 0.
    void allocateRings (double rate);
    void render (const float* left, const float* right, int n) override;
    uint32_t probeLatency (uint32_t latency) override;

    std::array<delays::Line, 2> rings;

private:
    // The delay at sample i of the block in samples at the running rate, within 0 .. ring length - 1.
    double delayAt (int i);
    void renderWhole (const float* left, const float* right, int n);
    void renderInterpolated (const float* left, const float* right, int n);

    const bool samplesMode;
    ADspParam* delayParam = nullptr;
    EnumParam* interpolate = nullptr;
    EnumParam* delComp = nullptr;
    uint32_t ringLength = 1;
    uint32_t writePos = 0;
    double rateFactor;
};

// Mono form, with "Clear": a change of its value to above 0.5 empties the ring at the next update.
class ModDelay : public ModDelayBase
{
public:
    ModDelay (int32_t id, const juce::String& name, double sampleRate, bool samplesMode, CompoundModule* parent);

    void updateParams (int) override;

private:
    ADspParam* clear;
    float lastClear = 0.0f;
};

// Stereo form: both rings share one delay and position. It is not on the parameter clock.
class ModDelayS : public ModDelayBase
{
public:
    ModDelayS (int32_t id, const juce::String& name, double sampleRate, bool samplesMode, CompoundModule* parent);

    void updateParams (int) override {}
};

// A stereo feedback echo: each channel has a one-second line with its own delay and feedback; the input
// is sent into the lines at "Level", the two echoes are spread over the outputs by "Width" and the dry
// input passes at full level. A delay change cross-fades from the old read position to the new one
// over "SoftMs" milliseconds. It works in place on the blocks it receives.
//
// Parameter changes arrive through `changed`, on whichever thread changes a parameter; `changed` only
// stores the new values, and `process` takes them up at its next block (a delay change starts its
// cross-fade there).
class SimpleDelay : public ADspModule, public Observer
{
public:
    static constexpr int32_t moduleId = 180;
    static constexpr double kLineSeconds = 1.0;

    SimpleDelay (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~SimpleDelay() override;

    void setSampleRate (long rate) override;
    void reset() override;
    void updateParams (int) override {}
    void changed (Observable* source, ObsReason reason) override;

    uint32_t process (float* left, float* right, int n, uint32_t latency, bool flag);

    bool crossFading() const { return fadeCount > 0; }
    uint32_t lineSamples() const { return lineLength; }

private:
    // What `changed` hands over to `process` for one channel.
    struct Pending
    {
        std::atomic<float> delayMs { 0.0f };
        std::atomic<float> softMs { 1.0f };
        std::atomic<uint32_t> delayEdits { 0 }; // bumped after delayMs and softMs are stored
        std::atomic<float> feedback { 0.0f };
    };

    struct Channel
    {
        delays::Line line;
        uint32_t writePos = 0, readPos = 0, targetPos = 0;
        float feedback = 0.0f;
        uint32_t seenEdits = 0;
        ADspParam* delayParam = nullptr;
        ADspParam* feedbackParam = nullptr;
    };

    ADspParam* observed (ADspParam* p);
    void allocateLines (double rate);
    void takeUpChanges();
    void startCrossFade (Channel& c, float delayMs, float softMs);
    template <bool fading>
    void run (float* left, float* right, int from, int to);

    std::array<Channel, 2> channels;
    std::array<Pending, 2> pending;
    std::atomic<float> pendingLevel { 0.5f };
    std::atomic<float> pendingWidth { 1.0f };
    ADspParam* level;
    ADspParam* width;
    ADspParam* softMs;
    OutputPinS* out;

    uint32_t lineLength = 1;
    int32_t fadeCount = 0;
    float fadeStep = 0.0f;
    float gainOld = 1.0f, gainNew = 0.0f;
    float sendLevel = 0.5f;
    float widthDirect = 1.0f, widthCross = 0.0f;
};
