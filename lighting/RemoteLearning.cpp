/*
 * Picks learnable events out of MIDI blocks, queues them between threads without a lock, and loads
 * the stored assignments and keys into the engine globals. A note and a controller share one
 * signed byte: controllers keep their number, while notes are moved up by 128 and wrap to negative
 * values. The settings reader therefore accepts the whole signed range for that byte.
 */
#include "lighting/RemoteLearning.h"

#include "lighting/DmxUniverse.h"

// Later events overwrite earlier ones, so one block yields at most one event; the result is empty
// when none qualifies.
std::optional<LearnedMidi> lastLearnableEvent (const juce::MidiBuffer& midi) noexcept
{
    std::optional<LearnedMidi> last;
    for (const auto meta : midi)
    {
        if (meta.numBytes < 3)
            continue; // a note or controller has two data bytes; anything shorter was cut short
        const auto* raw = meta.data;
        const int status = raw[0];
        const int kind = status & 0xF0;
        if (status < 0x80 || (raw[1] & 0x80) != 0 || (raw[2] & 0x80) != 0)
            continue; // running status or a status byte where data belongs
        // The low four bits count channels from 0: status 0x92 is channel 3.
        const auto channel = (int8_t) ((status & 0x0F) + 1);
        // A note-on with velocity 0 means note-off and is not learned. Note 60 becomes 188, stored
        // as -68.
        if (kind == 0x90 && raw[2] > 0)
            last = LearnedMidi { channel, (int8_t) (uint8_t) (raw[1] + 128) };
        else if (kind == 0xB0)
            last = LearnedMidi { channel, (int8_t) raw[1] };
    }
    return last;
}

// Must not be called from two threads at once: the slot is written before tail moves, with nothing
// to reserve it.
void LearnedMidiQueue::push (LearnedMidi e) noexcept
{
    const uint32_t end = tail.load (std::memory_order_relaxed);
    // Both counters run on without being reduced to the capacity; their unsigned difference is the
    // number queued, even after tail wraps.
    if (end - head.load (std::memory_order_acquire) >= capacity)
    {
        // Full: the newest replaces the last queued. Should the consumer take that slot at this
        // very moment, this one event is lost; the next block's event arrives as usual.
        slots[(end - 1) % capacity].store (pack (e), std::memory_order_release);
        return;
    }
    // The slot may be stored relaxed because the release store of tail publishes it; with the two
    // swapped, the consumer could read the slot's old content.
    slots[end % capacity].store (pack (e), std::memory_order_relaxed);
    tail.store (end + 1, std::memory_order_release);
}

namespace remote_settings
{
namespace
{
int8_t readInRange (const juce::PropertySet& settings, const juce::String& key, int lo, int hi)
{
    const int v = settings.getIntValue (key, -1);
    // The range is tested before narrowing; otherwise 300 would wrap to 44 and pass as a value.
    return v >= lo && v <= hi ? (int8_t) v : (int8_t) -1;
}
} // namespace

int8_t readChannel (const juce::PropertySet& settings, const juce::String& prefix)
{
    return readInRange (settings, prefix + "Ch", 1, 16);
}

int8_t readController (const juce::PropertySet& settings, const juce::String& prefix)
{
    return readInRange (settings, prefix + "Cc", -128, 127);
}

void readKeysInto (DmxEngineGlobals& g, const juce::PropertySet* settings)
{
    // The entries refer to the strings in g, so assigning through them changes the globals. Null
    // settings empty all six keys.
    const struct
    {
        const char* key;
        juce::String& value;
    } keys[] = { { "tapTempoKey", g.tapTempoKey },     { "midiFadeOnKey", g.midiFadeOnKey },
                 { "nextBankKey", g.nextBankKey },     { "prevBankKey", g.prevBankKey },
                 { "nextPresetKey", g.nextPresetKey }, { "prevPresetKey", g.prevPresetKey } };
    for (auto& k : keys)
        k.value = settings != nullptr ? settings->getValue (k.key, {}) : juce::String();
}

// Replaces rather than merges: a missing or out-of-range entry overwrites the earlier value with
// -1. The prefix "tapTempo" reads "tapTempoCh" and "tapTempoCc".
void reloadInto (DmxEngineGlobals& g, const juce::PropertySet& settings)
{
    const struct
    {
        const char* prefix;
        Relaxed<int8_t>&channel, &controller;
    } midi[] = { { "tapTempo", g.tapTempoCh, g.tapTempoCc },
                 { "midiFade", g.midiFadeCh, g.midiFadeCc },
                 { "midiFadeOn", g.midiFadeOnCh, g.midiFadeOnCc },
                 { "audioLevel", g.audioLevelCh, g.audioLevelCc } };
    for (auto& m : midi)
    {
        m.channel = readChannel (settings, m.prefix);
        m.controller = readController (settings, m.prefix);
    }

    readKeysInto (g, &settings);
}
} // namespace remote_settings
