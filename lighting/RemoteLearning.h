#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

struct DmxEngineGlobals;

// One MIDI event as the remote control learns it: channel 1..16 and, as a signed byte, the
// controller number 0..127 or a note + 128 (so a note reads -128..-1, and note 127 reads -1, the
// same as "unassigned").
struct LearnedMidi
{
    int8_t channel = -1;
    int8_t value = -1;

    bool operator== (const LearnedMidi&) const = default;
};

// The last note-on with a velocity above 0 or controller change of a block; note-offs, program
// changes, SysEx, stray data bytes and messages cut short learn nothing. Allocates nothing.
std::optional<LearnedMidi> lastLearnableEvent (const juce::MidiBuffer& midi) noexcept;

// Learned events on their way from the audio thread (one producer) to the message thread (one
// consumer): a fixed ring that neither allocates nor locks. When the ring is full the newest event
// takes the place of the last one queued, so the latest event always arrives.
class LearnedMidiQueue
{
public:
    static constexpr uint32_t capacity = 256;

    void push (LearnedMidi e) noexcept;

    // Hands every queued event, oldest first, to take.
    template <typename Take>
    void drain (Take take)
    {
        const uint32_t from = head.load (std::memory_order_relaxed);
        const uint32_t to = tail.load (std::memory_order_acquire);
        for (uint32_t i = from; i != to; ++i)
            take (unpack (slots[i % capacity].load (std::memory_order_acquire)));
        head.store (to, std::memory_order_release);
    }

private:
    static uint16_t pack (LearnedMidi e) noexcept { return (uint16_t) ((uint8_t) e.channel | (uint8_t) e.value << 8); }
    static LearnedMidi unpack (uint16_t v) noexcept { return { (int8_t) (v & 0xFF), (int8_t) (v >> 8) }; }

    std::array<std::atomic<uint16_t>, capacity> slots {};
    std::atomic<uint32_t> head { 0 }, tail { 0 };
};

// The settings behind the remote control's learned functions: prefix + "Ch" and prefix + "Cc".
namespace remote_settings
{
// A stored channel outside 1..16 or controller outside -128..127 reads as -1 (unassigned).
int8_t readChannel (const juce::PropertySet& settings, const juce::String& prefix);
int8_t readController (const juce::PropertySet& settings, const juce::String& prefix);

// Reads the six learned key descriptions into the engine's globals (absent: empty; null settings
// hold no key).
void readKeysInto (DmxEngineGlobals& globals, const juce::PropertySet* settings);

// Reads the eight learned channels and controllers and the six key descriptions into the engine's
// globals (absent keys read as unassigned and empty). Message thread.
void reloadInto (DmxEngineGlobals& globals, const juce::PropertySet& settings);
} // namespace remote_settings
