#pragma once

#include "framework/graph/ADspModule.h"
#include "framework/graph/DeferredChanges.h"

#include <array>
#include <mutex>

class QrLabel;

// Holds a mutex locked for its lifetime.
class OruLock
{
public:
    explicit OruLock (std::mutex* m) : mutex (m) { mutex->lock(); }
    virtual ~OruLock() { mutex->unlock(); }
    OruLock (const OruLock&) = delete;
    OruLock& operator= (const OruLock&) = delete;

private:
    std::mutex* mutex;
};

// A control surface of six channel strips over channels 1..16 of the loaded graph: each strip
// mirrors the like-named controls of its channel ("L-3" for "Level3" on channel 3, "Solo 3", "Eq-3",
// the "Top-3" and "Bottom-3" labels ...) and drives VU meter k ("VU-k") from the channel's meter
// output ("VuOut<n>"). "ScrollLeft" and "ScrollRight" move the window (offset 0..10). The strip
// values are read at each refresh (load and scroll); editing a strip writes through to the control
// it mirrors. A strip whose channel lacks a control mirrors nothing for it. No pins, no audio.
class QrMultitracker : public ADspModule, public Observer
{
public:
    static constexpr int kStrips = 6;
    static constexpr int kFamilies = 19;
    static constexpr int kMeterSources = 20;
    static constexpr int kMaxOffset = 10;

    QrMultitracker (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~QrMultitracker() override;

    void postLoad() override;
    void reset() override {}
    void updateParams (int) override {}
    void backgroundTasks() override;
    void changed (Observable* source, ObsReason reason) override;

    // Binds the strips to the channels of the present offset.
    void refresh();

    int offset() const { return scrollOffset; }
    // The strip parameter of a family (index into the family list) and strip (0..5), and the graph
    // control it mirrors (null when none).
    ADspParam* strip (int family, int stripIndex) const { return strips[(size_t) family][(size_t) stripIndex]; }
    ADspParam* mirrored (int family, int stripIndex) const { return references[(size_t) family][(size_t) stripIndex]; }
    QrLabel* topLabel (int stripIndex) const { return top[(size_t) stripIndex]; }
    QrLabel* bottomLabel (int stripIndex) const { return bottom[(size_t) stripIndex]; }

    ADspParam* scrollLeft;
    ADspParam* scrollRight;

private:
    void react (Observable* source);
    void bindStrip (CompoundModule& root, int stripIndex, int channel);

    std::array<std::array<ADspParam*, kStrips>, kFamilies> strips {};
    std::array<std::array<ADspParam*, kStrips>, kFamilies> references {};
    std::array<QrLabel*, kStrips> top {}, bottom {};
    std::array<ADspParam*, kStrips> meters {};
    std::array<OutputPinM*, kMeterSources> meterSources {};
    int scrollOffset = 0;
    bool refreshing = false;
    bool refreshedOnce = false;
    DeferredChanges lateChanges;
};
