#pragma once

// Descriptors that belong to their owner alone (a lock, a device opened for exclusive use). A child
// that fork() makes gets a copy of every descriptor of its parent and holds it until its exec (for
// good, when it never calls one): the lock or the device would stay taken after its owner let go,
// or after its owner's process ended. The descriptors registered here are closed in every child
// that fork() makes, before the child runs anything else.
//
// A host may fork from a signal handler, on any thread, also on one inside these calls: nothing here
// takes a lock, and the child's handler only reads atomic slots, looks at a descriptor (fstat) and
// closes it. A slot names the descriptor and the file it was registered with, and stays until its
// owner has closed the descriptor: a child made meanwhile closes the descriptor it carries, and
// leaves alone one of the same number that is another file by then (the number reused by another
// thread after the close).
//
// The handler goes with the shared object that holds it (a bundle): the C library forgets it when
// the object is unloaded. Children made without fork()'s handlers (vfork, posix_spawn, a bare
// clone) still hold their copies until their exec (the descriptors are opened close-on-exec): an
// owner therefore also lets go of what it holds explicitly before it closes the descriptor.
namespace forked_children
{
// How many descriptors may be registered at once.
constexpr int kSlots = 64;

// Registers an open descriptor; false when the table is full (it is then carried as any other).
bool closeIn (int fd);
// Closes a descriptor, registered or not, once, and forgets it.
void closeOwned (int fd);
} // namespace forked_children
