#pragma once

#include "framework/graph/ADspModule.h"
#include "framework/graph/DeferredChanges.h"
#include "framework/threads/Snapshot.h"

#include <atomic>

class IntegerParam;
class QrTimeParam;

// A tape track in memory: records its input while playing, recording and armed, and plays back in
// `tick` at "Speed" 0.5..2, forwards or backwards, without looping. The input is never passed on;
// "Out" carries playback only. A transport in the same compound drives "Play", "Record", "Rewind"
// and "Position" of every recorder at once.
//
// "Seconds" replaces the recording with a silent one of that length. The buffers are allocated
// off the audio thread (a change arriving there waits for the background pass), zeroed lazily by
// the system, published with one pointer exchange and freed once no audio block can still read
// them. A failed allocation leaves the recorder without a buffer: it then neither records nor plays.
class Recorder : public ADspModule, public Observer
{
public:
    Recorder (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent, bool stereo);
    ~Recorder() override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    void inputSleeping (ADspConnectable* input, bool isSleeping) override;
    void tick (int n) override;
    bool needsTick() override { return true; }
    void reset() override;
    void updateParams (int) override {}
    void backgroundTasks() override;
    // A graph that keeps the default "Seconds" sets nothing: the buffer of that length comes here.
    void postLoad() override;
    void changed (Observable* source, ObsReason reason) override;

    // The recording as it stands: samples per channel (0 without a buffer), a channel's samples
    // (null without), the play and record position in samples. Not for the audio thread's rivals
    // to hold on to: the next "Seconds" frees the buffers.
    uint32_t bufferLength() const;
    const float* bufferChannel (int channel) const;
    double playPosition() const { return position.load (std::memory_order_relaxed); }
    bool outputAsleep() const { return outputSleeping.load (std::memory_order_relaxed); }

    const bool stereo;
    IntegerParam* secondsParam;
    IntegerParam* playParam;
    QrTimeParam* positionParam;
    ADspParam* speedParam;
    IntegerParam* directionParam;
    IntegerParam* armParam;
    IntegerParam* recordParam;
    IntegerParam* stopParam;
    IntegerParam* rewindParam;

private:
    struct Tape : Snapshot
    {
        ~Tape() override;
        float* channels[2] { nullptr, nullptr };
        uint32_t length = 0;
    };

    void react (Observable* source);
    void replaceTape (int seconds);
    void record (const float* left, const float* right, int n);
    void setPosition (double samples);
    // Announces the output's sleep state downstream when it differs from the last announced one.
    void announceSleep (bool sleeping);
    void propagateSleep (bool sleeping);

    OutputPinM* monoOut = nullptr;
    OutputPinS* stereoOut = nullptr;
    std::atomic<Tape*> tape { nullptr };
    std::atomic<double> position { 0.0 };
    std::atomic<float> positionSeconds { -1.0f };
    std::atomic<int32_t> playing { 0 }, recording { 0 }, armed { 0 }, direction { 0 };
    int32_t seconds = 0;
    std::atomic<bool> outputSleeping { true }, announced { false };
    DeferredChanges lateChanges;
};
