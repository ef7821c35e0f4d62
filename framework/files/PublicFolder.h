#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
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

// What an engine holds in the folder it uses as its public folder (its lock): asked before a folder
// that now lies at the public folder's path is used in its stead. Any thread; never waits.
class PublicFolderClaim
{
public:
    virtual ~PublicFolderClaim() = default;
    // Whether the folder (its open descriptor) may serve as the public folder: held already, or
    // taken now. False leaves every path below the public folder refused (-ESTALE).
    virtual bool claim (int folder) = 0;
};

// The public folder held open by one descriptor (O_PATH). Every path below it is opened through
// that descriptor and never leaves it: with openat2 and RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS
// where the kernel has it, else by a walk of one component at a time, each opened with O_NOFOLLOW
// relative to the folder opened before. Links are followed only where they stay inside (an
// absolute link counts as inside when it names the folder by its path, as given or as its own
// links resolve); "..", a link or a folder swapped meanwhile that would lead outside gives EXDEV.
// Immutable once made but for its descriptor, which is opened when first needed (the folder may
// be made after the process learnt its path).
//
// The public folder is the folder at its path: before every open the descriptor's folder (device
// and inode) is compared with the folder the path names now, so a folder renamed away (a restore
// that moves it aside, a sync tool that puts another in its place) is never read or written again
// through the descriptor. The folder at the path takes its place once the claim, where one is
// given, holds it (the engine's lock moves there); while it does not, every path below is refused.
class PublicFolder
{
public:
    explicit PublicFolder (const juce::String& path, std::shared_ptr<PublicFolderClaim> claim = {});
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
    // outside; -ENOENT also while the folder itself is missing; -ESTALE while the claim does not
    // hold the folder at the path).
    int open (const std::string& relative, int flags, mode_t mode = 0) const;

    // Compares the descriptor with the folder at the path, as every open does, and takes the folder
    // there when it is another: 0, or the -errno an open would meet.
    int checkAtPath() const;

    // Makes the folder itself when it is missing (where it lies is the user's choice).
    bool make() const;

    // Counts the folders found at the path and the times the one held was found gone (moved away,
    // removed or replaced): what was read from the folder (a list of its shows) is read again when
    // the count has moved. Any thread.
    uint32_t foldersSeen() const noexcept { return changes.load(); }

private:
    int descriptor (std::vector<std::vector<std::string>>& spellings) const;

    juce::String given;
    std::string folderPath;
    std::shared_ptr<PublicFolderClaim> owner;
    mutable std::mutex lock;
    mutable int fd = -1;
    mutable std::atomic<uint32_t> changes { 0 };
    mutable std::vector<int> retired; // replaced descriptors another thread may still use
    mutable std::vector<std::vector<std::string>> spellings; // the folder's path as components: as given, as resolved
};

// Tests: false resolves every path by the walk, as on a kernel without openat2 (default true).
void setKernelBeneathResolution (bool allowed);
