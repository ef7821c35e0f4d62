#pragma once

// Descriptors that belong to their owner alone (a lock, a device opened for exclusive use). A child
// that fork() makes gets a copy of every descriptor of its parent and holds it until its exec (for
// good, when it never calls one): the lock or the device would stay taken after its owner let go,
// or after its owner's process ended. The descriptors registered here are closed in every child
// that fork() makes, before the child runs anything else. A fork waits for a registration or a
// close under way, so no child is made holding a descriptor that its owner has just closed.
//
// The handlers go with the shared object that holds them (a bundle): the C library forgets them
// when the object is unloaded. Children made without fork()'s handlers (vfork, posix_spawn, a bare
// clone) still hold their copies until their exec (the descriptors are opened close-on-exec): an
// owner therefore also lets go of what it holds explicitly before it closes the descriptor.
namespace forked_children
{
// Registers an open descriptor; false when the table is full (it is then carried as any other).
bool closeIn (int fd);
// Closes a descriptor, registered or not, and forgets it, in one step with respect to fork().
void closeOwned (int fd);
} // namespace forked_children
