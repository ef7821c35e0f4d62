#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

// Wavetable oscillator records: one precomputed wave cycle plus the state that plays it back as a
// control signal. Shapes: 0 "Sine", 1 "Square", 2 "Triangle", 3 "Saw Up", 4 "Saw Dn"; any other
// shape leaves the table as it is. Offset modes: 2 hangs the wave from 1, 1 centres it on 0.5,
// anything else stands it on 0.

namespace wavetable
{
constexpr int64_t maxLength = 8000;
constexpr int bandCount = 9;
constexpr int64_t bandLength = 1024;

// Value the wave rests on for the given offset mode and depth.
double baseValue (int32_t offsetMode, double depth);
// Wraps a table position into [0, length); non-finite positions become 0. Inline: the engine
// tick wraps channel oscillators.
inline float wrap (float x, int64_t length)
{
    const auto len = (float) length;
    // The usual cases first: already in range, or one length past it (x >= len keeps x - len >= 0).
    if (x >= 0.0f && x < len)
        return x;
    if (x >= len && x - len < len)
        return x - len;
    if (x >= len)
    {
        x -= len;
        if (x >= len)
            x = std::fmod (x, len);
    }
    if (x < 0.0f)
    {
        x += len;
        if (x < 0.0f)
            x = std::fmod (x, len) + len;
        if (x >= len) // a tiny negative value rounds up to the length itself
            x = 0.0f;
    }
    return std::isfinite (x) ? x : 0.0f;
}
// Band table used for a playback frequency: the number of octave thresholds (C1..C9) reached, at most 8.
int bandIndexFor (float hz);
} // namespace wavetable

// Double-precision table read one entry at a time, stepping every `samplesPerStep` samples.
// Owned by one control oscillator and used only on the audio thread.
class Modulator
{
public:
    std::array<double, wavetable::maxLength> table {};
    double depth = 1.0;
    double stepCounter = 0.0;
    double samplesPerStep = 2.75625;
    double width = 0.5;
    double phase = 0.0;
    float frequency = 2.0f;
    int64_t index = 0;
    double sampleRate = 44100.0;
    int64_t length = wavetable::maxLength;
    int32_t offsetMode = 2;
    int32_t shape = 0;
    uint32_t edgeRamp = 0;

    void initLookupTable();
    void setFrequency (float hz);
    // Plays the frequency at another sample rate: the cycle keeps its length in seconds.
    void setSampleRate (double sr);
    void setPeriodSamples (double samples);
    void setDepth (double newDepth);
    void setShape (int newShape);
    void setPhase (double p);
    void resetPhase();

    double nextValue() noexcept
    {
        stepCounter += 1.0;
        if (stepCounter >= samplesPerStep)
        {
            stepCounter -= samplesPerStep;
            index = index + 1 >= length ? 0 : index + 1;
        }
        return table[(size_t) index];
    }

private:
    // Length and step of the table for `frequency` at `sampleRate`, and the table rebuilt.
    void fitCycle();
};

// Single-precision table read at a fractional phase, with nine band-limited "Saw Up" tables chosen by
// the playback frequency; each rises over the plain "Saw Up"'s range, as that does.
//
// Storage: with `Storage::shared` (the default, for the thousands of channel oscillators) equal tables
// are built once and shared between records; a rebuild then looks the table up under a lock and may
// allocate, so it belongs on the message thread, and it may free the table it replaces, so an owner
// that reads the record on the audio thread serialises rebuilds with reads. With `Storage::own` the
// record keeps a private table that `initLookupTable` refills in place without allocating or locking,
// for owners that rebuild on the audio thread. Band-limited tables are always shared: the shapes of
// the nine bands at the standard length of 1024 are built once when the library loads, and a record
// keeps only its base and scale.
class Modulator2
{
    // First, with the fields advance and readValue use, so that stepping a record reads one cache
    // line.
    const float* table;

public:
    enum class Storage { shared, own };

    explicit Modulator2 (Storage storage = Storage::shared);
    ~Modulator2();
    Modulator2 (const Modulator2&) = delete;
    Modulator2& operator= (const Modulator2&) = delete;

    int32_t bandIndex = 0;
    bool interpolate = false;
    bool bandLimited = false;
    float depth = 1.0f;
    float width = 0.5f;
    float phaseOffset = 0.0f;
    float frequency = 2.0f;
    float increment = 8000.0f * 2.0f / 44100.0f;
    float phase = 0.0f;
    float sampleRate = 44100.0f;
    float period = 22050.0f;
    int64_t length = wavetable::maxLength;
    int32_t offsetMode = 2;
    int32_t shape = 0;

    void initLookupTable();
    void setFrequency (float hz);
    void setSampleRate (float sr);
    void setDepth (float newDepth);
    void setShape (int newShape);
    void setWidth (float w);
    void setPhaseOffset (float p);
    // Puts the record in step with a sample position on the oscillator clock (negative before its
    // origin): every record with the same period and offset sits at the same place of its cycle, and
    // the place runs on without a step wherever the position does. speed is the oscillator speed
    // factor.
    void syncToClock (int64_t position, float speed);
    // The two halves of syncToClock: the place within the cycle that the position gives (it depends
    // on the period, not on the phase), and putting the record there.
    uint32_t clockPlace (int64_t position, float speed) const;
    void syncToPlace (uint32_t place, float speed) noexcept
    {
        phase = wavetable::wrap ((float) (length - 1) * phaseOffset + (float) place * (speed * increment), length);
    }
    // The same at the process-wide sample clock's position.
    void syncToGlobalClock (float speed);
    void resetPhase();
    void setBandLimited (bool on);
    void setInterpolate (bool on) { interpolate = on; }

    void advance (float samples) noexcept { phase = wavetable::wrap (phase + samples * increment, length); }

    float readValue() const noexcept
    {
        const auto i = (int64_t) phase;
        if (readsBandTable())
            return bandValue (bandIndex, i);
        if (interpolate)
        {
            const auto j = i + 1 >= length ? i + 1 - length : i + 1;
            return table[i] + (table[j] - table[i]) * (phase - (float) i);
        }
        return table[i];
    }

    // The wave for every shape outside band-limited mode; entries 0 .. length - 1 are valid.
    const float* tableData() const noexcept { return table; }
    // Whether readValue reads the band tables: a band-limited "Saw Up" once they are built. In
    // band-limited mode the other shapes play their plain table.
    bool readsBandTable() const noexcept { return bandLimited && shape == 3 && bandShapes != nullptr; }
    // Whether readValue reads tableData at the whole part of the phase, neither interpolating nor
    // reading a band table.
    bool readsPlainTable() const noexcept { return ! interpolate && ! readsBandTable(); }
    // Entry i of band table b as last built; before any band-limited build, the plain table entry.
    float bandValue (int b, int64_t i) const noexcept;
    // The nine lines "Wavetable b : min --> max" describing what a band-limited "Saw Up" build with the
    // current length, depth and offset mode writes (min and max run over all bands, starting at 0).
    std::string describeBandTables() const;

    struct SharedTable;
    struct BandShapes;

private:
    std::shared_ptr<const SharedTable> sharedTable;
    std::unique_ptr<float[]> ownTable;
    std::shared_ptr<const BandShapes> bandShapes;
    double bandBase = 0.0;
    double bandScale = 0.0;

    void fillTable (float* dest) const;
    void buildBandTables();
};
