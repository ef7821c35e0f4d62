#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// The level window of a gain computer: the squared detector values of the last windowLength
// samples and their running sum.
class Sensor
{
public:
    static constexpr int maxLength = 44100;

    virtual ~Sensor() = default;

    // Empties the window and keeps its length.
    void clear() noexcept;

    int32_t windowLength = 0;   // 0 until the first cookProperties
    float windowScale = 1.0f;   // 1 / windowLength
    double sum = 0.0;           // never below 0
    int32_t writeIndex = 0;     // the oldest entry, replaced next
    std::array<float, maxLength> ring {};
};

// Gain computer of the compressors and expanders. Per sample it measures the RMS level of a detector
// signal over the window, looks the level up in a table of gain factors (the static curve: a
// compressor curve with a soft knee, or a downward expander), moves the applied gain towards that
// factor with separate falling and rising step factors and an optional hold, and applies the gain
// and the make-up factor to the audio.
//
// The owner writes the settings below on the audio thread, then calls cookProperties, which
// publishes the curve settings and marks the table dirty. The table is rebuilt on the message thread
// by initDbTable into the table not in use, then switched in with one pointer store; the sample
// operations read the current table afresh for every sample.
class Compressor
{
public:
    static constexpr int tableSize = 10000;
    static constexpr float tableStep = 0.0002f;   // level step between entries

    Compressor (float sampleRate, float threshold, float ratio, float attackMs, float releaseMs, float kneeDb,
                bool autoGain, bool expander);
    virtual ~Compressor() = default;

    Compressor (const Compressor&) = delete;
    Compressor& operator= (const Compressor&) = delete;

    // Derives the window length, hold lengths, make-up gain and step factors from the settings,
    // publishes the curve settings and marks the table for rebuilding. Never touches the gain, the
    // hold counts or the tables. Audio thread (the owner's parameter pass).
    void cookProperties() noexcept;

    // Rebuilds the curve into the table not in use and makes it current. Message thread. When the
    // owner was publishing settings at that moment, nothing is built and the table stays dirty for
    // the next pass; returns whether a table was built.
    bool initDbTable();

    // Clears tableDirty and rebuilds when it was set (the owner's background pass).
    void rebuildIfDirty();

    // One sample step each; they return the gain after the step (without the make-up factor).
    float processSampleS (float& left, float& right) noexcept;
    float processScSampleS (float& left, float& right, float scLeft, float scRight, float floor) noexcept;
    float processSample (float& sample) noexcept;
    float processScSample (float& sample, float sc, float floor) noexcept;

    // Empties the level window; gain, hold counts and tables stay.
    void resetWindow() noexcept { sensor->clear(); }

    const Sensor& window() const noexcept { return *sensor; }
    // The table the sample operations read now.
    const std::atomic<float>* table() const noexcept { return currentTable.load (std::memory_order_acquire); }

    // Settings (the owner writes them, then calls cookProperties).
    float sampleRate;
    float kneeDb;
    float threshold;     // linear, 10^(thresholdDb / 20)
    float thresholdDb;
    float ratio;         // slope of the curve above the threshold: 1.0 is 1:1, 0.25 is 4:1
    float attackMs, releaseMs;
    float holdMs = 0.0f;
    float rmsMs = 1.0f;
    bool autoGain;
    const bool expander;

    // Derived by cookProperties.
    float makeupGain = 1.0f;
    float fallFactor = 1.0f, riseFactor = 1.0f;
    int32_t fallHoldSamples = 0, riseHoldSamples = 0;

    // Running state.
    int32_t fallHoldCount = 0, riseHoldCount = 0;
    float gain = 1.0f;

    // Set by cookProperties, cleared by the rebuild.
    std::atomic<bool> tableDirty { false };

private:
    struct Curve
    {
        float thresholdDb, threshold, ratio, kneeDb;
    };

    // The curve settings are handed to the message thread as one snapshot: the audio thread makes
    // the sequence odd while it writes them, and a reader that saw an odd or changed sequence
    // read a torn set and tries again on the next pass.
    void publishCurve() noexcept;
    bool readCurve (Curve& c) const noexcept;
    static void buildCompressorCurve (const Curve& c, std::atomic<float>* dest);
    static void buildExpanderCurve (const Curve& c, std::atomic<float>* dest);

    float detect (float d) noexcept;
    template <bool withFloor>
    float step (float target, float floor) noexcept;

    std::unique_ptr<Sensor> sensor;
    // Entries are relaxed atomics: a sample operation that loaded the old table pointer just before a
    // switch may still read from it while the next rebuild, one background pass later, writes it.
    std::unique_ptr<std::array<std::atomic<float>, tableSize>> tableA, tableB;
    std::atomic<const std::atomic<float>*> currentTable;

    std::atomic<uint32_t> curveSequence { 0 };
    std::atomic<float> publishedThresholdDb { 0.0f }, publishedThreshold { 1.0f }, publishedRatio { 1.0f },
        publishedKneeDb { 0.0f };
};
