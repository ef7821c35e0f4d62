#pragma once

#include "framework/files/BoundedRead.h"
#include "services/SettingsLock.h"
#include "services/SettingsTarget.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>

// The user settings file in JUCE's properties form: an XML document whose root PROPERTIES holds one
// VALUE element per key, with the key as its "name" and the value's text as its "val" (a value
// written by JUCE as an element of its own reads as that element's text on one line). Read and
// written here, never by juce::PropertiesFile, which reads whatever lies at the path in full, with
// the recursive XML parser and, before that, as its compressed binary form.

// What a settings file's bytes hold: its values (the last of a key counts), or why it cannot be read.
struct SettingsText
{
    bool readable = false;
    juce::String why; // for a file not readable, where there is more to say than that it is no settings file
    std::map<juce::String, juce::String> values;
};

// The bytes read as every other XML file of ours is read, through framework/text/WrappedXml.h's
// document parser (UTF-8, UTF-16 with its byte order mark, or Latin-1; instructions dropped; a
// stray "&" as itself; what JUCE's parser took beyond XML as it took it). Refused besides what that
// parser refuses: a document that is not PROPERTIES; JUCE's binary forms ("PROP", compressed
// "CPRP"), which the program never writes and which are no XML; a value holding text beside
// elements (JUCE's writer crashes turning one into a line). why says where and why.
SettingsText readSettingsText (const juce::MemoryBlock& bytes);

// The file's bytes for these values, as JUCE's properties writer gives them (declaration, CR LF,
// two-space indent), every value as a "val" attribute.
juce::String settingsFileText (const juce::StringPairArray& values);

// The settings of one file as a property set. The file is read once, when the set is made, through
// framework/files/BoundedRead.h (a plain file of at most kMaxBytes, never a pipe): a file that cannot be
// read is set aside (framework/files/SetAside.h) and the set starts empty; one that cannot be set aside
// either stays where it is, the set starts empty and is never written to it. A change is written
// millisecondsBeforeSaving after it is made (a timer on the message thread).
//
// Both bundles, and other processes, keep sets of the same file: a save applies only this set's own
// changes since it last met the file (keys set and keys removed) to the file as it is on disk, under
// the lock of services/SettingsLock.h, and takes the others' values in. The file keeps the form its
// user gave it (services/SettingsTarget.h): a link is read and written through to the file it leads
// to, and stays a link; the file keeps its permissions, owner, group and other names. A link that
// loops or leads into a folder not there, and a read-only file, are not written: each save says so.
// A link to what is no plain file (a device, a pipe, a socket, a folder) is never read, set aside or
// written: the defaults apply and each save says why; one to the null device keeps no settings, said
// once. A save that would give bytes the reader refuses is not made: the file keeps its last good
// bytes. A file written in place (it keeps what a new file could not) is written through a journal:
// where the file cannot take the new bytes they wait in it, told, and the set reads them from it,
// until a later save or start puts them in place; meanwhile no change is saved. They go in place
// only over the file as the save found it (or left it, cut short): a file changed meanwhile (edited,
// replaced, truncated, removed, made a link) stands, and the journal's settings are kept beside it as
// "<name>.unsaved" (services/SettingsTarget.h), told once with both names. A load never sets aside a
// file whose journal stands in for it, nor one another program is saving.
class SettingsFile : public juce::PropertySet, private juce::Timer
{
public:
    static constexpr size_t kMaxBytes = 1 << 20;

    SettingsFile (const juce::File& file, int millisecondsBeforeSaving, bool ignoreCaseOfKeys);
    ~SettingsFile() override; // writes what is pending

    const juce::File& getFile() const { return file; }
    // False for a file that could not be read and could not be set aside, and for a link to the null
    // device (no settings are kept).
    bool isWritable() const { return writable; }
    bool needsToBeSaved() const;
    // Writes the changes now; false when it may not (isWritable), the file is locked by another
    // save (the timer tries again), or the save was refused, failed or waits in the journal
    // (saveProblem says why).
    bool save();
    // Writes when a change is pending; true when nothing is.
    bool saveIfNeeded();

    // What the status line says about the file when it was set aside or is kept unwritten (where it
    // is, why), or when an earlier set did so: it stands, in this set and in the file (as kNoticeKey,
    // never among the set's values), for the instances and processes that come after, until an
    // editor has shown it (noticeShown). Empty otherwise.
    juce::String standingNotice() const;
    void noticeShown();
    static constexpr const char* kNoticeKey = "settingsFileNotice";
    // Why the latest save did not write the changes; empty once one has.
    juce::String saveProblem() const;
    // Told each new save problem, and a file a save found it could not read and set aside (message
    // thread, or the thread that ends the set).
    std::function<void (const juce::String&)> onSaveProblem;

private:
    void propertyChanged() override;
    void timerCallback() override;
    void load();
    // The bytes that stand for the settings: the file's, or its journal's where they wait there (a
    // save in place that could not finish, or another program's save under way: othersSave).
    // journalUnread: a journal is there that could not be read.
    BoundedRead readStandingBytes (const SettingsTarget& target, bool& othersSave, bool& journalUnread);
    // latestWait: the latest settings of this set wait whole in the journal (nothing is lost).
    bool refuseSave (const juce::String& why, bool latestWait = false);
    // Whether this set holds changes it has not yet met the file with.
    bool hasOwnChanges();
    bool setAsideBeforeSaving (const juce::File& target, const juce::String& why);
    // This set's own changes since it last met the file, applied to merged (the values there): keys
    // set or changed, keys removed.
    void applyOwnChanges (juce::StringPairArray& merged);

    const juce::File file;
    const int saveDelay;
    bool writable = true;
    bool keepsNoSettings = false; // the path leads to the null device
    bool pending = false;
    juce::String notice;
    bool noticeWasShown = false;
    juce::String problem;
    bool problemIsAWait = false;
    // A journal whose file was changed meanwhile, kept under another name at the load (told with
    // the file's notices).
    juce::String keptNotice;
    int lockTries = SettingsLock::kTries; // more for the last save
    // The values as this set last read or wrote them in the file: what differs from them is this
    // set's own change.
    juce::StringPairArray synced;
};
