#pragma once

#include "services/PluginEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class ADspParam;
class MidiReceiver;

// One MIDI event of a block: status, the data bytes it has (0 otherwise) and its sample position.
struct OruMidiEvent
{
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    int position = 0;
};

// The MIDI stage of the audio callback: the MIDI-learn monitor, the status text of the last note or
// controller, the tempo from MIDI clock, the channel filter, NRPN messages, the parameters assigned
// to controllers, NRPNs and notes, and the root's MIDI receivers. It empties the host's buffer.
//
// process() runs on the audio thread and allocates nothing once its lists have grown to the
// largest block seen. The status text is handed to the message thread (takeStatusText).
class MidiStage
{
public:
    using Monitor = std::function<void (const juce::MidiBuffer&)>;

    MidiStage();

    // Installs the monitor (an empty function removes it). While installed it gets every block's
    // buffer, and no receiver or parameter gets MIDI. Message thread.
    void setMonitor (Monitor monitor);

    // One block. While starting only the monitor, the status text and MIDI clock run.
    void process (CompoundModule& root, juce::MidiBuffer& midi, int numSamples, bool starting,
                  const MidiSettings& settings);

    // The text for the last note or controller event since the previous call, or empty.
    juce::String takeStatusText();

    double midiClockTempo() const noexcept { return midiClockBpm; }

    // A normalised value through an assignment curve: 1 cubic, 2 cube root, anything else linear.
    static float applyCurve (int curve, float v);

private:
    void clockTick (CompoundModule& root, int position, int& lastTickInBlock);
    void dispatch (CompoundModule& root, const MidiSettings& settings);
    size_t handleNrpn (CompoundModule& root, size_t at);
    void handleController (CompoundModule& root, const OruMidiEvent& e);
    void handleNote (CompoundModule& root, const OruMidiEvent& e);
    void offer (const OruMidiEvent& e, bool (MidiReceiver::*can)());

    juce::CriticalSection mlCs;       // guards the monitor and the dispatch
    Monitor monitor;
    bool monitorActive = false;

    double midiClockBpm = 0.0;
    double midiClockSamples = 0.0;

    std::vector<OruMidiEvent> events;
    std::vector<OruMidiEvent> bankNotes;
    std::vector<OruMidiEvent> queue;
    // The root's MIDI routing while a dispatch walks it.
    const std::vector<MidiReceiver*>* receivers = nullptr;
    const std::vector<ADspParam*>* ccParams = nullptr;
    const std::vector<ADspParam*>* nrpnParams = nullptr;
    std::atomic<uint32_t> lastShown { 0 }; // status | data1 << 8 | data2 << 16 | 1 << 24 when set
};
