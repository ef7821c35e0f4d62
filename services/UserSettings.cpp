#include "services/UserSettings.h"

#include "framework/BoundedRead.h"
#include "framework/SetAside.h"
#include "framework/TextBytes.h"
#include "framework/WrappedXml.h"
#include "framework/XmlNesting.h"

#include "framework/NumberText.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

juce::ApplicationProperties* appProperties = nullptr;

namespace user_settings
{
juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Pellaro";
    o.filenameSuffix = "settings";
    o.folderName = {};
    o.osxLibrarySubFolder = "Preferences";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

juce::PropertiesFile& open()
{
    if (appProperties == nullptr)
    {
        setAsideIfUnreadable (options().getDefaultFile());
        appProperties = new juce::ApplicationProperties();
        appProperties->setStorageParameters (options());
    }
    return *appProperties->getUserSettings();
}

namespace
{
juce::String setAsideNotice;   // message thread

// Markup on which the XML reader loops (a processing instruction other than a leading declaration),
// expands entities without bound (a document type declaration) or takes time growing with the
// square of the text's length (an "&" that starts no reference; the reader's writer never writes
// one).
bool hasParserHazard (std::string_view text)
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

// An element holding both text and elements: the properties reader turns a value's elements back
// into one line of text, and on such content its writer reads a null text (a crash).
bool hasMixedContent (const juce::XmlElement& e)
{
    bool text = false, elements = false;
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
            text = true;
        else
        {
            elements = true;
            if (hasMixedContent (*child))
                return true;
        }
    }
    return text && elements;
}

// A document whose values the properties reader can take: no value holds mixed content.
bool hasWritableValues (const juce::XmlElement* document)
{
    if (document == nullptr)
        return false;
    for (auto* value = document->getFirstChildElement(); value != nullptr; value = value->getNextElement())
        for (auto* child = value->getFirstChildElement(); child != nullptr; child = child->getNextElement())
            if (! child->isTextElement() && hasMixedContent (*child))
                return false;
    return true;
}
} // namespace

juce::File setAsideIfUnreadable (const juce::File& file)
{
    // A pipe, a device or a folder in its place is refused by the read (it would block the
    // settings' own reader) and set aside like a file that does not parse.
    const auto read = readBoundedFile (file, FileKind { "settings file", (size_t) kMaxFileBytes });
    if (read.outcome == BoundedRead::Outcome::missing || (read.ok() && read.bytes.isEmpty()))
        return {};
    bool readable = false;
    juce::String why; // where it says more than that the file cannot be read
    if (read.ok())
    {
        const auto& bytes = read.bytes;
        // The reader parses a UTF-16 file as text and any other as its bytes stand (running past
        // the end of some that are not UTF-8): both forms must be free of hazards. Once they are,
        // the reader itself decides.
        const auto* data = static_cast<const char*> (bytes.getData());
        const int size = (int) bytes.getSize();
        const bool utf16 = size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                                         || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data));
        const auto text = read.text();
        const bool safe = (utf16 || isStrictUtf8 ({ data, bytes.getSize() })) && ! hasParserHazard ({ data, bytes.getSize() })
                          && ! hasParserHazard (text.toRawUTF8());
        // The check below and the properties reader both recurse once per level of nesting.
        why = safe ? xmlNestingRefusal (text) : juce::String();
        readable = safe && why.isEmpty() && hasWritableValues (juce::parseXMLIfTagMatches (text, "PROPERTIES").get());
    }
    if (readable)
        return {};
    const auto because = why.isEmpty() ? juce::String() : " (" + why + ")";
    const auto target = setAsideUnreadFile (file);
    if (target == juce::File())
    {
        std::printf ("Pellaro: the settings file %s cannot be read%s; the defaults apply until it is mended.\n",
                     file.getFullPathName().toRawUTF8(), because.toRawUTF8());
        return {};
    }
    setAsideNotice = "The settings file could not be read" + because + ": " + setAsideText (file, target)
                     + ", and the defaults apply";
    std::printf ("Pellaro: %s.\n", setAsideNotice.toRawUTF8());
    return target;
}

juce::String takeSetAsideNotice()
{
    return std::exchange (setAsideNotice, {});
}

bool flush()
{
    if (appProperties == nullptr)
        return false;
    auto* file = appProperties->getUserSettings();
    return file->needsToBeSaved() && file->save();
}

int intValue (const juce::PropertySet& settings, const char* key, int fallback)
{
    return settings.containsKey (key) ? textToInt (settings.getValue (key).toRawUTF8()) : fallback;
}

double realValue (const juce::PropertySet& settings, const char* key, double fallback)
{
    return settings.containsKey (key) ? textToReal (settings.getValue (key).toRawUTF8()) : fallback;
}

int readInt (const char* key, int fallback)
{
    return intValue (open(), key, fallback);
}

double readReal (const char* key, double fallback)
{
    return realValue (open(), key, fallback);
}

juce::String readText (const char* key, const juce::String& fallback)
{
    return open().getValue (key, fallback);
}

bool readOnlyOne (const char* key, bool fallback)
{
    return open().containsKey (key) ? readInt (key, 0) == 1 : fallback;
}

bool readNonZero (const char* key, bool fallback)
{
    return readInt (key, fallback ? 1 : 0) != 0;
}

float readGuiContrast (float builtIn)
{
    auto& file = open();
    if (! file.containsKey (settings_keys::guiContrast))
        return builtIn;
    const auto v = leadingReal (file.getValue (settings_keys::guiContrast).toRawUTF8());
    return v.has_value() ? (float) std::clamp (*v, (double) -FLT_MAX, (double) FLT_MAX) : builtIn;
}

juce::uint32 readGuiColour (juce::uint32 builtIn)
{
    auto& file = open();
    if (! file.containsKey (settings_keys::guiColour))
        return builtIn;
    const auto text = file.getValue (settings_keys::guiColour);
    const char* start = text.toRawUTF8();
    char* end = nullptr;
    const long long v = std::strtoll (start, &end, 10);
    return end != start ? (juce::uint32) v : builtIn;
}

VideoSize videoSize (int row)
{
    static constexpr std::array<VideoSize, 9> sizes { { { 640, 480 }, { 640, 480 }, { 640, 480 },
                                                        { 640, 480 }, { 800, 600 }, { 1024, 768 },
                                                        { 1280, 800 }, { 1280, 720 }, { 1920, 1080 } } };
    return sizes[(size_t) juce::jlimit (3, 8, row)];
}
} // namespace user_settings

StartupSettings readStartupSettings (const juce::PropertySet& settings)
{
    namespace keys = settings_keys;
    const auto read = [&settings] (const char* key, int fallback, int lo, int hi)
    {
        return std::clamp (user_settings::intValue (settings, key, fallback), lo, hi);
    };
    StartupSettings s;
    s.midi.useMidiClock = user_settings::intValue (settings, keys::useMidiClock, 0) != 0;
    s.midi.channel = read (keys::midiCh, 0, 0, 16);
    s.midi.bankCh = read (keys::midiBankCh, 15, 1, 16);
    s.midi.bankLo = read (keys::midiBankLo, 0, 0, 127);
    s.midi.bankHi = read (keys::midiBankHi, 127, 0, 127);
    s.midi.presetCh = read (keys::midiPresetCh, 16, 1, 16);
    s.midi.presetLo = read (keys::midiPresetLo, 0, 0, 127);
    s.midi.presetHi = read (keys::midiPresetHi, 127, 0, 127);
    s.numUniverses = read (keys::numUniverses, 1, 1, 16);
    if (settings.containsKey (keys::numUniverses) && user_settings::intValue (settings, keys::numUniverses, 1) != s.numUniverses)
        s.warnings.add ("The setting numUniverses is \"" + settings.getValue (keys::numUniverses).substring (0, 40)
                        + "\", but it must be 1 to 16: " + juce::String (s.numUniverses) + (s.numUniverses == 1 ? " universe is" : " universes are")
                        + " used");
    s.mediaFolder = settings.getValue (keys::mediaFolder);
    s.currentShow = settings.getValue (keys::currentShow);
    s.fxEngineRefresh = read (keys::fxEngineRefresh, s.fxEngineRefresh, 1, 1000);
    if (settings.containsKey (keys::vis3D))
        s.vis3D = user_settings::intValue (settings, keys::vis3D, 0) == 1;
    if (settings.containsKey (keys::visSmIcons))
        s.visSmIcons = user_settings::intValue (settings, keys::visSmIcons, 0) == 1;
    return s;
}
