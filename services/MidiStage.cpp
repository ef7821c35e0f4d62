/*
 * Turns each block's MIDI into parameter changes and calls on the root's receivers. process()
 * shows the buffer to the monitor, takes out clock ticks when the MIDI clock is in use, and
 * gathers the rest in events; dispatch() filters these by channel, orders them in queue and
 * handles them by kind. While a monitor is set, nothing is dispatched. The lock mlCs keeps the
 * monitor from being exchanged during either step.
 */
#include "services/MidiStage.h"

#include "framework/graph/ADspParam.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/HostInfo.h"

#include <cmath>

namespace
{
constexpr size_t kReservedEvents = 2048;

bool isController (const OruMidiEvent& e, int number)
{
    return (e.status & 0xF0) == 0xB0 && e.data1 == number;
}

bool channelMatches (const ADspParam* p, int channel)
{
    return p->midiChannel < 0 || p->midiChannel == channel;
}

// Sets the parameter to the point v (0..1, after the curve) of its range.
void setFromNormalised (ADspParam* p, float v)
{
    p->setVal (p->min + (p->max - p->min) * v, obsValueChanged);
}
} // namespace

// With this room taken up front, a block of up to 2048 events fills the lists without allocating.
MidiStage::MidiStage()
{
    events.reserve (kReservedEvents);
    bankNotes.reserve (kReservedEvents);
    queue.reserve (kReservedEvents);
}

// An empty function ends the monitoring and lets dispatch() work again.
void MidiStage::setMonitor (Monitor m)
{
    const juce::ScopedLock sl (mlCs);
    monitorActive = static_cast<bool> (m);
    monitor = std::move (m);
}

// Curve 1 cubes the value (0.5 gives 0.125) and curve 2 takes its cube root (0.125 gives 0.5).
// Both leave 0 and 1 where they are: for 0 the logarithm is minus infinity, and the power of that
// is 0.
float MidiStage::applyCurve (int curve, float v)
{
    if (curve == 1)
        return v * v * v;
    if (curve == 2)
        return std::pow (10.0f, std::log10 (v) / 3.0f);
    return v;
}

juce::String MidiStage::takeStatusText()
{
    // The exchange hands out each message once. process() sets bit 24 in every word it stores, so
    // 0 can only mean that there is nothing new. Status 0xB0 with data 7 and 100 reads "Timeout:CC
    // 7:100 (Ch 1)".
    const uint32_t shown = lastShown.exchange (0);
    if (shown == 0)
        return {};
    const int status = (int) (shown & 0xFF), d1 = (int) ((shown >> 8) & 0xFF), d2 = (int) ((shown >> 16) & 0xFF);
    const int channel = (status & 0x0F) + 1;
    const juce::String kind = (status & 0xF0) == 0xB0 ? "CC " : "Note ";
    return "Timeout:" + kind + juce::String (d1) + ":" + juce::String (d2) + " (Ch " + juce::String (channel) + ")";
}

void MidiStage::process (CompoundModule& root, juce::MidiBuffer& midi, int numSamples, bool starting,
                         const MidiSettings& settings)
{
    {
        const juce::ScopedLock sl (mlCs);
        if (monitorActive)
            monitor (midi);
    }

    events.clear();
    int lastTick = -1;
    for (const auto meta : midi)
    {
        const auto* raw = meta.data;
        const int size = meta.numBytes;
        if (size <= 0)
            continue;
        // Bytes a short message lacks count as 0.
        OruMidiEvent e { raw[0], size > 1 ? raw[1] : (uint8_t) 0, size > 2 ? raw[2] : (uint8_t) 0, meta.samplePosition };
        if (settings.useMidiClock && e.status == 0xF8)
        {
            clockTick (root, e.position, lastTick);
            continue;
        }
        events.push_back (e);
        const int kind = e.status & 0xF0;
        if (((kind == 0x80 || kind == 0x90) && e.data2 != 0) || kind == 0xB0)
            lastShown = (uint32_t) e.status | (uint32_t) e.data1 << 8 | (uint32_t) e.data2 << 16 | 1u << 24;
    }
    // Carries the samples since the last tick into the next block. A tick at 100 in a block of 512
    // leaves 412, and a tick at 50 in the next block then gives an interval of 462.
    if (settings.useMidiClock)
        midiClockSamples += numSamples - (lastTick >= 0 ? lastTick : 0);

    // Events that arrive during the start are dropped, not kept for later, as the buffer is
    // emptied either way.
    if (! starting && ! events.empty())
        dispatch (root, settings);
    midi.clear();
}

void MidiStage::clockTick (CompoundModule& root, int position, int& lastTickInBlock)
{
    const double interval = midiClockSamples + position - (lastTickInBlock >= 0 ? lastTickInBlock : 0);
    midiClockSamples = 0.0;
    lastTickInBlock = position;
    if (interval <= 0.0)
        return; // two ticks at one position tell no tempo

    // MIDI clock sends 24 ticks per quarter note: at 48000 Hz an interval of 1000 samples gives
    // 120.
    const double tempo = 60.0 * (double) (float) root.sampleRate / (24.0 * interval);
    // The first tempo is taken as it is; each later one counts for a fifth, which smooths jitter:
    // 130 after 120 gives 122.
    midiClockBpm = midiClockBpm == 0.0 ? tempo : 0.2 * tempo + 0.8 * midiClockBpm;
    auto& info = *root.hostInfo;
    if (midiClockBpm != info.tempo && midiClockBpm != 0.0)
    {
        info.tempo = midiClockBpm;
        info.notify (obsGeneric);
    }
}

void MidiStage::dispatch (CompoundModule& root, const MidiSettings& settings)
{
    const juce::ScopedLock sl (mlCs);
    if (monitorActive)
        return;

    const WalkCount::Walk walk (root.midiWalks);
    receivers = &root.midiReceivers.walked();
    ccParams = &root.ccParams.walked();
    nrpnParams = &root.nrpnParams.walked();
    bankNotes.clear();
    queue.clear();
    for (const auto& e : events)
    {
        const int channel = (e.status & 0x0F) + 1;
        // The bank and preset channels pass even when another channel is selected; 0 lets all
        // channels through.
        if (settings.channel != 0 && channel != settings.channel && channel != settings.bankCh
            && channel != settings.presetCh)
            continue;
        const int kind = e.status & 0xF0;
        if ((kind == 0x80 || kind == 0x90) && channel == settings.bankCh)
            bankNotes.push_back (e);
        else
            queue.push_back (e);
    }
    // Bank notes first, the latest of them first.
    queue.insert (queue.begin(), bankNotes.rbegin(), bankNotes.rend());

    // Has no increment of its own, because an NRPN takes up several events and handleNrpn()
    // returns where to go on.
    for (size_t i = 0; i < queue.size();)
    {
        const auto& e = queue[i];
        switch (e.status & 0xF0)
        {
            case 0xB0:
                if (e.data1 == 99 && i + 1 < queue.size() && isController (queue[i + 1], 98))
                {
                    i = handleNrpn (root, i);
                    continue;
                }
                handleController (root, e);
                break;
            case 0xC0: offer (e, &MidiReceiver::canDoProgramChange); break;
            case 0xE0: offer (e, &MidiReceiver::canDoNotes); break;
            case 0x80:
            case 0x90: handleNote (root, e); break;
            default: break;
        }
        ++i;
    }
    receivers = nullptr;
    ccParams = nrpnParams = nullptr;
}

// Returns the index after the last event it used. Controller 99 with 1 and 98 with 5 name number
// 133; 6 with 64 and 38 with 0 give 8192, thus 0.5. A missing 6 or 38 adds nothing to the value.
size_t MidiStage::handleNrpn (CompoundModule& root, size_t at)
{
    const int channel = (queue[at].status & 0x0F) + 1;
    const int number = 128 * queue[at].data2 + queue[at + 1].data2;
    size_t next = at + 2;
    int value = 0;
    if (next < queue.size() && isController (queue[next], 6))
        value = queue[next++].data2 * 128;
    if (next < queue.size() && isController (queue[next], 38))
        value += queue[next++].data2;

    const float v = (float) value / 16384.0f;
    for (auto* p : *nrpnParams)
        if (channelMatches (p, channel) && p->nrpn == number)
            setFromNormalised (p, applyCurve (p->curve, v));
    return next;
}

void MidiStage::handleController (CompoundModule& root, const OruMidiEvent& e)
{
    for (auto* r : *receivers)
        if (r->canDoControllers())
            r->processMidiMessage (e.status, e.data1, e.data2, (uint32_t) e.position, false);

    const int channel = (e.status & 0x0F) + 1;
    const float v = (float) (e.data2 & 0x7F) / 127.0f;
    for (auto* p : *ccParams)
        if (channelMatches (p, channel) && p->midiController == (e.data1 & 0x7F))
            setFromNormalised (p, applyCurve (p->curve, v));
}

void MidiStage::handleNote (CompoundModule& root, const OruMidiEvent& e)
{
    const int channel = (e.status & 0x0F) + 1;
    const int velocity = (e.status & 0xF0) == 0x80 ? 0 : (e.data2 & 0x7F);
    for (auto* p : *ccParams)
    {
        // A note is stored as controller 128 + its number, so note 60 is 188. The casts make this
        // match even where a signed byte holds it as -68.
        if (! channelMatches (p, channel) || (uint8_t) p->midiController != (uint8_t) (128 + e.data1))
            continue;
        // A note struck saves the position n and moves the parameter up through the rest of its
        // range: from 0.2, velocity 127 with a straight curve reaches 1.0. Its release goes back
        // to the saved position, and -1 then marks that none is saved.
        if (velocity != 0 || p->savedNormValue == -1.0f)
        {
            const float range = p->max - p->min;
            const float n = range != 0.0f ? (p->getUnmodulatedVal() - p->min) / range : 0.0f;
            p->savedNormValue = n;
            const float x = applyCurve (p->curve, (1.0f - n) * (float) velocity / 127.0f);
            setFromNormalised (p, n + x);
        }
        else
        {
            setFromNormalised (p, p->savedNormValue);
            p->savedNormValue = -1.0f;
        }
    }

    // The second round, with retry set, comes only when no receiver took the note in the first.
    // The first to return true ends the search.
    for (const bool retry : { false, true })
        for (auto* r : *receivers)
            if (r->canDoNotes() && r->processMidiMessage (e.status, e.data1, e.data2, (uint32_t) e.position, retry))
                return;
}

// Unlike with notes, the results are ignored, so one receiver cannot keep the message from the
// others.
void MidiStage::offer (const OruMidiEvent& e, bool (MidiReceiver::*can)())
{
    for (auto* r : *receivers)
        if ((r->*can)())
            r->processMidiMessage (e.status, e.data1, e.data2, (uint32_t) e.position, false);
}
