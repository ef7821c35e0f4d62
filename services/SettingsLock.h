#pragma once

#include <juce_core/juce_core.h>

// Makes a save of the settings file one step for every bundle and process of this user: an
// exclusive flock on a hidden file beside the settings file (".<name>.lock" in the same folder),
// opened close-on-exec and never through a link. A lock file this user does not own, or one that is
// not a plain file, decides nothing: it is not used. Taking the lock never waits on its holder: a
// few tries a moment apart, then busy() says another save holds it. Released when the object ends.
class SettingsLock
{
public:
    static constexpr int kTries = 10;           // 2 ms apart
    static constexpr int kTriesAtClose = 100;   // the last save of a set, which has no later try

    // A reader of the file takes the lock only where its file is there: where it is not, no save is
    // under way.
    enum class LockFile
    {
        makeWhenMissing,
        onlyWhenThere
    };

    explicit SettingsLock (const juce::File& settingsFile, int tries = kTries, LockFile lockFile = LockFile::makeWhenMissing);
    ~SettingsLock();

    SettingsLock (const SettingsLock&) = delete;
    SettingsLock& operator= (const SettingsLock&) = delete;

    bool held() const noexcept { return fd >= 0 && ! othersHoldIt; }
    // Another save holds it: this one should come back later.
    bool busy() const noexcept { return othersHoldIt; }

    static juce::File lockFileFor (const juce::File& settingsFile);

private:
    int fd = -1;
    bool othersHoldIt = false;
};
