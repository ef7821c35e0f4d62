// A guest starts no program in its host's process. Each bundle defines here the C library's calls
// that start or become another program; the bundle's export list keeps the definitions local, so
// every call in the bundle's own code (its copy of JUCE included, which runs programs to ask the
// desktop's theme and scale, to find and run a desktop file dialog, to open a file) binds to them at
// link time, whichever linker links it, and the bundle imports none of the C library's. The host's
// own calls, and those of every library the bundle loads, stay as they are.
//
// Why: a fork in the host's process copies the host's page tables and stalls its real-time audio
// thread; a child left behind is the host's to reap; an exec would replace the host itself. Each
// call fails as the C library's does when it cannot: the caller takes its fallback (JUCE's
// defaults, its own windows).
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
pid_t refusedStart()
{
    errno = EAGAIN;
    return -1;
}

int refusedExec()
{
    errno = EPERM;
    return -1;
}
} // namespace

extern "C"
{
pid_t fork (void) { return refusedStart(); }
pid_t _Fork (void) { return refusedStart(); }
pid_t vfork (void) { return refusedStart(); }

int system (const char* command)
{
    // Asked whether a shell is there to run commands: none is, for this bundle.
    return command == nullptr ? 0 : refusedStart();
}

FILE* popen (const char*, const char*)
{
    refusedStart();
    return nullptr;
}

int posix_spawn (pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const[], char* const[])
{
    return EAGAIN;
}

int posix_spawnp (pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const[], char* const[])
{
    return EAGAIN;
}

int execv (const char*, char* const[]) { return refusedExec(); }
int execve (const char*, char* const[], char* const[]) { return refusedExec(); }
int execvp (const char*, char* const[]) { return refusedExec(); }
int execvpe (const char*, char* const[], char* const[]) { return refusedExec(); }
int fexecve (int, char* const[], char* const[]) { return refusedExec(); }
int execl (const char*, const char*, ...) { return refusedExec(); }
int execle (const char*, const char*, ...) { return refusedExec(); }
int execlp (const char*, const char*, ...) { return refusedExec(); }
}
