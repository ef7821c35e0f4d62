/*
 * Keeps one float inside its range and works out what it reads at each sample of a block of up to
 * 64. New values enter through setVal, which stores them at once or, with smoothing on, makes them
 * a target that doSmoothing approaches block by block. A connected output pin hands its blocks to
 * processSample, which keeps them in modBlock or, when smoothing, turns the last sample into a
 * target. getModulatedVal joins these paths into one reading. The root compound supplies the
 * clock, the prepared flag and the MIDI lists.
 */
#include "framework/graph/ADspParam.h"

#include "framework/graph/CompoundModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
void moveToEnd (std::vector<ADspParam*>& list, ADspParam* p)
{
    if (auto it = std::find (list.begin(), list.end(), p); it != list.end())
        list.erase (it);
    list.push_back (p);
}
} // namespace

ADspParam::ADspParam (ADspModule* o, const juce::String& n, float lo, float hi, float def, bool visible,
                      bool canSmooth)
    : InputPinM (o, n, MonoProcessFn {}, visible),
      value (def),
      min (lo),
      max (hi),
      constructionMin (lo),
      constructionMax (hi),
      defaultValue (def),
      smoothable (canSmooth),
      selfCallback { this },
      root (o != nullptr ? o->getRoot() : nullptr)
{
    className = "ADspParam";
    helpKey = "nohelp";
    std::fill (std::begin (modBlock), std::end (modBlock), 0.001f);
    std::fill (std::begin (smoothBlock), std::end (smoothBlock), 1.0f);
    changeThreshold = thresholdForRange();
    if (root != nullptr)
    {
        additiveModulation = root->additiveModulation;
        if (smoothable && root->paramClock != nullptr)
            root->paramClock->addSmoothed (this);
    }
}

ADspParam::~ADspParam()
{
    // Leaves the clock before anything is torn down, so the clock cannot call doSmoothing on a
    // parameter that has gone.
    if (smoothable && root != nullptr && root->paramClock != nullptr)
        root->paramClock->removeSmoothed (this);
    notify (obsDeleted);
}

// A hundred-thousandth of the range: 0 to 100 gives 0.001. Smaller changes are not ramped, and a
// ramp that comes this close to its target ends.
float ADspParam::thresholdForRange() const
{
    return (float) (std::abs ((double) max - (double) min) * 1e-5);
}

bool ADspParam::rootPrepared() const
{
    return root != nullptr && root->prepared;
}

float ADspParam::clamp (float v) const
{
    // The bounds may be reversed (min above max), while std::clamp needs them in order.
    const float lower = std::min (min, max);
    const float upper = std::max (min, max);
    // Comparisons with NaN are false, so std::clamp would hand it back unchanged.
    if (std::isnan (v))
        return upper;
    return std::clamp (v, lower, upper);
}

float ADspParam::limitToConstructionRange (float v) const
{
    return std::clamp (v, std::min (constructionMin, constructionMax), std::max (constructionMin, constructionMax));
}

void ADspParam::setVal (float v, ObsReason reason)
{
    previousValue = value;
    v = clamp (v);
    if (! smoothing)
    {
        if (v == value)
            return;
        value = v;
        ++changeCount;
        if (reason != obsSilent)
            notify (reason);
        return;
    }
    if (v == smoothTarget)
        return;
    smoothTarget = v;
    // A ramp needs the clock running, so before the root is prepared the value jumps. If a ramp
    // was under way, atTarget stays false and the next doSmoothing call ends it.
    if (std::abs (v - value) >= changeThreshold && rootPrepared())
        atTarget = false;
    else
        value = v;
    ++changeCount;
    notify (reason);
}

void ADspParam::doSmoothing (int n)
{
    if (atTarget || ! smoothing)
        return;
    const float d = smoothTarget - value;
    // The ramp ends one call after its last step, so that step's smoothBlock is still read for its
    // whole block.
    if (std::abs (d) < changeThreshold)
    {
        value = smoothTarget;
        atTarget = true;
        ++changeCount;
        return;
    }
    if (n > 0)
    {
        // Each block covers smoothFactor of the remaining distance. From 0 to 1 with factor 0.5
        // and n = 64, step is 0.0078125, smoothBlock runs from 0.0078125 to 0.5 and value becomes
        // 0.5; the next block ends at 0.75.
        const float step = d * smoothFactor / (float) n;
        const int count = std::min (n, kBlockSize);
        for (int k = 0; k < count; ++k)
            smoothBlock[k] = value + (float) (k + 1) * step;
        value += (float) n * step;
    }
    notify (obsValueChanged);
    ++changeCount;
}

float ADspParam::getModulatedVal (int i)
{
    return modulatedWith (modBlock[i], i);
}

float ADspParam::modulatedWith (float modulation, int i)
{
    float v;
    // Smoothing comes first and ignores the modulation given, because processSample has already
    // made it the target. Otherwise a source replaces value, or adds to it in additive mode,
    // except while the user is editing.
    if (smoothing)
        v = (atTarget || ! rootPrepared()) ? value : smoothBlock[i];
    else if (! hasSource || userEditing)
        v = value;
    else
        v = modulation + (additiveModulation ? value : 0.0f);

    // Caught before clamp, which would give the larger bound: a NaN in the modulation reads as the
    // smaller one.
    if (std::isnan (v))
        return std::min (min, max);
    return clamp (v);
}

float ADspParam::getModulatedNormVal (int i)
{
    // In a range of 20 to 120, 45 gives 0.25. Reversed bounds work too: from 10 down to 0, 2.5
    // gives 0.75.
    return (getModulatedVal (i) - min) / (max - min);
}

float ADspParam::getUnmodulatedVal() const
{
    return smoothing ? smoothTarget : value;
}

uint32_t ADspParam::processSample (float* block, int n, uint32_t, bool)
{
    if (n <= 0)
        return 0;
    n = std::min (n, kBlockSize);
    if (smoothing)
    {
        setVal (block[n - 1], obsValueChanged);
        return 0;
    }
    // Compares bytes, so a source that repeats the same block causes no notification. With n below
    // 64 the rest of modBlock keeps its older samples.
    if (std::memcmp (block, modBlock, (size_t) n * sizeof (float)) != 0)
    {
        std::memcpy (modBlock, block, (size_t) n * sizeof (float));
        notify (obsValueChanged);
        ++changeCount;
    }
    return 0;
}

uint32_t ADspParam::processSample (float* block, int n)
{
    return processSample (block, n, 0, false);
}

void ADspParam::setSource (OutputPinM* pin)
{
    if (source != nullptr)
        disconnectSource();
    if (pin != nullptr)
        source = pin;
    // Without additive mode or smoothing, the parameter goes on reading its current value until
    // the first block arrives.
    std::fill (std::begin (modBlock), std::end (modBlock), value);
    hasSource = true;
    if (root != nullptr && root->paramClock != nullptr)
        root->paramClock->moveToFast (owner);
}

void ADspParam::disconnectSource()
{
    if (source != nullptr)
    {
        source->disconnectFrom (this);
        source = nullptr;
        owner->monoInputDisconnected (this);
    }
    std::fill (std::begin (modBlock), std::end (modBlock), 0.001f);
    // Cleared even when source is null, since setSource (nullptr) also sets it.
    hasSource = false;
}

// The MIDI stage reads the assignment on the audio thread through the root's lists: the fields are
// atomic, and the lists change only when the parameter joins them or its assignment changes (it
// then moves to the end).
void ADspParam::setMidiCC (int8_t channel, int8_t controller)
{
    // Compared before the fields are overwritten. Repeating an assignment keeps the place in the
    // list; listedForCC still lets a first call join when its numbers equal the initial -1.
    const bool same = channel == midiChannel && controller == midiController;
    midiChannel = channel;
    midiController = controller;
    if (root != nullptr && ! (same && listedForCC))
        root->ccParams.change ([this] (std::vector<ADspParam*>& list) { moveToEnd (list, this); });
    listedForCC = root != nullptr;
}

void ADspParam::setMidiNRPN (int8_t channel, int16_t nrpnNumber)
{
    const bool same = channel == midiChannel && nrpnNumber == nrpn;
    // The channel is shared with the controller assignment, so setting it here changes that one as
    // well.
    midiChannel = channel;
    nrpn = nrpnNumber;
    if (root != nullptr && ! (same && listedForNRPN))
        root->nrpnParams.change ([this] (std::vector<ADspParam*>& list) { moveToEnd (list, this); });
    listedForNRPN = root != nullptr;
}

void ADspParam::clearMidiAssignment()
{
    midiChannel = -1;
    midiController = -1;
    nrpn = -1;
    if (root != nullptr)
    {
        root->ccParams.remove (this);
        root->nrpnParams.remove (this);
    }
    listedForCC = listedForNRPN = false;
}

void ADspParam::setRange (float lo, float hi)
{
    setMinimum (lo);
    setMaximum (hi);
}

void ADspParam::setMinimum (float lo)
{
    min = limitToConstructionRange (lo);
    // Setting the value again pulls it inside the new bound. Under setRange the old maximum still
    // applies here: going from 0..2 to 5..8, a value of 1 becomes 2 (bounds 5 and 2), then 5 once
    // the maximum is 8.
    setVal (smoothing ? smoothTarget : value, obsValueChanged);
    changeThreshold = thresholdForRange();
}

void ADspParam::setMaximum (float hi)
{
    max = limitToConstructionRange (hi);
    setVal (smoothing ? smoothTarget : value, obsValueChanged);
    changeThreshold = thresholdForRange();
    // getModulatedNormVal divides by max - min, so the bounds must not meet.
    if (min == max)
        max = min + 1.0f;
}

juce::String ADspParam::plainText (float v)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.2f", (double) v);
    return text;
}

float ADspParam::plainValue (const juce::String& text)
{
    float v = 0.0f;
    // Empty text makes sscanf return EOF rather than 0, which this test covers too.
    if (std::sscanf (text.toRawUTF8(), "%f", &v) != 1)
        return 0.0f;
    return v;
}

juce::String ADspParam::convertNormValToDispVal (float v, bool)
{
    return plainText (v);
}

float ADspParam::convertDispValToNormVal (const juce::String& text)
{
    return plainValue (text);
}

std::shared_ptr<const ValueTexts> ADspParam::valueTexts()
{
    return isExactly<ADspParam>() ? valueTextsOf<plainText, plainValue>() : nullptr;
}

juce::String ADspParam::getDispModVal (bool flag)
{
    return convertNormValToDispVal (getModulatedVal (0), flag);
}

juce::String ADspParam::getDispVal (bool flag)
{
    // During a ramp this is the value reached so far, not the target that getUnmodulatedVal
    // returns.
    return convertNormValToDispVal (value, flag);
}

void ADspParam::setDispVal (const juce::String& text)
{
    setVal (convertDispValToNormVal (text), obsValueChanged);
}
