#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Reading a file that comes from outside (a show, the presets folder, the settings, the macros,
// the media library) without trusting what lies at its path.
//
// A file is read only when it is a regular file: a pipe, a device or a folder at its path is
// refused without blocking (it is opened non-blocking and examined through the opened
// descriptor). A path inside the public folder is opened through the public folder's descriptor
// (framework/files/PathAccess.h): it may pass through links only where they lead to somewhere inside
// the public folder, whatever is swapped on the way while it is opened. A file larger than the bound of its kind is refused before
// anything is read, and one that changes size while it is read is refused too; never more than
// the bound is read.

// What a kind of file may hold, and how a message names the kind.
struct FileKind
{
    const char* name;
    size_t maxBytes;
};

namespace file_kinds
{
inline constexpr FileKind preset { "preset", 16u << 20 };
inline constexpr FileKind bankFile { "bank file", 1u << 20 };
inline constexpr FileKind universeConfiguration { "universe configuration", 48u << 20 };
inline constexpr FileKind script { "script", 4u << 20 };
inline constexpr FileKind fixtureProfile { "fixture profile", 1u << 20 };
} // namespace file_kinds

struct BoundedRead
{
    enum class Outcome
    {
        read,
        missing, // nothing at the path
        refused
    };
    Outcome outcome = Outcome::missing;
    juce::MemoryBlock bytes;
    juce::String message; // for a refused file: its path and why it was not read
    juce::String reason;  // the why alone, as the message gives it ("it is not a plain file ...")

    bool ok() const { return outcome == Outcome::read; }
    juce::String text() const; // the bytes as text, as juce::File::loadFileAsString reads them (empty unless read)
};

// A file's bytes as text, as juce::File::loadFileAsString reads them (UTF-16 after its byte order
// mark, UTF-8 otherwise).
juce::String fileBytesAsText (const juce::MemoryBlock& bytes);

BoundedRead readBoundedFile (const juce::File& file, const FileKind& kind);
class PlainFile;
// The same for a file already opened (a PlainFile), read from its start through its descriptor:
// what a check read is what a copy of the same descriptor copies. file names it in messages.
BoundedRead readBoundedFile (const PlainFile& in, const juce::File& file, const FileKind& kind);

// The same checks for a reader that streams what it reads (videos, samples): the file opened for
// blocking reads when it is a plain file its path may reach. Closed at the end unless released.
class PlainFile
{
public:
    PlainFile (const juce::File& file, const char* kindName);
    ~PlainFile();
    PlainFile (const PlainFile&) = delete;
    PlainFile& operator= (const PlainFile&) = delete;

    bool opened() const { return fd >= 0; }
    // The descriptor, now the caller's to close.
    int release();

    int fd = -1;
    juce::int64 size = 0;
    BoundedRead::Outcome outcome = BoundedRead::Outcome::missing;
    juce::String message; // for a refused file: its path and why it was not opened
    juce::String reason;  // the why alone
};

// Why nothing may be written into this folder, or empty when it may: a folder inside the public
// folder must stay there once its links are followed. Folders outside the public folder are the
// caller's to choose. For the message only: the writes themselves (framework/files/SafeFiles.h,
// framework/files/PathAccess.h) go through the folder's descriptor and refuse the same on their own.
juce::String folderWriteRefusal (const juce::File& folder);

// Why a folder may not be read (a link that loops or leads nowhere, or one of the public folder
// that leads outside it), or empty; empty too when nothing is at its path.
juce::String folderReadRefusal (const juce::File& folder);
