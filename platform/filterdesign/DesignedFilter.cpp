#include "platform/filterdesign/DesignedFilter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace filterdesign
{
DesignedFilter::DesignedFilter(const FilterKind& setup, std::span<const Param> params, const ParamValues& values)
    : filterKind(setup)
{
    filterKind.channels = std::clamp(setup.channels, 1, maxChannels);
    filterKind.maxOrder = std::clamp(setup.maxOrder, 1, maxOrder);
    for (Param p : params)
        if (numIds < maxParams)
            ids[size_t(numIds++)] = p;
    target = values;
    target[size_t(Param::order)] = std::clamp(values[size_t(Param::order)], 1.0, double(filterKind.maxOrder));
    initial = inForce = start = target;
    design(inForce);
}

void DesignedFilter::restart(double sr)
{
    target = initial;
    target[size_t(Param::sampleRate)] = sr;
    inForce = start = target;
    remaining = 0;
    clearHistory();
    design(inForce);
}

bool DesignedFilter::hasParam(Param id) const
{
    for (int i = numIds; --i >= 0;)
        if (ids[size_t(i)] == id)
            return true;
    return false;
}

bool DesignedFilter::setParam(Param id, double value)
{
    if (!hasParam(id) || !std::isfinite(value))
        return false;
    if (id == Param::order)
        value = std::clamp(std::round(value), 1.0, double(filterKind.maxOrder));
    target[size_t(id)] = value;
    ++retunes;
    if (structural(id))
    {
        inForce[size_t(id)] = start[size_t(id)] = value;
        design(inForce);
    }
    else if (filterKind.smoothed)
    {
        start = inForce;
        remaining = transitionSamples;
    }
    else
    {
        inForce = target;
        design(inForce);
    }
    return true;
}

void DesignedFilter::design(const ParamValues& v)
{
    const double fs = v[size_t(Param::sampleRate)];
    if (filterKind.rbj)
    {
        coeffs.numStages = 1;
        coeffs.stages[0] = designRbj(filterKind.response, fs, v[size_t(Param::frequency)], v[size_t(Param::q)]);
        return;
    }
    const int stagesBefore = coeffs.numStages;
    PoleZeroDesign s;
    s.family = filterKind.family;
    s.response = filterKind.response;
    s.order = int(v[size_t(Param::order)]);
    s.sampleRate = fs;
    s.frequency = v[size_t(Param::frequency)];
    s.bandwidth = v[size_t(Param::bandwidthHz)];
    s.rippleDb = v[size_t(Param::rippleDb)];
    coeffs = designPoleZero(s);
    // Sections that a higher order brings in start from silence.
    for (int i = stagesBefore; i < coeffs.numStages; ++i)
        state[size_t(i)] = {};
}

void DesignedFilter::process(float* const* buffers, int n)
{
    int done = 0;
    while (done < n)
    {
        if (remaining == 0)
        {
            run(buffers, done, n - done);
            break;
        }
        const int k = std::min({ redesignInterval, remaining, n - done });
        remaining -= k;
        const double t = 1.0 - double(remaining) / transitionSamples;
        for (int i = 0; i < numParamKinds; ++i)
            if (!structural(Param(i)))
                inForce[size_t(i)] = remaining == 0 ? target[size_t(i)] : start[size_t(i)] + (target[size_t(i)] - start[size_t(i)]) * t;
        design(inForce);
        run(buffers, done, k);
        done += k;
    }

    flushTinyHistory();
}

// Sections beyond the cascade start from silence when they come back, so only the cascade's own are
// swept.
void DesignedFilter::flushTinyHistory()
{
    const auto flush = [](Lanes& s) {
        const Lanes magnitude = s < 0.0 ? -s : s;
        s = magnitude < 1e-30 ? Lanes {} : s;
    };
    for (int i = 0; i < coeffs.numStages; ++i)
    {
        auto& st = state[size_t(i)];
        flush(st.s1);
        flush(st.s2);
        flush(st.s3);
        flush(st.s4);
    }
}

namespace
{
using Lanes = double __attribute__((vector_size(16)));
using FloatLanes = float __attribute__((vector_size(8)));

// One section's coefficients, as lanes for both channels of stereo runs, plain doubles for mono ones.
template <class T>
struct Section
{
    T b0, b1, b2, a1, a2;

    explicit Section(const Biquad& b) : b0(splat(b.b0)), b1(splat(b.b1)), b2(splat(b.b2)), a1(splat(b.a1)), a2(splat(b.a2)) {}

    static T splat(double c)
    {
        if constexpr (std::is_same_v<T, double>)
            return c;
        else
            return T { c, c };
    }

    // One sample. Form I state: x1, x2, y1, y2; form II: w1, w2.
    template <bool formII>
    T step(T v, T& s1, T& s2, T& s3, T& s4) const
    {
        if constexpr (formII)
        {
            const T w = v - a1 * s1 - a2 * s2;
            v = b0 * w + b1 * s1 + b2 * s2;
            s2 = s1;
            s1 = w;
            return v;
        }
        else
        {
            const T y = b0 * v + b1 * s1 + b2 * s2 - a1 * s3 - a2 * s4;
            s2 = s1;
            s1 = v;
            s4 = s3;
            s3 = y;
            return y;
        }
    }
};

template <class T, int stages>
std::array<Section<T>, stages> sectionsOf(const Cascade& c)
{
    return [&]<size_t... s>(std::index_sequence<s...>) {
        return std::array<Section<T>, stages> { Section<T>(c.stages[s])... };
    }(std::make_index_sequence<stages>());
}

inline Lanes roundToFloat(Lanes v)
{
    return __builtin_convertvector(__builtin_convertvector(v, FloatLanes), Lanes);
}

inline double roundToFloat(double v)
{
    return double(float(v));
}

#if defined(__x86_64__) || defined(__i386__)
// Two stereo filters of the same structure in the four double lanes of AVX registers: a's channels
// in lanes 0 and 1, b's in lanes 2 and 3, with the arithmetic of Section::step in the same order.
// History: per section s1 .. s4, each as channel 0, channel 1 (8 doubles).
template <int stages, bool formII>
[[gnu::target("avx")]] void runQuadsAvx(const Biquad* a, const Biquad* b, double* aHistory, double* bHistory, float* const* io, int n)
{
    __m256d c[stages][5], h[stages][4];
    for (int s = 0; s < stages; ++s)
    {
        const double ca[] = { a[s].b0, a[s].b1, a[s].b2, a[s].a1, a[s].a2 };
        const double cb[] = { b[s].b0, b[s].b1, b[s].b2, b[s].a1, b[s].a2 };
        for (int j = 0; j < 5; ++j)
            c[s][j] = _mm256_setr_pd(ca[j], ca[j], cb[j], cb[j]);
        for (int j = 0; j < 4; ++j)
            h[s][j] = _mm256_setr_pd(aHistory[8 * s + 2 * j], aHistory[8 * s + 2 * j + 1], bHistory[8 * s + 2 * j], bHistory[8 * s + 2 * j + 1]);
    }
    float *ax = io[0], *ay = io[1], *bx = io[2], *by = io[3];
    for (int i = 0; i < n; ++i)
    {
        __m128 rounded = _mm_setr_ps(ax[i], ay[i], bx[i], by[i]);
#pragma GCC unroll 4
        for (int s = 0; s < stages; ++s)
        {
            const __m256d v = _mm256_cvtps_pd(rounded);
            const auto* k = c[s];
            auto* st = h[s];
            __m256d y;
            if constexpr (formII)
            {
                const __m256d w = _mm256_sub_pd(_mm256_sub_pd(v, _mm256_mul_pd(k[3], st[0])), _mm256_mul_pd(k[4], st[1]));
                y = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k[0], w), _mm256_mul_pd(k[1], st[0])), _mm256_mul_pd(k[2], st[1]));
                st[1] = st[0];
                st[0] = w;
            }
            else
            {
                y = _mm256_sub_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k[0], v), _mm256_mul_pd(k[1], st[0])), _mm256_mul_pd(k[2], st[1])), _mm256_mul_pd(k[3], st[2])),
                                  _mm256_mul_pd(k[4], st[3]));
                st[1] = st[0];
                st[0] = v;
                st[3] = st[2];
                st[2] = y;
            }
            rounded = _mm256_cvtpd_ps(y);
        }
        alignas(16) float out[4];
        _mm_store_ps(out, rounded);
        ax[i] = out[0];
        ay[i] = out[1];
        bx[i] = out[2];
        by[i] = out[3];
    }
    for (int s = 0; s < stages; ++s)
        for (int j = 0; j < 4; ++j)
        {
            alignas(32) double lanes[4];
            _mm256_store_pd(lanes, h[s][j]);
            std::copy_n(lanes, 2, aHistory + 8 * s + 2 * j);
            std::copy_n(lanes + 2, 2, bHistory + 8 * s + 2 * j);
        }
}

// Also usable before the run-time library's own initialisation has run.
const bool hasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
#endif
} // namespace

// The sections run one after the other within each sample, so the recursions of successive
// sections overlap; each section's output is rounded to single precision, as it would be if stored
// between sections. Both channels share one pair of lanes.
template <int stages, bool formII>
void DesignedFilter::runStereo(float* x, float* y, int n)
{
    const auto sections = sectionsOf<Lanes, stages>(coeffs);
    std::array<StageState, stages> st;
    std::copy_n(state.begin(), stages, st.begin());
    for (int i = 0; i < n; ++i)
    {
        Lanes v = { x[i], y[i] };
#pragma GCC unroll 4
        for (int s = 0; s < stages; ++s)
        {
            auto& h = st[size_t(s)];
            v = roundToFloat(sections[size_t(s)].template step<formII>(v, h.s1, h.s2, h.s3, h.s4));
        }
        x[i] = float(v[0]);
        y[i] = float(v[1]);
    }
    std::copy_n(st.begin(), stages, state.begin());
}

// Channel 0 alone: lane 0 of the history, the other lane untouched.
template <int stages, bool formII>
void DesignedFilter::runMono(float* x, int n)
{
    const auto sections = sectionsOf<double, stages>(coeffs);
    double h[stages][4];
    for (int s = 0; s < stages; ++s)
    {
        const auto& k = state[size_t(s)];
        h[s][0] = k.s1[0], h[s][1] = k.s2[0], h[s][2] = k.s3[0], h[s][3] = k.s4[0];
    }
    for (int i = 0; i < n; ++i)
    {
        double v = x[i];
#pragma GCC unroll 4
        for (int s = 0; s < stages; ++s)
            v = roundToFloat(sections[size_t(s)].template step<formII>(v, h[s][0], h[s][1], h[s][2], h[s][3]));
        x[i] = float(v);
    }
    for (int s = 0; s < stages; ++s)
    {
        auto& k = state[size_t(s)];
        k.s1[0] = h[s][0], k.s2[0] = h[s][1], k.s3[0] = h[s][2], k.s4[0] = h[s][3];
    }
}

// Calls run.template operator()<stages, formII>() for this filter's cascade; nothing for an empty one.
template <class Run>
void DesignedFilter::withStructure(Run&& run) const
{
    const auto withForm = [&]<int stages>() {
        if (filterKind.directFormII)
            run.template operator()<stages, true>();
        else
            run.template operator()<stages, false>();
    };
    static_assert(maxStages == 4);
    switch (coeffs.numStages)
    {
    case 1: withForm.template operator()<1>(); break;
    case 2: withForm.template operator()<2>(); break;
    case 3: withForm.template operator()<3>(); break;
    case 4: withForm.template operator()<4>(); break;
    default: break;
    }
}

void DesignedFilter::run(float* const* buffers, int offset, int n)
{
    float* x = buffers[0] != nullptr ? buffers[0] + offset : nullptr;
    float* y = filterKind.channels == 2 && buffers[1] != nullptr ? buffers[1] + offset : nullptr;
    if (x == nullptr)
        return;
    withStructure([&]<int stages, bool formII>() {
        if (y != nullptr)
            runStereo<stages, formII>(x, y, n);
        else
            runMono<stages, formII>(x, n);
    });
}

void DesignedFilter::processPair(DesignedFilter& a, float* const* aBuffers, DesignedFilter& b, float* const* bBuffers, int n)
{
#if defined(__x86_64__) || defined(__i386__)
    const auto steadyStereo = [](const DesignedFilter& f, float* const* buffers) {
        return f.remaining == 0 && f.filterKind.channels == 2 && buffers[0] != nullptr && buffers[1] != nullptr;
    };
    if (hasAvx && &a != &b && n > 0 && steadyStereo(a, aBuffers) && steadyStereo(b, bBuffers) && a.coeffs.numStages == b.coeffs.numStages
        && a.filterKind.directFormII == b.filterKind.directFormII)
    {
        static_assert(sizeof(StageState) == 8 * sizeof(double));
        float* const io[4] = { aBuffers[0], aBuffers[1], bBuffers[0], bBuffers[1] };
        auto* aHistory = reinterpret_cast<double*>(a.state.data());
        auto* bHistory = reinterpret_cast<double*>(b.state.data());
        a.withStructure([&]<int stages, bool formII>() {
            runQuadsAvx<stages, formII>(a.coeffs.stages.data(), b.coeffs.stages.data(), aHistory, bHistory, io, n);
        });
        a.flushTinyHistory();
        b.flushTinyHistory();
        return;
    }
#endif
    a.process(aBuffers, n);
    b.process(bBuffers, n);
}

void DesignedFilter::clearHistory()
{
    state = {};
}
} // namespace filterdesign
