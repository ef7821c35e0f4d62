// Linked into each bundle with the linker's --wrap=fork: every call of fork() in the bundle's own
// code (its copy of JUCE included, which runs programs to ask the desktop's theme and scale, to
// find and run a desktop file dialog, to open a file) comes here and fails, as a fork refused
// for want of resources does. A fork in the host's process copies the host's page tables and
// stalls its real-time audio thread; a child left behind is the host's to reap. The caller takes
// its fallback (JUCE's defaults, its own windows). Nothing outside the bundle changes: the host's
// fork() and that of every other library stay as they are.
#include <cerrno>
#include <sys/types.h>

extern "C" pid_t __wrap_fork (void)
{
    errno = EAGAIN;
    return -1;
}
