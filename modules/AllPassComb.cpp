/*
 * Runs all-pass and comb filters over circular delay lines, singly or in banks of four.
 * Constructors and sample-rate changes allocate the lines; after that, updateParams moves just the
 * wrap point and refreshes the gains, and render passes the block through DelayStage into the
 * module's work buffers. The all-pass modules clear their lines when a length changes, whereas the
 * combs keep theirs running. The left and right channels of a stage share one position and one
 * length.
 */
#include "modules/AllPassComb.h"

#include "framework/graph/ADspParam.h"

using namespace delays;

namespace
{
// The longest all-pass line at a rate, for a length of `samples` at 44100 Hz.
size_t allPassCapacity (double samples, double rate)
{
    return std::max<uint32_t> (1, samplesWithin (samples * rateFactorOf (rate), 0x7fffffffu));
}

// A computed all-pass length, held within 1 .. the line's capacity.
uint32_t heldLength (double samples, const DelayStage& s)
{
    // The upper limit keeps the wrap point inside the allocated line, whatever the parameters and
    // the rate multiply to.
    return std::max<uint32_t> (1, samplesWithin (samples, (uint32_t) s.left.capacity()));
}

// These match the upper ends of the "Length" and "Scale" parameters. If a range grows without
// them, heldLength cuts the longer settings short.
constexpr double kAllPassMax = 2000.0;
constexpr double kMaxScale = 2.0;
} // namespace

//==============================================================================
void DelayStage::allocate (size_t samples, bool stereo)
{
    left.allocate (samples);
    if (stereo)
        right.allocate (samples);
    pos = 0;
    // A length kept from a larger line is cut to the new size, so the position cannot run past the
    // end before the next parameter update.
    length = std::min<uint32_t> (length, (uint32_t) samples);
}

void DelayStage::clear (size_t count)
{
    left.clear (count);
    right.clear (count);
    pos = 0;
    storeL = storeR = 0.0f;
}

// The slot at p holds the sample written len steps ago and is read before it is overwritten.
// Leaving kTiny aside, an input of 1, 0, 0 with g = 0.5 and a length of 1 gives -1, 1, 0.5. The
// input is fetched before the output is stored, which is what allows both to be the same buffer.
void DelayStage::allPass (const float* inL, const float* inR, float* outL, float* outR, int n, float g)
{
    float* lineL = left.samples();
    float* lineR = right.samples();
    const uint32_t len = length;
    uint32_t p = pos;
    for (int j = 0; j < n; ++j)
    {
        const float xL = inL[j];
        const float bL = lineL[p] + kTiny;
        lineL[p] = bL * g + lineInput (xL);
        outL[j] = bL - xL;
        if (inR != nullptr)
        {
            const float xR = inR[j];
            const float bR = lineR[p] + kTiny;
            lineR[p] = bR * g + lineInput (xR);
            outR[j] = bR - xR;
        }
        // Comparing with >= makes a length of 0 act as 1, and also brings back a position left
        // beyond a shortened length.
        p = p + 1 >= len ? 0 : p + 1;
    }
    pos = p;
}

// The delayed sample goes to the output unfiltered; the low-pass acts on the feedback alone.
// Leaving kTiny aside, an input of 1, 0, 0 with f = d = 0.5 and a length of 1 outputs 0, 1, 0.25:
// the 1 is smoothed to 0.5 and written back as 0.25. With accumulate, the output must not be the
// input buffer, or the next comb would read the sum.
void DelayStage::comb (const float* inL, const float* inR, float* outL, float* outR, int n, float f, float d,
                       float dInv, bool accumulate)
{
    float* lineL = left.samples();
    float* lineR = right.samples();
    const uint32_t len = length;
    uint32_t p = pos;
    for (int j = 0; j < n; ++j)
    {
        const float yL = lineL[p] + kTiny;
        storeL = (d * storeL + kTiny) + yL * dInv;
        lineL[p] = storeL * f + lineInput (inL[j]);
        outL[j] = accumulate ? outL[j] + yL : yL;
        if (inR != nullptr)
        {
            const float yR = lineR[p] + kTiny;
            storeR = (d * storeR + kTiny) + yR * dInv;
            lineR[p] = storeR * f + lineInput (inR[j]);
            outR[j] = accumulate ? outR[j] + yR : yR;
        }
        p = p + 1 >= len ? 0 : p + 1;
    }
    pos = p;
}

//==============================================================================
AllPass::AllPass (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* parentModule,
                  bool isStereo)
    : DelayModule (moduleId, moduleName, rate, parentModule, isStereo), rateFactor (rateFactorOf (rate))
{
    createPins();
    lengthParam = addPlainParam ("Length", 1.0f, 2000.0f, 500.0f, false, "AllPassA");
    feedbackParam = addPlainParam ("Feedback", 0.0f, 1.0f, 0.5f, true, "AllPassB");
    // The line must exist before reset clears it. The length is still 0 here and is set by
    // updateParams.
    stage.allocate (allPassCapacity (kAllPassMax, rate), stereo);
    reset();
    joinSlowClock (this);
    helpKey = "AllPass";
}

void AllPass::setSampleRate (long rate)
{
    // Allocates memory, so this does not belong on the audio thread. The factor that scales
    // "Length" is renewed in reset, not here.
    stage.allocate (allPassCapacity (kAllPassMax, (double) rate), stereo);
    DelayModule::setSampleRate (rate);
}

void AllPass::reset()
{
    rateFactor = rateFactorOf (sampleRate);
    stage.clear (stage.length);
}

void AllPass::updateParams (int)
{
    const uint32_t len = heldLength ((double) lengthParam->getModulatedVal (0) * rateFactor, stage);
    if (len != stage.length)
    {
        // The new length is stored before the reset because reset clears exactly that many
        // samples. Without it, a longer line would play leftovers from beyond the old wrap point.
        // At 88200 Hz a "Length" of 500 becomes 1000 samples.
        stage.length = len;
        reset();
    }
    feedback = feedbackParam->getModulatedVal (0);
}

void AllPass::render (const float* left, const float* right, int n)
{
    stage.allPass (left, right, work[0], right != nullptr ? work[1] : nullptr, n, feedback);
}

//==============================================================================
AllPassBank::AllPassBank (int32_t moduleId, const juce::String& moduleName, double rate,
                          CompoundModule* parentModule, bool isStereo, int)
    : DelayModule (moduleId, moduleName, rate, parentModule, isStereo), rateFactor (rateFactorOf (rate))
{
    createPins();
    for (int i = 0; i < kStages; ++i)
        lengthParams[(size_t) i] = addPlainParam (juce::String::formatted ("Length%d", i), 1.0f,
                                                  2000.0f, 500.0f, false, "AllPassBankB");
    feedbackParam = addPlainParam ("Feedback", 0.0f, 1.0f, 0.5f, true, nullptr);
    scaleParam = addPlainParam ("Scale", 0.1f, 2.0f, 1.0f, true, nullptr);
    allocateLines (rate);
    // Sets the lengths from the parameters first, so that reset clears the part of each line in
    // use.
    updateParams (0);
    reset();
    joinSlowClock (this);
    helpKey = "AllPassBank";
    feedbackParam->helpKey = "AllPassBankA";
}

void AllPassBank::allocateLines (double rate)
{
    // Room for the longest length at the largest scale: 2000 x 2 = 4000 samples at 44100 Hz.
    for (auto& s : stages)
        s.allocate (allPassCapacity (kAllPassMax * kMaxScale, rate), stereo);
}

void AllPassBank::setSampleRate (long rate)
{
    allocateLines ((double) rate);
    DelayModule::setSampleRate (rate);
}

void AllPassBank::reset()
{
    rateFactor = rateFactorOf (sampleRate);
    for (auto& s : stages)
        s.clear (s.length);
}

void AllPassBank::updateParams (int)
{
    lengthScale = scaleParam->getModulatedVal (0);
    // The loop stores all four lengths before the single reset, which clears each stage by its new
    // length. At 44100 Hz a length of 1500 with a scale of 2 gives 3000 samples.
    bool moved = false;
    for (int i = 0; i < kStages; ++i)
    {
        auto& s = stages[(size_t) i];
        const float scaled = lengthParams[(size_t) i]->getModulatedVal (0) * lengthScale;
        const uint32_t len = heldLength ((double) scaled * rateFactor, s);
        moved = moved || len != s.length;
        s.length = len;
    }
    if (moved)
        reset();
    feedback = feedbackParam->getModulatedVal (0);
}

void AllPassBank::render (const float* left, const float* right, int n)
{
    float* outR = right != nullptr ? work[1] : nullptr;
    // The input is copied once, then each stage works in place on the result of the one before,
    // which puts the four in series.
    std::copy_n (left, n, work[0]);
    if (right != nullptr)
        std::copy_n (right, n, work[1]);
    for (auto& s : stages)
        s.allPass (work[0], outR, work[0], outR, n, feedback);
}

//==============================================================================
Comb::Comb (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* parentModule,
            bool isStereo)
    : DelayModule (moduleId, moduleName, rate, parentModule, isStereo)
{
    createPins();
    lengthParam = addPlainParam ("Length", 1.0f, 2000.0f, 500.0f, false, "CombA");
    feedbackParam = addPlainParam ("Feedback", 0.0f, 1.0f, 0.5f, true, "CombB");
    dampParam = addPlainParam ("Damp", 0.0f, 1.0f, 0.5f, true, "CombC");
    stage.allocate (kLineSamples, stereo);
    reset();
    joinSlowClock (this);
    helpKey = "Comb";
}

void Comb::reset()
{
    // Clears the whole line rather than the length in use, since a later, longer length does not
    // clear anything itself.
    stage.clear (kLineSamples);
}

void Comb::updateParams (int)
{
    // The position is left alone. If it stands at 1200 when the length drops to 300, one more
    // sample is handled there and the next one is at 0.
    stage.length = samplesWithin (lengthParam->getModulatedVal (0), kLineSamples);
    feedback = feedbackParam->getModulatedVal (0);
    damp = dampParam->getModulatedVal (0);
    // The two weights add up to 1, so the low-pass leaves a constant signal at its level and the
    // loop gain there is the feedback alone.
    dampInv = 1.0f - damp;
}

void Comb::render (const float* left, const float* right, int n)
{
    stage.comb (left, right, work[0], right != nullptr ? work[1] : nullptr, n, feedback, damp, dampInv, false);
}

//==============================================================================
CombBank::CombBank (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* parentModule,
                    bool isStereo, int)
    : DelayModule (moduleId, moduleName, rate, parentModule, isStereo)
{
    createPins();
    for (int i = 0; i < kStages; ++i)
        lengthParams[(size_t) i] = addPlainParam (juce::String::formatted ("Length%d", i), 1.0f,
                                                  2000.0f, 500.0f, false, "CombBankC");
    feedbackParam = addPlainParam ("Feedback", 0.0f, 1.0f, 0.5f, true, nullptr);
    dampParam = addPlainParam ("Damp", 0.0f, 1.0f, 0.5f, true, nullptr);
    for (auto& s : stages)
        s.allocate (Comb::kLineSamples, stereo);
    reset();
    joinSlowClock (this);
    helpKey = "CombBank";
    feedbackParam->helpKey = "CombBankA";
    dampParam->helpKey = "CombBankB";
}

void CombBank::reset()
{
    for (auto& s : stages)
        s.clear (Comb::kLineSamples);
}

void CombBank::updateParams (int)
{
    // The stages keep their contents and positions, so one length can change without silencing the
    // other combs.
    for (int i = 0; i < kStages; ++i)
        stages[(size_t) i].length = samplesWithin (lengthParams[(size_t) i]->getModulatedVal (0), Comb::kLineSamples);
    feedback = feedbackParam->getModulatedVal (0);
    damp = dampParam->getModulatedVal (0);
    dampInv = 1.0f - damp;
}

void CombBank::render (const float* left, const float* right, int n)
{
    float* outR = right != nullptr ? work[1] : nullptr;
    // The combs add to the output, so it has to start at zero. They all read the untouched input,
    // which therefore must not be the work buffers.
    std::fill_n (work[0], n, 0.0f);
    if (outR != nullptr)
        std::fill_n (outR, n, 0.0f);
    for (auto& s : stages)
        s.comb (left, right, work[0], outR, n, feedback, damp, dampInv, true);
}
