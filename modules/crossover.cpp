/*
 * Splits each block into three bands with nine filters, and hands parameter changes from one
 * thread to the other and back without locks. updateParams records slope and frequencies and
 * raises dirty; backgroundTasks takes them up and publishes both frequencies as one value; run
 * fetches that value through applyPublishedTuning before it filters. process and process2 are the
 * mono and stereo entries to run, which filters into local arrays and pushes the low, mid and high
 * band in that order.
 */
#include "modules/crossover.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

using juce::FloatVectorOperations;

namespace
{
constexpr float unset = std::numeric_limits<float>::quiet_NaN();

// One 64-bit atomic carries both frequencies, F1 in the upper half, so the audio thread cannot
// pair a new F1 with an old F2.
uint64_t pack(float a, float b)
{
    return (uint64_t(std::bit_cast<uint32_t>(a)) << 32) | std::bit_cast<uint32_t>(b);
}

float high(uint64_t v) { return std::bit_cast<float>(uint32_t(v >> 32)); }
float low(uint64_t v) { return std::bit_cast<float>(uint32_t(v)); }

// As a float, NaN differs from itself, so the first updateParams marks the module dirty whatever
// the frequencies are. As packed bits it equals itself, so applyPublishedTuning leaves the filters
// alone until a real tuning arrives.
const uint64_t noTuning = pack(unset, unset);
} // namespace

Crossover3Module::Crossover3Module(int32_t id, const juce::String& moduleName, float sr, bool stereo, CompoundModule* parentModule)
    : ADspModule(id, moduleName, sr, parentModule), numChannels(stereo ? 2 : 1), appliedF1(unset), appliedF2(unset),
      publishedTuning(noTuning), tuningInForce(noTuning)
{
    static const char* const outNames[] = { "Out L", "Out M", "Out H" };
    if (stereo)
    {
        addInputS(new InputPinS(this, "In", &Crossover3Module::process2, false));
        for (size_t i = 0; i < 3; ++i)
            addOutputS(stereoOuts[i] = new OutputPinS(this, outNames[i], false));
    }
    else
    {
        addInput(new InputPinM(this, "In", &Crossover3Module::process, false));
        for (size_t i = 0; i < 3; ++i)
            addOutput(monoOuts[i] = new OutputPinM(this, outNames[i], false));
    }

    f1 = new FreqParam(this, "F1", 20.0f, 500.0f, true);
    addParam(f1);
    f1->helpKey = "Crossover3ModuleA";
    f2 = new FreqParam(this, "F2", 20.0f, 2000.0f, true);
    addParam(f2);
    f2->helpKey = "Crossover3ModuleB";
    static const char* const slopes[] = { "6dB", "12dB" };
    slope = new EnumParam(this, "Slope", slopes, 2);
    addParam(slope);
    slope->setVal(slope->valueOfIndex(0), obsValueChanged);

    // Filters 0 to 3 work at F1 and 4 to 7 at F2, each group a low-pass pair and then a high-pass
    // pair. run and applyPublishedTuning address them by these positions.
    const FiltMode modes[] = { FiltMode::lowPass, FiltMode::lowPass, FiltMode::highPass, FiltMode::highPass,
                               FiltMode::lowPass, FiltMode::lowPass, FiltMode::highPass, FiltMode::highPass, FiltMode::allPass };
    for (size_t i = 0; i < filters.size(); ++i)
    {
        filters[i] = std::make_unique<Filt>(new FiltBuilder(44100.0f, 1, FiltType::rbj, modes[i], numChannels));
        if (i < 8)
            filters[i]->setQ(0.7071f);
    }
    filters[8]->setQ(0.5f);
    filters[8]->setCutoff(1.0f);

    // The filters were built for 44100 Hz and get the module's rate here, so this has to follow
    // their creation.
    reset();
    filtermodules::joinSlowClock(this);
    helpKey = "Crossover3Module";
}

Crossover3Module::~Crossover3Module()
{
    filtermodules::leaveClock(this);
}

void Crossover3Module::reset()
{
    for (auto& f : filters)
        f->setSampleRate(float(sampleRate));
}

void Crossover3Module::updateParams(int)
{
    const int s = slope->indexOfValue(slope->getModulatedVal(0));
    slopeIndex.store(s);
    // Compared with the mode in force rather than the last request, so a change is flagged again
    // until backgroundTasks has taken it up. The frequencies below work the same way.
    if ((s != 0) != twelveDb.load())
        dirty.store(true);
    const float p1 = f1->getModulatedVal(0), p2 = f2->getModulatedVal(0);
    pendingF1.store(p1);
    pendingF2.store(p2);
    if (p1 != appliedF1.load() || p2 != appliedF2.load())
        dirty.store(true);
}

void Crossover3Module::backgroundTasks()
{
    // Cleared before the values are read, so a change that arrives during this pass raises it
    // again for the next one.
    if (!dirty.exchange(false))
        return;
    const bool wantTwelve = slopeIndex.load() != 0;
    if (wantTwelve != twelveDb.load())
        twelveDb.store(wantTwelve);
    const float p1 = pendingF1.load(), p2 = pendingF2.load();
    // A change of slope alone ends here, because both slopes share the same cutoffs.
    if (p1 == appliedF1.load() && p2 == appliedF2.load())
        return;
    appliedF1.store(p1);
    appliedF2.store(p2);
    publishedTuning.store(pack(p1, p2), std::memory_order_release);
}

void Crossover3Module::applyPublishedTuning()
{
    const uint64_t t = publishedTuning.load(std::memory_order_acquire);
    if (t == tuningInForce)
        return;
    tuningInForce = t;
    for (size_t i = 0; i < 4; ++i)
        filters[i]->setCutoff(high(t));
    for (size_t i = 4; i < 8; ++i)
        filters[i]->setCutoff(low(t));
}

uint32_t Crossover3Module::process(float* buffer, int n, uint32_t latency, bool flag)
{
    return run(buffer, nullptr, n, latency, flag);
}

uint32_t Crossover3Module::process2(float* left, float* right, int n, uint32_t latency, bool flag)
{
    return run(left, right, n, latency, flag);
}

uint32_t Crossover3Module::run(float* left, float* right, int n, uint32_t latency, bool flag)
{
    const bool stereo = numChannels == 2;
    // Captures n by reference, so the pushes at the end send the length as limited below.
    auto push = [&](size_t band, float* l, float* r) {
        return stereo ? stereoOuts[band]->push(l, r, n, latency, flag) : monoOuts[band]->push(l, n, latency, flag);
    };
    if (n <= 0)
    {
        // An empty block pushes null buffers to all three outputs and returns the smallest latency
        // they answer.
        uint32_t best = kNoLatency;
        for (size_t band = 0; band < 3; ++band)
            best = std::min(best, push(band, nullptr, nullptr));
        return best;
    }
    n = std::min(n, maxBlock);
    applyPublishedTuning();

    float a[2][maxBlock], b[2][maxBlock], c[2][maxBlock];
    const float* in[2] = { left, right };
    float* aR = stereo ? a[1] : nullptr;
    float* bR = stereo ? b[1] : nullptr;
    float* cR = stereo ? c[1] : nullptr;
    float* lows[2] = { a[0], aR };
    float* mids[2] = { b[0], bR };
    float* highs[2] = { c[0], cR };
    // Read once, so the whole block runs in one mode even if the message thread switches it
    // meanwhile.
    const bool twelve = twelveDb.load();

    // The complementary split of a stereo block goes in one pass where the filters allow it.
    if (twelve || !stereo || !Filt::processSplit(*filters[0], *filters[4], in, lows, mids, highs, n))
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            FloatVectorOperations::copy(a[ch], in[ch], n);
            FloatVectorOperations::copy(b[ch], in[ch], n);
        }
        if (!twelve)
        {
            filters[0]->processUnguarded(a[0], aR, n);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                // The mid band starts as what the low band left over, and c keeps a copy before
                // filter 4 overwrites b. With x = 1.0 and low = 0.6, b and c are 0.4; if filter 4
                // gives 0.3, high is 0.1 and the bands add up to 1.0.
                FloatVectorOperations::subtract(b[ch], a[ch], n);
                FloatVectorOperations::copy(c[ch], b[ch], n);
            }
            filters[4]->processUnguarded(b[0], bR, n);
            for (int ch = 0; ch < numChannels; ++ch)
                FloatVectorOperations::subtract(c[ch], b[ch], n);
        }
        else
        {
            for (size_t i : { 0, 1, 8 })
                filters[i]->process1(a[0], aR, n);
            for (size_t i : { 2, 3 })
                filters[i]->process1(b[0], bR, n);
            // Mid and high share the high-pass pair at F1, so the copy has to come after filters 2
            // and 3 and before 4 and 5 change b.
            for (int ch = 0; ch < numChannels; ++ch)
                FloatVectorOperations::copy(c[ch], b[ch], n);
            for (size_t i : { 4, 5 })
                filters[i]->process1(b[0], bR, n);
            for (size_t i : { 6, 7 })
                filters[i]->process1(c[0], cR, n);
        }
    }

    push(0, a[0], aR);
    push(1, b[0], bR);
    push(2, c[0], cR);
    return latency;
}
