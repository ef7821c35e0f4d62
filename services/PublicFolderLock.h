#pragma once

#include <functional>
#include <memory>
#include <string>

// One working engine per public folder, whichever bundle and whichever process loads the plug-in:
// the instance that would work first takes an advisory lock on a file in the public folder and holds
// it for its engine's life; any other finds the lock taken and stays inert. The lock belongs to the
// open file (an open-file-description lock), so the two bundles in one host exclude each other as
// two hosts do, and the kernel lets go of it when its holder closes or dies: a lock file left by a
// host that crashed is never in the way.
//
// A public folder that cannot hold the lock (read-only, a file system without locks) keeps its lock
// in a folder of this computer in its stead, named after the public folder's device and inode; that
// keeps out instances on this computer only, and the user is told. Where that fails too the instance
// works unguarded, and the user is told that as well.
class PublicFolderLock
{
public:
    static constexpr const char* kFileName = ".Pellaro.lock";
    static constexpr const char* kHeldElsewhere = "Another Pellaro instance drives this show";

    enum class Outcome
    {
        taken,         // held in the public folder
        takenLocally,  // the public folder cannot hold it: held in the local folder instead
        unguarded,     // no lock could be taken anywhere: the instance works without one
        heldElsewhere  // another instance holds it: this one stays inert
    };

    // Sets a write lock on the whole open file without waiting; 0, or the errno of the failure
    // (EAGAIN, EACCES or EWOULDBLOCK while another holds it). Tests give their own to play a file
    // system without locks.
    using LockCall = std::function<int (int fd)>;
    static int lockOpenFile (int fd);

    // Takes the lock for the public folder (created when it does not exist yet). holderName names
    // this instance to the others (the bundle's name); localFolder holds the lock when the public
    // folder cannot (empty: $XDG_RUNTIME_DIR, else the temporary folder).
    static std::unique_ptr<PublicFolderLock> take (const std::string& publicFolder, const std::string& holderName,
                                                   const std::string& localFolder = {}, const LockCall& lock = lockOpenFile);
    // Lets the lock go.
    ~PublicFolderLock();

    Outcome outcome() const noexcept { return result; }
    // Whether this instance may start the engine.
    bool mayWork() const noexcept { return result != Outcome::heldElsewhere; }
    // What the user is told: empty when the lock was taken in the public folder; otherwise one or
    // two sentences, starting with kHeldElsewhere when another instance holds it.
    const std::string& notice() const noexcept { return text; }
    // Where the lock file is (or would have been).
    const std::string& lockFile() const noexcept { return path; }

    // The holder's description that a lock file holds, made printable and short: what another
    // instance reads back. Empty when the text names no holder.
    static std::string holderFromFileText (const std::string& fileText, long ownProcess);

    PublicFolderLock (const PublicFolderLock&) = delete;
    PublicFolderLock& operator= (const PublicFolderLock&) = delete;

private:
    PublicFolderLock() = default;
    // Locks the open file: true when that decided (taken, or held by another); false with the
    // errno in failure when this file can hold no lock. The descriptor is kept or closed.
    bool settle (int fd, Outcome whenTaken, const std::string& holderName, const LockCall& lock, int& failure);

    int fd = -1;
    Outcome result = Outcome::unguarded;
    std::string text, path;
};
