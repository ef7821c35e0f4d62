/*
 * Carries audio from one module to others through process-wide cables, each a pair of ring buffers
 * with one sender and a limited number of receivers. updateParams() turns the switches into a
 * channel, a mode and an attachment, retrying an attachment that was refused. route() derives from
 * that state which path a block takes, and both the sleep announcements and run() follow it. A
 * sender writes its input to the cable and passes it on; a receiver reads the cable into "Chain"
 * and passes its own input to "Signal".
 */
#include "modules/Sidechain.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"
#include "modules/MixingSupport.h"

#include <algorithm>

// All entries are null while no Sidechain exists, and all are set from the first constructor to
// the last destructor; the instance count decides when they are freed.
SidechainCable* theCables[SidechainCable::kCount] = {};
int32_t numSidechainInstances = 0;

namespace
{
const char* const modeLabels[] = { "SEND", "RECEIVE" };
const char* const channelLabels[] = { "A", "B", "C", "D", "E", "F" };
const char* const offOnLabels[] = { "OFF", "ON" };

int entryOf (EnumParam* p)
{
    return p->indexOfValue (p->getModulatedVal (0));
}

// Tells the input the state and lets its owner pass it on.
void tell (ADspConnectable* input, bool asleep)
{
    // The flag is set first, so the owner already finds the new state on the input when it is
    // called.
    input->sleeping = asleep;
    input->owner->inputSleeping (input, asleep);
}
} // namespace

//==============================================================================
SidechainCable::SidechainCable()
    : leftRing (new float[kCapacity]()), rightRing (new float[kCapacity]())
{
    // Room for the maximum number of receivers up front, so a later attachReceiver(), called from
    // a parameter update, does not have to allocate.
    receivers.reserve (kSlots);
}

// Puts the write position and every read position at the same place with nothing to read, so
// receivers get only samples written from now on.
void SidechainCable::flush()
{
    std::fill (leftRing.get(), leftRing.get() + capacity, 0.0f);
    std::fill (rightRing.get(), rightRing.get() + capacity, 0.0f);
    writePosition = 0;
    readPositions.fill (0);
    fillCounts.fill (0);
}

// Returns true if the module is attached afterwards, including when it already was, in which case
// the running audio is not flushed. False means every slot is taken, and the caller may try again.
bool SidechainCable::attachReceiver (Sidechain* m)
{
    if (slotOf (m) >= 0)
        return true;
    if ((int) receivers.size() >= kSlots)
        return false;
    receivers.push_back (m);
    flush();
    return true;
}

// A cable has one sender at a time. A second one is refused until the first detaches; the current
// one asking again succeeds without a flush.
bool SidechainCable::attachSender (Sidechain* m)
{
    if (sender == m)
        return true;
    if (sender != nullptr)
        return false;
    sender = m;
    flush();
    return true;
}

void SidechainCable::detachReceiver (Sidechain* m)
{
    const int slot = slotOf (m);
    if (slot < 0)
        return;
    // Later receivers move down a slot, so the one in slot 1 becomes slot 0. The read positions
    // and fill counts do not move with them; the flush resets them all, so nobody continues from
    // another receiver's place.
    receivers.erase (receivers.begin() + slot);
    flush();
}

void SidechainCable::detachSender (Sidechain* m)
{
    // A module whose attachment was refused also comes through here, and it must not unplug the
    // sender that holds the cable.
    if (sender != m)
        return;
    sender = nullptr;
    flush();
}

int SidechainCable::slotOf (const Sidechain* m) const
{
    auto it = std::find (receivers.begin(), receivers.end(), m);
    return it != receivers.end() ? (int) (it - receivers.begin()) : -1;
}

void SidechainCable::write (const float* left, const float* right, int n)
{
    const std::lock_guard<std::mutex> lock (mutex);
    for (int i = 0; i < n; ++i)
    {
        leftRing[writePosition] = left[i];
        if (right != nullptr)
            rightRing[writePosition] = right[i];
        if (++writePosition == capacity)
            writePosition = 0;
    }
    for (size_t slot = 0; slot < receivers.size(); ++slot)
    {
        fillCounts[slot] += n;
        // A receiver that falls behind loses its oldest samples. If the capacity were 1000, a fill
        // of 980 plus 64 new samples would be cut to 1000, and reading would resume at the write
        // position, where the oldest surviving sample lies.
        if (fillCounts[slot] >= (int32_t) capacity)
        {
            readPositions[slot] = writePosition;
            fillCounts[slot] = (int32_t) capacity;
        }
    }
}

// All or nothing: with fewer than n samples waiting it returns false, consumes nothing and leaves
// the output buffers as they were. A slot of -1, which slotOf() gives for a module that is not
// attached, is refused the same way.
bool SidechainCable::read (int slot, float* left, float* right, int n)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (slot < 0 || slot >= kSlots || fillCounts[(size_t) slot] < n)
        return false;
    auto& position = readPositions[(size_t) slot];
    for (int i = 0; i < n; ++i)
    {
        left[i] = leftRing[position];
        if (right != nullptr)
            right[i] = rightRing[position];
        if (++position == capacity)
            position = 0;
    }
    fillCounts[(size_t) slot] -= n;
    return true;
}

void SidechainCable::tellHostBlockSize (int n)
{
    // Reaches only cables that exist at the time of the call; without any Sidechain it stores
    // nothing.
    for (auto* c : theCables)
        if (c != nullptr)
        {
            c->hostBlockSize = n;
            c->hostBlockSizeSet = true;
        }
}

//==============================================================================
Sidechain::Sidechain (int32_t moduleId, const juce::String& moduleName, double rate, bool isStereo,
                      CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p), stereo (isStereo)
{
    className = "Sidechain";
    ++numSidechainInstances;
    // The cables are created and deleted together, so testing the first entry is enough.
    if (theCables[0] == nullptr)
        for (auto*& c : theCables)
            c = new SidechainCable();

    // pushTo() and announce() index the pin arrays with an Output value, so this order has to
    // match that type's values.
    const char* names[] = { "Chain", "Signal", "Bypass" };
    const char* keys[] = { "SidechainD", "SidechainE", "SidechainF" };
    if (stereo)
    {
        auto* in = new InputPinS (this, "In", &Sidechain::process2, false);
        in->helpKey = "SidechainC";
        addInputS (in);
        for (size_t i = 0; i < stereoOuts.size(); ++i)
        {
            stereoOuts[i] = new OutputPinS (this, names[i], false);
            stereoOuts[i]->helpKey = keys[i];
            addOutputS (stereoOuts[i]);
        }
    }
    else
    {
        auto* in = new InputPinM (this, "In", &Sidechain::process, false);
        in->helpKey = "SidechainC";
        addInput (in);
        for (size_t i = 0; i < monoOuts.size(); ++i)
        {
            monoOuts[i] = new OutputPinM (this, names[i], false);
            monoOuts[i]->helpKey = keys[i];
            addOutput (monoOuts[i]);
        }
    }

    addParam (modeParam = new EnumParam (this, "Mode", modeLabels, 2));
    addParam (channelParam = new EnumParam (this, "Channel", channelLabels, 6));
    filtermodules::joinSlowClock (this);
    addParam (powerParam = new EnumParam (this, "Power", offOnLabels, 2));
    addParam (directParam = new EnumParam (this, "Direct SC", offOnLabels, 2));

    helpKey = "Sidechain";
    modeParam->helpKey = "SidechainA";
    channelParam->helpKey = "SidechainB";
}

Sidechain::~Sidechain()
{
    // Detaching comes before the count, since it needs the cables alive, and it keeps a cable from
    // holding a pointer to this module after it is gone.
    if (channel != -1)
        detach();
    if (--numSidechainInstances == 0)
        for (auto*& c : theCables)
        {
            delete c;
            c = nullptr;
        }
    filtermodules::leaveClock (this);
}

// Null while no channel has been taken over yet (-1), so callers have to check.
SidechainCable* Sidechain::cable() const
{
    return channel >= 0 && channel < SidechainCable::kCount ? theCables[channel] : nullptr;
}

bool Sidechain::attach()
{
    auto* c = cable();
    if (c == nullptr)
        return false;
    return receiveMode ? c->attachReceiver (this) : c->attachSender (this);
}

void Sidechain::detach()
{
    if (auto* c = cable())
    {
        if (receiveMode)
            c->detachReceiver (this);
        else
            c->detachSender (this);
    }
}

// Switching off (by "Power" or by "Direct SC") also cancels an attach that is still pending, so a
// switched-off module never takes a cable. Switching one of "Direct SC" and "Power" on switches the
// other off; a change of "Direct SC" is taken over first, a change of "Power" at the next update.
void Sidechain::updateParams (int)
{
    const bool powerOn = entryOf (powerParam) == 1;
    const bool directOn = entryOf (directParam) == 1;
    if (directOn != directSc)
    {
        directSc = directOn;
        if (directOn)
        {
            powerParam->setEnumVal (0, obsValueChanged);
            power = false;
            attachPending = false;
            if (channel != -1)
                detach();
        }
    }
    else if (powerOn != power)
    {
        power = powerOn;
        if (powerOn)
        {
            directParam->setEnumVal (0, obsValueChanged);
            directSc = false;
            attachPending = channel != -1;
        }
        else
        {
            attachPending = false;
            if (channel != -1)
                detach();
        }
    }

    const int32_t c = entryOf (channelParam);
    const bool r = entryOf (modeParam) == 1;
    if (c != channel || r != receiveMode)
    {
        // Has to run before the two assignments: detach() finds the cable through the old channel
        // and the side to leave through the old mode.
        if (channel != -1)
            detach();
        receiveMode = r;
        channel = c;
        attachPending = power;
    }
    // A refused attachment stays pending and is tried again at each update. A second sender on
    // channel "A", for example, waits here until the first one leaves.
    if (attachPending)
        attachPending = ! attach();
    // Called at every update, even without a change here, because another module joining or
    // leaving the cable can change this module's route.
    sendSleepEvents();
}

// "Direct SC" wins over everything else. The cable is used only when it has both a sender and at
// least one receiver; until then, and while this module's own attachment is pending, the input
// goes to "Bypass".
Sidechain::Route Sidechain::route() const
{
    if (directSc)
        return Route::direct;
    const auto* c = cable();
    if (! power || attachPending || c == nullptr || c->sender == nullptr || c->receivers.empty())
        return Route::bypass;
    return receiveMode ? Route::receive : Route::send;
}

// The announced states follow the route processing takes, so an output announced awake gets a
// block in every sub-block and no other output does. Only "Chain" of "Direct SC" stays awake while
// the input sleeps, since the audio processor may feed it directly.
void Sidechain::sendSleepEvents()
{
    if (channel == -1)
        return;
    const int32_t awake = inputAsleep ? 0 : 1;
    int32_t chain = 0, signal = 0, bypass = 0;
    switch (route())
    {
        case Route::direct: chain = 1; break;
        case Route::receive: chain = signal = awake; break;
        case Route::bypass:
        case Route::send: bypass = awake; break;
    }
    announce (chainOut, chainAwake, chain);
    announce (bypassOut, bypassAwake, bypass);
    announce (signalOut, signalAwake, signal);
}

void Sidechain::announce (Output o, int32_t& stored, int32_t state)
{
    // Only a change is passed on, so calling this at every update does not flood the modules
    // downstream.
    if (stored == state)
        return;
    stored = state;
    const bool asleep = state == 0;
    if (stereo)
    {
        auto* out = stereoOuts[(size_t) o];
        for (size_t i = 0; i < out->inputs.size(); ++i)
            tell (out->inputs[i], asleep);
        return;
    }
    auto* out = monoOuts[(size_t) o];
    for (size_t i = 0; i < out->inputs.size(); ++i)
        tell (out->inputs[i], asleep);
    // A mono output can also drive parameters, which need the same news as the input pins.
    for (size_t i = 0; i < out->params.size(); ++i)
        tell (out->params[i], asleep);
}

void Sidechain::inputSleeping (ADspConnectable*, bool sleeping)
{
    inputAsleep = sleeping;
    sendSleepEvents();
}

void Sidechain::reset()
{
    // Clears the cables of all channels, not just the one this module uses, so it also empties
    // what other instances had waiting.
    for (auto* c : theCables)
        if (c != nullptr)
            c->flush();
}

uint32_t Sidechain::pushTo (Output o, float* left, float* right, int n, bool flag)
{
    if (stereo)
        return stereoOuts[(size_t) o]->push (left, right, n, 0, flag);
    return monoOuts[(size_t) o]->push (left, n, 0, flag);
}

uint32_t Sidechain::process (float* block, int n, uint32_t latency, bool flag)
{
    return run (block, nullptr, n, latency, flag);
}

uint32_t Sidechain::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    return run (left, right, n, latency, flag);
}

void Sidechain::feedDirect (float* left, float* right, int n)
{
    // Cleared first, or run() would discard the very block being fed. Setting it again afterwards
    // makes run() skip the next non-empty block from the graph, which this one replaces.
    directFed = false;
    if (stereo)
        process2 (left, right, n, 0, false);
    else
        process (left, n, 0, false);
    directFed = true;
}

// The latency probe (n = 0) never takes the place of the block the direct feed stands for.
uint32_t Sidechain::run (float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (directFed && directSc && n > 0)
    {
        directFed = false;
        return 0;
    }
    switch (route())
    {
        case Route::direct: return pushTo (chainOut, left, right, n, flag);
        case Route::receive: return receive (left, right, n, latency, flag);
        // cable() cannot be null here, as route() returns send only after checking it. The input
        // then continues to "Bypass" below.
        case Route::send: cable()->write (left, right, n); break;
        case Route::bypass: break;
    }
    return bypassAwake == 0 ? latency : pushTo (bypassOut, left, right, n, flag);
}

// Blocks longer than the 64 samples of the graph's contract are read in pieces.
uint32_t Sidechain::receive (float* left, float* right, int n, uint32_t latency, bool flag)
{
    auto* c = cable();
    const int slot = c->slotOf (this);
    int start = 0;
    // The body runs at least once, so a probe with n = 0 still reaches "Chain", with null
    // pointers. A block of 150 samples is read as 64, 64 and 22.
    do
    {
        const int count = std::min (mixing::kMaxBlock, n - start);
        // Zeroed anew for each piece, so a piece the cable cannot fill comes out silent rather
        // than repeating the previous one.
        float l[mixing::kMaxBlock] = {}, r[mixing::kMaxBlock] = {};
        if (count > 0)
            c->read (slot, l, stereo ? r : nullptr, count); // an underrun leaves the zeros
        if (chainAwake != 0)
            pushTo (chainOut, n == 0 ? nullptr : l, n == 0 ? nullptr : r, count, flag);
        start += count;
    } while (start < n);
    return signalAwake == 0 ? latency : pushTo (signalOut, left, right, n, flag);
}
