/*
 * Keeps a lock on whichever folder stands at the public folder's path, and reports when that
 * folder changes. The hold and the claims it hands out share one Keeper, whose mutex guards both
 * the lock and the pending change. A claim checks an opened folder against the locked one and
 * moves the lock if they differ; takeChange() later collects the message.
 */
#include "services/PublicFolderHold.h"

#include <sys/stat.h>
#include <utility>

class PublicFolderHold::Keeper : public PublicFolderClaim
{
public:
    Keeper (std::string folderPath, std::string holder, PublicFolderLock::Options lockOptions)
        : path (std::move (folderPath)), holderName (std::move (holder)), options (std::move (lockOptions))
    {
        // A folder that takes the public folder's place is taken at once or not at all: files are
        // opened while this runs.
        options.patience = std::chrono::milliseconds (0);
    }

    bool claim (int folder) override
    {
        const std::lock_guard<std::mutex> held (mutex);
        if (lock == nullptr)
            return false;
        struct stat st {};
        if (::fstat (folder, &st) != 0)
            return false;
        // Device and inode together identify a folder, so the usual case ends here without
        // touching the lock.
        if (st.st_dev == lock->folderDevice() && st.st_ino == lock->folderInode())
            return true;
        auto there = PublicFolderLock::takeIn (folder, path, holderName, options);
        // Must come before the old lock is destroyed by the assignment or reset below: its
        // destructor would otherwise write into the old folder's lock file.
        lock->letGoWithoutWriting();
        const auto replaced = "The public folder " + path + " was replaced while Pellaro ran";
        if (there->mayWork())
        {
            lock = std::move (there);
            change.text = replaced + ": the show goes on from memory, and what it saves goes into the folder now at that path."
                          + (lock->notice().empty() ? "" : " " + lock->notice());
            return true;
        }
        // With the lock null, each later claim is refused at the top, even for the original
        // folder.
        lock.reset();
        change.givenUp = true;
        change.text = replaced + ", and this instance cannot take the folder now at that path: it stops its DMX output "
                      "and saves nothing. " + there->notice();
        return false;
    }

    void start (std::unique_ptr<PublicFolderLock> taken)
    {
        const std::lock_guard<std::mutex> held (mutex);
        lock = std::move (taken);
    }

    void end()
    {
        const std::lock_guard<std::mutex> held (mutex);
        lock.reset();
    }

    Change takeChange()
    {
        const std::lock_guard<std::mutex> held (mutex);
        return std::exchange (change, Change {});
    }

private:
    const std::string path, holderName;
    PublicFolderLock::Options options;
    std::mutex mutex;
    std::unique_ptr<PublicFolderLock> lock; // null once let go
    Change change;
};

PublicFolderHold::PublicFolderHold (const std::string& publicFolder, const std::string& holderName,
                                    const PublicFolderLock::Options& options)
    : keeper (std::make_shared<Keeper> (publicFolder, holderName, options))
{
    // Uses the caller's patience, unlike later claims, whose copy is set to zero.
    auto taken = PublicFolderLock::take (publicFolder, holderName, options);
    startedWorking = taken->mayWork();
    startNotice = taken->notice();
    if (startedWorking)
        keeper->start (std::move (taken));
}

PublicFolderHold::~PublicFolderHold()
{
    // Claims still held elsewhere can keep the Keeper alive, so its lock is dropped explicitly.
    keeper->end();
}

std::shared_ptr<PublicFolderClaim> PublicFolderHold::claim() const
{
    return keeper;
}

PublicFolderHold::Change PublicFolderHold::takeChange()
{
    return keeper->takeChange();
}
