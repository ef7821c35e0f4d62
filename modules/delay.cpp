/*
 * Implements three kinds of delay on ring buffers. TempoDel turns note lengths into samples and
 * writes its input ahead of a moving read position. ModDelayBase, in a mono and a stereo form,
 * writes at the current position and reads behind it, at whole or fractional distances.
 * SimpleDelay adds feedback, stereo width and a cross-fade between delay times, and takes up
 * parameter changes through atomics at the start of a block. Delays are limited to one less than
 * the ring length, which the wrapping helpers depend on.
 */
#include "modules/delay.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/HostInfo.h"
#include "framework/graph/TypedParams.h"
#include "modules/NoteUnits.h"

#include <cmath>

using namespace delays;

namespace
{
const char* const offOn[] = { "OFF", "ON" };

int selectedIndex (EnumParam* p)
{
    return p->indexOfValue (p->getModulatedVal (0));
}

uint32_t advanced (uint32_t pos, uint32_t length)
{
    return pos + 1 >= length ? 0 : pos + 1;
}

// The position `delay` samples ahead of `pos` on a ring of `length` (delay < length).
uint32_t ahead (uint32_t pos, uint32_t delay, uint32_t length)
{
    // Both terms are below the length, so one subtraction is enough: 90 + 20 on a ring of 100
    // gives 10.
    return pos + delay >= length ? pos + delay - length : pos + delay;
}

// The position `delay` samples behind `pos` on a ring of `length` (delay < length).
uint32_t behind (uint32_t pos, uint32_t delay, uint32_t length)
{
    // The values are unsigned, so the length is added before the delay is taken off: 20 behind 5
    // on a ring of 100 is 85.
    return pos >= delay ? pos - delay : pos + length - delay;
}
} // namespace

//==============================================================================
TempoDel::TempoDel (int32_t moduleId, const juce::String& moduleName, double rate, bool isStereo,
                    CompoundModule* parentModule)
    : DelayModule (moduleId, moduleName, rate, parentModule, isStereo)
{
    allocateRings (rate);
    createPins();
    tempo = addPlainParam ("Tempo", 30.0f, 250.0f, 120.0f, false, nullptr);
    unit = new EnumParam (this, "Unit", noteUnitNames, (int) noteUnitDivisors.size());
    addParam (unit);
    delayParamL = new IntegerParam (this, stereo ? "Delay L" : "Delay", 1.0f, 32.0f, 1.0f, false);
    addParam (delayParamL);
    if (stereo)
    {
        delayParamR = new IntegerParam (this, "Delay R", 1.0f, 32.0f, 1.0f, false);
        addParam (delayParamR);
    }
    reset();
    joinSlowClock (this);
}

void TempoDel::allocateRings (double rate)
{
    ringLength = delays::secondsToSamples (rate, kRingSeconds);
    lineL.allocate (ringLength);
    if (stereo)
        lineR.allocate (ringLength);
    readPos = 0;
    // A lower rate can shorten the ring, so delays computed for the longer one are cut to stay
    // below the new length, as the helper ahead requires.
    delayL = std::min (delayL, ringLength - 1);
    delayR = std::min (delayR, ringLength - 1);
}

void TempoDel::setSampleRate (long rate)
{
    allocateRings ((double) rate);
    DelayModule::setSampleRate (rate);
}

void TempoDel::reset()
{
    lineL.clear();
    lineR.clear();
}

uint32_t TempoDel::unitsToSamples (float units, float unitFraction, float beat) const
{
    // Whole units times the unit's fraction of a beat. At 120 bpm and 44100 Hz a beat is 22050
    // samples, so 3 units with a divisor of 2 come to 33075, before the limit to the ring.
    return samplesWithin ((double) (std::floor (units) * unitFraction * beat), ringLength - 1);
}

void TempoDel::updateParams (int)
{
    float bpm = tempo->getModulatedVal (0);
    // A host tempo above 0 wins over the parameter and is written back to it, so the parameter
    // follows the host. Without one, the parameter's own value counts.
    if (auto* root = getRoot(); root != nullptr && root->hostInfo != nullptr && root->hostInfo->tempo > 0.0)
    {
        bpm = (float) root->hostInfo->tempo;
        tempo->setVal (bpm, obsValueChanged);
    }
    const float fraction = 1.0f / (float) noteUnitDivisor (selectedIndex (unit));
    const auto wholeRate = (int64_t) std::trunc ((float) sampleRate);
    const float beat = std::trunc ((float) (wholeRate * 60) / bpm);
    delayL = unitsToSamples (delayParamL->getModulatedVal (0), fraction, beat);
    // A mono module has no right-hand parameter, so 1 unit stands in; render leaves the right ring
    // alone when it gets no right input.
    delayR = unitsToSamples (stereo ? delayParamR->getModulatedVal (0) : 1.0f, fraction, beat);
}

void TempoDel::render (const float* left, const float* right, int n)
{
    float* ringL = lineL.samples();
    float* ringR = lineR.samples();
    const uint32_t len = ringLength;
    uint32_t r = readPos;
    for (int j = 0; j < n; ++j)
    {
        // Since the input is placed ahead of the read position, a changed delay affects samples
        // from here on, while those already placed keep their time. Writing before reading lets a
        // delay of 0 return the current sample.
        ringL[ahead (r, delayL, len)] = left[j];
        work[0][j] = ringL[r];
        if (right != nullptr)
        {
            ringR[ahead (r, delayR, len)] = right[j];
            work[1][j] = ringR[r];
        }
        r = advanced (r, len);
    }
    readPos = r;
}

//==============================================================================
ModDelayBase::ModDelayBase (int32_t moduleId, const juce::String& moduleName, double rate, bool isSamplesMode,
                            CompoundModule* parentModule, bool isStereo)
    : DelayModule (moduleId, moduleName, rate, parentModule, isStereo),
      samplesMode (isSamplesMode),
      ringLength (delays::secondsToSamples (rate, kRingSeconds)),
      rateFactor (rateFactorOf (rate))
{
}

// Needs ringLength, which the constructor sets before the rings are allocated, as the upper end of
// the Samples range. That range is not updated when the rate changes later; delayAt limits the
// delay to the current ring.
void ModDelayBase::createParams()
{
    if (samplesMode)
    {
        delayParam = new IntegerParam (this, "Samples", 0.0f, (float) ringLength, 100.0f, true);
        addParam (delayParam);
        delayParam->helpKey = "ModDelayB";
        helpKey = "ModDelay";
    }
    else
    {
        delayParam = new TimeParam (this, "Delay", 0.0f, 10000.0f, 100.0f, true);
        addParam (delayParam);
        delayParam->helpKey = "ModDelayC";
        helpKey = "ModDelayA";
    }
    interpolate = new EnumParam (this, "Interpolate", offOn, 2);
    addParam (interpolate);
    interpolate->helpKey = "ModDelayD";
    delComp = new EnumParam (this, "DelComp", offOn, 2);
    addParam (delComp);
    delComp->setEnumVal (1, obsValueChanged);
}

void ModDelayBase::allocateRings (double rate)
{
    // Length, rings and write position change together, because the render loops index the raw
    // ring pointers with this length.
    ringLength = delays::secondsToSamples (rate, kRingSeconds);
    rings[0].allocate (ringLength);
    if (stereo)
        rings[1].allocate (ringLength);
    writePos = 0;
}

void ModDelayBase::setSampleRate (long rate)
{
    allocateRings ((double) rate);
    DelayModule::setSampleRate (rate);
}

void ModDelayBase::reset()
{
    // Brings the factor in line with the current sample rate; delayAt scales by it in samples
    // mode.
    rateFactor = rateFactorOf (sampleRate);
    rings[0].clear();
    rings[1].clear();
    writePos = 0;
}

double ModDelayBase::delayAt (int i)
{
    const double v = delayParam->getModulatedVal (i);
    // In time mode, 250 ms at 44100 Hz is 11025 samples. The test below also turns a negative or
    // NaN delay into 0, and the upper limit matters because a delay of a full ring length would
    // read the sample just written.
    const double d = samplesMode ? v * rateFactor : v * 0.001 * sampleRate;
    return d > 0.0 ? std::min (d, (double) (ringLength - 1)) : 0.0;
}

uint32_t ModDelayBase::probeLatency (uint32_t latency)
{
    // The delay counts as latency just in samples mode with DelComp on; in time mode it is treated
    // as an effect and the latency passes unchanged. The cast drops the fraction, as renderWhole
    // does.
    if (! samplesMode || selectedIndex (delComp) != 1)
        return latency;
    return latency + (uint32_t) delayAt (0);
}

void ModDelayBase::render (const float* left, const float* right, int n)
{
    if (selectedIndex (interpolate) == 1)
        renderInterpolated (left, right, n);
    else
        renderWhole (left, right, n);
}

void ModDelayBase::renderWhole (const float* left, const float* right, int n)
{
    // The delay is read once for the block, at sample 0, so modulation moves it in block steps;
    // renderInterpolated reads it for each sample.
    const auto d = (uint32_t) delayAt (0);
    const uint32_t len = ringLength;
    float* ringL = rings[0].samples();
    float* ringR = rings[1].samples();
    uint32_t w = writePos;
    for (int j = 0; j < n; ++j)
    {
        const uint32_t r = behind (w, d, len);
        // Stored before the read, so a delay of 0 passes the input straight through.
        ringL[w] = left[j];
        work[0][j] = ringL[r];
        if (right != nullptr)
        {
            ringR[w] = right[j];
            work[1][j] = ringR[r];
        }
        w = advanced (w, len);
    }
    writePos = w;
}

void ModDelayBase::renderInterpolated (const float* left, const float* right, int n)
{
    const uint32_t len = ringLength;
    const auto ringEnd = (double) len;
    float* ringL = rings[0].samples();
    float* ringR = rings[1].samples();
    uint32_t w = writePos;
    for (int j = 0; j < n; ++j)
    {
        ringL[w] = left[j];
        if (right != nullptr)
            ringR[w] = right[j];
        // On a ring of 100 with w = 2 and a delay of 4.25, p is -2.25 and wraps to 97.75. Then k =
        // 97 and f = 0.75, so the output lies three quarters of the way from slot 97 to slot 98.
        double p = (double) w - delayAt (j);
        if (p < 0.0)
            p += ringEnd;
        if (p >= ringEnd) // a position a hair below 0 rounds up to the ring's end
            p = 0.0;
        const auto k = (uint32_t) p;
        // The newer neighbour of k, wrapping to slot 0 after the last one. At a delay of 0 it is
        // the oldest sample, but f is 0 then and gives it no weight.
        const uint32_t k1 = advanced (k, len);
        const auto f = (float) (p - (double) k);
        work[0][j] = ringL[k] + (ringL[k1] - ringL[k]) * f;
        if (right != nullptr)
            work[1][j] = ringR[k] + (ringR[k1] - ringR[k]) * f;
        w = advanced (w, len);
    }
    writePos = w;
}

ModDelay::ModDelay (int32_t moduleId, const juce::String& moduleName, double rate, bool isSamplesMode,
                    CompoundModule* parentModule)
    : ModDelayBase (moduleId, moduleName, rate, isSamplesMode, parentModule, false)
{
    createPins();
    createParams();
    clear = addPlainParam ("Clear", 0.0f, 1.0f, 0.0f, true, nullptr);
    joinSlowClock (this);
    // The base constructor sets the ring length but allocates nothing, so this has to happen
    // before the module renders.
    allocateRings (rate);
    reset();
}

void ModDelay::updateParams (int)
{
    const float c = clear->getModulatedVal (0);
    // Acts on a change of value, so a Clear held at 1 empties the ring once. Going from 0 to 1
    // clears, and going back to 0 just re-arms it.
    if (c == lastClear)
        return;
    lastClear = c;
    if (c > 0.5f)
        rings[0].clear();
}

ModDelayS::ModDelayS (int32_t moduleId, const juce::String& moduleName, double rate, bool isSamplesMode,
                      CompoundModule* parentModule)
    : ModDelayBase (moduleId, moduleName, rate, isSamplesMode, parentModule, true)
{
    createPins();
    createParams();
    // The base was told it is stereo, so this allocates both rings.
    allocateRings (rate);
    reset();
}

//==============================================================================
SimpleDelay::SimpleDelay (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* parentModule)
    : ADspModule (moduleId, moduleName, rate, parentModule)
{
    addInputS (new InputPinS (this, "In", &SimpleDelay::process, false));
    addOutputS (out = new OutputPinS (this, "Out", false));
    auto& [l, r] = channels;
    l.delayParam = observed (new TimeParam (this, "Delay L", 0.0f, 1000.0f, 100.0f, true));
    r.delayParam = observed (new TimeParam (this, "Delay R", 0.0f, 1000.0f, 150.0f, true));
    l.feedbackParam = observed (new ADspParam (this, "Fb L", 0.0f, 1.0f, 0.5f, false, true));
    r.feedbackParam = observed (new ADspParam (this, "Fb R", 0.0f, 1.0f, 0.5f, false, true));
    level = observed (new ADspParam (this, "Level", 0.0f, 1.0f, 0.5f, false, true));
    width = observed (new ADspParam (this, "Width", 0.0f, 1.0f, 1.0f, false, true));
    // Added without an observer: its value is picked up when a delay changes, so turning SoftMs
    // alone starts no fade.
    softMs = new ADspParam (this, "SoftMs", 1.0f, 100.0f, 1.0f, false, true);
    addParam (softMs);
    allocateLines (rate);
    reset();
}

SimpleDelay::~SimpleDelay()
{
    // Undoes the six registrations made through observed, so that no parameter calls back into a
    // module that is gone. SoftMs has none to undo.
    for (auto& c : channels)
    {
        c.delayParam->removeObs (this);
        c.feedbackParam->removeObs (this);
    }
    level->removeObs (this);
    width->removeObs (this);
}

ADspParam* SimpleDelay::observed (ADspParam* p)
{
    addParam (p);
    p->addObs (this);
    return p;
}

void SimpleDelay::allocateLines (double rate)
{
    lineLength = delays::secondsToSamples (rate, kLineSeconds);
    for (auto& c : channels)
        c.line.allocate (lineLength);
}

void SimpleDelay::setSampleRate (long rate)
{
    allocateLines ((double) rate);
    ADspModule::setSampleRate (rate);
}

void SimpleDelay::reset()
{
    for (auto& c : channels)
    {
        c.writePos = c.readPos = c.targetPos = 0;
        c.line.clear();
    }
    // Publishes all observed values again as if they had just changed. This raises both edit
    // counts, so the next block starts a fresh cross-fade to the set delays, replacing one that
    // was still running.
    for (auto* p : { channels[0].delayParam, channels[1].delayParam, channels[0].feedbackParam,
                     channels[1].feedbackParam, level, width })
        changed (p, obsValueChanged);
}

void SimpleDelay::changed (Observable* source, ObsReason reason)
{
    if (reason != obsValueChanged)
        return;
    for (size_t i = 0; i < channels.size(); ++i)
    {
        auto& c = channels[i];
        auto& to = pending[i];
        if (source == c.delayParam)
        {
            // The two times are stored before the count is raised with release order, so the audio
            // thread, which loads the count with acquire, reads times at least as new as the edit
            // it saw.
            to.delayMs.store (c.delayParam->getModulatedVal (0), std::memory_order_relaxed);
            to.softMs.store (softMs->getModulatedVal (0), std::memory_order_relaxed);
            to.delayEdits.fetch_add (1, std::memory_order_release);
        }
        else if (source == c.feedbackParam)
            to.feedback.store (c.feedbackParam->getModulatedVal (0), std::memory_order_relaxed);
    }
    if (source == level)
        pendingLevel.store (level->getModulatedVal (0), std::memory_order_relaxed);
    else if (source == width)
        pendingWidth.store (width->getModulatedVal (0), std::memory_order_relaxed);
}

void SimpleDelay::takeUpChanges()
{
    sendLevel = pendingLevel.load (std::memory_order_relaxed);
    const double w = pendingWidth.load (std::memory_order_relaxed);
    // The two shares add up to 1. Width 1 gives 1 and 0, full separation; width 0.5 gives 0.75 and
    // 0.25; width 0 gives 0.5 and 0.5, the same echo on both sides.
    widthDirect = (float) (0.5 * w + 0.5);
    widthCross = (float) (0.5 - 0.5 * w);
    for (size_t i = 0; i < channels.size(); ++i)
    {
        auto& c = channels[i];
        auto& from = pending[i];
        c.feedback = from.feedback.load (std::memory_order_relaxed);
        // Several edits between two blocks lead to one fade, because the count is just compared
        // with the last one seen. The times must be loaded after it.
        const uint32_t edits = from.delayEdits.load (std::memory_order_acquire);
        if (edits == c.seenEdits)
            continue;
        c.seenEdits = edits;
        startCrossFade (c, from.delayMs.load (std::memory_order_relaxed), from.softMs.load (std::memory_order_relaxed));
    }
}

// Restarts the cross-fade (a running one included) from the read positions, with this channel reading
// at its new delay. The other channel's target stays where it is.
void SimpleDelay::startCrossFade (Channel& c, float delayMs, float fadeMs)
{
    const auto rate = (float) sampleRate;
    // At least one sample, which keeps fadeStep finite and lets the countdown in run reach 0. At
    // 44100 Hz, 10 ms gives 441 samples and a step of 1/441. Count and gains serve both channels,
    // so when both delays change in one block, the second call sets the fade length.
    fadeCount = (int32_t) std::max<uint32_t> (1, samplesWithin ((double) (rate * fadeMs) * 0.001, 0x7fffffffu));
    fadeStep = 1.0f / (float) fadeCount;
    gainOld = 1.0f;
    gainNew = 0.0f;
    // A delay of 100 ms at 44100 Hz puts the target 4410 samples behind the write position.
    // readPos is left alone, as the fade starts from there.
    const uint32_t d = samplesWithin ((double) (rate * delayMs) * 0.001, lineLength - 1);
    c.targetPos = behind (c.writePos, d, lineLength);
}

uint32_t SimpleDelay::process (float* left, float* right, int n, uint32_t latency, bool flag)
{
    n = std::clamp (n, 0, kMaxBlock);
    if (n > 0)
    {
        takeUpChanges();
        int j = 0;
        if (fadeCount > 0)
        {
            // Ends the fading part where the fade does, so run<true> cannot count past 0; the rest
            // of the block takes the steady path.
            j = std::min (n, (int) fadeCount);
            run<true> (left, right, 0, j);
        }
        run<false> (left, right, j, n);
    }
    return out->push (n > 0 ? left : nullptr, n > 0 ? right : nullptr, n, latency, flag);
}

// Samples from .. to - 1. Steady, every channel reads at its read position; cross-fading (`to` is at
// most where the fade ends), the old read position is weighted by gainOld and the new one by gainNew,
// in the feedback as well as in the output.
template <bool fading>
void SimpleDelay::run (float* left, float* right, int from, int to)
{
    // Does more than save time: when a fade fills the whole block, the steady call gets an empty
    // range, and going on would set the targets back to the read positions and cancel the fade.
    if (from >= to)
        return;
    auto& [l, r] = channels;
    float* lineL = l.line.samples();
    float* lineR = r.line.samples();
    const uint32_t len = lineLength;
    for (int j = from; j < to; ++j)
    {
        // The dry input is kept first, because the output overwrites the same buffers.
        const float xL = left[j], xR = right[j];
        float echoL = lineL[l.readPos], echoR = lineR[r.readPos];
        if constexpr (fading)
        {
            echoL = lineL[l.targetPos] * gainNew + echoL * gainOld;
            echoR = lineR[r.targetPos] * gainNew + echoR * gainOld;
        }
        // The line receives the feedback of the blended echo, so a fade is heard in later repeats
        // as well. Width is left out here and shapes the output alone.
        lineL[l.writePos] = l.feedback * (echoL + kTiny) + sendLevel * lineInput (xL);
        lineR[r.writePos] = r.feedback * (echoR + kTiny) + sendLevel * lineInput (xR);
        l.writePos = advanced (l.writePos, len);
        r.writePos = advanced (r.writePos, len);

        // Read again: at a delay of 0 the read position is where this sample was just written.
        const float oL = lineL[l.readPos], oR = lineR[r.readPos];
        if constexpr (! fading)
        {
            left[j] = (widthCross * oR + widthDirect * oL) + xL;
            right[j] = (widthDirect * oR + widthCross * oL) + xR;
        }
        else
        {
            const float nL = lineL[l.targetPos], nR = lineR[r.targetPos];
            // The first pair of lines puts down the dry signal with the old echo, and the second
            // adds the new echo on top, so the dry signal enters once.
            left[j] = (widthCross * oR + widthDirect * oL) * gainOld + xL;
            right[j] = (widthDirect * oR + widthCross * oL) * gainOld + xR;
            left[j] = (widthCross * nR + widthDirect * nL) * gainNew + left[j];
            right[j] = (widthDirect * nR + widthCross * nL) * gainNew + right[j];
        }
        // Read and write positions advance by one together, which keeps their distance, the delay,
        // constant.
        l.readPos = advanced (l.readPos, len);
        r.readPos = advanced (r.readPos, len);
        if constexpr (! fading)
            continue;
        l.targetPos = advanced (l.targetPos, len);
        r.targetPos = advanced (r.targetPos, len);
        // The gains move in opposite steps and so add up to 1, apart from rounding; halfway
        // through, both positions count 0.5.
        gainOld -= fadeStep;
        gainNew += fadeStep;
        if (--fadeCount == 0)
        {
            // The targets have already advanced, so the next sample reads on at the new delay
            // without a jump.
            l.readPos = l.targetPos;
            r.readPos = r.targetPos;
        }
    }
    if constexpr (! fading)
    {
        // Keeps the targets equal to the read positions outside a fade. When one channel's delay
        // changes, the other then fades from its read position to the same place and sounds
        // unchanged; with an old target it would drift to a wrong delay.
        l.targetPos = l.readPos;
        r.targetPos = r.readPos;
    }
}
