#pragma once

#include "framework/graph/ADspModule.h"

#include <atomic>

class IntegerParam;
class QrTimeParam;

// The transport of a multitrack set-up: its buttons drive every module of its own compound through
// the parameters of the same names ("Play", "Record", "Rewind", "Position"), in particular every
// Recorder. It keeps its own position, shows it in "Position" (up to 600 s; the count goes on), and
// puts the process-wide sample clock there when playing or recording starts. No pins.
//
// Playing starts with "Play" or "Record" and ends only with "Stop" (any change of it); "Play" and
// "Record" set to 0 snap back to 1. "Ffwd" and "Rew" wind by 8 samples per sample while held (the
// other modules stop playing meanwhile) and hand every "Position" the transport position on release;
// while recording they do nothing. "GoEnd" sets "tPos", which no module of this system has.
class QrTransport : public ADspModule, public Observer
{
public:
    QrTransport (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~QrTransport() override;

    void tick (int n) override;
    bool needsTick() override { return true; }
    void reset() override;
    void updateParams (int) override {}
    void changed (Observable* source, ObsReason reason) override;

    // Sets every parameter of that exact name on every module of the owning compound (this one
    // included). Walks the lists in place: it runs on the audio thread for MIDI and automation and
    // allocates nothing.
    void setAllParams (const char* paramName, float value);

    double transportPosition() const { return position.load (std::memory_order_relaxed); }
    bool isPlaying() const { return playing.load (std::memory_order_relaxed) != 0; }
    bool isRecording() const { return recording.load (std::memory_order_relaxed) != 0; }

    QrTimeParam* positionParam;
    IntegerParam* playParam;
    IntegerParam* recordParam;
    IntegerParam* goStartParam;
    IntegerParam* goEndParam;
    IntegerParam* ffwdParam;
    IntegerParam* rewParam;
    ADspParam* slowSpeedParam;
    ADspParam* fastSpeedParam;
    ADspParam* speedDelayParam;
    IntegerParam* stopParam;

private:
    void react (ADspParam* source, float value);
    void wind (std::atomic<int32_t>& flag, float value);
    void moveClockHere();

    std::atomic<double> position { 0.0 };
    std::atomic<int32_t> playing { 0 }, recording { 0 }, fastForward { 0 }, rewinding { 0 };
    int32_t lastStop = 0, lastGoStart = 0, lastGoEnd = 0;
    float slowSpeed = 1.4f, fastSpeed = 2.0f, speedDelay = 2.0f;
};
