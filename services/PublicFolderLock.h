#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

// One working engine per public folder, whichever bundle, process, user or computer loads the
// plug-in. The instance that would work first takes two locks and holds them for its engine's life;
// any other finds one of them held and stays inert:
// - the folder's own, on the file ".Pellaro.lock" in the public folder: it keeps out the instances
//   of every user who may write the folder, on every computer that reaches it (a network folder with
//   locks). The file is readable and writable for those users only (as the folder is writable), so
//   that nobody else can open it to hold it, and it takes the folder's group where that group may
//   write the folder, so that each of them can. A writer of the folder who may not open it (a file
//   another account made before, or keeps to itself) takes it for held: nothing tells that it is
//   not, and a lock of its own would run a second engine on the show. Its notice then names the
//   process of this computer that holds it, or else the file and whose it is. A lock file that some
//   writers may not open goes with the holder that could not mend it, so that it keeps nobody out
//   once its holder has gone;
// - this user's, on a file in a folder only this user can write (privateLockFolder()) named after
//   the public folder's device and inode: it keeps out this user's other instances also where the
//   public folder cannot hold a lock for one of them.
// No file of a place other accounts can write (the computer's lock folder, /tmp) is looked at: an
// account that cannot write the public folder has no say in whether an instance works. An instance
// works when it found neither lock held and holds one at least; one that can take neither stays
// inert, since nothing would keep a second one out. Where the public folder cannot hold the lock
// (read-only for this user, a file system without locks, a lock file that is no plain file) the
// instance works under this user's lock alone and says so: other users and other computers are then
// not kept out.
//
// Both are flock locks: they belong to the open file, so the two bundles in one host exclude each
// other as two hosts do, a file open for reading holds one as well, and the kernel lets go of them
// when their holder dies (a lock file left by a crash is in nobody's way). The holder lets go
// explicitly, so that a child process that carries a copy of its descriptor holds nothing
// afterwards; the children of fork() close their copies at once (platform/ForkedChildren.h).
//
// A lock file is used only as a plain file with no other name (never through a link, a folder, a
// FIFO, or a hard link to a file elsewhere), and written only while it is small: the holder's
// description goes into it, and is cleared when the holder lets go.
class PublicFolderLock
{
public:
    static constexpr const char* kFileName = ".Pellaro.lock";
    static constexpr const char* kHeldElsewhere = "Another Pellaro instance drives this show";
    // A lock file larger than this is none of ours: it is locked as it stands and never written.
    static constexpr long kMaxFileBytes = 4096;
    // How long an instance looks again when a lock is held but its file names no holder that still
    // runs (a holder that let go, whose descriptor a process it left behind still carries).
    static constexpr std::chrono::milliseconds kPatience { 1500 };

    enum class Outcome
    {
        taken,         // the folder's own lock, and this user's where that could be taken
        takenLocally,  // only this user's: the public folder cannot hold one
        heldElsewhere, // another instance holds one of them: this one stays inert
        noLock         // neither could be taken: this one stays inert
    };

    // Sets an exclusive lock on the open file without waiting; 0, or the errno of the failure
    // (EWOULDBLOCK while another holds it). Tests give their own to play a file system without locks.
    using LockCall = std::function<int (int fd)>;
    static int lockOpenFile (int fd);

    // This user's own lock folder: "Pellaro" in the user's runtime folder (/run/user/<uid>) where
    // there is one that only this user may reach, else in the cache folder of the user's home. Made
    // (mode 0700) when missing; used only when it is a folder of this user's, never a link, and
    // reached by nobody else (its mode is set to 0700). Empty when this user has no home.
    static std::string privateLockFolder();

    struct Options
    {
        std::string privateFolder; // this user's lock folder; empty: privateLockFolder()
        LockCall lock = lockOpenFile;
        std::chrono::milliseconds patience = kPatience;
    };

    // Takes the locks for the public folder (made when it does not exist yet). holderName names this
    // instance to the others (the bundle's name).
    static std::unique_ptr<PublicFolderLock> take (const std::string& publicFolder, const std::string& holderName,
                                                   const Options& options);
    static std::unique_ptr<PublicFolderLock> take (const std::string& publicFolder, const std::string& holderName)
    {
        return take (publicFolder, holderName, Options());
    }
    // The same for a folder already open: folder is its descriptor, publicFolder its path as told.
    static std::unique_ptr<PublicFolderLock> takeIn (int folder, const std::string& publicFolder, const std::string& holderName,
                                                     const Options& options);
    // Lets go: the holder's description cleared, the locks released.
    ~PublicFolderLock();
    // Lets go without writing into the public folder (it is no longer the folder at its path).
    void letGoWithoutWriting();

    Outcome outcome() const noexcept { return result; }
    // Whether this instance may start the engine.
    bool mayWork() const noexcept { return result == Outcome::taken || result == Outcome::takenLocally; }
    // What the user is told: empty when both locks (or the folder's own) were taken; otherwise one
    // or two sentences, starting with kHeldElsewhere when another instance holds a lock.
    const std::string& notice() const noexcept { return text; }
    // The mode of the folder's own lock file in a folder of this mode: read and write for whoever
    // may write the folder (its owner, its group, everyone), nothing for anyone else. Its group is
    // the folder's.
    static mode_t lockFileMode (mode_t folderMode);

    // Where the folder's own lock file is.
    const std::string& lockFile() const noexcept { return path; }
    // The folder the locks are for.
    dev_t folderDevice() const noexcept { return device; }
    ino_t folderInode() const noexcept { return inode; }

    // The holder's description that a lock file holds, made printable and short: what another
    // instance reads back. Empty when the text names no holder.
    static std::string holderFromFileText (const std::string& fileText, long ownProcess);
    // Whether the holder a lock file's text names still runs: its process exists with the program
    // name it gave (a holder on another computer is taken for one that runs).
    static bool holderRuns (const std::string& fileText);

    PublicFolderLock (const PublicFolderLock&) = delete;
    PublicFolderLock& operator= (const PublicFolderLock&) = delete;

    struct HeldFile
    {
        int fd = -1;
        std::string path;
        bool writable = false, wroteText = false, removeWhenLetGo = false;
        dev_t device = 0;
        ino_t inode = 0;
    };

private:
    PublicFolderLock() = default;
    void letGo (bool writeIntoPublicFolder);

    HeldFile own, mine;
    pid_t ownerProcess = 0;
    Outcome result = Outcome::noLock;
    std::string text, path;
    dev_t device = 0;
    ino_t inode = 0;
};
