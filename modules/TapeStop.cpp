/*
 * Records the input and plays it back at a falling speed, to sound like a tape machine coming to
 * rest. Parameter callbacks leave their wishes in two atomics; the audio call collects the power
 * request first, then either passes the block through or records it and plays from the same
 * buffers. Recording must come before playing, because at speed 1 playback reads the very samples
 * that just arrived.
 */
#include "modules/TapeStop.h"

#include "framework/graph/TypedParams.h"
#include "modules/MixingSupport.h"

#include <algorithm>
#include <cmath>

TapeStop::TapeStop (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p),
      bufferL (new float[kLength]()), bufferR (new float[kLength]())
{
    className = "TapeStop";
    addInputS (new InputPinS (this, "In", &TapeStop::processS, false));
    addOutputS (out = new OutputPinS (this, "Out", false));
    addParam (power = new IntegerParam (this, "Power", 0.0f, 1.0f, 0.0f, true));
    power->addObs (this);
    addParam (stopFactorParam = new ADspParam (this, "StopFactor", 0.0f, 1.0f, 0.5f, false, true));
    stopFactorParam->addObs (this);
    updateParams (0);
}

TapeStop::~TapeStop()
{
    power->removeObs (this);
    stopFactorParam->removeObs (this);
}

void TapeStop::changed (Observable* source, ObsReason)
{
    if (source == power)
        powerRequest.store (power->getModulatedVal (0) != 0.0f ? 1 : 0, std::memory_order_release);
    else if (source == stopFactorParam)
        stopFactor.store (stopFactorParam->getModulatedVal (0), std::memory_order_relaxed);
}

void TapeStop::takeRequests()
{
    // The exchange puts -1 back, so a request acts once; an on and an off between two blocks leave
    // just the later one.
    const int request = powerRequest.exchange (-1, std::memory_order_acquire);
    if (request < 0)
        return;
    // Recording needs a speed above 0, so a machine that has halted could not start again without
    // this.
    speed = 1.0f;
    startPending = request == 1;
    if (request == 0)
        running = false;
}

void TapeStop::record (const float* left, const float* right, int n)
{
    if (! (speed > 0.0f) || recordCount >= kLength)
        return;
    // Near the end just the part that fits is kept: with 44000 samples stored and n = 256, 100 are
    // copied.
    const uint32_t count = std::min ((uint32_t) n, kLength - recordCount);
    std::copy (left, left + count, bufferL.get() + recordCount);
    std::copy (right, right + count, bufferR.get() + recordCount);
    recordCount += count;
}

void TapeStop::play (float* left, float* right, int n)
{
    const float factor = stopFactor.load (std::memory_order_relaxed);
    int j = 0;
    for (; j < n && readPosition < (float) kLength; ++j)
    {
        // Linear interpolation: position 10.25 gives 0.75 of sample 10 plus 0.25 of sample 11.
        const auto i0 = (uint32_t) readPosition;
        const uint32_t i1 = i0 + 1 >= kLength ? 0 : i0 + 1;
        const float frac = readPosition - std::floor (readPosition);
        left[j] = bufferL[i0] * (1.0f - frac) + bufferL[i1] * frac;
        right[j] = bufferR[i0] * (1.0f - frac) + bufferR[i1] * frac;
        readPosition += speed;
        if (speedCounter >= kSamplesPerStep - 1)
        {
            // With a factor of 0.5 the speed goes 1, 0.5, 0.25 and so on; the 34th step gives
            // about 5.8e-11, so it halts after 1564 samples.
            speed *= factor;
            speedCounter = 0;
            if ((double) speed < kHaltSpeed)
                speed = 0.0f;
        }
        else
        {
            ++speedCounter;
        }
    }
    // The recording has run out: silence for the rest.
    std::fill (left + j, left + n, 0.0f);
    std::fill (right + j, right + n, 0.0f);
}

uint32_t TapeStop::processS (float* left, float* right, int n, uint32_t latency, bool flag)
{
    takeRequests();
    if (! running && ! startPending)
    {
        speed = 1.0f;
        return out->push (left, right, n, latency, flag);
    }
    if (startPending)
    {
        recordCount = 0;
        readPosition = 0.0f;
        running = true;
        startPending = false;
    }

    float outL[mixing::kMaxBlock], outR[mixing::kMaxBlock];
    // Keeps n within the local buffers, and non-negative for the unsigned cast in record.
    n = std::clamp (n, 0, mixing::kMaxBlock);
    record (left, right, n);
    play (outL, outR, n);
    return out->push (outL, outR, n, latency, flag);
}
