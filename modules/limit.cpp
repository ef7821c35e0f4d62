#include "modules/limit.h"

#include "modules/FilterSupport.h"
#include "platform/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

Limiter::Limiter (double rate, double releaseSeconds, double lookaheadSeconds)
    : releaseTime (releaseSeconds), sampleRate (rate), lookaheadTime (lookaheadSeconds)
{
    cookProperties();
}

void Limiter::setThresholdDb (double db)
{
    if (db == thresholdDb)
        return;
    thresholdDb = db;
    threshold = std::pow (10.0, db * 0.05);
    cookProperties();
}

void Limiter::setReleaseTime (double seconds)
{
    if (seconds == releaseTime)
        return;
    releaseTime = seconds;
    cookProperties();
}

void Limiter::setLookaheadTime (double seconds)
{
    if (seconds == lookaheadTime)
        return;
    lookaheadTime = seconds;
    cookProperties();
}

void Limiter::setAutoGain (bool on)
{
    if (on == autoGain)
        return;
    autoGain = on;
    cookProperties();
}

void Limiter::deriveBlocks (int rawLookahead)
{
    blockSize = rawLookahead / 2;
    blockMult = 1.0 / blockSize;
    int L = rawLookahead;
    if (L % blockSize > 0)
        L += blockSize - L % blockSize; // an odd look-ahead 2B + 1 becomes 3B
    lookaheadSamples = L;
    lookaheadBlocks = L / blockSize;
    writeOffset = blockSize + L;
    writeOffsetStereo = 2 * (blockSize + L);
}

void Limiter::cookProperties()
{
    makeupGain = autoGain ? ceiling / threshold : 1.0;

    // A look-ahead under two samples would leave no detection block: two samples is the shortest.
    const int rawLookahead = std::max (2, (int) (lookaheadTime * sampleRate));
    const double releaseSamples = std::trunc (std::max (releaseTime, lookaheadTime) * sampleRate);
    releaseStep = 1.0 / std::max (releaseSamples, (double) rawLookahead);
    deriveBlocks (rawLookahead);

    if (sampleRate > allocatedRate || delayLine.empty())
    {
        allocatedRate = (int) sampleRate;
        ringSize = 4 * lookaheadSamples + 16384;
        delayLine.assign ((size_t) ringSize, 0.0f);
        gainSteps.assign ((size_t) ringSize, 1.0);
        readPos = gainPos = 0;
    }
    // Positions wrap by one subtraction: a look-ahead too long for the ring gets the longest that fits.
    if (writeOffsetStereo + 2 > ringSize)
        deriveBlocks ((ringSize - 4) / 4);
}

void Limiter::reset()
{
    std::fill (delayLine.begin(), delayLine.end(), 0.0f);
    std::fill (gainSteps.begin(), gainSteps.end(), 1.0);
    gain = 1.0;
    blockCountdown = readPos = gainPos = 0;
}

void Limiter::offer (int64_t entry, double increment) noexcept
{
    auto& step = gainSteps[(size_t) wrap (gainPos + entry)];
    step = std::min (step, increment);
}

namespace
{
struct Extremes
{
    float largest = 0.0f, smallest = 0.0f;
};

using Float4 = float __attribute__ ((vector_size (16)));

// Folds v[0..count) into e, sixteen values at a time in four independent pairs of lanes. The
// largest and smallest of a set do not depend on the order it is read in (a NaN never wins a
// comparison).
Extremes extremes (const float* v, int count, Extremes e) noexcept
{
    Float4 hi[4], lo[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j)
    {
        hi[j] = Float4 { e.largest, e.largest, e.largest, e.largest };
        lo[j] = Float4 { e.smallest, e.smallest, e.smallest, e.smallest };
    }
    int k = 0;
    for (; k + 16 <= count; k += 16)
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j)
        {
            Float4 x;
            std::memcpy (&x, v + k + 4 * j, sizeof x);
            hi[j] = hi[j] < x ? x : hi[j];
            lo[j] = x < lo[j] ? x : lo[j];
        }
    for (; k + 4 <= count; k += 4)
    {
        Float4 x;
        std::memcpy (&x, v + k, sizeof x);
        hi[0] = hi[0] < x ? x : hi[0];
        lo[0] = x < lo[0] ? x : lo[0];
    }
#pragma GCC unroll 4
    for (int j = 1; j < 4; ++j)
    {
        hi[0] = hi[0] < hi[j] ? hi[j] : hi[0];
        lo[0] = lo[j] < lo[0] ? lo[j] : lo[0];
    }
    for (; k < count; ++k)
    {
        hi[0][0] = std::max (hi[0][0], v[k]);
        lo[0][0] = std::min (lo[0][0], v[k]);
    }
    return { std::max ({ hi[0][0], hi[0][1], hi[0][2], hi[0][3] }), std::min ({ lo[0][0], lo[0][1], lo[0][2], lo[0][3] }) };
}
} // namespace

void Limiter::detect (int64_t scanStart, int scanCount) noexcept
{
    const int first = (int) std::min<int64_t> (scanCount, ringSize - scanStart);
    auto e = extremes (delayLine.data() + scanStart, first, {});
    if (first < scanCount)
        e = extremes (delayLine.data(), scanCount - first, e);
    const double peak = std::max (std::abs ((double) e.largest), std::abs ((double) e.smallest));
    const double target = peak > threshold ? threshold / peak : 1.0;
    const double d = target - gain;

    if (d >= 0.0)
    {
        for (int b = 0; b < lookaheadBlocks; ++b)
            offer (b, d * releaseStep);
    }
    else if (lookaheadBlocks == 2)
    {
        offer (0, 0.5 * d * blockMult);
        offer (1, 0.5 * d * blockMult);
    }
    else
    {
        // Halving shares over the next four blocks, the last one repeated so that they add up to 1.
        static constexpr double shares[] = { 0.5, 0.25, 0.125, 0.125 };
        for (int b = 0; b < 4; ++b)
            offer (b, shares[b] * d * blockMult);
    }
}

namespace
{
// The bounds are whole numbers, so comparing in single precision decides as in double; a NaN
// comes out as the bottom.
inline float clampOut (double v, float top, float bottom) noexcept
{
#if defined(__SSE__)
    // The same decisions as below in one instruction each: the minimum gives its second operand
    // when either is NaN, the maximum likewise.
    const __m128 out = _mm_min_ss (_mm_set_ss (top), _mm_set_ss ((float) v));
    return _mm_cvtss_f32 (_mm_max_ss (out, _mm_set_ss (bottom)));
#else
    const auto out = std::min ((float) v, top);
    return out >= bottom ? out : bottom;
#endif
}

#if defined(__SSE2__)
// Four samples times their gains (two pairs) and the make-up, in double precision, rounded back
// and clamped: clampOut on each, in the same order of operations.
inline __m128 applyGains (__m128 x, __m128d gainsLo, __m128d gainsHi, __m128d makeup, __m128 top, __m128 bottom) noexcept
{
    const __m128d lo = _mm_mul_pd (_mm_mul_pd (_mm_cvtps_pd (x), gainsLo), makeup);
    const __m128d hi = _mm_mul_pd (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), gainsHi), makeup);
    const __m128 y = _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi));
    return _mm_max_ps (_mm_min_ps (top, y), bottom);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Four samples times their gains and the make-up as in applyGains, in one AVX register of doubles.
[[gnu::target("avx"), gnu::always_inline]] inline __m128 applyGainsAvx (__m128 x, __m256d gains, __m256d makeup, __m128 top, __m128 bottom) noexcept
{
    const __m128 y = _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_mul_pd (_mm256_cvtps_pd (x), gains), makeup));
    return _mm_max_ps (_mm_min_ps (top, y), bottom);
}

// The vector part of emitSpan in AVX: the samples up to the last whole four; returns how many.
template <int channels, bool perSample>
[[gnu::target("avx")]] int emitSpanAvx (const float* src, float* const* dst, int span, const double* gains, double g, double makeup, float top,
                                        float bottom) noexcept
{
    const __m128 top4 = _mm_set1_ps (top), bottom4 = _mm_set1_ps (bottom);
    const __m256d makeup4 = _mm256_set1_pd (makeup), g4 = _mm256_set1_pd (g);
    float* const first = dst[0];
    float* const second = dst[channels - 1];
    int j = 0;
    for (; j + 4 <= span; j += 4)
    {
        const __m256d k = perSample ? _mm256_loadu_pd (gains + j) : g4;
        if constexpr (channels == 2)
        {
            const __m128 a = _mm_loadu_ps (src + 2 * j), b = _mm_loadu_ps (src + 2 * j + 4);
            _mm_storeu_ps (first + j, applyGainsAvx (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)), k, makeup4, top4, bottom4));
            _mm_storeu_ps (second + j, applyGainsAvx (_mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)), k, makeup4, top4, bottom4));
        }
        else
            _mm_storeu_ps (first + j, applyGainsAvx (_mm_loadu_ps (src + j), k, makeup4, top4, bottom4));
    }
    return j;
}

const bool hasAvx = simd::avxAllowed();
#endif

// One span of a run from the interleaved delay line into the outputs, each sample times its gain
// (gains[j] per sample, else g for all) and the make-up, clamped.
template <int channels, bool perSample>
void emitSpan (const float* src, float* const* dst, int span, const double* gains, double g, double makeup, float top, float bottom) noexcept
{
    int j = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (hasAvx)
        j = emitSpanAvx<channels, perSample> (src, dst, span, gains, g, makeup, top, bottom);
#endif
#if defined(__SSE2__)
    const __m128 top4 = _mm_set1_ps (top), bottom4 = _mm_set1_ps (bottom);
    const __m128d makeup2 = _mm_set1_pd (makeup), g2 = _mm_set1_pd (g);
    const auto take = [&] (__m128 x, int k) {
        if constexpr (perSample)
            return applyGains (x, _mm_loadu_pd (gains + k), _mm_loadu_pd (gains + k + 2), makeup2, top4, bottom4);
        else
            return applyGains (x, g2, g2, makeup2, top4, bottom4);
    };
    for (; j + 4 <= span; j += 4)
    {
        if constexpr (channels == 2)
        {
            const __m128 a = _mm_loadu_ps (src + 2 * j), b = _mm_loadu_ps (src + 2 * j + 4);
            _mm_storeu_ps (dst[0] + j, take (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)), j));
            _mm_storeu_ps (dst[1] + j, take (_mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)), j));
        }
        else
            _mm_storeu_ps (dst[0] + j, take (_mm_loadu_ps (src + j), j));
    }
#endif
    for (; j < span; ++j)
        for (int c = 0; c < channels; ++c)
            dst[c][j] = clampOut (src[channels * j + c] * (perSample ? gains[j] : g) * makeup, top, bottom);
}

// At or above this gain a rise by 1e-20 rounds back to the same value.
constexpr double noDriftGain = 1.0 / 1024.0;
} // namespace

// The delay line holds the channels interleaved. Positions are kept in locals for the whole call;
// the gain step stays the same between detection blocks, so the samples go in runs up to the next
// block start. Within a run the gains come first, one after the other, then the samples take them
// four at a time.
template <int channels>
void Limiter::run (const float* const* in, float* const* out, float* gainOut, int n) noexcept
{
    float* const ring = delayLine.data();
    const int64_t writeAhead = channels == 2 ? writeOffsetStereo : writeOffset;
    const double makeup = makeupGain;
    static_assert ((float) ceiling == ceiling && (float) floor == floor);
    constexpr auto top = (float) ceiling, bottom = (float) floor;
    constexpr int chunk = 64;
    alignas (16) double applied[chunk];
    int64_t pos = readPos;
    double g = gain;

    for (int i = 0; i < n;)
    {
        if (blockCountdown == 0)
        {
            // The samples of this run are written beyond the scanned span, so the scan sees only
            // earlier ones, as it would sample by sample.
            gain = g;
            detect (wrap (pos + channels * lookaheadSamples), channels * blockSize);
            blockCountdown = blockSize;
        }
        const int count = (int) std::min<int64_t> ({ blockCountdown, n - i, chunk });
        const double step = gainSteps[(size_t) gainPos];

        // The write position runs a block and a look-ahead ahead of the read position, so the
        // run never reads what it writes. The ring holds whole samples of all channels, so each
        // span up to its end ends on a sample.
        for (int k = 0, span = 0, w = (int) wrap (pos + writeAhead); k < count; k += span, w = (int) wrap (w + channels * span))
        {
            span = std::min (count - k, (ringSize - w) / channels);
            const float* src[] = { in[0] + i + k, in[channels - 1] + i + k };
            float* dst = ring + w;
            int j = 0;
#if defined(__SSE2__)
            if constexpr (channels == 2)
                for (; j + 4 <= span; j += 4)
                {
                    const __m128 l = _mm_loadu_ps (src[0] + j), r = _mm_loadu_ps (src[1] + j);
                    _mm_storeu_ps (dst + 2 * j, _mm_unpacklo_ps (l, r));
                    _mm_storeu_ps (dst + 2 * j + 4, _mm_unpackhi_ps (l, r));
                }
#endif
            for (; j < span; ++j)
                for (int c = 0; c < channels; ++c)
                    dst[channels * j + c] = src[c][j];
        }

        // The gain output shows the gain before the drift term, the audio gets it after. A gain
        // that the step leaves where it is (rising or steady from where neither the floor at zero
        // nor the drift term can change it) stays the same for the whole run.
        float* shown = gainOut + i;
        const bool rising = step >= 0.0 && g >= noDriftGain;
        const bool steady = rising && g + step == g;
        if (steady)
        {
            int k = 0;
#if defined(__SSE2__)
            for (const __m128 shown4 = _mm_set1_ps ((float) g); k + 4 <= count; k += 4)
                _mm_storeu_ps (shown + k, shown4);
#endif
            std::fill (shown + k, shown + count, (float) g);
        }
        else if (rising)
        {
            // The same values as the general loop below.
            for (int k = 0; k < count; ++k)
            {
                g += step;
                applied[k] = g;
                shown[k] = (float) g;
            }
        }
        else
        {
            for (int k = 0; k < count; ++k)
            {
                const double before = std::max (g + step, 0.0);
                shown[k] = (float) before;
                g = before + 1e-20;
                applied[k] = g;
            }
        }

        int64_t r = pos;
        for (int k = 0, span = 0; k < count; k += span, r = wrap (r + channels * span))
        {
            span = (int) std::min<int64_t> (count - k, (ringSize - r) / channels);
            float* dst[] = { out[0] + i + k, out[channels - 1] + i + k };
            if (steady)
                emitSpan<channels, false> (ring + r, dst, span, nullptr, g, makeup, top, bottom);
            else
                emitSpan<channels, true> (ring + r, dst, span, applied + k, g, makeup, top, bottom);
        }
        pos = r;
        i += count;
        blockCountdown -= count;
        if (blockCountdown == 0)
        {
            gainSteps[(size_t) gainPos] = 1.0;
            gainPos = wrap (gainPos + 1);
        }
    }
    readPos = pos;
    gain = g;
}

void Limiter::processMono (const float* in, float* out, float* gainOut, int n) noexcept
{
    run<1> (&in, &out, gainOut, n);
}

void Limiter::processStereo (const float* inL, const float* inR, float* outL, float* outR, float* gainOut, int n) noexcept
{
    const float* in[] = { inL, inR };
    float* out[] = { outL, outR };
    run<2> (in, out, gainOut, n);
}

//==============================================================================
namespace
{
const char* const autoGainLabels[] = { "OFF", "ON" };
}

LimiterModule::LimiterModule (int32_t moduleId, const juce::String& moduleName, double rate, bool stereo,
                              CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    className = "LimiterModule";
    if (stereo)
    {
        addInputS (new InputPinS (this, "In", &LimiterModule::process2, false));
        outS = new OutputPinS (this, "Out", false);
        outS->helpKey = "LimiterModuleA";
        addOutputS (outS);
    }
    else
    {
        addInput (new InputPinM (this, "In", &LimiterModule::process, false));
        out = new OutputPinM (this, "Out", false);
        out->helpKey = "LimiterModuleC";
        addOutput (out);
    }
    gainOut = new OutputPinM (this, "Gain", false);
    gainOut->helpKey = stereo ? "LimiterModuleB" : "LimiterModuleD";
    addOutput (gainOut);

    thresh = new VolParam (this, "Thresh", -60.0f, 0.0f, 0.0f, true);
    addParam (thresh);
    release = new TimeParam (this, "Release", 0.1f, 60000.0f, 100.0f, true);
    release->setRange (0.5f, 500.0f);
    addParam (release);
    lookahead = new TimeParam (this, "Lookahead", 0.1f, 10.0f, 3.0f, false);
    addParam (lookahead);
    autoGain = new EnumParam (this, "AutoGain", autoGainLabels, 2);
    addParam (autoGain);

    limiter = std::make_unique<Limiter> (rate, (double) release->value * 0.001, (double) lookahead->value * 0.001);
    updateParams (1);
    reset();
    filtermodules::joinSlowClock (this);

    helpKey = "LimiterModule";
    const char* keys[] = { "LimiterModuleE", "LimiterModuleF", "LimiterModuleG", "LimiterModuleH" };
    for (size_t i = 0; i < 4; ++i)
        params[i]->helpKey = keys[i];
}

LimiterModule::~LimiterModule()
{
    filtermodules::leaveClock (this);
}

void LimiterModule::reset()
{
    limiter->reset();
}

void LimiterModule::updateParams (int)
{
    limiter->setThresholdDb ((double) thresh->getModulatedVal (0));
    limiter->setReleaseTime ((double) release->getModulatedVal (0) * 0.001);
    limiter->setLookaheadTime ((double) lookahead->getModulatedVal (0) * 0.001);
    limiter->setAutoGain (autoGain->indexOfValue (autoGain->getModulatedVal (0)) == 1);
}

uint32_t LimiterModule::probe (uint32_t latency, bool flag)
{
    updateParams (0);
    const auto delayed = latency + (uint32_t) limiter->latencySamples();
    return out != nullptr ? out->push (nullptr, 0, delayed, flag) : outS->push (nullptr, nullptr, 0, delayed, flag);
}

uint32_t LimiterModule::process (float* block, int n, uint32_t latency, bool flag)
{
    if (n == 0)
        return probe (latency, flag);
    float limited[64], gains[64];
    for (int start = 0; start < n; start += 64)
    {
        const int count = std::min (64, n - start);
        limiter->processMono (block + start, limited, gains, count);
        out->push (limited, count, latency, flag);
        gainOut->push (gains, count, latency, flag);
    }
    return 0;
}

uint32_t LimiterModule::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (n == 0)
        return probe (latency, flag);
    float limitedL[64], limitedR[64], gains[64];
    for (int start = 0; start < n; start += 64)
    {
        const int count = std::min (64, n - start);
        limiter->processStereo (left + start, right + start, limitedL, limitedR, gains, count);
        outS->push (limitedL, limitedR, count, latency, flag);
        gainOut->push (gains, count, latency, flag);
    }
    return 0;
}
