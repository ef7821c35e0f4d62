#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

class CompoundModule;

// Tells the user about files that were refused (framework/files/BoundedRead.h) or set aside
// (framework/files/SetAside.h), through the root compound's status text, and keeps them in the root's
// notices for the editor to name whenever it opens. While a show loads, the messages of the whole
// load are gathered and go out as one text once it is done; otherwise each goes out at once.
// A null compound only prints. Message thread.
void tellFileNotRead (CompoundModule* compound, const juce::String& message);
// The same for a file set aside: its notice stands for as long as the engine runs.
void tellFileSetAside (CompoundModule* compound, const juce::String& message);
// The same for a file a load could not write (a bank file it brings up to date): told with the
// load's notices, not kept (the files on disk, which the load read, stand).
void tellFileNotWritten (CompoundModule* compound, const juce::String& message);

// A file a load before this one set aside (framework/files/SetAside.h), with nothing written in its
// place since: true when the file is missing and its first copy is there. Told as a file not read,
// "<what> <path> is missing, only the copy set aside as <copy> is there (<why>): <consequence>",
// where why says what keeps the copy from being read (whyCopyNotRead: where and why, or empty when
// it reads now), unless the root names the copy already (the load that set it aside, or an earlier
// one, told it).
bool tellIfOnlyTheCopyIsLeft (CompoundModule* compound, const juce::File& file, const juce::String& what,
                              const juce::String& consequence, const std::function<juce::String (const juce::File& copy)>& whyCopyNotRead);

// Gathers the messages while it lives, for the compound's root. The outermost one begins a load:
// the notices of files the load before it refused give way to this load's.
class FilesNotReadDuringLoad
{
public:
    explicit FilesNotReadDuringLoad (CompoundModule* compound);
    ~FilesNotReadDuringLoad();

    FilesNotReadDuringLoad (const FilesNotReadDuringLoad&) = delete;
    FilesNotReadDuringLoad& operator= (const FilesNotReadDuringLoad&) = delete;

private:
    CompoundModule* root;
};

// A root's files not read, as the editor names them: those the latest show load refused, and every
// file set aside since the engine started (it stays set aside until the user mends it). Each text
// once, at most kMostKept of each kind (a count says how many more there were). Any thread.
class FilesNotReadNotices
{
public:
    static constexpr int kMostKept = 8;

    // The notices in the order told, each without its closing full stop.
    juce::StringArray texts() const;

    void add (const juce::String& message, bool setAside);
    // True when a notice kept holds the text (a file's path, say).
    bool names (const juce::String& part) const;
    // Forgets the files the load before refused.
    void loadBegins();

private:
    struct Notice
    {
        juce::String text;
        bool setAside;
    };
    mutable std::mutex lock;
    std::vector<Notice> kept;
    int beyond[2] {}; // refused, set aside: told after kMostKept of the kind were kept
};
