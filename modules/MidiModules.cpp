/*
 * Turns MIDI messages into control signals. Incoming messages only set targets such as a
 * controller value, gate, note frequency or bend; tick then moves towards these targets sample by
 * sample and pushes the blocks, while updateParams keeps the smoothing coefficients current. The
 * shared base registers the module with the graph's root, which holds the list of receivers, and
 * filters by channel. Processing a message returns true when the module has acted on it.
 */
#include "modules/MidiModules.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "modules/ControlSupport.h"
#include "modules/FilterSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kOver127 = 0.007874016f;

const juce::StringArray& channelNames()
{
    // Built once on first use and shared by the modules. Entry 0 is "Any", so entry c is channel
    // c.
    static const juce::StringArray names = [] {
        juce::StringArray n { "Any" };
        for (int c = 1; c <= 16; ++c)
            n.add (juce::String (c));
        return n;
    }();
    return names;
}

// Recomputes a smoothing coefficient when its time changed (a time of 0 gives 0: no smoothing).
void retime (float ms, float& lastMs, float& coef, double rate)
{
    // tick uses the coefficient for each sample, so it is computed only when the time has moved.
    if (ms == lastMs)
        return;
    lastMs = ms;
    coef = onePoleCoefficient (ms, rate);
}
} // namespace

MidiModule::MidiModule (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p), root (getRoot())
{
    // A module without a root is not registered and gets no messages by this route; the destructor
    // makes the same check.
    if (root != nullptr)
        root->addMidiReceiveModule (this);
}

MidiModule::~MidiModule()
{
    filtermodules::leaveClock (this);
    // Takes the module off the root's list so that no pointer to it stays behind.
    if (root != nullptr)
        root->midiReceivers.remove (this);
}

bool MidiModule::channelPasses (uint8_t status)
{
    const int c = channel->indexOfValue (channel->getModulatedVal (0));
    // The low four bits of the status count channels from 0: status 0x93 carries 3 and passes for
    // entry 4 or "Any".
    return c == 0 || (status & 0x0F) + 1 == c;
}

void MidiModule::joinClock()
{
    // Left to the derived constructors, which call it once the parameters that updateParams reads
    // have been created.
    filtermodules::joinSlowClock (this);
}

//==============================================================================
MidiController::MidiController (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : MidiModule (moduleId, moduleName, rate, p)
{
    channel = new EnumParam (this, "Channel", channelNames());
    addParam (channel);
    controller = new IntegerParam (this, "Controller", 0.0f, 127.0f, 0.0f, false);
    addParam (controller);
    minParam = new ADspParam (this, "Min", -100000.0f, 100000.0f, 0.0f, false, true);
    addParam (minParam);
    minParam->setRange (0.0f, 20000.0f);
    maxParam = new ADspParam (this, "Max", -100000.0f, 100000.0f, 1.0f, false, true);
    addParam (maxParam);
    maxParam->setRange (0.0f, 20000.0f);
    smooth = new ADspParam (this, "Smooth", 0.0f, 100.0f, 30.0f, false, true);
    addParam (smooth);
    joinClock();
    out = new OutputPinM (this, "Out", false);
    addOutput (out);
    helpKey = "MidiController";
    channel->helpKey = "MidiControllerA";
    controller->helpKey = "MidiControllerB";
    smooth->helpKey = "MidiControllerC";
    minParam->helpKey = maxParam->helpKey = "MidiControllerD";
}

bool MidiController::processMidiMessage (uint8_t status, uint8_t data1, uint8_t data2, uint32_t, bool)
{
    // 0xB0 in the upper four bits marks a control change; data1 is then the controller number and
    // data2 its value.
    if (! channelPasses (status) || (status & 0xF0) != 0xB0)
        return false;
    if ((float) (data1 & 0x7F) != controller->getModulatedVal (0))
        return false;
    const float lo = minParam->getModulatedVal (0), hi = maxParam->getModulatedVal (0);
    // With "Min" 0, "Max" 1000 and data2 = 64 the target is about 504. A "Min" above "Max"
    // reverses the direction. Both are read on arrival, so moving them later shows only with the
    // next matching message.
    target = lo + (hi - lo) * (float) (data2 & 0x7F) * kOver127;
    return true;
}

void MidiController::updateParams (int)
{
    retime (smooth->getModulatedVal (0), lastSmooth, smoothCoef, sampleRate);
}

void MidiController::tick (int n)
{
    float block[control::kMaxBlock];
    n = std::clamp (n, 0, control::kMaxBlock);
    if (smoothCoef == 0.0f)
        std::fill (block, block + n, target);
    else
        for (int i = 0; i < n; ++i)
            block[i] = current = current * smoothCoef + 1e-20f + (1.0f - smoothCoef) * target;
    out->push (block, n, 0, false);
}

//==============================================================================
MidiNote::MidiNote (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : MidiModule (moduleId, moduleName, rate, p)
{
    channel = new EnumParam (this, "Channel", channelNames());
    addParam (channel);
    legato = new ADspParam (this, "Legato", 0.0f, 1000.0f, 0.0f, false, true);
    addParam (legato);
    pitchbend = new IntegerParam (this, "Pitchbend", 0.0f, 12.0f, 2.0f, false);
    addParam (pitchbend);
    smooth = new ADspParam (this, "Smooth", 0.0f, 100.0f, 30.0f, false, true);
    addParam (smooth);
    joinClock();
    gateOut = new OutputPinM (this, "Gate", false);
    addOutput (gateOut);
    freqOut = new OutputPinM (this, "Freq", false);
    addOutput (freqOut);
    periodOut = new OutputPinM (this, "Period", false);
    addOutput (periodOut);
    helpKey = "MidiNote";
    channel->helpKey = "MidiNoteA";
    gateOut->helpKey = "MidiNoteB";
    freqOut->helpKey = "MidiNoteC";
    pitchbend->helpKey = "MidiNoteD";
    smooth->helpKey = "MidiNoteE";
    legato->helpKey = "MidiNoteF";
}

bool MidiNote::processMidiMessage (uint8_t status, uint8_t data1, uint8_t data2, uint32_t, bool force)
{
    if (! channelPasses (status))
        return false;
    const int kind = status & 0xF0;
    data1 &= 0x7F;
    data2 &= 0x7F;
    if (kind == 0xE0)
    {
        // The two 7-bit halves form 0..16383 with 8192 as centre, which gives a factor of 1. The
        // constant is ln 2 / 12 / 8192, so "Pitchbend" counts semitones: at 2, the lowest position
        // gives 2^(-2/12), about 0.891.
        const double f = std::exp ((data1 + data2 * 128 - 8192) * 7.051058e-6 * pitchbend->getModulatedVal (0));
        bendTarget = std::clamp ((float) f, 0.5f, 2.0f);
        return true;
    }
    if (kind == 0x90 && data2 != 0)
    {
        // Counted even when the note is refused below, because its release will arrive too and has
        // to be matched.
        ++heldNotes;
        if (gate > 0.0f && ! force)
            return false; // another note is playing: taken in the second round
        gate = (float) data2 * kOver127;
        // Equal temperament from note 9 at 13.75 Hz: note 69 is 60 semitones or 5 octaves higher,
        // 13.75 * 32 = 440 Hz.
        noteFreq = (float) (13.75 * std::pow (2.0, (double) ((float) (data1 - 9) * 0.083333336f)));
        return true;
    }
    // A note-on with velocity 0 lands here as well, since MIDI treats it as a note-off.
    if (kind == 0x80 || kind == 0x90)
    {
        // The count from before this release decides. With two notes held the first release sees 2
        // and leaves the gate open, the second sees 1 and closes it. A stray release sees 0, and
        // the count is put back to 0 instead of going negative.
        const int32_t held = heldNotes--;
        if (held <= 0)
            heldNotes = 0;
        if (held > 1)
            return false;
        // noteFreq is left as it is, so "Freq" and "Period" stay on the last note after the gate
        // closes.
        gate = 0.0f;
        return true;
    }
    return false;
}

void MidiNote::updateParams (int)
{
    retime (smooth->getModulatedVal (0), lastSmooth, smoothCoef, sampleRate);
    retime (legato->getModulatedVal (0), lastLegato, legatoCoef, sampleRate);
}

void MidiNote::reset()
{
    heldNotes = 0;
    bend = 1.0f;
}

void MidiNote::tick (int n)
{
    n = std::clamp (n, 0, control::kMaxBlock);
    control::sendConstant (gateOut, gate, n);
    float freqs[control::kMaxBlock], periods[control::kMaxBlock];
    for (int i = 0; i < n; ++i)
    {
        // Bend and glide are smoothed separately, by "Smooth" and "Legato", and multiplied
        // afterwards, so a slow glide does not delay the pitch wheel. A coefficient of 0 jumps
        // straight to the target.
        bend = smoothCoef != 0.0f ? bend * smoothCoef + 1e-20f + bendTarget * (1.0f - smoothCoef) : bendTarget;
        glideFreq = legatoCoef != 0.0f ? glideFreq * legatoCoef + 1e-20f + noteFreq * (1.0f - legatoCoef) : noteFreq;
        freqs[i] = bend * glideFreq;
        // The period is in milliseconds: 440 Hz gives about 2.27.
        periods[i] = 1000.0f / freqs[i];
    }
    freqOut->push (freqs, n, 0, false);
    periodOut->push (periods, n, 0, false);
}
