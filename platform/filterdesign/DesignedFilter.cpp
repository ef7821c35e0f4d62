#include "platform/filterdesign/DesignedFilter.h"

#include <algorithm>
#include <cmath>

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
    for (auto& channel : state)
        for (int i = stagesBefore; i < coeffs.numStages; ++i)
            channel[size_t(i)] = {};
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

    for (auto& channel : state)
        for (auto& st : channel)
            for (double* s : { &st.s1, &st.s2, &st.s3, &st.s4 })
                if (std::abs(*s) < 1e-30)
                    *s = 0.0;
}

namespace
{
// One section over one sample. Form I state: x1, x2, y1, y2; form II: w1, w2.
template <bool formII>
inline double section(const Biquad& b, double v, double& s1, double& s2, double& s3, double& s4)
{
    if constexpr (formII)
    {
        const double w = v - b.a1 * s1 - b.a2 * s2;
        v = b.b0 * w + b.b1 * s1 + b.b2 * s2;
        s2 = s1;
        s1 = w;
        return v;
    }
    else
    {
        const double y = b.b0 * v + b.b1 * s1 + b.b2 * s2 - b.a1 * s3 - b.a2 * s4;
        s2 = s1;
        s1 = v;
        s4 = s3;
        s3 = y;
        return y;
    }
}
} // namespace

template <bool formII>
void DesignedFilter::runStages(float* x, float* y, int n)
{
    // Both channels go through the sections side by side: two independent recursions per step.
    for (int s = 0; s < coeffs.numStages; ++s)
    {
        const Biquad b = coeffs.stages[size_t(s)];
        StageState& l = state[0][size_t(s)];
        StageState& r = state[1][size_t(s)];
        if (y == nullptr)
            for (int i = 0; i < n; ++i)
                x[i] = float(section<formII>(b, x[i], l.s1, l.s2, l.s3, l.s4));
        else
            for (int i = 0; i < n; ++i)
            {
                x[i] = float(section<formII>(b, x[i], l.s1, l.s2, l.s3, l.s4));
                y[i] = float(section<formII>(b, y[i], r.s1, r.s2, r.s3, r.s4));
            }
    }
}

void DesignedFilter::run(float* const* buffers, int offset, int n)
{
    float* x = buffers[0] != nullptr ? buffers[0] + offset : nullptr;
    float* y = filterKind.channels == 2 && buffers[1] != nullptr ? buffers[1] + offset : nullptr;
    if (x == nullptr)
        return;
    if (filterKind.directFormII)
        runStages<true>(x, y, n);
    else
        runStages<false>(x, y, n);
}

void DesignedFilter::clearHistory()
{
    state = {};
}
} // namespace filterdesign
