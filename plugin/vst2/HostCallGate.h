#pragma once
// What the instrument's VST2 client tells its host reaches the host on a thread the host takes it on.
//
// JUCE's client announces a changed latency ("I/O changed") and changed parameter or program
// information ("update display") from its message thread, and a parameter's edits ("automate",
// "begin edit", "end edit") from whatever thread changed the parameter. Without an editor open the
// message thread is a thread of the plug-in's own, which a host does not expect; nor do all hosts
// expect edits on their audio thread. The gate stands between the client and the host.
//
// Where the host listens: on the thread that opened the effect, and on any other thread while that
// thread is inside one of the host's dispatcher or parameter calls into the effect (getParameter,
// setParameter), unless it is one of the host's audio threads (one that has made a process call).
// A host that opens its plug-ins on a loader thread and then calls from its GUI or idle thread is
// heard there. An audio thread is listened to only where it is the thread that opened the effect (a
// host with one thread for everything).
// - Made where the host listens (outside a process call), "update display" and "I/O changed" go to
//   it at once, after any waiting; edits too, also inside a process call on the opening thread.
//   Edits the client makes inside a host's call on an audio thread (a parameter moved by MIDI while
//   processing) go to the host at once, as the client made them, and hand out none of those waiting.
// - Made anywhere else, they wait, and reach the host after its next dispatcher or parameter call
//   where it listens (never after "close" or "process events", which comes on the audio thread, nor
//   after a call it makes while it takes one of the client's, as Ardour reads a parameter while it
//   takes an "automate"): the edits first, in the order they were made, then "update display", then
//   "I/O changed". A process call hands the waiting edits out only on the thread that opened the
//   effect, before the client's processing.
// - Edits wait in a queue of fixed size. The maker never waits for the host, and a thread the host
//   calls from never waits at all. Where the queue fills, what waits is shortened without losing a
//   parameter's last value or the pairing of "begin edit" and "end edit": earlier "automate" values
//   of a parameter give way to a later one, and a whole edit ("begin" to "end") whose parameter is
//   edited again later gives way to that later edit.
// - Every other call passes straight on.
//
// The entry point hands the client gated() of the host's callback and the new effect to opened();
// opened() puts the gate's dispatcher, process and parameter calls in front of the client's. Neither
// the audio thread's calls nor the dispatcher allocate or wait: the queue's lock is only ever tried
// there, and is held only to copy entries in or out or to shorten the queue, never across a call to
// the host.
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
