#pragma once

#include "framework/graph/ADspModule.h"

#include <array>
#include <utility>

class VolParam;

// What the mono and the stereo mixer share: N inputs (at most 20) summed into one output "Out".
// Blocks are added into a sum as they arrive; when as many blocks have arrived as there are
// connected, awake inputs, the sum is pushed once and the next mix cycle starts. Each input forwards
// the latency probe once per latency calculation. The output sleeps exactly while no connected input
// is awake. With per-input volume each input has a "Vol %d" level in dB that scales its blocks.
class AMixerBase : public ADspModule
{
public:
    static constexpr int kMaxInputs = 20;

    ~AMixerBase() override;

    void inputSleeping (ADspConnectable* input, bool asleep) override;
    // Recounts the connected, awake inputs (also after every connection change).
    void postLoad() override;
    void monoInputConnected (InputPinM*) override { postLoad(); }
    void monoInputDisconnected (InputPinM*) override { postLoad(); }
    void stereoInputConnected (InputPinS*) override { postLoad(); }
    void stereoInputDisconnected (InputPinS*) override { postLoad(); }
    // Clears the sums, sets every gain to 1 so that the next update recomputes each from its level,
    // and lets every input forward a probe again. The arrival count stays.
    void reset() override;
    void resetLatencyCalc() override { probePending = allInputsMask; }
    void updateParams (int n) override;

    float sumLeft[128];
    float sumRight[128];
    float gain[kMaxInputs];
    float lastVolDb[kMaxInputs];
    VolParam* vol[kMaxInputs] = {};
    uint32_t allInputsMask;
    uint32_t probePending;
    int numInputs;
    bool inputConnected[kMaxInputs] = {};
    bool inputAsleep[kMaxInputs] = {};
    int awakeInputs = 0;
    int arrivals = 0;
    bool propagatingSleep = false;
    bool sleepConfirmed = false;
    bool propagatingWake = false;

protected:
    AMixerBase (int32_t id, const juce::String& name, double sampleRate, int numInputs, CompoundModule* parent,
                bool perInputVolume, bool stereo);

    // One call of input k's process member: a block (right is null for mono) or the probe (n = 0).
    uint32_t arrive (int k, float* left, float* right, int n, uint32_t latency, bool flag);

private:
    int inputListSize() const;
    ADspConnectable* inputPin (int i) const;
    bool inputHasSource (int i) const;
    void countAwake();
    void clearSums();
    uint32_t push (float* left, float* right, int n, uint32_t latency, bool flag);
    // Marks every pin fed by "Out" asleep or awake and tells its module.
    void tellDownstream (bool asleep);

    bool stereo;
    bool perInputVolume;
    OutputPinM* outMono = nullptr;
    OutputPinS* outStereo = nullptr;
};

// The mono mixer base: mono inputs "In 1" .. "In N", each bound to its own process member.
class AMixer : public AMixerBase
{
public:
    AMixer (int32_t id, const juce::String& name, double sampleRate, int numInputs, CompoundModule* parent,
            bool perInputVolume);

    template <int K>
    uint32_t process (float* block, int n, uint32_t latency, bool flag)
    {
        return arrive (K, block, nullptr, n, latency, flag);
    }

protected:
    void addInputPins();
};

// The stereo mixer base: stereo inputs "In 1" .. "In N".
class AMixerS : public AMixerBase
{
public:
    AMixerS (int32_t id, const juce::String& name, double sampleRate, int numInputs, CompoundModule* parent,
             bool perInputVolume);

    template <int K>
    uint32_t process (float* left, float* right, int n, uint32_t latency, bool flag)
    {
        return arrive (K, left, right, n, latency, flag);
    }

protected:
    void addInputPins();
};

// The concrete mixers: N inputs, with or without per-input volume.
template <int N, bool PerInputVolume>
class MonoMixer final : public AMixer
{
public:
    static_assert (N >= 2 && N <= kMaxInputs);

    // The base's arguments, as the module id table gives them (input count N, volume as named).
    MonoMixer (int32_t id, const juce::String& name, double sampleRate, int numInputs, CompoundModule* parent,
               bool perInputVolume)
        : AMixer (id, name, sampleRate, numInputs, parent, perInputVolume)
    {
        jassert (numInputs == N && perInputVolume == PerInputVolume);
        addInputPins();
    }

    MonoMixer (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent)
        : MonoMixer (id, name, sampleRate, N, parent, PerInputVolume)
    {
    }
};

template <int N, bool PerInputVolume>
class StereoMixer final : public AMixerS
{
public:
    static_assert (N >= 2 && N <= kMaxInputs);

    StereoMixer (int32_t id, const juce::String& name, double sampleRate, int numInputs, CompoundModule* parent,
                 bool perInputVolume)
        : AMixerS (id, name, sampleRate, numInputs, parent, perInputVolume)
    {
        jassert (numInputs == N && perInputVolume == PerInputVolume);
        addInputPins();
    }

    StereoMixer (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent)
        : StereoMixer (id, name, sampleRate, N, parent, PerInputVolume)
    {
    }
};

using Mixer2 = MonoMixer<2, false>;
using Mixer3 = MonoMixer<3, false>;
using Mixer4 = MonoMixer<4, false>;
using Mixer5 = MonoMixer<5, false>;
using Mixer6 = MonoMixer<6, false>;
using Mixer8 = MonoMixer<8, false>;
using Mixer16 = MonoMixer<16, false>;
using Mixer20 = MonoMixer<20, false>;

using Mixer2S = StereoMixer<2, false>;
using Mixer3S = StereoMixer<3, false>;
using Mixer4S = StereoMixer<4, false>;
using Mixer5S = StereoMixer<5, false>;
using Mixer6S = StereoMixer<6, false>;
using Mixer8S = StereoMixer<8, false>;
using Mixer16S = StereoMixer<16, false>;
using Mixer20S = StereoMixer<20, false>;

using Mixer2V = MonoMixer<2, true>;
using Mixer3V = MonoMixer<3, true>;
using Mixer4V = MonoMixer<4, true>;
using Mixer5V = MonoMixer<5, true>;
using Mixer6V = MonoMixer<6, true>;
using Mixer8V = MonoMixer<8, true>;

using Mixer2SV = StereoMixer<2, true>;
using Mixer3SV = StereoMixer<3, true>;
using Mixer4SV = StereoMixer<4, true>;
using Mixer5SV = StereoMixer<5, true>;
using Mixer6SV = StereoMixer<6, true>;
using Mixer8SV = StereoMixer<8, true>;
