#include "platform/filterdesign/DesignedFilter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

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

template <int stages, bool formII>
void DesignedFilter::runStereoPair(DesignedFilter& a, float* const* aBuffers, DesignedFilter& b, float* const* bBuffers, int n)
{
    const auto aSections = sectionsOf<Lanes, stages>(a.coeffs);
    const auto bSections = sectionsOf<Lanes, stages>(b.coeffs);
    std::array<StageState, stages> aState, bState;
    std::copy_n(a.state.begin(), stages, aState.begin());
    std::copy_n(b.state.begin(), stages, bState.begin());
    float *ax = aBuffers[0], *ay = aBuffers[1], *bx = bBuffers[0], *by = bBuffers[1];
    for (int i = 0; i < n; ++i)
    {
        Lanes va = { ax[i], ay[i] }, vb = { bx[i], by[i] };
#pragma GCC unroll 4
        for (int s = 0; s < stages; ++s)
        {
            auto& ha = aState[size_t(s)];
            auto& hb = bState[size_t(s)];
            va = roundToFloat(aSections[size_t(s)].template step<formII>(va, ha.s1, ha.s2, ha.s3, ha.s4));
            vb = roundToFloat(bSections[size_t(s)].template step<formII>(vb, hb.s1, hb.s2, hb.s3, hb.s4));
        }
        ax[i] = float(va[0]);
        ay[i] = float(va[1]);
        bx[i] = float(vb[0]);
        by[i] = float(vb[1]);
    }
    std::copy_n(aState.begin(), stages, a.state.begin());
    std::copy_n(bState.begin(), stages, b.state.begin());
}

void DesignedFilter::processPair(DesignedFilter& a, float* const* aBuffers, DesignedFilter& b, float* const* bBuffers, int n)
{
    const auto steadyStereo = [](const DesignedFilter& f, float* const* buffers) {
        return f.remaining == 0 && f.filterKind.channels == 2 && buffers[0] != nullptr && buffers[1] != nullptr;
    };
    if (&a == &b || n <= 0 || !steadyStereo(a, aBuffers) || !steadyStereo(b, bBuffers) || a.coeffs.numStages != b.coeffs.numStages
        || a.filterKind.directFormII != b.filterKind.directFormII)
    {
        a.process(aBuffers, n);
        b.process(bBuffers, n);
        return;
    }
    a.withStructure([&]<int stages, bool formII>() { runStereoPair<stages, formII>(a, aBuffers, b, bBuffers, n); });
    a.flushTinyHistory();
    b.flushTinyHistory();
}

void DesignedFilter::clearHistory()
{
    state = {};
}
} // namespace filterdesign
