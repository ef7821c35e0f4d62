#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The journal of a settings save written into the file in place (services/SettingsTarget.h): the
// new bytes in full, then a record of the file they are written over, as one XML comment after the
// document, so that the journal still reads as a settings file. The record holds the file's inode,
// its size, a hash of its bytes and those of its bytes that differ from the new ones: the file as it
// was before the save can be made again from the journal. So a later start or save tells a file the
// save left as it was, wrote in part (its program ended) or wrote whole, from one that was changed
// since (edited by hand, replaced, truncated, made a link): only the first go in place.
// Bytes in, bytes out: nothing here touches a file.
namespace settings_journal
{
// The most bytes a journal holds: settings of the largest size, and a record of a file as large
// whose every byte differs (base64).
inline constexpr size_t kMaxBytes = 3 << 20;

// The journal for the settings bytes written over the file of that inode, which held over.
juce::MemoryBlock make (const juce::MemoryBlock& settings, const juce::MemoryBlock& over, uint64_t overInode);

// What a journal holds.
struct Contents
{
    juce::MemoryBlock settings;  // the new bytes: the journal's, less its record
    // False for a journal without a record (one an earlier version wrote) or whose record does not
    // add up: then it cannot tell a file it was written over from one changed since.
    bool hasRecord = false;
    uint64_t overInode = 0;
    juce::MemoryBlock over;      // the bytes of the file before the save
    size_t recordBytes = 0;      // how many bytes the record takes at the journal's end
};
Contents read (const juce::MemoryBlock& journal);

// What a file is, next to the journal of a save that waits to go into it.
enum class FileState
{
    asBefore, // the file it was written over, not touched since
    inPart,   // that file written in part by the save: the new bytes up to a point, the old ones after
    whole,    // the new bytes: the save is in place
    changed   // anything else: changed since by someone else
};

// file: the bytes at the settings file now, of that inode; reads: whether they read as settings.
// Without a record only a file that holds the new bytes, or one that does not read (a save cut
// short, as far as can be told), is no change.
FileState stateOf (const Contents& journal, const juce::MemoryBlock& file, uint64_t inode, bool reads);
} // namespace settings_journal
