/*
 * Routes audio by the entry chosen in a "State" parameter: two inputs to one output, several
 * inputs to one output, or one input to several outputs with a cross-fade. In each module
 * updateParams turns the parameter into a stored route, and the pins' process functions read that
 * route for every block they push on. The two selecting modules push a stack copy of the block,
 * while the router pushes a copy or two gain-scaled versions. The selector and the router also
 * keep the sleep state they last announced, so what is connected behind them hears of changes
 * only. Constructors build the pins before "State" where its entries are the pins' names.
 */
#include "modules/Switch.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"
#include "modules/SleepSupport.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// Size of the stack copies. BlockCopy cuts longer blocks to it, so a larger block size in the
// graph needs a larger value here.
constexpr int kSwitchBlock = 64;

// The chosen entry of "State", always one of its count entries.
int chosenEntry (EnumParam* state, int count)
{
    // The clamp lets callers use the result as an array index unchecked: with four entries, -1
    // becomes 0 and 5 becomes 3. The count must be at least 1, or the clamp's bounds would cross.
    return std::clamp (state->indexOfValue (state->getModulatedVal (0)), 0, count - 1);
}

// A copy of the block for the modules behind a route, which may write into what they get.
struct BlockCopy
{
    // The count is limited to the arrays' size before any copying, so a block of 100 samples keeps
    // its first 64 and a negative count copies nothing.
    BlockCopy (const float* l, const float* r, int count) : n (std::clamp (count, 0, kSwitchBlock))
    {
        // A null channel is skipped and its array stays uninitialised. The mono forms pass null
        // for right, and their push reads only left.
        if (l != nullptr)
            std::memcpy (left, l, (size_t) n * sizeof (float));
        if (r != nullptr)
            std::memcpy (right, r, (size_t) n * sizeof (float));
    }

    int n;
    float left[kSwitchBlock];
    float right[kSwitchBlock];
};

// The stereo pin wins when it is not null; otherwise m must be valid. The copy lives on the stack,
// so its samples are valid only until push returns. A probe with n == 0 takes the same way with an
// empty block.
uint32_t sendCopy (OutputPinM* m, OutputPinS* s, float* left, float* right, int n, uint32_t latency, bool flag)
{
    BlockCopy c (left, right, n);
    return s != nullptr ? s->push (c.left, c.right, c.n, latency, flag) : m->push (c.left, c.n, latency, flag);
}

// Expands the indices 0, 1, 2... into an array of &processm<0>, &processm<1>, and so on, so entry
// k is the function for input k. The word template is required because Module is a dependent type,
// and without it the < would be read as a comparison.
template <class Module, size_t... K>
constexpr auto monoMembers (std::index_sequence<K...>)
{
    return std::array { &Module::template processm<(int) K>... };
}

template <class Module, size_t... K>
constexpr auto stereoMembers (std::index_sequence<K...>)
{
    return std::array { &Module::template processs<(int) K>... };
}

// The order matters: Switch2::updateParams takes entry 0 as off and any other entry as on.
const char* const kSwitchStates[] = { "OFF", "ON" };
} // namespace

//==============================================================================
Switch2::Switch2 (int32_t moduleId, const juce::String& moduleName, double rate, bool stereo, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    className = "Switch2";
    if (stereo)
    {
        addInputS (new InputPinS (this, "On", &Switch2::process2On, false));
        addInputS (new InputPinS (this, "Off", &Switch2::process2Off, false));
        addOutputS (new OutputPinS (this, "Out", false));
    }
    else
    {
        addInput (new InputPinM (this, "On", &Switch2::processOn, false));
        addInput (new InputPinM (this, "Off", &Switch2::processOff, false));
        addOutput (new OutputPinM (this, "Out", false));
    }
    addParam (state = new EnumParam (this, "State", kSwitchStates, 2));
    filtermodules::joinSlowClock (this);
    helpKey = "Switch2";
    state->helpKey = "Switch2A";
}

Switch2::~Switch2()
{
    filtermodules::leaveClock (this);
}

void Switch2::updateParams (int)
{
    // Until the first update isOn is false, so "Off" is the input that passes.
    isOn = chosenEntry (state, 2) != 0;
}

// The callers hand in isOn for one input and its negation for the other, so with a given isOn
// exactly one of them gets through. The refused input answers kNoLatency for data blocks as well
// as for probes.
uint32_t Switch2::pass (bool passing, float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (! passing)
        return kNoLatency;
    // No stereo flag is kept: the constructor fills just one of the two output lists, and the
    // empty one yields the null that sendCopy expects.
    return sendCopy (monoOutputs.empty() ? nullptr : monoOutputs[0],
                     stereoOutputs.empty() ? nullptr : stereoOutputs[0], left, right, n, latency, flag);
}

uint32_t Switch2::processOn (float* block, int n, uint32_t latency, bool flag)
{
    return pass (isOn, block, nullptr, n, latency, flag);
}

uint32_t Switch2::processOff (float* block, int n, uint32_t latency, bool flag)
{
    return pass (! isOn, block, nullptr, n, latency, flag);
}

uint32_t Switch2::process2On (float* left, float* right, int n, uint32_t latency, bool flag)
{
    return pass (isOn, left, right, n, latency, flag);
}

uint32_t Switch2::process2Off (float* left, float* right, int n, uint32_t latency, bool flag)
{
    return pass (! isOn, left, right, n, latency, flag);
}

//==============================================================================
namespace
{
// A pin's process function gets no argument saying which input it serves, so the index is built
// into the function as a template argument and the constructor picks entry k for pin k.
constexpr auto kSelectorMono = monoMembers<SwitchN1> (std::make_index_sequence<SwitchN1::kMaxMono>());
constexpr auto kSelectorStereo = stereoMembers<SwitchN1> (std::make_index_sequence<SwitchN1::kMaxStereo>());
} // namespace

// The number of inputs is forced into the range the tables cover: 1 becomes 2, and 10 stays 10 in
// mono but becomes 8 in stereo. The limit uses the argument isStereo because the member stereo is
// declared after inputCount and is not yet set at that point.
SwitchN1::SwitchN1 (int32_t moduleId, const juce::String& moduleName, double rate, bool isStereo,
                    CompoundModule* p, int inputs)
    : ADspModule (moduleId, moduleName, rate, p),
      inputCount (std::clamp (inputs, 2, isStereo ? kMaxStereo : kMaxMono)),
      stereo (isStereo)
{
    className = "SwitchN1";
    for (int k = 0; k < inputCount; ++k)
    {
        const auto name = "In " + juce::String (k + 1);
        ADspConnectable* pin;
        if (stereo)
        {
            auto* in = new InputPinS (this, name, kSelectorStereo[(size_t) k], false);
            addInputS (in);
            pin = in;
        }
        else
        {
            auto* in = new InputPinM (this, name, kSelectorMono[(size_t) k], false);
            addInput (in);
            pin = in;
        }
        // Observing the pin is what brings a rename to changed(), which rebuilds the entries of
        // "State".
        pin->addObs (this);
    }
    if (stereo)
        addOutputS (new OutputPinS (this, "Output", false));
    else
        addOutput (new OutputPinM (this, "Output", false));
    // The pins must exist by now, since inputNames reads their names.
    addParam (state = new EnumParam (this, "State", inputNames()));
    // Replaces the initial selected of -1 with a real index. announce() uses selected as an index
    // into inputAsleep without a check, so this has to come before any sleep event.
    updateParams (0);
    filtermodules::joinSlowClock (this);
    helpKey = "SwitchN1";
    state->helpKey = "SwitchN1A";
}

SwitchN1::~SwitchN1()
{
    filtermodules::leaveClock (this);
    for (auto* in : monoInputs)
        in->removeObs (this);
    for (auto* in : stereoInputs)
        in->removeObs (this);
}

juce::StringArray SwitchN1::inputNames() const
{
    juce::StringArray names;
    for (auto* in : monoInputs)
        names.add (in->name);
    for (auto* in : stereoInputs)
        names.add (in->name);
    return names;
}

// A new choice can change the output's sleep state with no input changing: going from an awake
// input 0 to a sleeping input 2 announces the output asleep.
void SwitchN1::updateParams (int)
{
    selected = chosenEntry (state, inputCount);
    announce();
}

// The state of an input that is not chosen is recorded too, ready for when updateParams selects
// it. A connectable that is none of the input pins changes nothing, and announce() then finds
// nothing new to tell.
void SwitchN1::inputSleeping (ADspConnectable* input, bool sleeping)
{
    for (int k = 0; k < inputCount; ++k)
    {
        const ADspConnectable* pin = stereo ? static_cast<ADspConnectable*> (stereoInputs[(size_t) k])
                                            : static_cast<ADspConnectable*> (monoInputs[(size_t) k]);
        if (pin == input)
        {
            inputAsleep[(size_t) k] = sleeping;
            break;
        }
    }
    announce();
}

void SwitchN1::announce()
{
    const int asleep = inputAsleep[(size_t) selected] ? 1 : 0;
    if (asleep == announcedSleep)
        return;
    announcedSleep = asleep;
    if (stereo)
        sleepstate::tellAll (stereoOutputs[0], asleep == 1);
    else
        sleepstate::tellAll (monoOutputs[0], asleep == 1);
}

void SwitchN1::changed (Observable*, ObsReason)
{
    // The names come back in pin order, so entry k still belongs to input k.
    state->setVals (inputNames());
}

uint32_t SwitchN1::pass (int k, float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (k != selected)
        return n == 0 ? kNoLatency : 0;
    return sendCopy (stereo ? nullptr : monoOutputs[0], stereo ? stereoOutputs[0] : nullptr, left, right, n,
                     latency, flag);
}

template <int K>
uint32_t SwitchN1::processm (float* block, int n, uint32_t latency, bool flag)
{
    return pass (K, block, nullptr, n, latency, flag);
}

template <int K>
uint32_t SwitchN1::processs (float* left, float* right, int n, uint32_t latency, bool flag)
{
    return pass (K, left, right, n, latency, flag);
}

//==============================================================================
Switch1N::Switch1N (int32_t moduleId, const juce::String& moduleName, double rate, bool isStereo,
                    CompoundModule* p, int outputs)
    : ADspModule (moduleId, moduleName, rate, p),
      outputCount (std::clamp (outputs, 2, kMaxOutputs)),
      stereo (isStereo)
{
    className = "Switch1N";
    // The array has no initialiser in the class, and -1 differs from both 0 and 1, so the first
    // sendSleepEvents announces every output.
    outputState.fill (-1);
    if (stereo)
    {
        auto* in = new InputPinS (this, "In", &Switch1N::process2, false);
        addInputS (in);
        input = in;
    }
    else
    {
        auto* in = new InputPinM (this, "In", &Switch1N::process1, false);
        addInput (in);
        input = in;
    }
    for (int d = 0; d < outputCount; ++d)
    {
        const auto name = "Out " + juce::String (d);
        ADspConnectable* pin;
        if (stereo)
        {
            auto* out = new OutputPinS (this, name, false);
            addOutputS (out);
            pin = out;
        }
        else
        {
            auto* out = new OutputPinM (this, name, false);
            addOutput (out);
            pin = out;
        }
        pin->addObs (this);
    }
    // Added after the routed outputs so that in the mono form monoOutputs[d] is still output d.
    // This pin then sits at index outputCount, which is why loops over the routes stop at
    // outputCount and not at the list's size.
    addOutput (selectedOut = new OutputPinM (this, "Selected", false));

    addParam (state = new EnumParam (this, "State", outputNames()));
    addParam (smooth = new TimeParam (this, "Smooth", 0.0f, 1000.0f, 10.0f, false));
    smooth->setRange (0.0f, 50.0f);
    filtermodules::joinSlowClock (this);
    helpKey = "Switch1N";
    state->helpKey = "Switch1NA";
    smooth->helpKey = "Switch1NB";
}

Switch1N::~Switch1N()
{
    filtermodules::leaveClock (this);
    for (auto* out : monoOutputs)
        out->removeObs (this);
    for (auto* out : stereoOutputs)
        out->removeObs (this);
}

juce::StringArray Switch1N::outputNames() const
{
    juce::StringArray names;
    for (int d = 0; d < outputCount; ++d)
        names.add (stereo ? stereoOutputs[(size_t) d]->name : monoOutputs[(size_t) d]->name);
    return names;
}

void Switch1N::changed (Observable*, ObsReason)
{
    state->setVals (outputNames());
}

// A fade that a latency reset cuts short, whether it starts in this update or was running, ends
// before the announcement: the output that would have faded out is announced asleep rather than
// awake with nothing reaching it (a mixer behind it would keep adding its last block).
void Switch1N::updateParams (int)
{
    // Milliseconds to samples: 10 ms at 48000 Hz gives 480.
    fadeLength = (int) ((double) ((float) sampleRate * smooth->getModulatedVal (0)) * 0.001);
    const int chosen = chosenEntry (state, outputCount);
    bool announce = chosen != selected;
    if (announce)
    {
        fadeRemaining = fadeLength;
        // With "Smooth" at 0 this divides by zero, but fadeRemaining is then 0 too, so route()
        // takes the path without a fade and does not read the step. A change during a fade starts
        // over from the output that was fading in; the one that was fading out, unless chosen
        // again, loses its route.
        fadeStep = 1.0f / (float) fadeLength;
        gainOut = 1.0f;
        gainIn = 0.0f;
        previous = selected;
        selected = chosen;
    }
    if (cutFade)
    {
        // A running fade that is cut needs an announcement even when the choice is unchanged,
        // because the output fading out must now be told to sleep.
        announce = announce || fadeRemaining > 0;
        fadeRemaining = 0;
        previous = -1;
        cutFade = false;
    }
    if (announce)
        sendSleepEvents();
}

void Switch1N::tell (int d, bool asleep)
{
    if (stereo)
        sleepstate::tellAll (stereoOutputs[(size_t) d], asleep);
    else
        sleepstate::tellAll (monoOutputs[(size_t) d], asleep);
}

void Switch1N::sendSleepEvents()
{
    // "Selected" gets its number only here, so a change of selected has to be followed by this
    // call.
    std::fill (selectionBlock.begin(), selectionBlock.end(), (float) selected);
    for (int d = 0; d < outputCount; ++d)
    {
        // previous counts only while fade samples remain, so a value left over from a zero-length
        // fade keeps no output awake. During a fade from 1 to 3 both are routed; afterwards only 3
        // is.
        const bool routed = d == selected || (d == previous && fadeRemaining > 0);
        const int asleep = inputAsleep || ! routed ? 1 : 0;
        if (asleep == outputState[(size_t) d])
            continue;
        outputState[(size_t) d] = asleep;
        tell (d, asleep == 1);
    }
}

// Only the input's own sleep counts: a modulation source of "State" or "Smooth" that falls asleep
// leaves the routes as they are.
void Switch1N::inputSleeping (ADspConnectable* connectable, bool sleeping)
{
    if (connectable != input)
        return;
    inputAsleep = sleeping;
    sendSleepEvents();
}

void Switch1N::postLoad()
{
    outputState.fill (-1);
}

void Switch1N::reset()
{
    outputState.fill (-1);
    // With -1 the next updateParams sees a changed choice whatever "State" holds, and so announces
    // all outputs. Until then route() pushes nothing and returns 0.
    selected = previous = -1;
    cutFade = true;
}

void Switch1N::resetLatencyCalc()
{
    // Takes effect at the next updateParams; a running fade goes on until then.
    cutFade = true;
}

uint32_t Switch1N::sendTo (int d, float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (stereo)
        return stereoOutputs[(size_t) d]->push (left, right, n, latency, flag);
    return monoOutputs[(size_t) d]->push (left, n, latency, flag);
}

uint32_t Switch1N::process1 (float* block, int n, uint32_t latency, bool flag)
{
    return route (block, nullptr, n, latency, flag);
}

uint32_t Switch1N::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    return route (left, right, n, latency, flag);
}

uint32_t Switch1N::route (float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (selected < 0)
        return 0;
    // The probe follows the chosen output only, even during a fade, and leaves the fade's gains
    // and counter alone.
    if (n <= 0)
        return sendTo (selected, nullptr, nullptr, 0, latency, flag);
    // The local arrays and selectionBlock hold kBlock samples, so the limit must come before any
    // of them is used.
    n = std::min (n, kBlock);

    if (fadeRemaining <= 0)
    {
        selectedOut->push (selectionBlock.data(), n, latency, flag);
        BlockCopy c (left, right, n);
        return sendTo (selected, c.left, c.right, n, latency, flag);
    }

    // In the mono form outR and inR stay unfilled; sendTo does not read its right channel there.
    float outL[kBlock], outR[kBlock], inL[kBlock], inR[kBlock];
    for (int i = 0; i < n; ++i)
    {
        outL[i] = gainOut * left[i];
        inL[i] = gainIn * left[i];
        if (right != nullptr)
        {
            outR[i] = gainOut * right[i];
            inR[i] = gainIn * right[i];
        }
        // One ramp and its complement: the two copies add up to the input without the drift of
        // two separately rounded ramps.
        gainIn = std::min (gainIn + fadeStep, 1.0f);
        gainOut = 1.0f - gainIn;
    }
    // Can go below zero: a fade of 480 samples has 32 left after seven blocks of 64 and ends at
    // -32 in the eighth. The clamp on gainIn holds the rest of that block at the end of the ramp.
    fadeRemaining -= n;
    const uint32_t r1 = previous >= 0 ? sendTo (previous, outL, outR, n, latency, flag) : 0;
    const uint32_t r2 = sendTo (selected, inL, inR, n, latency, flag);
    selectedOut->push (selectionBlock.data(), n, latency, flag);
    if (fadeRemaining <= 0)
    {
        previous = -1;
        // Comes after the pushes, so the old output gets the tail of its fade while still awake
        // and is told to sleep afterwards.
        sendSleepEvents();
    }
    return std::max (r1, r2);
}
