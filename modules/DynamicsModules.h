#pragma once

#include "framework/graph/ADspModule.h"
#include "modules/compressor.h"

#include <memory>

class EnumParam;

namespace juce::dsp
{
template <typename SampleType>
class Oversampling;
}

// Base of the compressors and expanders: each drives one gain computer sample by sample. "In"
// feeds the audio; the sidechain forms detect on what "Sidechain" last delivered (copied into
// 64-sample buffers, nothing passed on). "Out" carries the processed audio, "Gain" the gain of every
// sample (linear, without make-up). The parameter pass hands changed settings to the gain computer;
// the background pass rebuilds its curve.
class DynamicsModule : public ADspModule
{
public:
    static constexpr int maxBlock = 64;

    ~DynamicsModule() override;

    void updateParams (int) override;
    void backgroundTasks() override;
    void reset() override;
    // Only "In" decides whether "Out" and "Gain" sleep: a silent key never sends them to sleep.
    void inputSleeping (ADspConnectable* input, bool isSleeping) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);
    uint32_t processSc (float* block, int n, uint32_t latency, bool flag);
    uint32_t processSc2 (float* left, float* right, int n, uint32_t latency, bool flag);

    const Compressor& gainComputer() const noexcept { return *computer; }

protected:
    struct Layout
    {
        bool stereo;
        bool sidechain;
        bool gainOutput;
    };

    DynamicsModule (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent, Layout layout);

    // Class name, pins and the parameters every form starts with ("Thresh", "Ratio", "Attack",
    // "Release"): what each constructor does first.
    void build (const char* cls, bool compressorFamily);
    // Help keys of "In", "Sidechain" and "Out" (sidechain forms).
    void setPinKeys (const char* inKey, const char* sidechainKey, const char* outKey);
    // The gain computer from the parameters as they stand, then reset and the slow clock.
    void finishConstruction (float knee, bool autoGainOn, bool expanderMode);

    // Runs the gain computer over n samples of the module's own buffers (right is null in the mono
    // form), one gain per sample into gains.
    virtual void shape (float* left, float* right, float* gains, int n) noexcept = 0;
    // The two ways of shape: detecting on the input, or on the sidechain with a gain floor.
    void detectOnInput (float* left, float* right, float* gains, int n) noexcept;
    void detectOnKey (float* left, float* right, float* gains, int n, float floor) noexcept;
    // The settings of the derived class into the gain computer; returns whether one changed.
    virtual bool updateOwnSettings() = 0;
    // The rate the gain computer steps at.
    virtual float computerRate() const { return (float) sampleRate; }
    // Samples by which "Out" lags "In", added to what the latency probe carries on.
    virtual uint32_t ownLatency() const noexcept { return 0; }

    static bool assign (float& setting, float value);
    static bool assign (bool& setting, bool value);

    const Layout layout;
    std::unique_ptr<Compressor> computer;
    ADspParam* thresh = nullptr;
    ADspParam* ratio = nullptr;
    ADspParam* attack = nullptr;
    ADspParam* release = nullptr;
    InputPinM* in = nullptr;
    InputPinS* inS = nullptr;
    InputPinM* sidechain = nullptr;
    InputPinS* sidechainS = nullptr;
    OutputPinM* out = nullptr;
    OutputPinS* outS = nullptr;
    OutputPinM* gainOut = nullptr;
    float scLeft[maxBlock] {};
    float scRight[maxBlock] {};

private:
    // Pins in the family's order: "In", ["Sidechain"], "Out", ["Gain"].
    void createPins();
    void createCommonParams (bool compressorFamily);
    uint32_t run (float* left, float* right, int n, uint32_t latency, bool flag);
    uint32_t pushOut (float* left, float* right, int n, uint32_t latency, bool flag);
    void keepSidechain (const float* left, const float* right, int n) noexcept;

    float bufferL[maxBlock] {};
    float bufferR[maxBlock] {};
    float gains[maxBlock] {};
};

// Compressor (ids 27 mono, 37 stereo) detecting on its input over the "RMS Time" window, optionally
// four times oversampled; the oversampler's filters then delay "Out", and the latency probe says by
// how much.
class CompressorModule : public DynamicsModule
{
public:
    static constexpr int32_t monoId = 27;
    static constexpr int32_t stereoId = 37;
    static constexpr int oversamplingFactor = 4;

    CompressorModule (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);
    ~CompressorModule() override;

    void reset() override;
    bool oversampling() const noexcept { return oversample; }

private:
    void shape (float* left, float* right, float* gains, int n) noexcept override;
    bool updateOwnSettings() override;
    float computerRate() const override;
    // The oversampler's delay, to the nearest sample, while "Oversample" is on.
    uint32_t ownLatency() const noexcept override;
    void shapeOversampled (float* left, float* right, float* gains, int n) noexcept;

    ADspParam* knee;
    EnumParam* autoGain;
    ADspParam* rmsTime;
    EnumParam* oversampleSwitch;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    bool oversample = false;
};

// Compressor (ids 92, 93) keyed by "Sidechain": the window is as long as "Attack", and rising steps
// wait min(max("Attack", "Release"), 20) ms after a fall.
class CompressorScModule : public DynamicsModule
{
public:
    static constexpr int32_t monoId = 92;
    static constexpr int32_t stereoId = 93;

    CompressorScModule (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);

private:
    void shape (float* left, float* right, float* gains, int n) noexcept override;
    bool updateOwnSettings() override;

    ADspParam* knee;
    EnumParam* autoGain;
};

// Downward expander (ids 51, 52) detecting on its input over 1 ms.
class GateModule : public DynamicsModule
{
public:
    static constexpr int32_t monoId = 51;
    static constexpr int32_t stereoId = 52;

    GateModule (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);

private:
    void shape (float* left, float* right, float* gains, int n) noexcept override;
    bool updateOwnSettings() override;

    ADspParam* hold;
};

// Downward expander (ids 156, 157) keyed by "Sidechain", its gain never below "Floor".
class GateScModule : public DynamicsModule
{
public:
    static constexpr int32_t monoId = 156;
    static constexpr int32_t stereoId = 157;

    GateScModule (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);

    float floor() const noexcept { return floorGain; }

private:
    void shape (float* left, float* right, float* gains, int n) noexcept override;
    bool updateOwnSettings() override;

    ADspParam* hold;
    ADspParam* floorParam;
    float floorGain = 0.0f;   // 0 until the first parameter pass
};
