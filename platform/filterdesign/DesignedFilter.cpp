#include "platform/filterdesign/DesignedFilter.h"

#include <algorithm>
#include <cmath>

namespace filterdesign
{
DesignedFilter::DesignedFilter(const FilterSpec& spec, std::span<const Param> params, const ParamValues& values)
    : filterSpec(spec)
{
    filterSpec.channels = std::clamp(spec.channels, 1, maxChannels);
    filterSpec.maxOrder = std::clamp(spec.maxOrder, 1, maxOrder);
    for (Param p : params)
        if (numIds < maxParams)
            ids[size_t(numIds++)] = p;
    target = values;
    target[size_t(Param::order)] = std::clamp(values[size_t(Param::order)], 1.0, double(filterSpec.maxOrder));
    inForce = start = target;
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
        value = std::clamp(std::round(value), 1.0, double(filterSpec.maxOrder));
    target[size_t(id)] = value;
    ++retunes;
    if (structural(id))
    {
        inForce[size_t(id)] = start[size_t(id)] = value;
        design(inForce);
    }
    else if (filterSpec.smoothed)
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
    if (filterSpec.rbj)
    {
        coeffs.numStages = 1;
        coeffs.stages[0] = designRbj(filterSpec.response, fs, v[size_t(Param::frequency)], v[size_t(Param::q)]);
        return;
    }
    PoleZeroSpec s;
    s.family = filterSpec.family;
    s.response = filterSpec.response;
    s.order = int(v[size_t(Param::order)]);
    s.sampleRate = fs;
    s.frequency = v[size_t(Param::frequency)];
    s.bandwidth = v[size_t(Param::bandwidthHz)];
    s.rippleDb = v[size_t(Param::rippleDb)];
    coeffs = designPoleZero(s);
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

void DesignedFilter::run(float* const* buffers, int offset, int n)
{
    const int numStages = coeffs.numStages;
    for (int c = 0; c < filterSpec.channels; ++c)
    {
        float* x = buffers[c];
        if (x == nullptr)
            continue;
        x += offset;
        auto& st = state[size_t(c)];
        for (int i = 0; i < n; ++i)
        {
            double v = x[i];
            for (int s = 0; s < numStages; ++s)
            {
                const Biquad& b = coeffs.stages[size_t(s)];
                StageState& z = st[size_t(s)];
                if (filterSpec.directFormII)
                {
                    const double w = v - b.a1 * z.s1 - b.a2 * z.s2;
                    v = b.b0 * w + b.b1 * z.s1 + b.b2 * z.s2;
                    z.s2 = z.s1;
                    z.s1 = w;
                }
                else
                {
                    const double y = b.b0 * v + b.b1 * z.s1 + b.b2 * z.s2 - b.a1 * z.s3 - b.a2 * z.s4;
                    z.s2 = z.s1;
                    z.s1 = v;
                    z.s4 = z.s3;
                    z.s3 = y;
                    v = y;
                }
            }
            x[i] = float(v);
        }
    }
}

void DesignedFilter::clearHistory()
{
    state = {};
}
} // namespace filterdesign
