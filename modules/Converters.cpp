/*
 * Converts between mono, stereo and mid/side signals and flips polarity. The modules with a single
 * input compute and push within the same call and return what the push reports. Those built on
 * MonoPairJoin keep a copy of each input's block instead, and arrive calls the derived class's
 * emit once both marks are set. An empty block is a latency probe: it carries no samples but is
 * still pushed on.
 */
#include "modules/Converters.h"

#include "framework/graph/ADspParam.h"
#include "framework/graph/TypedParams.h"
#include "modules/MixingSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

using juce::FloatVectorOperations;
using namespace mixing;

namespace
{
// Smallest of two push results, where kNoLatency means none.
uint32_t minLatency (uint32_t a, uint32_t b)
{
    // The plain unsigned comparison relies on kNoLatency ranking above real latencies, so that a
    // real result wins over none.
    return a < b ? a : b;
}
} // namespace

//==============================================================================
InvertPhase::InvertPhase (int32_t id, const juce::String& name, double sr, bool stereo, CompoundModule* parent)
    : ADspModule (id, name, sr, parent)
{
    // Only the stereo form has the "Invert" list and joins the clock; in the mono form invert
    // stays null, which updateParams tests for.
    if (stereo)
    {
        addInputS (new InputPinS (this, "In", &InvertPhase::process2, false));
        outStereo = new OutputPinS (this, "Out", false);
        addOutputS (outStereo);
        const char* entries[] = { "Left", "Right", "Both" };
        invert = new EnumParam (this, "Invert", entries, 3);
        addParam (invert);
        joinSlowClock (this);
        helpKey = "InvertPhase";
        invert->helpKey = "InvertPhaseA";
    }
    else
    {
        addInput (new InputPinM (this, "In", &InvertPhase::process, false));
        outMono = new OutputPinM (this, "Out", false);
        addOutput (outMono);
        helpKey = "InvertPhaseB";
    }
}

InvertPhase::~InvertPhase()
{
    leaveClock (this);
}

void InvertPhase::updateParams (int)
{
    if (invert == nullptr)
        return;
    const float v = invert->getModulatedVal (0);
    // Splits 0..1 into three equal parts: 0.2 gives 0, 0.5 gives 1 and 0.9 gives 2. The top end is
    // caught separately because 1.0 * 3 would give 3, one past the last mode.
    invertMode = v <= 0.0f ? 0 : v >= 1.0f ? 2 : static_cast<int32_t> (v * 3.0f);
}

uint32_t InvertPhase::process (float* in, int n, uint32_t latency, bool flag)
{
    float buf[kMaxBlock];
    // A probe can arrive with a null block, as MonoPairJoin sends it, so the input is read only
    // when there are samples. The push below runs either way and hands the probe on.
    if (n > 0)
        FloatVectorOperations::negate (buf, in, n);
    return outMono->push (buf, n, latency, flag);
}

uint32_t InvertPhase::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    float bufL[kMaxBlock], bufR[kMaxBlock];
    if (n > 0)
    {
        // Each channel is copied only in the mode that selects the other one, so mode 2 matches
        // neither test and negates both.
        if (invertMode == 1)
            FloatVectorOperations::copy (bufL, left, n);
        else
            FloatVectorOperations::negate (bufL, left, n);
        if (invertMode == 0)
            FloatVectorOperations::copy (bufR, right, n);
        else
            FloatVectorOperations::negate (bufR, right, n);
    }
    return outStereo->push (bufL, bufR, n, latency, flag);
}

//==============================================================================
StereoMono::StereoMono (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : ADspModule (id, name, sr, parent)
{
    addInputS (new InputPinS (this, "In", &StereoMono::process, false));
    out = new OutputPinM (this, "Out", false);
    addOutput (out);
    helpKey = "StereoMono";
    out->helpKey = "StereoMonoA";
}

uint32_t StereoMono::process (float* left, float* right, int n, uint32_t latency, bool flag)
{
    float buf[kMaxBlock];
    // The sum is formed in double, so two floats near the top of their range do not overflow
    // before the halving. An input pair of 0.5 and 0.25 gives 0.375.
    for (int i = 0; i < n; ++i)
        buf[i] = static_cast<float> ((static_cast<double> (left[i]) + right[i]) / 2.0);
    return out->push (buf, n, latency, flag);
}

//==============================================================================
MonoStereo::MonoStereo (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : ADspModule (id, name, sr, parent)
{
    addInput (new InputPinM (this, "In", &MonoStereo::process, false));
    out = new OutputPinS (this, "Out", false);
    addOutputS (out);
    helpKey = "MonoStereo";
    out->helpKey = "MonoStereoA";
}

uint32_t MonoStereo::process (float* in, int n, uint32_t latency, bool flag)
{
    // Both channels are the input block itself, so nothing is copied here and a write through one
    // pointer shows through the other.
    return out->push (in, in, n, latency, flag);
}

//==============================================================================
StereoSplitter::StereoSplitter (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : ADspModule (id, name, sr, parent)
{
    in = new InputPinS (this, "In", &StereoSplitter::process, false);
    addInputS (in);
    outL = new OutputPinM (this, "Out L", false);
    addOutput (outL);
    outR = new OutputPinM (this, "Out R", false);
    addOutput (outR);
    helpKey = "StereoSplitter";
}

uint32_t StereoSplitter::process (float* left, float* right, int n, uint32_t latency, bool flag)
{
    // The left push is a statement of its own so that it runs before the right one; as two
    // arguments of one call, their order would be unspecified.
    const uint32_t l = outL->push (left, n, latency, flag);
    return minLatency (l, outR->push (right, n, latency, flag));
}

//==============================================================================
MonoPairJoin::MonoPairJoin (int32_t id, const juce::String& name, double sr, CompoundModule* parent,
                            const juce::String& nameA, const juce::String& nameB)
    : ADspModule (id, name, sr, parent)
{
    inA = new InputPinM (this, nameA, &MonoPairJoin::processA, false);
    addInput (inA);
    inB = new InputPinM (this, nameB, &MonoPairJoin::processB, false);
    addInput (inB);
    out = new OutputPinS (this, "Out", false);
    addOutputS (out);
}

uint32_t MonoPairJoin::processA (float* in, int n, uint32_t latency, bool flag)
{
    // processA and processB share arrive and differ in the block they fill and in the order of the
    // two marks: the caller's own mark comes first, the other input's second.
    return arrive (in, blockA, gotA, gotB, n, latency, flag);
}

uint32_t MonoPairJoin::processB (float* in, int n, uint32_t latency, bool flag)
{
    return arrive (in, blockB, gotB, gotA, n, latency, flag);
}

// Both marks are cleared before the push, so a block that returns through a feedback path starts
// the next pair.
uint32_t MonoPairJoin::arrive (const float* in, float* mine, bool& gotMine, bool& gotOther, int n,
                               uint32_t latency, bool flag)
{
    // A probe neither touches the held blocks nor sets a mark, and it returns what the push
    // reports. A block with samples returns its own latency unchanged, whether it waits or
    // completes the pair.
    if (n == 0)
        return out->push (nullptr, nullptr, 0, latency, flag);
    // If the same input delivers twice before the other one does, the second block overwrites the
    // first and the mark simply stays set, so the pair is made with the newer block.
    FloatVectorOperations::copy (mine, in, n);
    gotMine = true;
    if (! gotOther)
        return latency;
    gotMine = gotOther = false;
    emit (n, latency, flag);
    return latency;
}

MonoCombiner::MonoCombiner (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : MonoPairJoin (id, name, sr, parent, "In L", "In R")
{
    helpKey = "MonoCombiner";
}

void MonoCombiner::reset()
{
    FloatVectorOperations::clear (blockA, kMaxBlock);
    FloatVectorOperations::clear (blockB, kMaxBlock);
}

void MonoCombiner::emit (int n, uint32_t latency, bool flag)
{
    out->push (blockA, blockB, n, latency, flag);
}

//==============================================================================
MSEncoder::MSEncoder (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : ADspModule (id, name, sr, parent)
{
    in = new InputPinS (this, "In", &MSEncoder::process, false);
    addInputS (in);
    mid = new OutputPinM (this, "Mid", false);
    addOutput (mid);
    side = new OutputPinM (this, "Side", false);
    addOutput (side);
    helpKey = "MSEncoder";
    in->helpKey = "MSEncoderA";
    mid->helpKey = "MSEncoderB";
    side->helpKey = "MSEncoderC";
}

uint32_t MSEncoder::process (float* left, float* right, int n, uint32_t latency, bool flag)
{
    for (int i = 0; i < n; ++i)
    {
        // The factor 0.5 is what lets MSDecoder restore the channels by a plain sum and
        // difference: left 0.8 and right 0.2 give mid 0.5 and side 0.3, and then 0.5 + 0.3 = 0.8
        // and 0.5 - 0.3 = 0.2.
        midBlock[i] = (left[i] + right[i]) * 0.5f;
        sideBlock[i] = (left[i] - right[i]) * 0.5f;
    }
    // Mid goes out before side, and the smaller of the two reported latencies is returned, as in
    // StereoSplitter.
    const uint32_t m = mid->push (midBlock, n, latency, flag);
    return minLatency (m, side->push (sideBlock, n, latency, flag));
}

//==============================================================================
MSDecoder::MSDecoder (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : MonoPairJoin (id, name, sr, parent, "Mid", "Side")
{
    helpKey = "MSDecoder";
    out->helpKey = "MSDecoderA";
    inA->helpKey = "MSDecoderB";
    inB->helpKey = "MSDecoderC";
}

void MSDecoder::reset()
{
    FloatVectorOperations::clear (outL, kMaxBlock);
    FloatVectorOperations::clear (outR, kMaxBlock);
    // The held blocks keep their old samples, but with both marks cleared the next emit waits
    // until each input has copied in a new block.
    gotA = gotB = false;
}

void MSDecoder::emit (int n, uint32_t latency, bool flag)
{
    // The results go to blocks of their own because the subtraction still needs the mid samples
    // that an in-place sum would have replaced.
    FloatVectorOperations::add (outL, blockA, blockB, n);
    FloatVectorOperations::subtract (outR, blockA, blockB, n);
    out->push (outL, outR, n, latency, flag);
}
