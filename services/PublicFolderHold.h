#pragma once

#include "framework/files/PublicFolder.h"
#include "services/PublicFolderLock.h"

#include <memory>
#include <mutex>
#include <string>

// The working instance's hold on its public folder: the lock (services/PublicFolderLock.h) on the
// folder at the public folder's path, which moves with the folder there. The engine's public folder
// asks it before it uses a folder that has taken the place of the one it had (framework/
// PublicFolder.h): the hold takes the lock there and lets go of the old one (writing nothing into
// it), so that one engine works per folder at the path. Where another instance holds the folder
// there, the hold gives up for good: the engine stops its output and reads and writes no file of the
// public folder any more. The lock ends with the hold, whoever else keeps its claim.
class PublicFolderHold
{
public:
    PublicFolderHold (const std::string& publicFolder, const std::string& holderName,
                      const PublicFolderLock::Options& options = PublicFolderLock::Options());
    ~PublicFolderHold();

    // What the lock said at the start.
    bool mayWork() const noexcept { return startedWorking; }
    const std::string& notice() const noexcept { return startNotice; }

    // What the engine's public folder asks before it trusts a folder (installDir.set).
    std::shared_ptr<PublicFolderClaim> claim() const;

    // What happened to the public folder since the last call, once: empty text when nothing did.
    // given: the hold has let go for good (another instance holds the folder at the path).
    struct Change
    {
        std::string text;
        bool givenUp = false;
    };
    Change takeChange();

    PublicFolderHold (const PublicFolderHold&) = delete;
    PublicFolderHold& operator= (const PublicFolderHold&) = delete;

private:
    class Keeper;
    std::shared_ptr<Keeper> keeper;
    bool startedWorking = false;
    std::string startNotice;
};
