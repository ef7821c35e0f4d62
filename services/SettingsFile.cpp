#include "services/SettingsFile.h"

#include "framework/files/BoundedRead.h"
#include "framework/files/SafeFiles.h"
#include "framework/files/SetAside.h"
#include "framework/text/TextBytes.h"
#include "framework/text/WrappedXml.h"
#include "framework/text/XmlLists.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kRootTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";
constexpr const char* kNameAttribute = "name";
constexpr const char* kValueAttribute = "val";

// Markup no settings file holds: a processing instruction other than a leading declaration, a
// document type declaration, a character reference cut short, an "&" that starts no reference.
bool hasForeignMarkup (std::string_view text)
{
    size_t at = text.rfind ("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (at < text.size() && juce::CharacterFunctions::isWhitespace (text[at]))
        ++at;
    if (text.compare (at, 5, "<?xml") == 0)
    {
        const auto end = text.find ("?>", at);
        if (end == std::string_view::npos)
            return true;
        at = end + 2;
    }
    return text.find ("<?", at) != std::string_view::npos || text.find ("<!DOCTYPE") != std::string_view::npos
           || hasCutCharacterReference (text) || hasStrayAmpersand (text);
}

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
    const auto* data = static_cast<const char*> (bytes.getData());
    const std::string_view raw (data, bytes.getSize());
    const bool utf16 = raw.size() >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                                           || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data));
    if (! utf16 && ! isStrictUtf8 (raw))
        return read;
    const auto text = fileBytesAsText (bytes);
    if (hasForeignMarkup (raw) || hasForeignMarkup (text.toRawUTF8()))
        return read;
    auto parsed = readXmlFileText (text, XmlForm::document);
    read.why = parsed.refusal;
    const auto document = std::move (parsed.root);
    if (document == nullptr || ! document->hasTagName (kRootTag))
        return read;
    for (auto* value : document->getChildWithTagNameIterator (kValueTag))
        for (auto* child : value->getChildIterator())
            if (! child->isTextElement() && holdsMixedContent (*child))
                return read;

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
    : juce::PropertySet (ignoreCaseOfKeys), file (settingsFile), saveDelay (millisecondsBeforeSaving)
{
    load();
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    saveIfNeeded();
}

void SettingsFile::load()
{
    const auto read = readBoundedFile (file, FileKind { "settings file", kMaxBytes });
    if (read.outcome == BoundedRead::Outcome::missing)
        return;
    auto why = read.reason;
    if (read.ok())
    {
        const auto contents = readSettingsText (read.bytes);
        if (contents.readable)
        {
            getAllProperties().addMap (contents.values);
            return;
        }
        why = contents.why;
    }

    // Nothing of it is read. It is set aside for mending or, where it cannot be, left where it is and
    // never written over.
    const auto because = why.isEmpty() ? juce::String() : " (" + why + ")";
    juce::String whyNot;
    const auto keptAs = setAsideUnreadFile (file, whyNot);
    writable = keptAs != juce::File();
    const auto after = writable ? ", and the defaults apply"
                                : "; the defaults apply, and no change of a setting is saved while the plug-in runs";
    notice = "The settings file could not be read" + because + ": " + setAsideText (file, keptAs, whyNot) + after;
    std::printf ("Pellaro: %s.\n", notice.toRawUTF8());
}

juce::String SettingsFile::takeNotice()
{
    return std::exchange (notice, {});
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return pending;
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    stopTimer();
    if (! writable || file == juce::File() || ! file.getParentDirectory().createDirectory())
        return false;
    const auto text = settingsFileText (getAllProperties());
    if (! writeFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;
    pending = false;
    return true;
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
