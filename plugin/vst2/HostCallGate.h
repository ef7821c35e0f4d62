#pragma once
// What the instrument's VST2 client tells its host reaches the host on a thread the host takes it on.
//
// JUCE's client announces a changed latency ("I/O changed") and changed parameter or program
// information ("update display") from its message thread, and a parameter's edits ("automate",
// "begin edit", "end edit") from whatever thread changed the parameter. Without an editor open the
// message thread is a thread of the plug-in's own, which a host does not expect. The gate stands
// between the client and the host:
// - "update display" and "I/O changed", made on any thread but the one that opened the effect (the
//   host's main thread, which also drives JUCE's message loop while the editor is open), wait and
//   reach the host at its next dispatcher call on that thread (after the call, never at "close"), in
//   the order "update display", "I/O changed".
// - Edits made on the thread that opened the effect, or on a thread inside one of the host's calls
//   into the effect (its dispatcher, a process call, setParameter: an editor driven by the host's GUI
//   thread, the audio thread), go to the host at once, after any edits still waiting (unless another
//   thread is handing those out at that moment). Edits made on any other thread wait in a queue of
//   fixed size and reach the host, in the order they were made, at its next dispatcher call (on any
//   thread) or inside its next process call, whichever comes first. The maker never waits for the
//   host, and a thread the host calls from never waits at all. Where the queue fills, what waits is
//   shortened without losing a parameter's last value or the pairing of "begin edit" and "end edit":
//   earlier "automate" values of a parameter give way to a later one, and a whole edit ("begin" to
//   "end") whose parameter is edited again later gives way to that later edit.
// - Every other call passes straight on.
//
// The entry point hands the client gated() of the host's callback and the new effect to opened();
// opened() puts the gate's dispatcher and process calls in front of the client's. Neither the audio
// thread's calls nor the dispatcher allocate or wait: the queue's lock is only ever tried there, and
// is held only to copy entries in or out or to shorten the queue, never across a call to the host.
// Kept apart from the VST2 types, which JUCE's client declares inside a namespace of its own:
// effects and callbacks are passed as plain pointers.

#include <cstdint>

namespace vst2gate
{
// The host's callback, as the VST2 interface declares it (effect, opcode, index, value, ptr, opt).
using HostCallback = intptr_t (*) (void*, int32_t, int32_t, intptr_t, void*, float);

// The callback to give the client in place of host's, on the thread that creates the effect; calls
// made before opened() (while the client builds the effect on this thread) go straight to host.
HostCallback gated (HostCallback host);
// Registers the effect the client built (null: nothing) with the host of the last gated() on this
// thread and its own thread, and hooks the effect's dispatcher and process calls; returns the effect.
void* opened (void* effect);
} // namespace vst2gate
