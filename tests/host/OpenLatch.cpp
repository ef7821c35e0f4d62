// This program's own open(), open64(), pread() and pread64(), in front of the C library's: exported
// to the bundles it loads (cmake/PellaroPlugins.cmake), whose calls come here. A file opened beneath
// a folder's descriptor (openat2) passes no open(): its first read is where the latch holds it.
// Compiled alone, without the fortified inline open() of the C library's headers.
#undef _FORTIFY_SOURCE
#include "host/OpenLatch.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>

namespace
{
struct LatchState
{
    std::mutex lock;
    std::condition_variable released;
    std::string path; // empty: no latch
    int waiting = 0;
};

LatchState& latch()
{
    static LatchState state;
    return state;
}

void waitIfLatched (const char* path)
{
    auto& state = latch();
    std::unique_lock<std::mutex> held (state.lock);
    if (state.path.empty() || path == nullptr || state.path != path)
        return;
    ++state.waiting;
    state.released.wait (held, [&] { return state.path.empty(); });
    --state.waiting;
}

// Waits at the latch when the descriptor is open on the latched file.
void waitIfLatched (int fd)
{
    {
        const std::lock_guard<std::mutex> held (latch().lock);
        if (latch().path.empty())
            return;
    }
    char link[64], target[PATH_MAX];
    std::snprintf (link, sizeof link, "/proc/self/fd/%d", fd);
    const auto n = ::readlink (link, target, sizeof target - 1);
    if (n <= 0)
        return;
    target[n] = '\0';
    waitIfLatched (target);
}

template <typename Offset>
ssize_t preadAfterTheLatch (const char* name, int fd, void* buffer, size_t size, Offset offset)
{
    waitIfLatched (fd);
    using ReadFunction = ssize_t (*) (int, void*, size_t, Offset);
    const auto real = reinterpret_cast<ReadFunction> (dlsym (RTLD_NEXT, name));
    return real (fd, buffer, size, offset);
}

mode_t modeArgument (int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t) va_arg (arguments, int) : 0;
}

using OpenFunction = int (*) (const char*, int, ...);

// Waits at the latch, then opens through the next definition of name (the C library's).
int openAfterTheLatch (const char* name, const char* path, int flags, va_list arguments)
{
    const mode_t mode = modeArgument (flags, arguments);
    waitIfLatched (path);
    const auto real = reinterpret_cast<OpenFunction> (dlsym (RTLD_NEXT, name));
    return real (path, flags, mode);
}
} // namespace

extern "C" int open (const char* path, int flags, ...)
{
    va_list arguments;
    va_start (arguments, flags);
    const int fd = openAfterTheLatch ("open", path, flags, arguments);
    va_end (arguments);
    return fd;
}

extern "C" int open64 (const char* path, int flags, ...)
{
    va_list arguments;
    va_start (arguments, flags);
    const int fd = openAfterTheLatch ("open64", path, flags, arguments);
    va_end (arguments);
    return fd;
}

extern "C" ssize_t pread (int fd, void* buffer, size_t size, off_t offset)
{
    return preadAfterTheLatch ("pread", fd, buffer, size, offset);
}

extern "C" ssize_t pread64 (int fd, void* buffer, size_t size, off64_t offset)
{
    return preadAfterTheLatch ("pread64", fd, buffer, size, offset);
}

namespace hosttest
{
OpenLatch::OpenLatch (std::filesystem::path file)
{
    const std::lock_guard<std::mutex> held (latch().lock);
    latch().path = std::filesystem::weakly_canonical (file).string(); // as the plug-in opens it
}

bool OpenLatch::reached() const
{
    const std::lock_guard<std::mutex> held (latch().lock);
    return latch().waiting > 0;
}

void OpenLatch::release()
{
    {
        const std::lock_guard<std::mutex> held (latch().lock);
        latch().path.clear();
    }
    latch().released.notify_all();
}
} // namespace hosttest
