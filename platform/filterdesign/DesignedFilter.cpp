/*
 * Runs biquad cascades over float buffers and re-designs their coefficients as parameters change.
 * An accepted change lands in target and reaches the coefficients through inForce and design();
 * process() advances a glide in short chunks, and run() hands each one to a loop instantiated for
 * the section count and state form. The pair, chain and split entry points run several filters in
 * one loop and accept only filters that are not gliding, since the coefficients are loaded once
 * per call. When they can't, processPair falls back to process(), while the other two return false
 * and leave the work to the caller. All paths keep their history in state, so a filter may change
 * path from one block to the next.
 */
#include "platform/filterdesign/DesignedFilter.h"

#include "platform/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
    // Identifiers beyond maxParams are dropped, which keeps the write inside ids.
    for (Param p : params)
        if (numIds < maxParams)
            ids[size_t(numIds++)] = p;
    target = values;
    // Clamped even when order is not among params, because a pole-zero design reads the order from
    // the full set either way.
    target[size_t(Param::order)] = std::clamp(values[size_t(Param::order)], 1.0, double(filterKind.maxOrder));
    // With all four sets equal no glide is pending; initial is kept apart for restart() and does
    // not follow later changes.
    initial = inForce = start = target;
    design(inForce);
}

// Takes the rate without asking hasParam(), and leaves retunes counting on. The history has to be
// cleared here because design() silences only sections that a higher order adds.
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

// Setting a value that is already in force still counts as a retune and, on a smoothed filter,
// starts a full glide again.
bool DesignedFilter::setParam(Param id, double value)
{
    if (!hasParam(id) || !std::isfinite(value))
        return false;
    // Rounded before clamping: with a maxOrder of 4, 2.6 becomes 3 and 9 becomes 4.
    if (id == Param::order)
        value = std::clamp(std::round(value), 1.0, double(filterKind.maxOrder));
    target[size_t(id)] = value;
    ++retunes;
    if (structural(id))
    {
        // Only this entry jumps. A glide under way continues, since remaining is untouched and
        // inForce holds the other parameters at their partly moved values.
        inForce[size_t(id)] = start[size_t(id)] = value;
        design(inForce);
    }
    else if (filterKind.smoothed)
    {
        // Starting from inForce rather than from the old target avoids a jump when a glide is
        // interrupted. A frequency halfway from 1000 to 2000 stands at 1500, and a new target of
        // 3000 is approached from there. Other parameters still on their way get a fresh 512
        // samples too.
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

// Replaces coeffs from one complete parameter set. Sections that existed before keep their
// history, so a retune carries on from the signal already in the filter.
void DesignedFilter::design(const ParamValues& v)
{
    const double fs = v[size_t(Param::sampleRate)];
    // An RBJ design is a single section, whatever order the set holds.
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

// The glide is counted in processed samples, so it advances at the same pace whatever the block
// size, and also when the buffers are null.
void DesignedFilter::process(float* const* buffers, int n)
{
    int done = 0;
    while (done < n)
    {
        if (remaining == 0)
        {
            // Without a glide the coefficients hold for the rest of the block, which goes through
            // in one run.
            run(buffers, done, n - done);
            break;
        }
        // The chunk ends at the redesign step, the glide's end or the block's end, whichever comes
        // first. With 512 samples left and n = 13, the chunks are 8 and 5, and the next block
        // starts a new chunk of up to 8.
        const int k = std::min({ redesignInterval, remaining, n - done });
        remaining -= k;
        // Measured at the chunk's end, so a chunk already uses the parameters it arrives at: the
        // first 8 samples leave remaining = 504 and t = 1 - 504 / 512 = 0.015625.
        const double t = 1.0 - double(remaining) / transitionSamples;
        // The last step copies target itself, so rounding in the interpolation can't leave inForce
        // slightly off. Structural parameters are skipped because setParam() has already applied
        // them.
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
    for (int i = 0; i < coeffs.numStages; ++i)
        flushTiny(state[size_t(i)]);
}

// Comparison and selection work lane by lane, so one channel can be flushed while the other keeps
// its value. A NaN fails the comparison and stays.
void DesignedFilter::flushTiny(StageState& st)
{
    const auto flush = [](Lanes& s) {
        const Lanes magnitude = s < 0.0 ? -s : s;
        s = magnitude < 1e-30 ? Lanes {} : s;
    };
    flush(st.s1);
    flush(st.s2);
    flush(st.s3);
    flush(st.s4);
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
        // The branch has to be constexpr: a double can't be initialised from two values, so the
        // other return must not be compiled for it.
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
            // Form II uses only s1 and s2 and leaves s3 and s4 as they were. The output must be
            // taken before the shift, while s1 and s2 still hold the two previous values of w.
            const T w = v - a1 * s1 - a2 * s2;
            v = b0 * w + b1 * s1 + b2 * s2;
            s2 = s1;
            s1 = w;
            return v;
        }
        else
        {
            // The shifts below run from the older value to the newer one; the other way round,
            // both slots would end up with the same sample.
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
    // Section has no default constructor, so the array is built in one initialiser list from an
    // index pack instead of being filled in a loop.
    return [&]<size_t... s>(std::index_sequence<s...>) {
        return std::array<Section<T>, stages> { Section<T>(c.stages[s])... };
    }(std::make_index_sequence<stages>());
}

// Going to float and back drops the extra precision, so a cascade in one loop gives what separate
// passes over a float buffer would give.
inline Lanes roundToFloat(Lanes v)
{
    return __builtin_convertvector(__builtin_convertvector(v, FloatLanes), Lanes);
}

// The scalar twin, which makes runMono() round exactly where runStereo() does.
inline double roundToFloat(double v)
{
    return double(float(v));
}

#if defined(__x86_64__) || defined(__i386__)
// The four-lane kernels for AVX, and for AVX-512, which gives them 32 registers; they still work in
// four-lane registers, and a multiplication and an addition are never fused into one rounding.
// (Clang fuses a multiplication and an addition only within one expression, never across the
// intrinsics.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif
namespace avx
{
#include "platform/filterdesign/QuadKernels.inc"
} // namespace avx
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl")
#pragma GCC optimize("fp-contract=off")
#endif
namespace avx512
{
#include "platform/filterdesign/QuadKernels.inc"
} // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Fixed at static initialisation. Kernels from avx and avx512 may be called only after a
// comparison with this level, because a processor without those instructions faults on them.
const simd::Level vectorLevel = simd::allowedLevel();
#endif
} // namespace

// The sections run one after the other within each sample, so the recursions of successive
// sections overlap; each section's output is rounded to single precision, as it would be if stored
// between sections. Both channels share one pair of lanes.
template <int stages, bool formII>
void DesignedFilter::runStereo(float* x, float* y, int n)
{
    // Coefficients and history are copied into locals for the whole loop, so a new design can take
    // effect only between calls.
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
    // Only the cascade's own sections are written back; design() resets the others when they come
    // into use.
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
        // All four values make the round trip in either form, although form II changes only the
        // first two.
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

// Both filters in one loop, both channels in one pair of lanes; the mid filter's recursion overlaps
// the low one's.
template <int stages, bool formII>
void DesignedFilter::runSplit(DesignedFilter& midPass, const float* const* in, float* const* low, float* const* mid, float* const* high, int n)
{
    const auto lowSections = sectionsOf<Lanes, stages>(coeffs), midSections = sectionsOf<Lanes, stages>(midPass.coeffs);
    std::array<StageState, stages> lowState, midState;
    std::copy_n(state.begin(), stages, lowState.begin());
    std::copy_n(midPass.state.begin(), stages, midState.begin());
    // The mid filter runs a few samples behind the low one, so that what it takes in each step was
    // ready steps before.
    constexpr int lag = 8;
    // One filter's step: its band takes the filtered sample, the high buffer what is left of src.
    const auto splitStep = [&](const auto& sections, auto& states, const float* const* src, float* const* band, int i) {
        // Both samples are read before anything is written, because in the mid step src is the
        // high buffer itself. An input of 1.0 with a low band of 0.75 leaves 0.25 in high; a mid
        // band of 0.125 then leaves 0.125 there.
        const float x0 = src[0][i], x1 = src[1][i];
        Lanes v = { x0, x1 };
#pragma GCC unroll 4
        for (int s = 0; s < stages; ++s)
        {
            auto& h = states[size_t(s)];
            v = roundToFloat(sections[size_t(s)].template step<formII>(v, h.s1, h.s2, h.s3, h.s4));
        }
        band[0][i] = float(v[0]);
        band[1][i] = float(v[1]);
        high[0][i] = x0 - float(v[0]);
        high[1][i] = x1 - float(v[1]);
    };
    // The low filter's difference waits in the high band's buffer for the mid filter.
    const auto lowStep = [&](int i) { splitStep(lowSections, lowState, in, low, i); };
    const auto midStep = [&](int i) { splitStep(midSections, midState, high, mid, i); };
    int i = 0;
    // For n = 10, the low filter first runs samples 0 to 7 alone, then 8 and 9 paired with mid
    // samples 0 and 1, and the last loop runs mid samples 2 to 9. For n = 5 nothing is paired: all
    // low steps come first, then all mid steps from 0.
    for (; i < std::min(lag, n); ++i)
        lowStep(i);
    for (; i < n; ++i)
    {
        lowStep(i);
        midStep(i - lag);
    }
    for (i = std::max(n - lag, 0); i < n; ++i)
        midStep(i);
    // Stored with the tiny history flushed, as process() leaves it.
    for (int s = 0; s < stages; ++s)
    {
        // The assignment yields a reference to the stored state, so the flush acts on the member
        // and not on the local copy.
        flushTiny(state[size_t(s)] = lowState[size_t(s)]);
        flushTiny(midPass.state[size_t(s)] = midState[size_t(s)]);
    }
}

// Calls run.template operator()<stages, formII>() for this filter's cascade; nothing for an empty one.
template <class Run>
void DesignedFilter::withStructure(Run&& run) const
{
    // Turns the run-time form flag into a template argument, so the sample loops contain no test
    // of it.
    const auto withForm = [&]<int stages>() {
        if (filterKind.directFormII)
            run.template operator()<stages, true>();
        else
            run.template operator()<stages, false>();
    };
    // The switch lists its section counts by hand; a larger maxStages stops the build here instead
    // of falling silently into the default case.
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
    // The null test comes before the offset is added, since a null pointer plus an offset would no
    // longer compare equal to null.
    float* x = buffers[0] != nullptr ? buffers[0] + offset : nullptr;
    // buffers[1] is read only for two-channel filters, so a mono caller may pass an array of one
    // pointer. With a null second buffer, runMono() leaves the second channel's history as it is.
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
    // Both filters must match in section count and form because a single instantiation serves the
    // two. They must also be distinct, or the kernel would load and store one history twice.
    if (vectorLevel >= simd::Level::avx && &a != &b && n > 0 && steadyStereo(a, aBuffers) && steadyStereo(b, bBuffers) && a.coeffs.numStages == b.coeffs.numStages
        && a.filterKind.directFormII == b.filterKind.directFormII)
    {
        // The kernels see the history as a flat run of doubles, eight per section: two lanes each
        // for s1 to s4. The assertion rules out padding between them.
        static_assert(sizeof(StageState) == 8 * sizeof(double));
        float* const io[4] = { aBuffers[0], aBuffers[1], bBuffers[0], bBuffers[1] };
        auto* aHistory = reinterpret_cast<double*>(a.state.data());
        auto* bHistory = reinterpret_cast<double*>(b.state.data());
        // The kernels flush the tiny history as they store it.
        a.withStructure([&]<int stages, bool formII>() {
            if (vectorLevel >= simd::Level::avx512)
                avx512::runQuads<stages, formII>(a.coeffs.stages.data(), b.coeffs.stages.data(), aHistory, bHistory, io, n);
            else
                avx::runQuads<stages, formII>(a.coeffs.stages.data(), b.coeffs.stages.data(), aHistory, bHistory, io, n);
        });
        return;
    }
#endif
    // Takes whatever the kernels can't: glides, mono filters, null buffers, unequal structures, or
    // the same filter given twice.
    a.process(aBuffers, n);
    b.process(bBuffers, n);
}

bool DesignedFilter::processChainPair(DesignedFilter* const* a, DesignedFilter* const* b, int length, const float* in, float* out, int n, float limit)
{
#if defined(__x86_64__) || defined(__i386__)
    if (vectorLevel < simd::Level::avx || n <= 0 || length <= 0 || length > maxChain)
        return false;
    constexpr int maxSections = maxChain * maxStages;
    const Biquad *as[maxSections], *bs[maxSections];
    double *ah[maxSections], *bh[maxSections];
    // a[0] may be read only now that length is known to be at least 1.
    const bool formII = a[0]->filterKind.directFormII;
    int stages = 0;
    // One bit per section, set where a filter hands its output to the next one. Two filters of two
    // sections each give binary 10: section 1 is the last of the first filter.
    unsigned handOver = 0;
    for (int j = 0; j < length; ++j)
    {
        // Compares with both chains' earlier links; the test of fa against fb below covers the
        // current one. An empty cascade is refused because it adds no section, which would make
        // the shift by stages - 1 invalid at the first link.
        const auto usable = [&](const DesignedFilter* f) {
            for (int k = 0; k < j; ++k)
                if (f == a[k] || f == b[k])
                    return false;
            return f->remaining == 0 && f->filterKind.channels == 2 && f->filterKind.directFormII == formII && f->coeffs.numStages > 0;
        };
        auto &fa = *a[j], &fb = *b[j];
        if (&fa == &fb || !usable(&fa) || !usable(&fb) || fa.coeffs.numStages != fb.coeffs.numStages || stages + fa.coeffs.numStages > maxStages * 2)
            return false;
        // This loop only collects pointers, so a refusal at a later link leaves every filter as it
        // was.
        for (int s = 0; s < fa.coeffs.numStages; ++s, ++stages)
        {
            as[stages] = &fa.coeffs.stages[size_t(s)];
            bs[stages] = &fb.coeffs.stages[size_t(s)];
            ah[stages] = reinterpret_cast<double*>(&fa.state[size_t(s)]);
            bh[stages] = reinterpret_cast<double*>(&fb.state[size_t(s)]);
        }
        if (j + 1 < length)
            handOver |= 1u << (stages - 1);
    }
    const auto run = [&]<int count>() {
        const auto kernel = vectorLevel >= simd::Level::avx512 ? (formII ? avx512::runChainQuads<count, true> : avx512::runChainQuads<count, false>)
                                                               : (formII ? avx::runChainQuads<count, true> : avx::runChainQuads<count, false>);
        // The kernel's answer is passed on because the limit can be tested only while samples are
        // running, after all the checks above.
        return kernel(as, bs, ah, bh, handOver, in, out, n, limit);
    };
    // Ties the eight cases below to the largest total that the loop above lets through.
    static_assert(maxStages * 2 == 8);
    // The kernels flush the tiny history as they store it.
    bool done = false;
    switch (stages)
    {
    case 1: done = run.template operator()<1>(); break;
    case 2: done = run.template operator()<2>(); break;
    case 3: done = run.template operator()<3>(); break;
    case 4: done = run.template operator()<4>(); break;
    case 5: done = run.template operator()<5>(); break;
    case 6: done = run.template operator()<6>(); break;
    case 7: done = run.template operator()<7>(); break;
    case 8: done = run.template operator()<8>(); break;
    default: break;
    }
    return done;
#else
    (void)a, (void)b, (void)length, (void)in, (void)out, (void)n, (void)limit;
    return false;
#endif
}

bool DesignedFilter::processSplit(DesignedFilter& lowPass, DesignedFilter& midPass, const float* const* in, float* const* low,
                                  float* const* mid, float* const* high, int n)
{
    const auto steadyStereo = [](const DesignedFilter& f) { return f.remaining == 0 && f.filterKind.channels == 2 && f.coeffs.numStages > 0; };
    const auto given = [](const float* const* buffers) { return buffers[0] != nullptr && buffers[1] != nullptr; };
    // Everything is checked before the first sample, so the caller can still process the untouched
    // input in separate passes after a false.
    if (&lowPass == &midPass || !steadyStereo(lowPass) || !steadyStereo(midPass) || lowPass.coeffs.numStages != midPass.coeffs.numStages
        || lowPass.filterKind.directFormII != midPass.filterKind.directFormII || !given(in) || !given(low) || !given(mid) || !given(high))
        return false;
    // An empty block counts as done: the result is true and neither history changes.
    if (n > 0)
    {
        // The instantiation is chosen from lowPass alone and used for midPass as well, which is
        // why their structures had to match.
        lowPass.withStructure([&]<int stages, bool formII>() { lowPass.runSplit<stages, formII>(midPass, in, low, mid, high, n); });
    }
    return true;
}

// Clears every section and both channels, including sections outside the current cascade;
// coefficients, parameters and any glide stay.
void DesignedFilter::clearHistory()
{
    state = {};
}
} // namespace filterdesign
