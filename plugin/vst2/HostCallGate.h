#pragma once
// What the instrument's VST2 client tells its host reaches the host on the host's own thread.
//
// JUCE's client announces a changed latency ("I/O changed") and changed parameter or program
// information ("update display") from its message thread. Without an editor open that is a thread of
// the plug-in's own, which a host does not expect: a host handles these on its main thread, the one
// that opened the effect (and that drives JUCE's message loop while the editor is open). The gate
// stands between the client and the host: those two notifications, made on any other thread, wait
// and reach the host at its next dispatcher call on its own thread (after the call, never at
// "close"), in the order "update display", "I/O changed". Every other call passes straight on: the
// audio thread's calls come inside the host's own process call.
//
// The entry point hands the client gated() of the host's callback and the new effect to opened();
// opened() puts the gate's dispatcher in front of the client's. Neither the audio thread's calls nor
// the dispatcher take a lock or allocate. Kept apart from the VST2 types, which JUCE's client
// declares inside a namespace of its own: effects and callbacks are passed as plain pointers.

#include <cstdint>

namespace vst2gate
{
// The host's callback, as the VST2 interface declares it (effect, opcode, index, value, ptr, opt).
using HostCallback = intptr_t (*) (void*, int32_t, int32_t, intptr_t, void*, float);

// The callback to give the client in place of host's, on the thread that creates the effect; calls
// made before opened() (while the client builds the effect on this thread) go straight to host.
HostCallback gated (HostCallback host);
// Registers the effect the client built (null: nothing) with the host of the last gated() on this
// thread and its own thread, and hooks the effect's dispatcher; returns the effect.
void* opened (void* effect);
} // namespace vst2gate
