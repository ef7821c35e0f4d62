#pragma once
// One MIDI message handed to a VST2 instrument with one block of audio, as a host's audio thread
// does. For translation units compiled alone: fst's types at file scope.

#include "host/TestSignal.h"
#include "plugin/vst2/Vst2Opcodes.h"

#include <vector>

namespace hosttest
{
inline void playMidi (AEffect* effect, unsigned char status, unsigned char data1, unsigned char data2)
{
    struct
    {
        int numEvents = 1;
        VstIntPtr reserved = 0;
        VstEvent* events[1];
        VstMidiEvent event {};
    } midi;
    midi.events[0] = reinterpret_cast<VstEvent*> (&midi.event);
    midi.event.type = kVstMidiType;
    midi.event.byteSize = (int) sizeof (VstMidiEvent);
    midi.event.midiData[0] = (char) status;
    midi.event.midiData[1] = (char) data1;
    midi.event.midiData[2] = (char) data2;
    effect->dispatcher (effect, effProcessEvents, 0, 0, &midi, 0);
    std::vector<float> in[2] { std::vector<float> (kBlock), std::vector<float> (kBlock) };
    std::vector<float> out[2] { std::vector<float> (kBlock), std::vector<float> (kBlock) };
    float* inPtrs[2] = { in[0].data(), in[1].data() };
    float* outPtrs[2] = { out[0].data(), out[1].data() };
    effect->processReplacing (effect, inPtrs, outPtrs, kBlock);
}
} // namespace hosttest
