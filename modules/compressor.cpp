/*
 * Turns settings into per-sample constants and a table of gain factors, and applies them to audio
 * one sample at a time. cookProperties publishes a snapshot of the curve settings and raises
 * tableDirty; rebuildIfDirty takes that snapshot on the message thread and fills the idle table. A
 * sample operation passes its detector value through detect, which returns the factor for the
 * window's level, then through step, which moves the stored gain. Window, hold counts and gain
 * carry over between samples, so calls on one object must follow the signal's order.
 */
#include "modules/compressor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A squared detector value above this reads the top of the table whatever else the window holds
// (alone in the longest window its mean is 4, a level of 2.0), so limiting it there changes no
// lookup and keeps the window sum finite. Values that are not finite enter as silence.
constexpr float maxSquare = 4.0f * (float) Sensor::maxLength;

// 1 / whole samples of t ms at the rate; a time shorter than one sample (or not a number) steps at once.
float stepFactor (float ms, float rate) noexcept
{
    // At 44100 Hz, 10 ms is 441 samples and a factor of 1/441. The factor stays between 0 and 1,
    // so a step cannot overshoot its target.
    const double samples = std::trunc ((double) (ms * rate) / 1000.0);
    return samples >= 1.0 ? (float) (1.0 / samples) : 1.0f;
}

// trunc(ms / 1000 * rate) in single precision, limited to lo..hi (lo for a value that is not a number).
int32_t samplesOf (float ms, float rate, int32_t lo, int32_t hi) noexcept
{
    // The first test is negated so that NaN, which fails it, lands on lo; the second runs before
    // the cast, because a float beyond the int32_t range cannot be converted.
    const float n = std::trunc (ms * 0.001f * rate);
    if (! (n >= (float) lo))
        return lo;
    return n >= (float) hi ? hi : (int32_t) n;
}

double levelDb (float v)
{
    // The floor of 1e-24 (-480 dB) keeps a level of 0 from becoming minus infinity.
    return 20.0 * std::log10 (std::max ((double) v, 1e-24));
}
} // namespace

// Sum and ring must be emptied together, because detect subtracts from the sum the entry it
// replaces. The ring is wiped beyond windowLength too, so a window that grows later meets no old
// squares.
void Sensor::clear() noexcept
{
    sum = 0.0;
    writeIndex = 0;
    std::fill (ring.begin(), ring.end(), 0.0f);
}

Compressor::Compressor (float rate, float thresholdLinear, float ratioValue, float attack, float release, float knee,
                        bool autoGainOn, bool expanderMode)
    : sampleRate (rate), kneeDb (knee), threshold (thresholdLinear),
      thresholdDb ((float) (20.0 * std::log10 (std::max ((double) thresholdLinear, 1e-24)))), ratio (ratioValue),
      attackMs (attack), releaseMs (release), autoGain (autoGainOn), expander (expanderMode),
      sensor (std::make_unique<Sensor>()), tableA (std::make_unique<std::array<std::atomic<float>, tableSize>>()),
      tableB (std::make_unique<std::array<std::atomic<float>, tableSize>>()), currentTable (tableA->data())
{
    // Both tables start at unity, so detect asks for a gain of 1 until the first rebuild; the call
    // below marks the table dirty but builds nothing.
    for (auto* t : { tableA.get(), tableB.get() })
        for (auto& e : *t)
            e.store (1.0f, std::memory_order_relaxed);
    cookProperties();
}

void Compressor::cookProperties() noexcept
{
    const int32_t n = samplesOf (rmsMs, sampleRate, 1, Sensor::maxLength);
    if (n != sensor->windowLength)
    {
        // The old sum does not fit a new length, and writeIndex may lie beyond its end, so the
        // window restarts empty. The lower limit of 1 sample keeps windowScale finite.
        sensor->windowLength = n;
        sensor->clear();
        sensor->windowScale = 1.0f / (float) n;
    }

    const int32_t hold = samplesOf (holdMs, sampleRate, 0, std::numeric_limits<int32_t>::max() / 2);
    // Hold delays the release movement, which is the rise of the gain in a compressor and its fall
    // in an expander.
    riseHoldSamples = expander ? 0 : hold;
    fallHoldSamples = expander ? hold : 0;

    // Offsets what the curve takes from a 0 dB level above the knee: threshold -20 dB and ratio
    // 0.25 give -5 + 20 = 15 dB, a factor of about 5.62.
    makeupGain = autoGain ? (float) std::pow (10.0, (double) (thresholdDb * ratio - thresholdDb) / 20.0) : 1.0f;

    if (expander)
    {
        // An expander opens on a loud signal, so its attack is the rise; a compressor attacks by
        // falling.
        riseFactor = stepFactor (attackMs, sampleRate);
        fallFactor = stepFactor (releaseMs, sampleRate);
    }
    else
    {
        fallFactor = stepFactor (attackMs, sampleRate);
        riseFactor = stepFactor (releaseMs, sampleRate);
    }

    publishCurve();
    tableDirty.store (true, std::memory_order_release);
}

void Compressor::publishCurve() noexcept
{
    const uint32_t s = curveSequence.load (std::memory_order_relaxed);
    curveSequence.store (s + 1, std::memory_order_relaxed);
    // The fence keeps the odd sequence ahead of the fields, and the last release store keeps the
    // fields ahead of the even one.
    std::atomic_thread_fence (std::memory_order_release);
    publishedThresholdDb.store (thresholdDb, std::memory_order_relaxed);
    publishedThreshold.store (threshold, std::memory_order_relaxed);
    publishedRatio.store (ratio, std::memory_order_relaxed);
    publishedKneeDb.store (kneeDb, std::memory_order_relaxed);
    curveSequence.store (s + 2, std::memory_order_release);
}

bool Compressor::readCurve (Curve& c) const noexcept
{
    const uint32_t before = curveSequence.load (std::memory_order_acquire);
    c.thresholdDb = publishedThresholdDb.load (std::memory_order_relaxed);
    c.threshold = publishedThreshold.load (std::memory_order_relaxed);
    c.ratio = publishedRatio.load (std::memory_order_relaxed);
    c.kneeDb = publishedKneeDb.load (std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_acquire);
    return (before & 1u) == 0 && curveSequence.load (std::memory_order_relaxed) == before;
}

void Compressor::rebuildIfDirty()
{
    // Cleared before the build, so settings published while the table is being filled raise it
    // again for another pass.
    if (tableDirty.exchange (false, std::memory_order_acq_rel))
        initDbTable();
}

bool Compressor::initDbTable()
{
    Curve c;
    if (! readCurve (c))
    {
        tableDirty.store (true, std::memory_order_release);
        return false;
    }
    auto* dest = currentTable.load (std::memory_order_relaxed) == tableA->data() ? tableB->data() : tableA->data();
    if (expander)
        buildExpanderCurve (c, dest);
    else
        buildCompressorCurve (c, dest);
    // Release order makes the filled entries visible to detect, which loads this pointer with
    // acquire.
    currentTable.store (dest, std::memory_order_release);
    return true;
}

// Unity up to the knee, the slope R above it, and between them the quadratic that joins both:
// out = L + (R - 1) (L - lo)^2 / 2K. A knee of 0 dB is taken as 0.1 dB.
void Compressor::buildCompressorCurve (const Curve& c, std::atomic<float>* dest)
{
    const double K = c.kneeDb == 0.0f ? 0.1 : (double) c.kneeDb;
    const double T = c.thresholdDb, R = c.ratio;
    const auto lo = (float) (T - K / 2.0), hi = (float) (T + K / 2.0);
    const auto loLin = (float) std::pow (10.0, lo / 20.0), hiLin = (float) std::pow (10.0, hi / 20.0);
    // m is the output rise across the knee. For T = -20, K = 10, R = 0.25: lo = -25 and m = 6.25;
    // at L = -20, t = 0.5, w = -21.875 and out = -20.9375, an entry of about 0.898.
    const double m = (T - lo) + (hi - T) * R;
    float v = 0.0f;
    for (int i = 0; i < tableSize; ++i, v += tableStep)
    {
        double entry = 1.0;
        // Entry 0 has v = 0 and keeps unity here, which also avoids a division by 0.
        if (v > loLin)
        {
            const double L = levelDb (v);
            double out;
            if (v > hiLin)
                out = T + (L - T) * R;
            else
            {
                const double t = (L - lo) / K;
                const double w = lo + t * m;
                out = w + (L - w) * (1.0 - t);
            }
            entry = std::pow (10.0, out / 20.0) / (double) v;
        }
        dest[i].store ((float) entry, std::memory_order_relaxed);
    }
}

// Unity at and above the threshold; below it every dB of input becomes 1/R dB of output.
void Compressor::buildExpanderCurve (const Curve& c, std::atomic<float>* dest)
{
    const double T = c.thresholdDb;
    const double invR = 1.0 / ((double) c.ratio + 1e-24);
    // Starts just above 0 to keep the division by v defined; the offset is lost in rounding once
    // tableStep is added.
    float v = 1e-20f;
    for (int i = 0; i < tableSize; ++i, v += tableStep)
    {
        double entry = 1.0;
        // With T = -40 and ratio 0.5, -50 dB in becomes -40 - 10 * 2 = -60 dB out, a factor of
        // about 0.316.
        if (! (v >= c.threshold))
            entry = std::pow (10.0, (T + (levelDb (v) - T) * invR) / 20.0) / (double) v;
        dest[i].store ((float) entry, std::memory_order_relaxed);
    }
}

// One value into the window; returns the table's factor for the window's RMS level.
inline float Compressor::detect (float d) noexcept
{
    float s = d * d;
    if (! (s <= maxSquare))
        s = s < std::numeric_limits<float>::infinity() ? maxSquare : 0.0f;

    Sensor& w = *sensor;
    const int32_t i = w.writeIndex;
    // Swaps the oldest square for the new one instead of adding up the window. Rounding could
    // leave the sum slightly negative, and its root would be NaN, hence the clamp.
    const double sum = w.sum + (double) s - (double) w.ring[(size_t) i];
    w.sum = sum > 0.0 ? sum : 0.0;
    w.ring[(size_t) i] = s;
    w.writeIndex = i + 1 == w.windowLength ? 0 : i + 1;

    const float ms = (float) (w.sum * (double) w.windowScale) + 1e-20f;
    // A level of 0.5 reads entry 2500; levels from about 2.0 up share the last entry.
    float x = std::sqrt (ms) * 5000.0f; // 1 / tableStep
    x = x < (float) (tableSize - 1) ? x : (float) (tableSize - 1);
    return currentTable.load (std::memory_order_acquire)[(int32_t) x].load (std::memory_order_relaxed);
}

template <bool withFloor>
inline float Compressor::step (float target, float floor) noexcept
{
    if (fallHoldCount > 0)
        --fallHoldCount;
    if (riseHoldCount > 0)
        --riseHoldCount;
    if (! (target >= gain))
    {
        if (fallHoldCount <= 0)
        {
            // A falling step re-arms the hold on rising. With 3 samples, the next two steps wait
            // and the third may rise.
            riseHoldCount = riseHoldSamples;
            gain += (target - gain) * fallFactor;
        }
    }
    else if (riseHoldCount <= 0)
    {
        fallHoldCount = fallHoldSamples;
        gain += (target - gain) * riseFactor;
    }
    // The floor goes into the stored gain, so the next step starts from it.
    if constexpr (withFloor)
        gain = std::max (floor, gain);
    // Keeps a gain that decays towards 0 out of the denormal range.
    gain += 1e-20f;
    return gain;
}

float Compressor::processSampleS (float& left, float& right) noexcept
{
    left += 2e-20f;
    // The louder channel sets one gain for both, which keeps the stereo balance.
    const float g = step<false> (detect (std::max (std::abs (left), std::abs (right)) + 1e-20f), 0.0f);
    left = g * left * makeupGain;
    right = makeupGain * right * g;
    return g;
}

float Compressor::processScSampleS (float& left, float& right, float scLeft, float scRight, float floor) noexcept
{
    // The side-chain pair is measured, while the gain goes to the audio pair.
    const float g = step<true> (detect (std::max (std::abs (scLeft + 2e-20f), std::abs (scRight)) + 1e-20f), floor);
    left = g * left * makeupGain;
    right = makeupGain * right * g;
    return g;
}

float Compressor::processSample (float& sample) noexcept
{
    sample += 1e-20f;
    const float g = step<false> (detect (std::abs (sample) + 1e-20f), 0.0f);
    sample = g * sample * makeupGain;
    return g;
}

float Compressor::processScSample (float& sample, float sc, float floor) noexcept
{
    const float g = step<true> (detect (std::abs (sc + 1e-20f) + 1e-20f), floor);
    sample = g * sample * makeupGain;
    return g;
}
