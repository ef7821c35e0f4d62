/*
 * Rounds samples to a grid whose step depends on the bit count, then pushes the result on.
 * updateParams derives bits, scale and invScale; both the mono and the stereo path go through
 * crush, which reads the scales and fills the member buffer that is pushed.
 */
#include "modules/BitCrusher.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"
#include "modules/Quantise.h"

#include <algorithm>
#include <cmath>

BitCrusher::BitCrusher (int32_t moduleId, const juce::String& moduleName, bool stereo, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    filtermodules::createInOut (this, stereo, &BitCrusher::process, &BitCrusher::processS, monoOut, stereoOut);
    bitsParam = new IntegerParam (this, "Bits", 1.0f, 16.0f, 8.0f, true);
    addParam (bitsParam);
    updateParams (0);
    filtermodules::joinSlowClock (this);
    helpKey = "BitCrusher";
    bitsParam->helpKey = "BitCrusherA";
}

BitCrusher::~BitCrusher()
{
    filtermodules::leaveClock (this);
}

void BitCrusher::updateParams (int)
{
    bits = (int32_t) std::trunc (bitsParam->getModulatedVal (0));
    // Bits 8 gives a scale of 128 and a step of 1/128, while Bits 1 gives a scale of 1, a grid of
    // whole numbers.
    scale = std::ldexp (1.0f, bits - 1);
    invScale = 1.0f / scale;
}

void BitCrusher::crush (const float* in, float* dst, int n) const noexcept
{
    const float twoScale = 2.0f * scale, halfStep = 0.5f * invScale;
    for (int i = 0; i < n; ++i)
        dst[i] = quantise::toGrid (in[i], twoScale, halfStep);
}

uint32_t BitCrusher::process (float* block, int n, uint32_t latency, bool flag)
{
    // out holds maxBlock samples per channel, so the count is capped first; at 0 nothing is
    // crushed but the push still happens.
    n = std::clamp (n, 0, maxBlock);
    crush (block, out[0], n);
    return monoOut->push (out[0], n, latency, flag);
}

uint32_t BitCrusher::processS (float* left, float* right, int n, uint32_t latency, bool flag)
{
    n = std::clamp (n, 0, maxBlock);
    crush (left, out[0], n);
    crush (right, out[1], n);
    return stereoOut->push (out[0], out[1], n, latency, flag);
}
