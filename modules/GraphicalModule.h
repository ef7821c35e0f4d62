#pragma once

#include "framework/graph/ADspModule.h"
#include "framework/graph/TypedParams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The level parameter of a meter. A source output drives it as its modulation input; once per
// parameter-clock tick the meter captures new extremes of that block ("Up": peaks, "Down": minima),
// and every reading (getModulatedNormVal, on whichever thread shows the meter) first keeps a new
// extreme for "Hold" seconds and then moves the shown level towards the last sample's level by the
// share (1 - "Decay"). So the fall happens per reading, not per block: two readers decay twice as
// fast.
//
// Capture and reading share the shown level without a lock. The level, its hold flag and a capture
// count sit in one atomic word that both sides change by compare-and-swap: a reading's decay never
// overwrites a capture that landed meanwhile, and a capture retries on the level a reading left.
// A NaN sample counts as silence and an infinite one as the largest float, so a reading stays a
// number within 0..1.
class VuParam : public VolParam
{
public:
    static constexpr float kRestUp = 0.01f, kRestDown = 0.99f;

    // Always -144..60 dB, default -144, not smoothed, whatever the meter asks; its value field then
    // holds the shown level as a linear amplitude (the creator narrows the user range to -60..0).
    VuParam (ADspModule* owner, const juce::String& name);

    // Takes the meter's "Decay", "Hold" and "Direction" and the user range -60..0 dB.
    void link (ADspParam* decay, ADspParam* hold, EnumParam* direction);
    // Audio thread, once per tick of count samples: captures the extremes of the modulation block.
    void capture (int count);
    // Back to the rest level of the present direction (also the value field).
    void rest();
    // A sleeping source freezes the level at its rest value; sleep and waking both rest it.
    void setAwake (bool isAwake);
    bool isAwake() const noexcept { return awake; }
    bool capturesMinima();

    // The reading 0..1 over the user range in dB (0 without a linked "Decay"); takes hold and decay.
    float getModulatedNormVal (int) override;
    // The shown level in dB, in the number format of decibel parameters ("-40" at rest).
    juce::String getDispModVal (bool flag) override;

    // The shown level (linear), its last input level and whether a capture holds it.
    float level() const noexcept;
    float input() const noexcept { return inputLevel.load (std::memory_order_relaxed); }
    bool holding() const noexcept;

    float meterRate;
    ADspParam* decayParam = nullptr;
    ADspParam* holdParam = nullptr;
    EnumParam* directionParam = nullptr;

private:
    // The shown level's bits (low 32), the hold flag (bit 32) and a count of captures (the rest), so
    // that a compare-and-swap sees a capture even when it stored the same level.
    static uint64_t pack (float level, bool hold, uint64_t captures) noexcept;
    static float levelOf (uint64_t word) noexcept;
    static bool holdOf (uint64_t word) noexcept { return ((word >> 32) & 1u) != 0; }
    static uint64_t capturesOf (uint64_t word) noexcept { return word >> 33; }

    std::atomic<uint64_t> display;
    std::atomic<float> inputLevel { 0.0f };
    std::atomic<uint32_t> samplesSinceCapture { 0 }; // written by the audio thread only
    bool awake = true;
};

// The text parameter of the stereo meter.
class StringVuParam : public StringParam
{
public:
    StringVuParam (ADspModule* owner, const juce::String& name, const juce::String& initialText);
};

// A meter module: "Level" (a VuParam) with "Direction", "Decay", "Hold" and "Inertia" (stored only).
// It has no pins; a source drives "Level" as its modulation input.
class VuMeter : public ADspModule
{
public:
    VuMeter (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~VuMeter() override;

    void inputSleeping (ADspConnectable* input, bool isSleeping) override;
    void reset() override;
    void updateParams (int n) override;

    VuParam* levelParam;
    EnumParam* direction;
    ADspParam* decay;
    ADspParam* hold;
    ADspParam* inertia;

protected:
    // The level parameters captured per tick, in order.
    std::vector<VuParam*> levels;
};

// The stereo meter: "L Level" and "R Level" share "Decay", "Hold" and "Direction"; "Display" shows
// the left level in dB. The text is built off the audio thread, in the background pass, and set
// without force, so its observers hear only real changes.
class VuMeter_S : public VuMeter
{
public:
    VuMeter_S (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void backgroundTasks() override;

    VuParam* right;
    StringVuParam* displayText;
    EnumParam* fallback; // stored only
};

// One meter of the multiband display: a level parameter (registered with the display, which owns
// it) with its own "Direction", "Decay" and "Hold", which the meter owns and nobody publishes.
class MultibandMeter : public QObject
{
public:
    MultibandMeter (ADspModule* owner, const juce::String& levelName, float decayDefault);
    ~MultibandMeter() override;

    virtual void inputSleeping (ADspConnectable* input, bool isSleeping);
    virtual void reset();

    VuParam* level;
    ADspParam* decay;
    ADspParam* hold;
    EnumParam* direction;
};

// The controls and meters of a three-band panel. At every tick it sends each control's value as a
// constant block on its output, in a fixed order, and captures its six meters (three band levels
// catching peaks, three band gains catching minima). The "FFT" input collects the mono sum in a
// ring of 4096 samples; the first time the ring fills, one Hann-windowed frame is taken, never again.
class MultibandDisplay : public ADspModule
{
public:
    static constexpr int kFrameSize = 4096;

    MultibandDisplay (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~MultibandDisplay() override;

    void inputSleeping (ADspConnectable* input, bool isSleeping) override;
    void tick (int) override {}
    bool needsTick() override { return true; }
    void reset() override;
    void updateParams (int n) override;

    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    // The windowed frame once taken (any thread), else null. Read-only; it never changes afterwards.
    const float* spectrumFrame() const noexcept
    {
        return fftFrameReady.load (std::memory_order_acquire) ? fftFrame.data() : nullptr;
    }

    std::array<MultibandMeter*, 3> levelMeters;
    std::array<MultibandMeter*, 3> gainMeters;
    std::array<FreqParam*, 2> crossoverFreqs;
    std::array<VolParam*, 3> limits;
    std::array<VolParam*, 3> volumes;
    std::array<EnumParam*, 3> mutes;
    EnumParam* fftDisplay;
    InputPinS* fftIn;
    // "Out", "OutF2", "OutLL", "OutLM", "OutLH", "OutBL", "OutBM", "OutBH", "OutML", "OutMM", "OutMH",
    // each sending the value of the parameter at the same place of `sent`.
    std::array<OutputPinM*, 11> outs;
    std::array<ADspParam*, 11> sent;

private:
    void takeFrame();

    std::array<float, kFrameSize> fftRing {};
    std::array<float, kFrameSize> fftFrame {};
    std::array<float, kFrameSize> fftFrameImag {};
    int32_t fftWritePos = 0;
    std::atomic<bool> fftFrameReady { false };
};

// Four channels of held pan and volume values, sent at every engine tick on "Vol n" and "Pan n"
// (Vol 1, Pan 1 ... Vol 4, Pan 4). The held values stay 0.5: the parameters of the same names are
// stored and published like any other, but feed nothing.
class PanVolGuiModule : public ADspModule
{
public:
    static constexpr int kChannels = 4;

    PanVolGuiModule (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~PanVolGuiModule() override;

    void inputSleeping (ADspConnectable*, bool) override {}
    void tick (int n) override;
    bool needsTick() override { return true; }
    void reset() override {}
    void updateParams (int) override {}

    std::array<float, kChannels> heldVol;
    std::array<float, kChannels> heldPan;
    std::array<OutputPinM*, kChannels> panOutputs;
    std::array<OutputPinM*, kChannels> volOutputs;
    std::array<ADspParam*, kChannels> volParams;
    std::array<ADspParam*, kChannels> panParams;
};
