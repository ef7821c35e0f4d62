/*
 * Implements modules that run a filter design over blocks of audio and push the result to a mono
 * or stereo output pin. Parameters reach the design only through updateParams, which the
 * constructors call once before they join the parameter clock; audio blocks then use whatever was
 * set last. Each block is copied to a work buffer, filtered there with the run-away guard, scaled
 * if needed and pushed. A call with no samples instead passes on a latency figure that has the
 * module's own delay added.
 */
#include "modules/FilterModules.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

using juce::FloatVectorOperations;

namespace
{
// Copies the block into work, runs the filter with its guard, scales by gain (unless 1) and pushes
// the result through whichever output the module has.
uint32_t filterAndPush(Filt& f, float (&work)[2][64], float* left, float* right, int n, float gain,
                       OutputPinM* monoOut, OutputPinS* stereoOut, uint32_t latency, bool flag)
{
    // The work buffers hold 64 samples per channel, so a longer block is cut to its first 64 and
    // only those are pushed.
    n = std::min(n, 64);
    // The output pin decides the form: createInOut sets just one of the two pointers. In the mono
    // form right is never read and may be null.
    const bool stereo = stereoOut != nullptr;
    FloatVectorOperations::copy(work[0], left, n);
    if (stereo)
        FloatVectorOperations::copy(work[1], right, n);
    // Filtering happens in the copy, so the caller's input stays unchanged. The guard judges the
    // signal before the gain is applied.
    f.process1(work[0], stereo ? work[1] : nullptr, n);
    if (gain != 1.0f)
    {
        FloatVectorOperations::multiply(work[0], gain, n);
        if (stereo)
            FloatVectorOperations::multiply(work[1], gain, n);
    }
    return stereo ? stereoOut->push(work[0], work[1], n, latency, flag) : monoOut->push(work[0], n, latency, flag);
}
} // namespace

//==============================================================================
FilterModule::FilterModule(int32_t id, const juce::String& moduleName, float sr, bool stereo, CompoundModule* parentModule)
    : ADspModule(id, moduleName, sr, parentModule), numChannels(stereo ? 2 : 1)
{
}

// Leaves the clock here for all derived modules, which join it at the end of their own
// constructors.
FilterModule::~FilterModule()
{
    filtermodules::leaveClock(this);
}

void FilterModule::createPins()
{
    filtermodules::createInOut(this, numChannels == 2, &FilterModule::process, &FilterModule::process2, monoOut, stereoOut);
}

// Must run before the first updateParams of a module that uses it, since that call goes straight
// through filt. The Filt takes over the new builder; filt is only a borrowed pointer to what owned
// holds.
void FilterModule::useFilter(FiltType type, FiltMode mode, int order)
{
    owned = std::make_unique<Filt>(new FiltBuilder(float(sampleRate), order, type, mode, numChannels));
    filt = owned.get();
}

ADspParam* FilterModule::addFreq()
{
    auto* p = new FreqParam(this, "Freq", 20.0f, 1000.0f, true);
    addParam(p);
    return p;
}

ADspParam* FilterModule::addWidth()
{
    auto* p = new ADspParam(this, "Width", 20.0f, 10000.0f, 1000.0f, false, true);
    addParam(p);
    return p;
}

ADspParam* FilterModule::addQ()
{
    auto* p = new ADspParam(this, "Q", 0.01f, 100.0f, 0.5f, false, true);
    addParam(p);
    return p;
}

EnumParam* FilterModule::addType()
{
    static const char* const types[] = { "1-pole", "2-pole" };
    auto* p = new EnumParam(this, "Type", types, 2);
    addParam(p);
    return p;
}

// Uses the modulated value, so modulation can switch the choice as well as a direct edit.
int FilterModule::indexOf(EnumParam* p)
{
    return p->indexOfValue(p->getModulatedVal(0));
}

void FilterModule::reset()
{
    // Only the design in use is retuned. In MultimodeModule the other seven receive the current
    // rate through restart when they are selected.
    if (filt != nullptr)
        filt->setSampleRate(float(sampleRate));
}

uint32_t FilterModule::process(float* block, int n, uint32_t latency, bool flag)
{
    return run(block, nullptr, n, latency, flag);
}

uint32_t FilterModule::process2(float* left, float* right, int n, uint32_t latency, bool flag)
{
    return run(left, right, n, latency, flag);
}

uint32_t FilterModule::run(float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (n <= 0)
    {
        // The latency figure can depend on the type and mode that updateParams records, so they
        // are refreshed before it is read.
        updateParams(0);
        const uint32_t delayed = latency + latencyFigure();
        return stereoOut != nullptr ? stereoOut->push(nullptr, nullptr, 0, delayed, flag) : monoOut->push(nullptr, 0, delayed, flag);
    }
    // Latency is passed on unchanged with audio; only the empty call above adds to it.
    return filterAndPush(*filt, work, left, right, n, outputGain(), monoOut, stereoOut, latency, flag);
}

//==============================================================================
RippleFilterModule::RippleFilterModule(int32_t id, const juce::String& moduleName, float sr, bool stereo, CompoundModule* parentModule,
                                       FiltMode filterMode, int initialType, const HelpKeys& keys)
    : FilterModule(id, moduleName, sr, stereo, parentModule), mode(filterMode)
{
    // Only band responses get a width parameter. For the others width stays null, and updateParams
    // must not touch it.
    const bool band = mode == FiltMode::bandPass || mode == FiltMode::bandStop;
    createPins();
    freq = addFreq();
    if (band)
        width = addWidth();
    q = addQ();
    type = addType();
    type->setEnumVal(1, obsValueChanged);
    lastType = initialType;
    // The order given here matches the "2-pole" choice set just above.
    useFilter(FiltType::chebyshev1, mode, 2);
    updateParams(0);
    // Joining comes after the parameters and the design exist, because updateParams needs them
    // all.
    filtermodules::joinSlowClock(this);
    helpKey = keys.module;
    freq->helpKey = keys.freq;
    if (band)
        width->helpKey = keys.width;
    q->helpKey = keys.q;
    type->helpKey = keys.type;
}

void RippleFilterModule::updateParams(int)
{
    // Type index 0 gives order 1 and index 1 gives order 2. The order is handed on only when the
    // index changes.
    const int i = indexOf(type);
    if (i != lastType)
    {
        lastType = i;
        filt->setOrder(i + 1);
    }
    const float f = freq->getModulatedVal(0);
    if (mode == FiltMode::bandPass)
    {
        const float w = width->getModulatedVal(0);
        // With Freq 1000 and Width 1000 the band-pass edges are 500 and 2000 Hz, while the
        // band-stop below gets 1000 and 2000 Hz.
        filt->setFreq(float(double(f) - 0.5 * double(w)), f + w);
    }
    else if (mode == FiltMode::bandStop)
        filt->setFreq(f, f + width->getModulatedVal(0));
    else
        filt->setCutoff(f);
    // Kept for outputGain, so the gain and the design use the same ripple. The setter takes ripple
    // as a negative dB value, hence the sign change.
    qValue = q->getModulatedVal(0);
    filt->setRipple(-qValue);
}

uint32_t RippleFilterModule::latencyFigure() const
{
    switch (mode)
    {
    case FiltMode::lowPass: return 2;
    case FiltMode::highPass: return lastType == 0 ? 1 : 2;
    // A band design of order n has 2n poles, so the figure is 2 for order 1 and 4 for order 2.
    default: return lastType == 0 ? 2 : 4;
    }
}

float RippleFilterModule::outputGain() const
{
    // A ripple of 0.5 dB gives 10^(0.5 / 20), about 1.059. With "1-pole" the factor is exactly 1,
    // which makes filterAndPush skip the multiplication.
    return lastType == 1 ? filtermodules::dbToGain(qValue) : 1.0f;
}

// Initial type 2 is no valid index, so the first updateParams sees a change and calls setOrder(2).
// The null help key belongs to the width, which this response does not have.
LpModule::LpModule(int32_t id, const juce::String& moduleName, float sr, bool stereo, CompoundModule* parentModule)
    : RippleFilterModule(id, moduleName, sr, stereo, parentModule, FiltMode::lowPass, 2,
                         { "LpModule", "LpModuleA", nullptr, "LpHpModuleB", "LpHpModuleC" })
{
}

HpModule::HpModule(int32_t id, const juce::String& moduleName, float sr, bool stereo, CompoundModule* parentModule)
    : RippleFilterModule(id, moduleName, sr, stereo, parentModule, FiltMode::highPass, 2,
                         { "HpModule", "HpModuleA", nullptr, "LpHpModuleB", "LpHpModuleC" })
{
}

// Initial type 1 equals the index the base constructor selects, so the first updateParams makes no
// setOrder call and the design keeps the order it was built with.
BpModule::BpModule(int32_t id, const juce::String& moduleName, float sr, bool stereo, CompoundModule* parentModule)
    : RippleFilterModule(id, moduleName, sr, stereo, parentModule, FiltMode::bandPass, 1,
                         { "BpModule", "BpModuleA", "BpModuleB", "BpModuleC", "LpHpModuleC" })
{
}

BsModule::BsModule(int32_t id, const juce::String& moduleName, float sr, bool stereo, CompoundModule* parentModule)
    : RippleFilterModule(id, moduleName, sr, stereo, parentModule, FiltMode::bandStop, 1,
                         { "BsModule", "BsModuleA", "BsModuleB", "BsModuleC", "BsModuleD" })
{
}

//==============================================================================
ApModule::ApModule(int32_t id, const juce::String& moduleName, float sr, bool stereo, CompoundModule* parentModule)
    : FilterModule(id, moduleName, sr, stereo, parentModule)
{
    createPins();
    freq = addFreq();
    // These three stay local because updateParams reads only the frequency.
    auto* width = addWidth();
    auto* q = addQ();
    auto* type = addType();
    type->setEnumVal(1, obsValueChanged);
    useFilter(FiltType::rbj, FiltMode::allPass, 2);
    updateParams(0);
    filtermodules::joinSlowClock(this);
    helpKey = "BpModule";
    freq->helpKey = "BpModuleA";
    width->helpKey = "BpModuleB";
    q->helpKey = "BpModuleC";
    type->helpKey = "LpHpModuleC";
}

void ApModule::updateParams(int)
{
    filt->setCutoff(freq->getModulatedVal(0));
}

//==============================================================================
MultimodeModule::MultimodeModule(int32_t id, const juce::String& moduleName, float sr, bool stereo, CompoundModule* parentModule)
    : FilterModule(id, moduleName, sr, stereo, parentModule)
{
    createPins();
    static const char* const modes[] = { "LP", "HP", "BP", "BS" };
    mode = new EnumParam(this, "Filter", modes, 4);
    addParam(mode);
    freq = addFreq();
    width = addWidth();
    q = addQ();
    type = addType();
    type->setEnumVal(1, obsValueChanged);
    lastType = 1;
    // No mode has index -1, so the first updateParams always selects a design. Until then filt is
    // null.
    lastMode = -1;
    // The cast relies on the FiltMode values 0 to 3 following the order of the names in modes.
    // Band-pass with "2-pole" lands at index 2 * 2 + 1 = 5.
    for (int m = 0; m < 4; ++m)
        for (int t = 0; t < 2; ++t)
            designs[size_t(m * 2 + t)] = std::make_unique<Filt>(new FiltBuilder(sr, t + 1, FiltType::chebyshev1, FiltMode(m), numChannels));
    updateParams(0);
    filtermodules::joinSlowClock(this);
    helpKey = "MultimodeModule";
    mode->helpKey = "MultimodeModuleA";
    freq->helpKey = "MultimodeModuleB";
    width->helpKey = "MultimodeModuleC";
    q->helpKey = "MultimodeModuleD";
    type->helpKey = "MultimodeModuleE";
}

void MultimodeModule::updateParams(int)
{
    const int t = indexOf(type), m = indexOf(mode);
    if (t != lastType || m != lastMode)
    {
        lastType = t;
        lastMode = m;
        // The clamps keep the array index within 0 to 7 whatever index the parameters report.
        filt = designs[size_t(std::clamp(m, 0, 3) * 2 + std::clamp(t, 0, 1))].get();
        // Restart drops the history left from the design's last use and all its stored settings,
        // so frequency and ripple have to be set again below.
        filt->restart(float(sampleRate));
    }
    const float f = freq->getModulatedVal(0);
    filt->setFreq(f, f + width->getModulatedVal(0));
    filt->setRipple(-q->getModulatedVal(0));
}

// Unlike RippleFilterModule, this class does not override outputGain, so its output is never
// scaled by the ripple.
uint32_t MultimodeModule::latencyFigure() const
{
    if (lastMode < 2)
        return lastType == 0 ? 1 : 2;
    return lastType == 0 ? 2 : 4;
}

//==============================================================================
DcFilter::DcFilter(int32_t id, const juce::String& moduleName, float sr, bool stereo, CompoundModule* parentModule)
    : ADspModule(id, moduleName, sr, parentModule)
{
    filtermodules::createInOut(this, stereo, &DcFilter::process, &DcFilter::process2, monoOut, stereoOut);
    filt = std::make_unique<Filt>(new FiltBuilder(sr, 2, FiltType::chebyshev1, FiltMode::highPass, stereo ? 2 : 1));
    filt->setCutoff(20.0f);
    filt->setRipple(-0.01f);
    helpKey = "DcFilter";
}

void DcFilter::reset()
{
    filt->setSampleRate(float(sampleRate));
}

uint32_t DcFilter::process(float* block, int n, uint32_t latency, bool flag)
{
    // The null right channel is never read, since the mono form has no stereo output.
    return process2(block, nullptr, n, latency, flag);
}

uint32_t DcFilter::process2(float* left, float* right, int n, uint32_t latency, bool flag)
{
    // The added 2 is constant because the order never changes.
    if (n <= 0)
        return stereoOut != nullptr ? stereoOut->push(nullptr, nullptr, 0, latency + 2, flag) : monoOut->push(nullptr, 0, latency + 2, flag);
    return filterAndPush(*filt, work, left, right, n, 1.0f, monoOut, stereoOut, latency, flag);
}
