/*
 * Implements two compressors and two gates that share one signal path and differ in their settings
 * and in where the level is detected. A main block enters run, is copied into the module's own
 * buffers, goes through the subclass's shape and the gain computer, and is pushed to the outputs.
 * Sidechain blocks are merely stored, so they have to arrive before the main block they are meant
 * to control. Parameter changes reach the gain computer through updateParams, which asks the
 * subclass for its extra settings. Each constructor calls build, creates its own parameters, then
 * calls finishConstruction.
 */
#include "modules/DynamicsModules.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/HostInfo.h"
#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char* const offOn[] = { "OFF", "ON" };

ADspParam* addKnee (ADspModule* m)
{
    auto* p = new ADspParam (m, "Knee", 0.0f, 40.0f, 0.0f, false, false);
    m->addParam (p);
    return p;
}

ADspParam* addHold (ADspModule* m)
{
    auto* p = new TimeParam (m, "Hold", 0.0f, 100.0f, 0.0f, false);
    m->addParam (p);
    return p;
}

EnumParam* addSwitch (ADspModule* m, const char* name)
{
    auto* p = new EnumParam (m, name, offOn, 2);
    m->addParam (p);
    return p;
}

bool isOn (EnumParam* p)
{
    return p->indexOfValue (p->getModulatedVal (0)) != 0;
}

// "Knee" and "AutoGain" of the compressors into the gain computer; whether either changed.
bool takeKneeAndAutoGain (Compressor& c, ADspParam* knee, EnumParam* autoGain)
{
    bool changed = false;
    if (const float k = knee->getModulatedVal (0); k != c.kneeDb)
    {
        c.kneeDb = k;
        changed = true;
    }
    if (const bool on = isOn (autoGain); on != c.autoGain)
    {
        c.autoGain = on;
        changed = true;
    }
    return changed;
}

// The help keys of the parameters in creation order: prefix followed by A, B, ...
void letterKeys (ADspModule* m, const char* prefix, size_t count)
{
    // Keys follow the position in params, so a parameter inserted in between shifts the letters
    // after it; count must not exceed the number of parameters.
    for (size_t i = 0; i < count; ++i)
        m->params[i]->helpKey = juce::String (prefix) + juce::String::charToString ((juce::juce_wchar) ('A' + i));
}

// Whether every value of the block is a finite number.
bool allFinite (const float* v, int n) noexcept
{
    // A finite value times 0 is 0, while infinity or NaN times 0 is NaN, which then sticks in the
    // sum and fails the comparison with 0. This needs IEEE arithmetic: a build that folds x * 0 to
    // 0 would report each block as finite.
    float acc = 0.0f;
    for (int i = 0; i < n; ++i)
        acc += v[i] * 0.0f;
    return acc == 0.0f;
}
} // namespace

//==============================================================================
DynamicsModule::DynamicsModule (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p,
                                Layout l)
    : ADspModule (moduleId, moduleName, rate, p), layout (l)
{
}

DynamicsModule::~DynamicsModule()
{
    filtermodules::leaveClock (this);
}

void DynamicsModule::build (const char* cls, bool compressorFamily)
{
    className = cls;
    createPins();
    createCommonParams (compressorFamily);
}

// Compressors and expanders differ in the ratio bounds' order and in the time ranges. "Attack"
// of "S/C Compressor" reaches down to 0.
void DynamicsModule::createCommonParams (bool compressorFamily)
{
    thresh = new VolParam (this, "Thresh", -60.0f, 0.0f, -6.0f, false);
    addParam (thresh);
    ratio = compressorFamily ? new RatioParam (this, "Ratio", 1.0f, 0.01f) : new RatioParam (this, "Ratio", 0.01f, 1.0f);
    addParam (ratio);
    attack = compressorFamily ? new TimeParam (this, "Attack", 0.0f, 1000.0f, 0.1f, false)
                              : new TimeParam (this, "Attack", 0.1f, 600000.0f, 0.1f, false);
    attack->setRange (compressorFamily && layout.sidechain ? 0.0f : 0.1f, 50.0f);
    addParam (attack);
    release = new TimeParam (this, "Release", 0.1f, 60000.0f, compressorFamily ? 100.0f : 0.5f, false);
    release->setRange (compressorFamily ? 0.1f : 0.5f, 1000.0f);
    addParam (release);
}

void DynamicsModule::createPins()
{
    if (layout.stereo)
    {
        addInputS (inS = new InputPinS (this, "In", &DynamicsModule::process2, false));
        if (layout.sidechain)
            addInputS (sidechainS = new InputPinS (this, "Sidechain", &DynamicsModule::processSc2, false));
        addOutputS (outS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInput (in = new InputPinM (this, "In", &DynamicsModule::process, false));
        if (layout.sidechain)
            addInput (sidechain = new InputPinM (this, "Sidechain", &DynamicsModule::processSc, false));
        addOutput (out = new OutputPinM (this, "Out", false));
    }
    // One mono pin even in stereo, since both channels share a single gain per sample.
    if (layout.gainOutput)
        addOutput (gainOut = new OutputPinM (this, "Gain", false));
}

void DynamicsModule::finishConstruction (float knee, bool autoGainOn, bool expanderMode)
{
    // Reads the parameters' current values, so build must have run. The reset below is virtual
    // and, called from a subclass constructor, reaches that subclass's override; what the override
    // touches has to exist by then, such as the oversampler of CompressorModule. The clock is
    // joined last, when the computer that updateParams writes to is in place.
    computer = std::make_unique<Compressor> ((float) sampleRate, filtermodules::dbToGain (thresh->value), ratio->value,
                                             attack->value, release->value, knee, autoGainOn, expanderMode);
    reset();
    filtermodules::joinSlowClock (this);
}

void DynamicsModule::setPinKeys (const char* inKey, const char* sidechainKey, const char* outKey)
{
    // For sidechain layouts only: in the others the sidechain pointers are null, and they are
    // dereferenced here.
    if (layout.stereo)
    {
        inS->helpKey = inKey;
        sidechainS->helpKey = sidechainKey;
        outS->helpKey = outKey;
    }
    else
    {
        in->helpKey = inKey;
        sidechain->helpKey = sidechainKey;
        out->helpKey = outKey;
    }
}

bool DynamicsModule::assign (float& setting, float value)
{
    if (! (value != setting))
        return false;
    setting = value;
    return true;
}

bool DynamicsModule::assign (bool& setting, bool value)
{
    if (value == setting)
        return false;
    setting = value;
    return true;
}

// Every changed value is stored, then the gain computer derives and publishes them once, so the
// background pass never sees half a pass's settings.
void DynamicsModule::updateParams (int)
{
    auto& c = *computer;
    bool changed = false;
    const float t = thresh->getModulatedVal (0);
    if (assign (c.thresholdDb, t))
    {
        c.threshold = filtermodules::dbToGain (t);
        changed = true;
    }
    // The |= matters: assign runs whatever changed already holds, whereas a short-circuiting ||
    // would skip storing the later settings after the first change.
    changed |= assign (c.ratio, ratio->getModulatedVal (0));
    changed |= assign (c.attackMs, attack->getModulatedVal (0));
    changed |= assign (c.releaseMs, release->getModulatedVal (0));
    // Comes after the common times, because CompressorScModule derives its settings from the new
    // attackMs and releaseMs, and before computerRate, because CompressorModule switches
    // oversampling here and the rate depends on it.
    changed |= updateOwnSettings();
    changed |= assign (c.sampleRate, computerRate());
    if (changed)
        c.cookProperties();
}

void DynamicsModule::backgroundTasks()
{
    computer->rebuildIfDirty();
}

void DynamicsModule::reset()
{
    computer->resetWindow();
    // Silences the stored sidechain, so blocks processed before a new one arrives are not keyed by
    // audio from before the reset.
    std::fill (std::begin (scLeft), std::end (scLeft), 0.0f);
    std::fill (std::begin (scRight), std::end (scRight), 0.0f);
}

void DynamicsModule::inputSleeping (ADspConnectable* input, bool isSleeping)
{
    // Sleep of the sidechain is kept from the base class, so it does not count as sleep of the
    // main input. The null test is needed because sidechain and sidechainS can be null themselves:
    // a null input would otherwise match them and be swallowed.
    if (input != nullptr && (input == sidechain || input == sidechainS))
        return;
    ADspModule::inputSleeping (input, isSleeping);
}

// A null right pointer selects mono. In stereo the two samples go into one call and get a single
// gain back. g only records that gain: the caller pushes left and right as the computer leaves
// them and multiplies nothing afterwards.
void DynamicsModule::detectOnInput (float* left, float* right, float* g, int n) noexcept
{
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
            g[i] = computer->processSampleS (left[i], right[i]);
    else
        for (int i = 0; i < n; ++i)
            g[i] = computer->processSample (left[i]);
}

// Pairs sample i of the main signal with sample i of the stored sidechain, counted from 0, so n
// must not exceed maxBlock.
void DynamicsModule::detectOnKey (float* left, float* right, float* g, int n, float floor) noexcept
{
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
            g[i] = computer->processScSampleS (left[i], right[i], scLeft[i], scRight[i], floor);
    else
        for (int i = 0; i < n; ++i)
            g[i] = computer->processScSample (left[i], scLeft[i], floor);
}

void DynamicsModule::keepSidechain (const float* left, const float* right, int n) noexcept
{
    // Samples past maxBlock are dropped to stay within the arrays, and a probe with n of 0 leaves
    // the stored block alone.
    n = std::min (n, maxBlock);
    if (n <= 0)
        return;
    std::memcpy (scLeft, left, sizeof (float) * (size_t) n);
    if (right != nullptr)
        std::memcpy (scRight, right, sizeof (float) * (size_t) n);
}

uint32_t DynamicsModule::processSc (float* block, int n, uint32_t, bool)
{
    keepSidechain (block, nullptr, n);
    return kNoLatency;
}

uint32_t DynamicsModule::processSc2 (float* left, float* right, int n, uint32_t, bool)
{
    keepSidechain (left, right, n);
    return kNoLatency;
}

uint32_t DynamicsModule::process (float* block, int n, uint32_t latency, bool flag)
{
    return run (block, nullptr, n, latency, flag);
}

uint32_t DynamicsModule::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    return run (left, right, n, latency, flag);
}

uint32_t DynamicsModule::pushOut (float* left, float* right, int n, uint32_t latency, bool flag)
{
    // Only the main output's answer is returned; the gain output gets the same latency and flag,
    // but its result is ignored.
    const uint32_t result = layout.stereo ? outS->push (left, right, n, latency, flag) : out->push (left, n, latency, flag);
    if (gainOut != nullptr)
        gainOut->push (n > 0 ? gains : nullptr, n, latency, flag);
    return result;
}

uint32_t DynamicsModule::run (float* left, float* right, int n, uint32_t latency, bool flag)
{
    // A probe carries no audio: it adds this module's own delay and travels on through the outputs
    // with null pointers.
    if (n <= 0)
        return pushOut (nullptr, nullptr, 0, latency + ownLatency(), flag);

    // Blocks are at most 64 samples; a longer one goes in pieces against the same sidechain block.
    uint32_t result = kNoLatency;
    // A block of 150 samples runs as 64, 64 and 22 at starts 0, 64 and 128. Working on copies
    // keeps the caller's block unchanged, and the smallest result of the pieces is returned.
    for (int start = 0; start < n; start += maxBlock)
    {
        const int count = std::min (maxBlock, n - start);
        std::memcpy (bufferL, left + start, sizeof (float) * (size_t) count);
        if (layout.stereo)
            std::memcpy (bufferR, right + start, sizeof (float) * (size_t) count);
        shape (bufferL, layout.stereo ? bufferR : nullptr, gains, count);
        result = std::min (result, pushOut (bufferL, layout.stereo ? bufferR : nullptr, count, latency, flag));
    }
    return result;
}

//==============================================================================
CompressorModule::CompressorModule (int32_t moduleId, const juce::String& moduleName, double rate, bool stereo,
                                    CompoundModule* p)
    : DynamicsModule (moduleId, moduleName, rate, p, { stereo, false, true })
{
    build ("CompressorModule", true);

    // The constructor with only a channel count installs a pass-through stage, which is cleared
    // first. Each of the two half-band stages then doubles the rate, giving 2 * 2 = 4, which must
    // agree with oversamplingFactor. initProcessing sizes the buffers for the largest piece that
    // run hands over.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) (stereo ? 2 : 1));
    oversampler->clearOversamplingStages();
    for (int stage = 0; stage < 2; ++stage)
        oversampler->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, 0.05f, -90.0f,
                                           0.05f, -90.0f);
    oversampler->initProcessing ((size_t) maxBlock);

    knee = addKnee (this);
    autoGain = addSwitch (this, "AutoGain");
    rmsTime = new TimeParam (this, "RMS Time", 0.0f, 50.0f, 1.0f, false);
    addParam (rmsTime);
    oversampleSwitch = addSwitch (this, "Oversample");

    finishConstruction (knee->value, autoGain->value > 0.5f, false);

    helpKey = "CompressorModule";
    letterKeys (this, "CompressorModule", 6);
    gainOut->helpKey = "CompressorModuleG";
    rmsTime->helpKey = "CompressorModuleH";
}

CompressorModule::~CompressorModule() = default;

void CompressorModule::reset()
{
    DynamicsModule::reset();
    oversampler->reset();
}

bool CompressorModule::updateOwnSettings()
{
    bool changed = takeKneeAndAutoGain (*computer, knee, autoGain);
    changed |= assign (computer->rmsMs, rmsTime->getModulatedVal (0));
    // The filters start from silence whenever oversampling starts; the filters' delay comes or goes
    // with them.
    if (assign (oversample, isOn (oversampleSwitch)))
    {
        if (oversample)
            oversampler->reset();
        if (auto* root = getRoot(); root != nullptr && root->hostInfo != nullptr)
            root->hostInfo->latencyChanged.store (true, std::memory_order_relaxed);
    }
    // A switch of oversampling is not counted in this result; updateParams notices it through the
    // changed computerRate right after.
    return changed;
}

uint32_t CompressorModule::ownLatency() const noexcept
{
    // The filter delay can be fractional, so it is rounded: 3.6 samples would be reported as 4.
    return oversample ? (uint32_t) std::lround (oversampler->getLatencyInSamples()) : 0u;
}

float CompressorModule::computerRate() const
{
    // The computer takes one step per oversampled sample, so its rate must rise by the same factor
    // to keep times right: 1 ms at 44100 Hz is 44.1 steps plain and 176.4 at four times the rate.
    return (float) sampleRate * (oversample ? (float) oversamplingFactor : 1.0f);
}

void CompressorModule::shape (float* left, float* right, float* g, int n) noexcept
{
    if (oversample)
        shapeOversampled (left, right, g, n);
    else
        detectOnInput (left, right, g, n);
}

// The gain computer steps four times per input sample, on the oversampled signal; each gain sample
// is the gain after the fourth of its steps. Filters that met a value that is not a finite number
// start again from silence.
void CompressorModule::shapeOversampled (float* left, float* right, float* g, int n) noexcept
{
    // In mono the second entry is null, and the channel count of 1 keeps the block from touching
    // it. The oversampled signal lives in the oversampler's own buffers until processSamplesDown
    // writes the result back into left and right.
    float* channels[] = { left, right };
    juce::dsp::AudioBlock<float> block (channels, right != nullptr ? 2u : 1u, (size_t) n);
    auto up = oversampler->processSamplesUp (block);
    float* a = up.getChannelPointer (0);
    if (right != nullptr)
    {
        float* b = up.getChannelPointer (1);
        // j keeps running across the inner loop: input sample 2 covers j 8 to 11, and g[2] ends up
        // with the gain of step 11.
        for (int i = 0, j = 0; i < n; ++i)
            for (int k = 0; k < oversamplingFactor; ++k, ++j)
                g[i] = computer->processSampleS (a[j], b[j]);
    }
    else
        for (int i = 0, j = 0; i < n; ++i)
            for (int k = 0; k < oversamplingFactor; ++k, ++j)
                g[i] = computer->processSample (a[j]);
    oversampler->processSamplesDown (block);
    // The IIR stages are recursive, so a NaN or infinity would stay in their state and spoil later
    // blocks.
    if (! allFinite (left, n) || (right != nullptr && ! allFinite (right, n)))
        oversampler->reset();
}

//==============================================================================
CompressorScModule::CompressorScModule (int32_t moduleId, const juce::String& moduleName, double rate, bool stereo,
                                        CompoundModule* p)
    : DynamicsModule (moduleId, moduleName, rate, p, { stereo, true, true })
{
    build ("CompressorScModule", true);
    knee = addKnee (this);
    autoGain = addSwitch (this, "AutoGain");

    finishConstruction (knee->value, autoGain->value > 0.5f, false);

    helpKey = "CompressorScModule";
    letterKeys (this, "CompressorScModule", 6);
    setPinKeys ("CompressorScModuleG", "CompressorScModuleH", "CompressorScModuleI");
    gainOut->helpKey = "CompressorScModuleJ";
}

bool CompressorScModule::updateOwnSettings()
{
    auto& c = *computer;
    bool changed = takeKneeAndAutoGain (c, knee, autoGain);
    // With no "RMS Time" parameter here, the RMS time follows the attack. The hold is the longer
    // of attack and release, at most 20 ms: attack 5 and release 12 give 12, attack 5 and release
    // 100 give 20.
    changed |= assign (c.rmsMs, c.attackMs);
    changed |= assign (c.holdMs, std::min (std::max (c.attackMs, c.releaseMs), 20.0f));
    return changed;
}

void CompressorScModule::shape (float* left, float* right, float* g, int n) noexcept
{
    detectOnKey (left, right, g, n, 0.0f);
}

//==============================================================================
GateModule::GateModule (int32_t moduleId, const juce::String& moduleName, double rate, bool stereo, CompoundModule* p)
    : DynamicsModule (moduleId, moduleName, rate, p, { stereo, false, false })
{
    build ("GateModule", false);
    hold = addHold (this);

    finishConstruction (0.0f, false, true);

    helpKey = "GateModule";
    letterKeys (this, "GateModule", 5);
}

bool GateModule::updateOwnSettings()
{
    return assign (computer->holdMs, hold->getModulatedVal (0));
}

void GateModule::shape (float* left, float* right, float* g, int n) noexcept
{
    detectOnInput (left, right, g, n);
}

//==============================================================================
GateScModule::GateScModule (int32_t moduleId, const juce::String& moduleName, double rate, bool stereo,
                            CompoundModule* p)
    : DynamicsModule (moduleId, moduleName, rate, p, { stereo, true, true })
{
    build ("GateScModule", false);
    hold = addHold (this);
    floorParam = new VolParam (this, "Floor", -144.0f, 0.0f, -144.0f, false);
    addParam (floorParam);

    finishConstruction (0.0f, false, true);

    helpKey = "GateScModule";
    letterKeys (this, "GateScModule", 5);
    setPinKeys ("GateScModuleF", "GateScModuleG", "GateScModuleH");
    gainOut->helpKey = "CompressorScModuleJ";
}

bool GateScModule::updateOwnSettings()
{
    // floorGain goes to the computer with every sample instead of being stored in it, so a changed
    // floor needs no cookProperties and is left out of the result.
    floorGain = filtermodules::dbToGain (floorParam->getModulatedVal (0));
    return assign (computer->holdMs, hold->getModulatedVal (0));
}

void GateScModule::shape (float* left, float* right, float* g, int n) noexcept
{
    detectOnKey (left, right, g, n, floorGain);
}
