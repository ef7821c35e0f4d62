#pragma once

#include "framework/graph/ADspModule.h"

#include <atomic>
#include <memory>

// A tape machine running down (stereo, id 183). With "Power" off it passes audio through. Switched on,
// it records its input into one second of buffer and plays the recording back at a speed that starts
// at 1 and is multiplied by "StopFactor" every 46 samples, until it halts and holds one value.
//
// The parameters may change on any thread: `changed` only records what they ask for, and `processS`
// takes it over at its next call.
class TapeStop : public ADspModule, public Observer
{
public:
    static constexpr uint32_t kLength = 44100;     // samples of recording, whatever the rate
    static constexpr int kSamplesPerStep = 46;     // output samples between speed multiplications
    static constexpr double kHaltSpeed = 1e-10;    // below this the speed is 0

    TapeStop (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~TapeStop() override;

    void reset() override {}
    void changed (Observable* source, ObsReason reason) override;
    void updateParams (int) override {}

    uint32_t processS (float* left, float* right, int n, uint32_t latency, bool flag);

    ADspParam* power;
    ADspParam* stopFactorParam;
    OutputPinS* out;

    std::unique_ptr<float[]> bufferL, bufferR; // zeroed: playback may touch the entry past the recording
    bool running = false;
    bool startPending = false;
    uint32_t recordCount = 0;
    float readPosition = 0.0f;
    float speed = 1.0f;
    int speedCounter = 0;

    // Written by `changed`: the last "Power" request (-1 none, 0 off, 1 on) and "StopFactor".
    std::atomic<int> powerRequest { -1 };
    std::atomic<float> stopFactor { 0.5f };

private:
    void takeRequests();
    void record (const float* left, const float* right, int n);
    void play (float* left, float* right, int n);
};
