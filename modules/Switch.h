#pragma once

#include "framework/graph/ADspModule.h"

#include <array>
#include <vector>

class EnumParam;
class TimeParam;

// Routing modules driven by "State", which they read at the slow parameter update, so a route
// changes only at a block boundary. The latency probe passes only along the chosen route.

// Two-way switch: "On" or "Off" reaches "Out". Sleep of either input is passed on to "Out", chosen
// or not. Mono (id 90) and stereo (id 91).
class Switch2 : public ADspModule
{
public:
    Switch2 (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);
    ~Switch2() override;

    void reset() override {}
    void updateParams (int n) override;

    uint32_t processOn (float* block, int n, uint32_t latency, bool flag);
    uint32_t processOff (float* block, int n, uint32_t latency, bool flag);
    uint32_t process2On (float* left, float* right, int n, uint32_t latency, bool flag);
    uint32_t process2Off (float* left, float* right, int n, uint32_t latency, bool flag);

    EnumParam* state;
    bool isOn = false;

private:
    uint32_t pass (bool passing, float* left, float* right, int n, uint32_t latency, bool flag);
};

// N-to-1 selector: one of "In 1" .. "In N" reaches "Output", which sleeps exactly while the chosen
// input sleeps. The entries of "State" are the inputs' names, rebuilt whenever an input notifies
// (a rename). Mono with 2..12 inputs, stereo with 2..8.
class SwitchN1 : public ADspModule, public Observer
{
public:
    static constexpr int kMaxMono = 12;
    static constexpr int kMaxStereo = 8;

    SwitchN1 (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent,
              int inputs);
    ~SwitchN1() override;

    void inputSleeping (ADspConnectable* input, bool sleeping) override;
    void reset() override {}
    void resetLatencyCalc() override {}
    void updateParams (int n) override;
    void changed (Observable* source, ObsReason reason) override;

    // Input K + 1's process functions: a data block on an input that is not chosen answers 0,
    // the probe there -1.
    template <int K>
    uint32_t processm (float* block, int n, uint32_t latency, bool flag);
    template <int K>
    uint32_t processs (float* left, float* right, int n, uint32_t latency, bool flag);

    const int inputCount;
    const bool stereo;
    int selected = -1;
    std::array<bool, kMaxMono> inputAsleep {};
    int announcedSleep = -1; // 0 awake, 1 asleep, -1 not yet
    EnumParam* state;

private:
    uint32_t pass (int k, float* left, float* right, int n, uint32_t latency, bool flag);
    void announce();
    juce::StringArray inputNames() const;
};

// 1-to-N router: "In" goes to one of "Out 0" .. "Out N-1", cross-faded linearly over "Smooth"
// (0..50 ms) when the choice changes; "Selected" carries the chosen output's number. Only the
// chosen output, and during a fade the fading-out one, are awake. Mono and stereo, 2..8 outputs.
class Switch1N : public ADspModule, public Observer
{
public:
    static constexpr int kMaxOutputs = 8;
    static constexpr int kBlock = 64;

    Switch1N (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent,
              int outputs);
    ~Switch1N() override;

    void inputSleeping (ADspConnectable* input, bool sleeping) override;
    void postLoad() override;
    void reset() override;
    void resetLatencyCalc() override;
    void updateParams (int n) override;
    void changed (Observable* source, ObsReason reason) override;

    uint32_t process1 (float* block, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    // Announces each routed output whose sleep state differs from the last one announced.
    void sendSleepEvents();

    const int outputCount;
    const bool stereo;
    int selected = -1;
    int previous = -1;
    int fadeLength = 0;
    int fadeRemaining = 0;
    float fadeStep = 1.0f;
    float gainOut = 1.0f, gainIn = 1.0f;
    // Set from construction: the first choice is made without a fade even before the host's
    // latency reset.
    bool cutFade = true;
    bool inputAsleep = false;
    std::array<int, kMaxOutputs> outputState;
    std::array<float, kBlock> selectionBlock {};
    EnumParam* state;
    TimeParam* smooth;
    OutputPinM* selectedOut;

private:
    uint32_t route (float* left, float* right, int n, uint32_t latency, bool flag);
    uint32_t sendTo (int d, float* left, float* right, int n, uint32_t latency, bool flag);
    void tell (int d, bool asleep);
    juce::StringArray outputNames() const;

    ADspConnectable* input;
};
