/*
 * Builds a designed filter from a type and a response and wraps it for block processing.
 * FiltBuilder chooses the filter kind and start values; Filt forwards settings to the design and
 * remembers most of them, so that repeated values cost nothing. Combinations the builder refuses
 * get no design, which is why each use checks for null. The guarded processing paths test the
 * output for a run-away, then silence it and clear the filter's history.
 */
#include "modules/Filt.h"

#include <algorithm>
#include <array>
#include <cmath>

using filterdesign::Family;
using filterdesign::Param;
using filterdesign::Response;

FiltBuilder::FiltBuilder(float sampleRate, int order, FiltType type, FiltMode mode, int channels)
{
    if (channels != 1 && channels != 2)
        return;
    // The cast to Response below relies on both enums numbering the responses alike, so values
    // outside the range are refused first.
    if (int(mode) < 0 || int(mode) > int(FiltMode::allPass))
        return;

    filterdesign::FilterKind setup;
    setup.channels = channels;
    setup.response = Response(int(mode));
    setup.smoothed = true;
    const bool band = mode == FiltMode::bandPass || mode == FiltMode::bandStop;

    switch (type)
    {
    case FiltType::bessel:
    case FiltType::butterworth:
    case FiltType::chebyshev1:
        if (mode == FiltMode::allPass)
            return;
        setup.family = type == FiltType::bessel ? Family::bessel : type == FiltType::butterworth ? Family::butterworth : Family::chebyshev1;
        setup.maxOrder = type == FiltType::butterworth ? (mode == FiltMode::lowPass ? 4 : 1) : 2;
        // Smoothing is off in one case: Chebyshev low pass and high pass.
        setup.smoothed = !(type == FiltType::chebyshev1 && !band);
        break;
    case FiltType::rbj:
        if (mode != FiltMode::lowPass && mode != FiltMode::highPass && mode != FiltMode::allPass)
            return;
        setup.rbj = true;
        setup.directFormII = true;
        break;
    default:
        return;
    }

    // Start values are set for more parameters than a given kind uses; the id list below says
    // which ones apply.
    filterdesign::ParamValues v {};
    v[size_t(Param::sampleRate)] = sampleRate;
    v[size_t(Param::order)] = order;
    v[size_t(Param::frequency)] = 4000.0;
    v[size_t(Param::bandwidthHz)] = 1000.0;
    v[size_t(Param::rippleDb)] = 0.1;
    v[size_t(Param::q)] = 0.5;

    std::array<Param, 5> ids { Param::sampleRate, Param::frequency, Param::q };
    size_t count = 3;
    if (!setup.rbj)
    {
        // count marks how many entries are valid. A Chebyshev band filter uses sample rate, order,
        // frequency, bandwidth and ripple, which fills all five.
        ids = { Param::sampleRate, Param::order, Param::frequency };
        count = 3;
        if (band)
            ids[count++] = Param::bandwidthHz;
        if (type == FiltType::chebyshev1)
            ids[count++] = Param::rippleDb;
    }
    filter = std::make_unique<filterdesign::DesignedFilter>(setup, std::span<const Param>(ids.data(), count), v);
}

FiltBuilder::~FiltBuilder() = default;

Filt::Filt(FiltBuilder* builder) : owned(builder) {}

Filt::~Filt() = default;

void Filt::setParam(Param id, double value)
{
    if (auto* d = owned->design())
        d->setParam(id, value);
}

void Filt::setFreq(float low, float high)
{
    if (low == owned->storedLow && high == owned->storedHigh)
        return;
    // The design takes centre and width: edges of 500 and 1500 Hz become 1000 and 1000. Kinds
    // without a bandwidth parameter get the centre alone.
    const float w = high - low;
    const float c = low + 0.5f * w;
    setParam(Param::frequency, c);
    if (auto* d = owned->design(); d != nullptr && d->hasParam(Param::bandwidthHz))
        setParam(Param::bandwidthHz, w);
    owned->storedLow = low;
    owned->storedHigh = high;
}

void Filt::setCutoff(float f)
{
    if (f == owned->storedLow)
        return;
    setParam(Param::frequency, f);
    owned->storedLow = owned->storedHigh = f;
}

void Filt::setQ(float q)
{
    if (q == owned->storedQ)
        return;
    setParam(Param::q, q);
    owned->storedQ = q;
}

void Filt::setRipple(float r)
{
    // Ripple arrives as negative dB and is passed on positive, so -0.1 becomes 0.1. Zero, positive
    // values and NaN are ignored.
    if (!(r < 0.0f) || r == owned->storedRipple)
        return;
    setParam(Param::rippleDb, -r);
    owned->storedRipple = r;
}

void Filt::setSampleRate(float sr)
{
    if (sr == owned->storedSampleRate)
        return;
    setParam(Param::sampleRate, sr);
    owned->storedSampleRate = sr;
}

void Filt::setOrder(int n)
{
    setParam(Param::order, n);
}

void Filt::processUnguarded(float* a, float* b, int n)
{
    if (auto* d = owned->design(); d != nullptr && n > 0)
    {
        float* buffers[2] = { a, b };
        d->process(buffers, n);
    }
}

void Filt::restart(float sr)
{
    // Forgets the remembered settings, so the next setFreq, setCutoff, setRipple or setSampleRate
    // reaches the design even with the value it had before.
    owned->storedSampleRate = owned->storedLow = owned->storedHigh = owned->storedRipple = FiltBuilder::unset;
    owned->storedQ = 0.0f;
    blownUp = false;
    if (auto* d = owned->design())
        d->restart(sr);
}

void Filt::process1(float* a, float* b, int n)
{
    if (n <= 0)
        return;
    processUnguarded(a, b, n);
    guard(a, b, n);
}

void Filt::processPair(Filt& a, float* aL, float* aR, Filt& b, float* bL, float* bR, int n)
{
    if (n <= 0)
        return;
    auto* da = a.owned->design();
    auto* db = b.owned->design();
    // The joint path needs both designs. If one is missing, the other filter still runs on its
    // own.
    if (da != nullptr && db != nullptr)
    {
        float* aBuffers[2] = { aL, aR };
        float* bBuffers[2] = { bL, bR };
        filterdesign::DesignedFilter::processPair(*da, aBuffers, *db, bBuffers, n);
    }
    else
    {
        a.processUnguarded(aL, aR, n);
        b.processUnguarded(bL, bR, n);
    }
    a.guard(aL, aR, n);
    b.guard(bL, bR, n);
}

// Feeds the same interleaved stereo input to two chains of equal length. out holds four values per
// sample: left and right of chain a, then left and right of chain b.
void Filt::processChainPair(Filt* const* a, Filt* const* b, int length, const float* in, float* out, int n)
{
    n = std::min(n, maxChainSamples);
    if (n <= 0 || length <= 0 || length > maxChain)
        return;
    filterdesign::DesignedFilter *da[maxChain], *db[maxChain];
    bool designed = true;
    for (int j = 0; j < length; ++j)
    {
        da[j] = a[j]->owned->design();
        db[j] = b[j]->owned->design();
        designed = designed && da[j] != nullptr && db[j] != nullptr;
    }
    // A false result falls through to the filter-by-filter path below, which starts again from in.
    if (designed && filterdesign::DesignedFilter::processChainPair(da, db, length, in, out, n, runAwayLimit))
    {
        // Only the last filters' guards are left.
        for (int lane : { 0, 2 })
        {
            // Lanes 0 and 2 are the left channels of a and b, so this tests the first left sample,
            // as guard does.
            if (!isRunAway(out[lane]))
                continue;
            for (int i = 0; i < n; ++i)
                out[4 * i + lane] = out[4 * i + lane + 1] = 0.0f;
            (lane == 0 ? a : b)[length - 1]->blowUp();
        }
        return;
    }

    float bands[4][maxChainSamples];
    for (int i = 0; i < n; ++i)
    {
        bands[0][i] = bands[2][i] = in[2 * i];
        bands[1][i] = bands[3][i] = in[2 * i + 1];
    }
    // Each pair works in place, so the output of stage j is the input of stage j + 1.
    for (int j = 0; j < length; ++j)
        processPair(*a[j], bands[0], bands[1], *b[j], bands[2], bands[3], n);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            out[4 * i + k] = bands[k][i];
}

bool Filt::processSplit(Filt& lowPass, Filt& midPass, const float* const* in, float* const* low, float* const* mid, float* const* high, int n)
{
    // Returns false without filtering when either design is missing, so the caller must check the
    // result before using the bands.
    auto *a = lowPass.owned->design(), *b = midPass.owned->design();
    return a != nullptr && b != nullptr && filterdesign::DesignedFilter::processSplit(*a, *b, in, low, mid, high, n);
}

void Filt::guard(float* a, float* b, int n)
{
    // Reads the first sample, so n must be at least 1; the callers return early on empty blocks. b
    // is null in the mono form.
    if (!isRunAway(a[0]))
        return;
    std::fill(a, a + n, 0.0f);
    if (b != nullptr)
        std::fill(b, b + n, 0.0f);
    blowUp();
}

void Filt::blowUp()
{
    // Clears the running state and leaves the settings alone. The flag records the event, and
    // restart takes it back.
    if (auto* d = owned->design())
        d->clearHistory();
    blownUp = true;
}
