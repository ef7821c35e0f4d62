/*
 * Runs one biquad per channel over incoming blocks and pushes the result to the output pin. The
 * pin callbacks differ in channel count and the peak flag and all end in run, which filters into
 * the module's own buffers and pushes those. The parameter pass copies values into plain fields
 * and recomputes the coefficients when one has moved; filter then works from a local copy for the
 * whole block. The per-channel history carries the recursion from one block to the next.
 */
#include "modules/EQ.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"
#include "modules/Filt.h"

#include <algorithm>
#include <cmath>
#include <numbers>

EqFilter::EqFilter(int32_t id, const juce::String& moduleName, float sr, bool stereo, EqType eqType, CompoundModule* parentModule)
    : ADspModule(id, moduleName, sr, parentModule), type(eqType)
{
    // The shape picks the callback once, here, so no block has to look at the type. The output pin
    // that gets set also tells run whether the module is stereo.
    const bool peak = type == eqPeak;
    if (stereo)
    {
        addInputS(new InputPinS(this, "In", peak ? &EqFilter::processPeakS : &EqFilter::processShelfS, false));
        addOutputS(stereoOut = new OutputPinS(this, "Out", false));
    }
    else
    {
        addInput(new InputPinM(this, "In", peak ? &EqFilter::processPeakM : &EqFilter::processShelfM, false));
        addOutput(monoOut = new OutputPinM(this, "Out", false));
    }

    freqParam = new FreqParam(this, "Freq", 20.0f, 1000.0f, true);
    addParam(freqParam);
    freqParam->helpKey = "EqFilterA";
    gainParam = new VolParam(this, "Gain", -24.0f, 24.0f, 0.0f, true);
    addParam(gainParam);
    gainParam->helpKey = "EqFilterB";
    if (peak)
    {
        qParam = new ADspParam(this, "Q", 0.1f, 50.0f, 1.0f, false, true);
        addParam(qParam);
        qParam->setRange(0.1f, 10.0f);
        qParam->helpKey = "EqFilterC";
    }

    // updateParams recomputes on a change alone, while reset does so regardless, so the
    // coefficients are valid whatever the parameters hold. Both come after the parameters exist,
    // which they read.
    updateParams(0);
    reset();
    filtermodules::joinSlowClock(this);
    helpKey = type == eqLowShelf ? "EqFilter1" : type == eqHighShelf ? "EqFilter2" : "EqFilter3";
}

EqFilter::~EqFilter()
{
    filtermodules::leaveClock(this);
}

void EqFilter::updateParams(int)
{
    bool changed = false;
    // The exact comparison saves the power, sine and cosine work on passes where nothing moved.
    auto take = [&changed](ADspParam* p, float& stored) {
        const float v = p->getModulatedVal(0);
        if (v != stored)
        {
            stored = v;
            changed = true;
        }
    };
    take(freqParam, frequency);
    take(gainParam, gainDb);
    if (qParam != nullptr)
        take(qParam, q);
    if (changed)
        calcCoefficients();
}

void EqFilter::reset()
{
    history[0] = history[1] = {};
    calcCoefficients();
}

void EqFilter::calcCoefficients()
{
    // A is the square root of the linear gain, because the formulas apply it twice. At +24 dB it
    // is 10^0.6, about 3.98, and the peak's centre gain is A * A, about 15.8.
    const float A = float(std::pow(10.0, gainDb * 0.025));
    // Designed inside (0, Nyquist): above it the cookbook's sine turns negative and the poles leave the unit circle.
    const double fs = sampleRate;
    // At 48 kHz the range is 0.48 to 23995.2 Hz. The lower end keeps sn above 0: at 0 Hz a2 would
    // equal a0, which puts the poles on the unit circle.
    const double designHz = std::clamp(double(frequency), 1e-5 * fs, 0.4999 * fs);
    const float w0 = float(2.0 * std::numbers::pi * designHz / fs);
    const float cs = std::cos(w0), sn = std::sin(w0);
    float a0, a1, a2, b0, b1 = 0.0f, b2;
    if (type == eqPeak)
    {
        const float alpha = sn / (2.0f * q);
        a0 = 1.0f + alpha / A;
        a1 = -2.0f * cs;
        a2 = 1.0f - alpha / A;
        b0 = 1.0f + alpha * A;
        b2 = 1.0f - alpha * A;
    }
    else
    {
        // The root's argument reduces to 2A, so beta is sqrt(2A) * sn, the cookbook's term for
        // slope 1.
        const float beta = std::sqrt(A * A + 1.0f - (A - 1.0f) * (A - 1.0f)) * sn;
        if (type == eqLowShelf)
        {
            a0 = (A + 1.0f) + (A - 1.0f) * cs + beta;
            a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * cs);
            a2 = (A + 1.0f) + (A - 1.0f) * cs - beta;
            b0 = A * ((A + 1.0f) - (A - 1.0f) * cs + beta);
            b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cs);
            b2 = A * ((A + 1.0f) - (A - 1.0f) * cs - beta);
        }
        else
        {
            a0 = (A + 1.0f) - (A - 1.0f) * cs + beta;
            a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cs);
            a2 = (A + 1.0f) - (A - 1.0f) * cs - beta;
            b0 = A * ((A + 1.0f) + (A - 1.0f) * cs + beta);
            b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cs);
            b2 = A * ((A + 1.0f) + (A - 1.0f) * cs - beta);
        }
    }
    coeffs = { a1 / a0, a2 / a0, b0 / a0, b1 / a0, b2 / a0 };
}

void EqFilter::filter(const float* in, float* dst, History& h, int n, bool peak)
{
    const Coefficients c = coeffs;
    // A peaking filter has b1 equal to a1, so calcCoefficients leaves b1 at 0 for that shape and
    // a1 is used in its place.
    const float b1 = peak ? c.a1 : c.b1;
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        // The tiny constant keeps the feedback from decaying into denormal numbers once the input
        // falls silent.
        const float y = c.b0 * x + b1 * h.x1 + c.b2 * h.x2 - (c.a1 * h.y1 + c.a2 * h.y2) + 1e-20f;
        h.x2 = h.x1;
        h.x1 = x;
        h.y2 = h.y1;
        h.y1 = y;
        dst[i] = y;
    }
}

uint32_t EqFilter::run(float* left, float* right, int n, uint32_t latency, bool flag, bool peak)
{
    // n is captured by reference, so a push after the cap below sends the capped count. An empty
    // block still pushes, with null buffers, to hand on latency and flag.
    auto push = [&](float* l, float* r) { return stereoOut != nullptr ? stereoOut->push(l, r, n, latency, flag) : monoOut->push(l, n, latency, flag); };
    if (n <= 0)
        return push(nullptr, nullptr);
    n = std::min(n, maxBlock);
    filter(left, out[0], history[0], n, peak);
    if (stereoOut != nullptr)
        filter(right, out[1], history[1], n, peak);
    // A hit silences the block and clears the history in both channels, so left and right restart
    // together. A run-away that begins later in a block shows here on the next one, as the
    // recursion carries it over.
    if (Filt::isRunAway(out[0][0]))
    {
        reset();
        std::fill_n(out[0], n, 0.0f);
        std::fill_n(out[1], n, 0.0f);
    }
    return push(out[0], out[1]);
}

uint32_t EqFilter::processShelfS(float* left, float* right, int n, uint32_t latency, bool flag)
{
    return run(left, right, n, latency, flag, false);
}

uint32_t EqFilter::processPeakS(float* left, float* right, int n, uint32_t latency, bool flag)
{
    return run(left, right, n, latency, flag, true);
}

uint32_t EqFilter::processShelfM(float* buffer, int n, uint32_t latency, bool flag)
{
    return run(buffer, nullptr, n, latency, flag, false);
}

uint32_t EqFilter::processPeakM(float* buffer, int n, uint32_t latency, bool flag)
{
    return run(buffer, nullptr, n, latency, flag, true);
}
