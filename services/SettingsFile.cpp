#include "services/SettingsFile.h"

#include "framework/files/BoundedRead.h"
#include "framework/files/SetAside.h"
#include "framework/text/TextBytes.h"
#include "framework/text/WrappedXml.h"
#include "framework/text/XmlLists.h"
#include "services/SettingsTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kRootTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";
constexpr const char* kNameAttribute = "name";
constexpr const char* kValueAttribute = "val";

// An element below e holding both text and elements: JUCE's writer, turning a value's element into
// one line, reads a null text on one (a crash).
bool holdsMixedContent (const juce::XmlElement& e)
{
    std::vector<const juce::XmlElement*> open { &e };
    while (! open.empty())
    {
        const auto* element = open.back();
        open.pop_back();
        bool text = false, elements = false;
        for (auto* child : element->getChildIterator())
        {
            if (child->isTextElement())
                text = true;
            else
            {
                elements = true;
                open.push_back (child);
            }
        }
        if (text && elements)
            return true;
    }
    return false;
}
} // namespace

SettingsText readSettingsText (const juce::MemoryBlock& bytes)
{
    SettingsText read;
    if (bytes.isEmpty())
    {
        read.readable = true;
        return read;
    }
    auto parsed = readXmlFileText (fileBytesAsText (bytes), XmlForm::document);
    read.why = xmlReadFailure (parsed);
    const auto document = std::move (parsed.root);
    if (document == nullptr)
        return read;
    if (! document->hasTagName (kRootTag))
    {
        read.why = "its document is <" + document->getTagName() + ">, not <" + kRootTag + ">";
        return read;
    }
    for (auto* value : document->getChildWithTagNameIterator (kValueTag))
        for (auto* child : value->getChildIterator())
            if (! child->isTextElement() && holdsMixedContent (*child))
            {
                read.why = "the value of \"" + value->getStringAttribute (kNameAttribute) + "\" holds text beside elements";
                return read;
            }

    for (auto* value : document->getChildWithTagNameIterator (kValueTag))
    {
        const auto name = value->getStringAttribute (kNameAttribute);
        if (name.isEmpty())
            continue;
        const auto* first = value->getFirstChildElement();
        read.values[name] = first != nullptr ? first->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                             : value->getStringAttribute (kValueAttribute);
    }
    read.readable = true;
    return read;
}

juce::String settingsFileText (const juce::StringPairArray& values)
{
    juce::XmlElement document (kRootTag);
    XmlChildAppender entries (document);
    const auto& keys = values.getAllKeys();
    const auto& texts = values.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
    {
        auto& e = entries.create (kValueTag);
        e.setAttribute (kNameAttribute, keys[i]);
        e.setAttribute (kValueAttribute, texts[i]);
    }
    entries.finish();
    return document.toString();
}

SettingsFile::SettingsFile (const juce::File& settingsFile, int millisecondsBeforeSaving, bool ignoreCaseOfKeys)
    : juce::PropertySet (ignoreCaseOfKeys), file (settingsFile), saveDelay (millisecondsBeforeSaving), synced (ignoreCaseOfKeys)
{
    load();
    // The settings of a save kept beside a file changed meanwhile stand with what else the load
    // found to say of the file, and, as that does, in the file (outside the values) for the sets
    // made after this one, until an editor has shown it.
    if (keptNotice.isEmpty())
        return;
    notice = notice.isEmpty() ? keptNotice : keptNotice + ". " + notice;
    if (! writable)
        return;
    pending = true;
    if (saveDelay > 0)
        startTimer (saveDelay);
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    lockTries = SettingsLock::kTriesAtClose;
    // A set that writes nothing said why when it was made. Each notice says one thing: where the
    // latest settings wait (nothing is lost), or that they are not saved and why.
    if (writable && ! saveIfNeeded() && pending)
    {
        if (problemIsAWait || problem.startsWith ("The settings are not saved"))
            std::printf ("Pellaro: %s.\n", problem.toRawUTF8());
        else
            std::printf ("Pellaro: the latest change of a setting was not saved: %s.\n",
                         (problem.isNotEmpty() ? problem : juce::String ("another save held the settings file too long")).toRawUTF8());
    }
}

namespace
{
// Why the settings path is not written to: it leads to something that is not the user's file. As
// the start tells it, or as a save does.
juce::String notAFileText (const juce::File& file, const SettingsTarget& target, bool atStart)
{
    const auto path = file.getFullPathName();
    if (target.nullDevice)
        return (atStart ? "The settings file " + path : "The settings are not saved: " + path) + " leads to the null device "
               + target.file.getFullPathName() + ": no settings are kept" + (atStart ? ", and the defaults apply" : "");
    const auto what = path + " is a link to " + target.file.getFullPathName() + ", which is " + target.notPlain + ", not a plain file";
    if (! atStart)
        return "The settings are not saved: " + what + "; they are once it leads to a plain file";
    return "The settings file " + what + ": it is left as it is, the defaults apply, and no change of a setting is saved until the link leads to a plain file";
}
} // namespace

void SettingsFile::load()
{
    // A link is read through: the file it leads to is the settings file, and the link stays. One that
    // loops or leads into a folder not there stays as it is, and nothing is saved until it leads
    // somewhere; one that leads to what is no plain file (a device, a pipe, a folder) is never read,
    // renamed or written.
    const auto target = settingsTarget (file);
    if (! target.found() || target.isOtherThanAFile())
    {
        notice = target.found() ? notAFileText (file, target, true)
                                : "The settings file " + file.getFullPathName() + " " + target.why
                                      + ": the defaults apply, and no change of a setting is saved until it leads to a file or into a folder that is there";
        // Keeping no settings is the user's choice: nothing is tried, and nothing told again.
        keepsNoSettings = target.nullDevice;
        writable = ! keepsNoSettings;
        std::printf ("Pellaro: %s.\n", notice.toRawUTF8());
        return;
    }
    bool othersSave = false, journalUnread = false;
    auto read = readStandingBytes (target, othersSave, journalUnread);
    if (read.outcome == BoundedRead::Outcome::missing)
    {
        // A set made before this one (an instance the host made and ended first, maybe in another
        // process) set the file aside and wrote nothing since.
        const auto copy = file.getSiblingFile (file.getFileName() + ".bak");
        if (const auto kept = readBoundedFile (copy, FileKind { "settings file", kMaxBytes }); kept.outcome != BoundedRead::Outcome::missing)
        {
            const auto why = kept.ok() ? readSettingsText (kept.bytes).why : kept.reason;
            notice = "The settings file " + file.getFullPathName() + " is missing, only the copy set aside as " + copy.getFullPathName()
                     + " is there (" + (why.isNotEmpty() ? "it could not be read: " + why : "it reads now; it was mended, but not renamed")
                     + "), and the defaults apply";
        }
        return;
    }
    auto why = read.reason;
    if (read.ok())
    {
        auto contents = readSettingsText (read.bytes);
        if (contents.readable)
        {
            // A notice a set before this one left standing (see kNoticeKey).
            if (const auto standing = contents.values.find (kNoticeKey); standing != contents.values.end())
            {
                notice = standing->second;
                contents.values.erase (standing);
            }
            getAllProperties().addMap (contents.values);
            synced = getAllProperties();
            return;
        }
        why = contents.why;
    }

    const auto because = why.isEmpty() ? juce::String() : " (" + why + ")";
    // Another program writes it, or a journal this one cannot read may hold what it lacks: it stays
    // where it is, and a save (under the lock) sees to it.
    if (othersSave || journalUnread)
    {
        notice = "The settings file could not be read" + because + ": " + file.getFullPathName()
                 + (othersSave ? juce::String (" is being saved by another program") : " has a journal that could not be read")
                 + "; it stays where it is, and the defaults apply";
        std::printf ("Pellaro: %s.\n", notice.toRawUTF8());
        return;
    }
    // Nothing of it is read. It is set aside for mending or, where it cannot be, left where it is and
    // never written over.
    juce::String whyNot;
    const auto keptAs = setAsideUnreadFile (target.file, whyNot);
    writable = keptAs != juce::File();
    const auto after = writable ? ", and the defaults apply"
                                : "; the defaults apply, and no change of a setting is saved while the plug-in runs";
    notice = "The settings file could not be read" + because + ": " + setAsideText (target.file, keptAs, whyNot) + after;
    std::printf ("Pellaro: %s.\n", notice.toRawUTF8());
}

BoundedRead SettingsFile::readStandingBytes (const SettingsTarget& target, bool& othersSave, bool& journalUnread)
{
    // Read while no save of another bundle or process writes the file in place (where no lock file is
    // there yet, no save is under way); a save cut short is finished first, and what it left goes.
    const SettingsLock lock (file, SettingsLock::kTriesAtClose, SettingsLock::LockFile::onlyWhenThere);
    othersSave = lock.busy();
    UnfinishedSave unfinished;
    if (! othersSave)
    {
        if (lock.held())
            removeLeftoversOfSaves (file, target);
        unfinished = finishInterruptedSave (file, target.file);
        journalUnread = unfinished.blocksASave() && ! unfinished.waits;
        if (unfinished.blocksASave())
        {
            problem = unfinished.waits ? unfinished.why : "The settings are not saved: " + unfinished.why;
            problemIsAWait = unfinished.waits;
            std::printf ("Pellaro: %s.\n", problem.toRawUTF8());
        }
        // Told as the file's other notices are: at the start, and until an editor has shown it.
        keptNotice = unfinished.kept;
        if (keptNotice.isNotEmpty())
            std::printf ("Pellaro: %s.\n", keptNotice.toRawUTF8());
    }
    const FileKind kind { "settings file", kMaxBytes };
    auto read = readBoundedFile (target.file, kind);
    if (othersSave)
    {
        // A save in place by another program stands whole in its journal from before it touches the
        // file until after the file holds it all: a journal there after the file was read holds what
        // the file holds, or will. Where none is, a file that did not read may have been finished
        // meanwhile.
        unfinished.bytes = journalStandingFor (file, target.file);
        unfinished.waits = ! unfinished.bytes.isEmpty();
        if (! unfinished.waits && ! (read.ok() && readSettingsText (read.bytes).readable))
            read = readBoundedFile (target.file, kind);
    }
    if (! unfinished.waits)
        return read;
    // The journal's bytes are the settings; the next save of this set puts them in place where no
    // other program's save does.
    pending = ! othersSave;
    BoundedRead journal;
    journal.outcome = BoundedRead::Outcome::read;
    journal.bytes = std::move (unfinished.bytes);
    return journal;
}

juce::String SettingsFile::standingNotice() const
{
    const juce::ScopedLock sl (getLock());
    return noticeWasShown ? juce::String() : notice;
}

void SettingsFile::noticeShown()
{
    {
        const juce::ScopedLock sl (getLock());
        // The notice on a file never written stands while the plug-in runs, but that no settings are
        // kept, the user's choice, is said once.
        if (notice.isEmpty() || noticeWasShown || (! writable && ! keepsNoSettings))
            return;
        noticeWasShown = true;
        if (! writable)
            return;
        pending = true;
    }
    if (saveDelay > 0)
        startTimer (saveDelay);
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return pending;
}

juce::String SettingsFile::saveProblem() const
{
    const juce::ScopedLock sl (getLock());
    return problem;
}

bool SettingsFile::refuseSave (const juce::String& why, bool latestWait)
{
    const bool isNew = why != problem;
    problem = why;
    problemIsAWait = latestWait;
    if (isNew)
    {
        std::printf ("Pellaro: %s.\n", why.toRawUTF8());
        if (onSaveProblem)
            onSaveProblem (why);
    }
    return false;
}

bool SettingsFile::setAsideBeforeSaving (const juce::File& target, const juce::String& why)
{
    // Changed since it was read into a file that cannot be read: kept for mending, as at the start.
    const auto because = why.isEmpty() ? juce::String() : " (" + why + ")";
    juce::String whyNot;
    const auto keptAs = setAsideUnreadFile (target, whyNot);
    if (keptAs == juce::File())
        return refuseSave ("The settings are not saved: the settings file cannot be read any more" + because + ", and "
                           + setAsideText (target, keptAs, whyNot));
    const auto told = "The settings file could not be read any more" + because + ": " + setAsideText (target, keptAs) + ", and the settings are saved anew";
    std::printf ("Pellaro: %s.\n", told.toRawUTF8());
    if (onSaveProblem)
        onSaveProblem (told);
    return true;
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    stopTimer();
    if (! writable || file == juce::File())
        return false;
    const auto folder = file.getParentDirectory();
    if (! folder.createDirectory())
        return refuseSave ("The settings are not saved: the folder " + folder.getFullPathName() + " cannot be made");
    const auto found = settingsTarget (file);
    if (! found.found())
        return refuseSave ("The settings are not saved: " + file.getFullPathName() + " " + found.why
                           + "; they are once it leads to a file or into a folder that is there");
    if (found.isOtherThanAFile())
        return refuseSave (notAFileText (file, found, false));
    const auto& target = found.file;

    // One save at a time among the bundles and processes of this user; a save that finds another
    // under way comes back shortly rather than wait for it.
    const SettingsLock lock (file, lockTries);
    if (lock.busy())
    {
        if (saveDelay >= 0)
            startTimer (juce::jmax (saveDelay, 100));
        return false;
    }
    if (lock.held())
        removeLeftoversOfSaves (file, found);

    // The latest settings waiting in a journal go into the file first; until they are, the journal
    // is not written again, and this set's changes wait. Where the file was changed meanwhile, it
    // stands, and the journal's settings are kept beside it (told): this set's own changes since
    // then go into the file as it is now.
    const auto journal = settingsJournalFor (file);
    const auto unfinished = finishInterruptedSave (file, target);
    if (unfinished.kept.isNotEmpty())
    {
        std::printf ("Pellaro: %s.\n", unfinished.kept.toRawUTF8());
        if (onSaveProblem)
            onSaveProblem (unfinished.kept);
    }
    if (unfinished.blocksASave())
    {
        if (! unfinished.waits)
            return refuseSave ("The settings are not saved: " + unfinished.why);
        // A journal that holds every setting of this set loses nothing; one that does not keeps
        // this set's latest changes out.
        const bool holdsAll = ! hasOwnChanges();
        return refuseSave (holdsAll ? unfinished.why : "The settings are not saved: " + unfinished.stillWaits, holdsAll);
    }

    // The file as it is now (another bundle or process may have saved since), with this set's own
    // changes applied: keys set or changed, keys removed.
    auto merged = synced;
    const auto onDisk = readBoundedFile (target, FileKind { "settings file", kMaxBytes });
    if (onDisk.ok())
    {
        if (const auto contents = readSettingsText (onDisk.bytes); contents.readable)
        {
            merged.clear();
            merged.addMap (contents.values);
        }
        else if (! setAsideBeforeSaving (target, contents.why))
            return false;
    }
    else if (onDisk.outcome == BoundedRead::Outcome::refused && ! setAsideBeforeSaving (target, onDisk.reason))
        return false;
    applyOwnChanges (merged);
    // The notice on a file set aside stands in the file until an editor has shown it.
    auto written = merged;
    merged.remove (juce::StringRef (kNoticeKey));
    if (noticeWasShown)
        written.remove (juce::StringRef (kNoticeKey));
    else if (notice.isNotEmpty())
        written.set (kNoticeKey, notice);

    const auto text = settingsFileText (written);
    const auto size = (size_t) text.getNumBytesAsUTF8();
    if (size > kMaxBytes)
        return refuseSave ("The settings are not saved: with the latest change " + target.getFullPathName() + " would hold "
                           + juce::String ((juce::int64) size) + " bytes, more than the " + juce::String ((juce::int64) kMaxBytes)
                           + " the plug-in reads back; it keeps its last saved values (remove settings you no longer need)");
    if (! readSettingsText (juce::MemoryBlock (text.toRawUTF8(), size)).readable)
        return refuseSave ("The settings are not saved: the plug-in could not read back what it would write to " + target.getFullPathName());
    const auto write = writeSettingsBytes (target, journal, text.toRawUTF8(), size);
    if (! write.done() && ! write.waits)
        return refuseSave ("The settings are not saved: " + write.why);

    // The others' changes are this set's values now too.
    getAllProperties() = merged;
    synced = merged;
    // Waiting in the journal, they are this set's last saved values, and the next save puts them in
    // place first.
    pending = write.waits;
    if (write.waits)
        return refuseSave (write.why, true);
    problem.clear();
    problemIsAWait = false;
    return true;
}

bool SettingsFile::hasOwnChanges()
{
    return ! (getAllProperties() == synced);
}

void SettingsFile::applyOwnChanges (juce::StringPairArray& merged)
{
    // Found by hashing: a property set finds a key by walking all of them.
    const bool ignoreCase = synced.getIgnoresCase();
    const auto keyOf = [ignoreCase] (const juce::String& key) { return ignoreCase ? key.toLowerCase() : key; };
    std::unordered_map<juce::String, juce::String> before, own;
    for (int i = 0; i < synced.size(); ++i)
        before.emplace (keyOf (synced.getAllKeys()[i]), synced.getAllValues()[i]);
    const auto& ownValues = getAllProperties();
    for (int i = 0; i < ownValues.size(); ++i)
        own.emplace (keyOf (ownValues.getAllKeys()[i]), ownValues.getAllValues()[i]);

    std::map<juce::String, juce::String> values;
    for (int i = 0; i < merged.size(); ++i)
    {
        const auto& key = merged.getAllKeys()[i];
        if (const auto k = keyOf (key); own.contains (k) || ! before.contains (k))
            values.emplace (key, merged.getAllValues()[i]);
    }
    for (int i = 0; i < ownValues.size(); ++i)
    {
        const auto& key = ownValues.getAllKeys()[i];
        const auto& value = ownValues.getAllValues()[i];
        if (const auto was = before.find (keyOf (key)); was == before.end() || was->second != value)
            values[key] = value;
    }
    merged.clear();
    merged.addMap (values);
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! pending || save();
}

void SettingsFile::propertyChanged()
{
    {
        const juce::ScopedLock sl (getLock());
        pending = true;
    }
    if (saveDelay > 0)
        startTimer (saveDelay);
    else if (saveDelay == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}
