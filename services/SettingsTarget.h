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

    bool found() const { return file != juce::File(); }
};
SettingsTarget settingsTarget (const juce::File& settingsFile);

// The journal of a save written into the file in place: the new bytes in full, kept beside the
// settings file until the file holds them.
juce::File settingsJournalFor (const juce::File& settingsFile);

// Makes data the target's bytes; empty, or why not (a text that goes on after "The settings are not
// saved: "). A file of one name, this user's or the superuser's to give away, without an access
// list, is replaced by a new file with its permissions, owner and group, renamed over it (no moment
// without a whole file). Any other is written in place, so that it keeps what a new file could not:
// the new bytes go in full to the journal first, then into the file; a save cut short meanwhile is
// finished from the journal at the next load (finishInterruptedSave). A file that is read-only (for
// this user, or for everyone) is not written.
juce::String writeSettingsBytes (const juce::File& target, const juce::File& journal, const void* data, size_t size);

// Puts the bytes of a save cut short while it wrote the target in place into the target, from a
// journal that holds them in full, and removes the journal (one left by a save cut short before it
// touched the target too). Under the settings lock. Empty, or why the target could not be mended.
juce::String finishInterruptedSave (const juce::File& target, const juce::File& journal);
