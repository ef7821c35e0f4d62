#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Where the bytes of the settings file go, and how they are written so that the file keeps the form
// its user gave it: its permissions, owner and group, its other names (hard links), and the link
// that leads to it (as dotfile managers keep settings files).

// The file the settings path leads to: the path itself, or the file at the end of the links that
// start there (every link on the way followed). A link that leads to no file yet, in a folder that
// is there, leads to where the file is to be made. File() and why (a text that goes on after the
// settings path) where the links loop, or lead into a folder that is not there.
struct SettingsTarget
{
    juce::File file;
    juce::String why;
    bool throughLink = false;
    // What is there when it is no plain file ("a folder", "a device", "a pipe", "a socket"), empty
    // for a plain file or none. Such a thing reached through a link is never read, renamed or
    // written: it is not the user's settings file but what the link leads to.
    juce::String notPlain;
    // The null device (a link to /dev/null): the user keeps no settings.
    bool nullDevice = false;

    bool found() const { return file != juce::File(); }
    bool isOtherThanAFile() const { return nullDevice || (throughLink && notPlain.isNotEmpty()); }
};
SettingsTarget settingsTarget (const juce::File& settingsFile);

// The journal of a save written into the file in place: the new bytes in full and a record of the
// file they go over (services/SettingsJournal.h), kept beside the settings file until the file holds
// them. Until then it is never removed or written again: it is the one whole copy of the latest
// settings.
juce::File settingsJournalFor (const juce::File& settingsFile);
// Where the settings of a journal go when the file it waited for was changed meanwhile: the first
// free name of "<name>.unsaved", "<name>.unsaved.1" ... beside the settings file.
juce::File settingsKeptCopyFor (const juce::File& settingsFile, int number = 0);

// What writing the settings came to.
struct SettingsWrite
{
    // Empty when the bytes are in the file; otherwise why not, a text that goes on after "The
    // settings are not saved: ", or, where they wait in the journal, the whole text.
    juce::String why;
    // The bytes are whole in the journal, not (all) in the file yet: a later save or start puts
    // them in place, and until then they are the settings.
    bool waits = false;

    bool done() const { return why.isEmpty(); }
};

// Makes data the target's bytes. A file of one name, this user's or the superuser's to give away,
// without an access list, is replaced by a new file with its permissions, owner and group, renamed
// over it (no moment without a whole file). Any other is written in place, so that it keeps what a
// new file could not: the new bytes go in full to the journal first (with the file's permissions,
// owner and group, and the record of the bytes they go over), then room for them is taken in the
// file, then they go into it. Where the journal cannot be written (no room even for it) the file is
// not touched; where the file cannot take them they wait in the journal. A file that is read-only
// (for this user, or for everyone) is not written.
SettingsWrite writeSettingsBytes (const juce::File& target, const juce::File& journal, const void* data, size_t size);

// A journal found beside the settings file (a save in place that did not finish: its program ended,
// or the file had no room), and what became of it. Under the settings lock.
struct UnfinishedSave
{
    // Whole but not in the file: its bytes stand for the file's until they are.
    bool waits = false;
    juce::MemoryBlock bytes; // the settings the journal holds, when it waits
    // Why it waits (the whole text), or why a journal there could not be read or kept (after "The
    // settings are not saved: "): then it is left as it is, and the file is not set aside.
    juce::String why;
    // While it waits, why this program's later changes are not saved (after "The settings are not
    // saved: "): the journal may not be written again.
    juce::String stillWaits;
    // The file was changed after the save began to wait for it: the file stands, the journal's
    // settings are kept as keptAs, and kept tells both names (the whole text).
    juce::File keptAs;
    juce::String kept;

    bool blocksASave() const { return why.isNotEmpty(); }
};
// Puts the settings of a journal that holds them in full into the target (written in place, never
// through a journal made anew) when the target is the file the save was written over, as the save
// left it (untouched, or written in part), and then removes the journal; where the target holds
// them already, only the journal goes. A target changed since (another file, other bytes, or none)
// stands: the journal's settings are kept beside the settings file (settingsKeptCopyFor), never
// written over anything. A journal that is no whole settings document was cut short before the
// target was touched, and goes. What is not a plain file at the journal's name is no journal and is
// left alone.
UnfinishedSave finishInterruptedSave (const juce::File& settingsFile, const juce::File& target);

// The settings of a whole journal where they stand for the target's: the target is as the save left
// it, or does not read as settings (another program's save, which holds the settings lock, may be
// writing it in place). Empty otherwise.
juce::MemoryBlock journalStandingFor (const juce::File& settingsFile, const juce::File& target);

// Removes what saves cut short (their program ended) left beside the settings file and the file it
// leads to: temporary files of the file and of the journal. Under the settings lock.
void removeLeftoversOfSaves (const juce::File& settingsFile, const SettingsTarget& target);
