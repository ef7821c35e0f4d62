/*
 * Turns the text values of the per-user settings file into typed values with fallbacks and limits.
 * The read functions go through open(), which creates the shared settings object on first use,
 * while flush() and the notice functions only test the pointer and so never cause the file to be
 * read. intValue and realValue work on a property set passed in, which lets readStartupSettings
 * fill its struct without touching the shared object.
 */
#include "services/UserSettings.h"

#include "framework/text/NumberText.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

SettingsFile* appProperties = nullptr;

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

SettingsFile& open()
{
    if (appProperties == nullptr)
    {
        const auto o = options();
        // Only the path, the save delay and the key-case flag are passed on; a change to
        // storageFormat or processLock in options() has no effect here.
        appProperties = new SettingsFile (o.getDefaultFile(), o.millisecondsBeforeSaving, o.ignoreCaseOfKeyNames);
    }
    return *appProperties;
}

juce::String fileNotice()
{
    return appProperties != nullptr ? appProperties->standingNotice() : juce::String();
}

void fileNoticeShown()
{
    if (appProperties != nullptr)
        appProperties->noticeShown();
}

bool flush()
{
    // The tests run left to right, so save() is reached only with an open file and pending
    // changes.
    return appProperties != nullptr && appProperties->needsToBeSaved() && appProperties->save();
}

int intValue (const juce::PropertySet& settings, const char* key, int fallback)
{
    // The fallback covers an absent key only: a key holding "abc" gives 0, whatever the fallback.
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
    // A stored 2, or text without a number, gives false even when the fallback is true.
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
    // Tested for a missing number, unlike realValue, so unreadable text keeps the built-in
    // contrast instead of becoming 0.
    const auto v = leadingReal (file.getValue (settings_keys::guiContrast).toRawUTF8());
    // Limited before the cast, because converting a double outside float's range is undefined;
    // 1e300 becomes FLT_MAX.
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
    // Parsed in 64 bits because opaque colours exceed the int range: 0xFF303848 is 4281350216,
    // which intValue would saturate to 2147483647. The cast keeps the low 32 bits, so -13617080
    // gives the same colour.
    const long long v = std::strtoll (start, &end, 10);
    return end != start ? (juce::uint32) v : builtIn;
}

VideoSize videoSize (int row)
{
    static constexpr std::array<VideoSize, 9> sizes { { { 640, 480 }, { 640, 480 }, { 640, 480 },
                                                        { 640, 480 }, { 800, 600 }, { 1024, 768 },
                                                        { 1280, 800 }, { 1280, 720 }, { 1920, 1080 } } };
    // The limit also keeps the index inside the table: -1 reads row 3 (640 x 480) and 12 reads row
    // 8 (1920 x 1080).
    return sizes[(size_t) juce::jlimit (3, 8, row)];
}
} // namespace user_settings

StartupSettings readStartupSettings (const juce::PropertySet& settings)
{
    namespace keys = settings_keys;
    const auto read = [&settings] (const char* key, int fallback, int lo, int hi)
    {
        // Converted first, then limited, so for midiBankCh text without a number reads as 0 and
        // ends as 1, not as the fallback 15.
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
    // Compares the unlimited number with the one kept: "40" gives 16 and a warning, "abc" reads as
    // 0 and gives 1 with a warning. The other ranged settings are limited silently.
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
