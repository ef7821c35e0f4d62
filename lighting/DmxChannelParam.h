#pragma once

#include "framework/graph/TypedParams.h"

#include <cstddef>
#include <string>

class DmxChannelArrays;
class DmxUniverse;

// One DMX channel of the lighting engine: value 0..1 (the DMX byte is the value entry the modulated
// value selects, dmxByteOf), the 256 value labels, the channel's fixture texts and its preset
// crossfade. While the channel's output modification has its override on, every read returns the
// override value instead.
class DmxChannelParam : public EnumParam
{
public:
    // channel: 1-based global channel number. labels: the value labels "0".."255" or a fixture's own;
    // the strings are shared, not copied. The override is read from the owner universe's channel
    // arrays, or from the process-wide ones when the owner is no universe.
    DmxChannelParam (float sampleRate, int channel, ADspModule* owner, const juce::String& name,
                     const juce::StringArray& labels);

    // Channel parameters come from a pool of their own that keeps those made one after the other
    // next to each other in memory, for the engine tick's walk over thousands of them.
    static void* operator new (std::size_t size);
    static void operator delete (void* p, std::size_t size) noexcept;

    // While a fade is armed or running, a new value only retargets it (from the current value);
    // the value itself then changes with the fade steps. Otherwise the fade ends and the value is
    // set. Every change notifies with obsValueChanged, whatever reason is given.
    void setVal (float v, ObsReason reason) override;

    float getUnmodulatedVal() const override;
    // Its entries' texts (the value labels).
    std::shared_ptr<const ValueTexts> valueTexts() override { return entryTexts(); }
    float getModulatedVal (int i) override;
    float getModulatedNormVal (int i) override;
    // The modulated value of the first sample as the channel itself has it, whatever the override:
    // what it hands the driver, which applies the override on its own, so that the byte is right
    // again the moment the override goes off.
    float ownModulatedVal();

    // The modulation of the channel's first sample (the engine tick's output) lives in the owner
    // universe's channelModulation, and its change count in the universe's modulationChanges, so
    // that the tick writes no part of the parameter for a changed channel. Without an owner
    // universe both stay in the parameter.
    float modulation() const { return *modulationSlot; }
    // Changes counted by the parameter and by the engine tick.
    int32_t changes() const;
    using ADspParam::processSample;
    uint32_t processSample (float* block, int n, uint32_t latency, bool flag) override;
    void setSource (OutputPinM* pin) override;
    void disconnectSource() override;

    // Arms a fade over the given time; its start and target come from the next setVal. Called
    // under the engine lock when the channel belongs to a universe (whose tick then steps it).
    void armFade (float seconds);
    // One step of n samples of the running fade (the engine tick calls it).
    void stepFade (int n);

    // Fixture texts; each change notifies obsLabelChanged.
    void setChName (const std::string& text);
    void setFixtureName (const std::string& text);

    // Colour tests on the function text of the channel's fixture profile.
    bool isRed() const;
    bool isGreen() const;
    bool isBlue() const;

    int32_t channel;
    DmxUniverse* owner;
    std::string chName;
    std::string fixtureName;
    std::string profilePath;
    bool discrete = false;
    float fadeStart = 0.0f;
    float fadeTarget = 0.0f;
    bool fadeActive = false;
    bool fadeJumpAtHalf = false;
    float sampleRate;
    float fadeLength = 0.0f;
    float fadeProgress = 0.0f;
    int32_t fadeCounter = 0;
    bool dimmable = false;

private:
    // True with the override value (0..1) when the channel's output modification overrides it.
    bool overridden (float& overrideValue) const;

    const DmxChannelArrays* arrays;
    float* modulationSlot;
    const int32_t* tickChanges = nullptr;
};

// The universe's "Master Speed": a speed factor 0.25..4 shown as the tempo it gives.
class DmxSpeedParam : public ADspParam
{
public:
    DmxSpeedParam (ADspModule* owner, const juce::String& name);

    // "[120 bpm]" near a factor of 1 (the oscillators then run at exactly the tempo), else the
    // resulting tempo, "132 bpm".
    juce::String convertNormValToDispVal (float v, bool flag) override;
    // A typed tempo becomes a speed factor.
    float convertDispValToNormVal (const juce::String& text) override;
    std::shared_ptr<const ValueTexts> valueTexts() override;

    float tempo = 120.0f;
};

// A "Master Speed" value that counts as exactly 1.
bool isUnitSpeed (float v);
