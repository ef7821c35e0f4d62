#include "modules/limit.h"

#include "modules/FilterSupport.h"

#include <algorithm>
#include <cmath>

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

void Limiter::detect (int64_t scanStart, int scanCount) noexcept
{
    double largest = 0.0, smallest = 0.0;
    for (int k = 0; k < scanCount; ++k)
    {
        const double v = delayLine[(size_t) wrap (scanStart + k)];
        largest = std::max (largest, v);
        smallest = std::min (smallest, v);
    }
    const double peak = std::max (std::abs (largest), std::abs (smallest));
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

void Limiter::stepGain (float* gainOut, int i) noexcept
{
    gain = std::max (gain + gainSteps[(size_t) gainPos], 0.0);
    gainOut[i] = (float) gain;
    gain += 1e-20;
}

void Limiter::endOfSample() noexcept
{
    if (--blockCountdown == 0)
    {
        gainSteps[(size_t) gainPos] = 1.0;
        gainPos = wrap (gainPos + 1);
    }
}

float Limiter::clampOut (double v) const noexcept
{
    auto out = (float) v;
    if (out > ceiling)
        out = (float) ceiling;
    if (! (out >= floor))
        out = (float) floor;
    return out;
}

void Limiter::processMono (const float* in, float* out, float* gainOut, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        delayLine[(size_t) wrap (readPos + writeOffset)] = in[i];
        if (blockCountdown == 0)
        {
            detect (wrap (readPos + lookaheadSamples), blockSize);
            blockCountdown = blockSize;
        }
        stepGain (gainOut, i);
        out[i] = clampOut (delayLine[(size_t) readPos] * gain * makeupGain);
        readPos = wrap (readPos + 1);
        endOfSample();
    }
}

void Limiter::processStereo (const float* inL, const float* inR, float* outL, float* outR, float* gainOut, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto writePos = wrap (readPos + writeOffsetStereo);
        delayLine[(size_t) writePos] = inL[i];
        delayLine[(size_t) wrap (writePos + 1)] = inR[i];
        if (blockCountdown == 0)
        {
            detect (wrap (readPos + 2 * lookaheadSamples), 2 * blockSize);
            blockCountdown = blockSize;
        }
        stepGain (gainOut, i);
        outL[i] = clampOut (delayLine[(size_t) readPos] * gain * makeupGain);
        outR[i] = clampOut (delayLine[(size_t) wrap (readPos + 1)] * gain * makeupGain);
        readPos = wrap (readPos + 2);
        endOfSample();
    }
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
