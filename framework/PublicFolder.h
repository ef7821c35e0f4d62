#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

// A descriptor closed when its owner ends.
class OwnedFd
{
public:
    OwnedFd() = default;
    explicit OwnedFd (int descriptor) : fd (descriptor) {}
    ~OwnedFd() { reset(); }
    OwnedFd (OwnedFd&& other) noexcept : fd (other.release()) {}
    OwnedFd& operator= (OwnedFd&& other) noexcept;
    OwnedFd (const OwnedFd&) = delete;
    OwnedFd& operator= (const OwnedFd&) = delete;

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    int release();
    void reset (int descriptor = -1);

private:
    int fd = -1;
};

// The public folder held open by one descriptor (O_PATH). Every path below it is opened through
// that descriptor and never leaves it: with openat2 and RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS
// where the kernel has it, else by a walk of one component at a time, each opened with O_NOFOLLOW
// relative to the folder opened before. Links are followed only where they stay inside (an
// absolute link counts as inside when it names the folder by its path, as given or as its own
// links resolve); "..", a link or a folder swapped meanwhile that would lead outside gives EXDEV.
// Immutable once made but for its descriptor, which is opened when first needed (the folder may
// be made after the process learnt its path) and opened again when the folder was removed.
class PublicFolder
{
public:
    explicit PublicFolder (const juce::String& path);
    ~PublicFolder();
    PublicFolder (const PublicFolder&) = delete;
    PublicFolder& operator= (const PublicFolder&) = delete;

    // The path as set, without a trailing separator; empty when none is set.
    const std::string& path() const { return folderPath; }
    // The path as it was given.
    const juce::String& text() const { return given; }

    // Whether an absolute path names the folder or lies below it as written; relative receives
    // the rest ("" for the folder itself).
    bool holds (const std::string& absolutePath, std::string& relative) const;

    // Opens a path relative to the folder beneath it: a descriptor, or -errno (-EXDEV: it leads
    // outside; -ENOENT also while the folder itself is missing).
    int open (const std::string& relative, int flags, mode_t mode = 0) const;

    // Makes the folder itself when it is missing (where it lies is the user's choice).
    bool make() const;

private:
    int descriptor (std::vector<std::vector<std::string>>& spellings) const;

    juce::String given;
    std::string folderPath;
    mutable std::mutex lock;
    mutable int fd = -1;
    mutable std::vector<int> retired; // replaced descriptors another thread may still use
    mutable std::vector<std::vector<std::string>> spellings; // the folder's path as components: as given, as resolved
};

// Tests: false resolves every path by the walk, as on a kernel without openat2 (default true).
void setKernelBeneathResolution (bool allowed);
