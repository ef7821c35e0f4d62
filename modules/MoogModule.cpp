/*
 * Runs blocks of samples through the ladder with one State per channel and pushes the result to
 * the output pins. updateParams turns the two parameters into coefficients, which process and
 * process2 only read through filter. State carries over from block to block, so a channel's blocks
 * must arrive in order.
 */
#include "modules/MoogModule.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"

#include <algorithm>
#include <cmath>

MoogModule::MoogModule (int32_t moduleId, const juce::String& moduleName, double rate, bool stereo, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    filtermodules::createInOut (this, stereo, &MoogModule::process, &MoogModule::process2, monoOut, stereoOut);
    freq = new FreqParam (this, "Freq", 20.0f, 1000.0f, true);
    addParam (freq);
    q = new ADspParam (this, "Q", 0.01f, 100.0f, 0.5f, false, true);
    addParam (q);
    // The coefficients start at zero, so they are computed here, before the module joins the
    // clock.
    updateParams (0);
    filtermodules::joinSlowClock (this);
}

MoogModule::~MoogModule()
{
    filtermodules::leaveClock (this);
}

MoogModule::Coefficients MoogModule::coefficientsFor (float f, float resonance) noexcept
{
    const float fc = f * 0.00005f;
    const float b = 1.0f - fc;
    Coefficients r;
    r.p = f * 0.00004f * b + fc;
    // With k = 2p - 1 a stage's gain for a constant input, 2p / (1 + k), is 1 at every cutoff. For
    // f = 1000: fc = 0.05, b = 0.95, p = 0.088, k = -0.824.
    r.k = 2.0f * r.p - 1.0f;
    r.r = ((5.6f * b * b + fc) * 0.5f * b + 1.0f) * resonance;
    return r;
}

void MoogModule::updateParams (int)
{
    const float f = freq->getModulatedVal (0), resonance = q->getModulatedVal (0);
    if (f == lastFreq && resonance == lastQ)
        return;
    lastFreq = f;
    lastQ = resonance;
    c = coefficientsFor (f, resonance);
}

void MoogModule::filter (State& s, const float* in, float* dst, int n) const noexcept
{
    constexpr float antiDenormal = 1e-20f;
    const float k = c.k, p = c.p, r = c.r;
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i] - r * s.y4;
        const float y1 = (x + s.x) * p - k * s.y1 + antiDenormal;
        const float y2 = (y1 + s.y1) * p - k * s.y2 + antiDenormal;
        const float y3 = (y2 + s.y2) * p - k * s.y3 + antiDenormal;
        float y4 = (y3 + s.y3) * p - k * s.y4 + antiDenormal;
        y4 -= 0.166667f * y4 * y4 * y4;
        // Replaced only now, because each stage above needs the previous output of the stage
        // before it. The clipped y4 is what feeds back.
        s = { x, y1, y2, y3, y4 };
        dst[i] = y4;
        // Written as a negation so that NaN, which fails every comparison, is caught too.
        if (! (std::abs (y4) <= runAwayLimit))
        {
            s = {};
            std::fill (dst, dst + n, 0.0f);
            return;
        }
    }
}

uint32_t MoogModule::process (float* block, int n, uint32_t latency, bool flag)
{
    if (n <= 0)
        return monoOut->push (nullptr, 0, latency + 2, flag);
    // out holds maxBlock samples per channel.
    n = std::min (n, maxBlock);
    filter (channels[0], block, out[0], n);
    return monoOut->push (out[0], n, latency, flag);
}

uint32_t MoogModule::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (n <= 0)
        return stereoOut->push (nullptr, nullptr, 0, latency + 2, flag);
    n = std::min (n, maxBlock);
    // The channels share nothing but the coefficients, so each runs through the block in turn.
    filter (channels[0], left, out[0], n);
    filter (channels[1], right, out[1], n);
    return stereoOut->push (out[0], out[1], n, latency, flag);
}
