#pragma once

#include "framework/graph/ADspModule.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class EnumParam;

// What a scope display draws: the last complete frame of each channel (empty until one completes)
// and the scale values that go with it.
struct ScopeView
{
    std::vector<float> left, right;
    float yGain = 1.0f;
    float yPos = 0.0f;
    int32_t channelMode = 1; // 0 left, 1 overlaid, 2 right
    bool recentTriggerL = false, recentTriggerR = false;
};

// Passes audio through unchanged and cuts it into display frames on the way: stretches of a fixed
// length that start at a rising crossing of "Trigger Value", or run free when there is none. Only one
// of its inputs is in use: connecting one disconnects the other's source.
//
// The audio thread publishes each finished frame and the scale values under a sequence count
// (odd while it writes); readView copies them on any thread and tries again when a write came
// between, so the audio thread never waits and no reader sees half a frame.
class OscilloscopeModule : public ADspModule
{
public:
    static constexpr int kBufferLength = 44100;
    static constexpr int kXDivisions = 10;
    static constexpr int kYDivisions = 4;
    // Samples per millisecond of a frame, whatever the sample rate.
    static constexpr float kSamplesPerMs = 44.100002f;

    // One channel's capture.
    struct Channel
    {
        Channel();
        std::unique_ptr<float[]> trigBuf, freeBuf, frame;
        int32_t trigCount = 0, freeCount = 0, frameCount = 0;
        std::atomic<int32_t> frameLength { 0 }; // of `frame`
        bool triggered = false;
        std::atomic<bool> recentTrigger { false };
        int32_t sinceTrigger = 0;
    };

    OscilloscopeModule (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~OscilloscopeModule() override;

    void monoInputConnected (InputPinM* pin) override;
    void stereoInputConnected (InputPinS* pin) override;
    void reset() override {}
    void updateParams (int n) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    // Captures one block of the left channel.
    void doLeftChannel (const float* block, int n);
    // An entry text as a number; 0 when it is none.
    static float convertStringToFloat (const juce::String& text);

    // Copies what a display draws. Any thread.
    void readView (ScopeView& view) const;

    InputPinS* inS;
    OutputPinS* outS;
    InputPinM* inM;
    OutputPinM* outM;
    EnumParam* xScaleParam;
    ADspParam* triggerValue;
    EnumParam* triggerStatus;
    EnumParam* channelModeParam;
    EnumParam* yScaleParam;
    ADspParam* yPosParam;

    std::atomic<float> yGain { 1.0f };
    std::atomic<float> yPos { 0.0f };
    float xScale = 0.1f;
    float yScale = 0.25f;
    int32_t lastYIndex = 7;
    int32_t lastXIndex = 4;
    int32_t frameLength = 44;
    std::atomic<int32_t> channelMode { 1 };
    Channel left, right;

private:
    void capture (Channel& c, const float* x, int n);
    // The first k in from..n-2 with x[k] <= level < x[k + 1], or -1.
    int findCrossing (const float* x, int from, int n);
    void completeFrame (Channel& c);
    void beginWrite() noexcept;
    void endWrite() noexcept;

    std::array<float, 10> xScaleValues {};
    std::array<float, 20> yScaleValues {};
    std::atomic<uint32_t> sequence { 0 };
};
