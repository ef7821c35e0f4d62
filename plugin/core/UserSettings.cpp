/*
 * Keeps one settings file for the process and reads typed values from it, each with a caller's
 * fallback. The readers go through open(), which creates appProperties on first use; flush() never
 * creates it. The readers differ in how they treat a stored value that is odd or does not parse.
 * videoSize() stands apart: it is a fixed table and touches no file.
 */
#include "plugin/core/UserSettings.h"

#include <array>
#include <cstdio>
#include <cstdlib>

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
        appProperties = new juce::ApplicationProperties();
        // Must come before getUserSettings(), which locates the file from these options.
        appProperties->setStorageParameters (options());
    }
    return *appProperties->getUserSettings();
}

bool flush()
{
    if (appProperties == nullptr)
        return false;
    auto* file = appProperties->getUserSettings();
    // False means either that nothing was unsaved or that the write failed.
    return file->needsToBeSaved() && file->save();
}

int readInt (const char* key, int fallback)
{
    return open().getIntValue (key, fallback);
}

double readReal (const char* key, double fallback)
{
    return open().getDoubleValue (key, fallback);
}

juce::String readText (const char* key, const juce::String& fallback)
{
    return open().getValue (key, fallback);
}

bool readOnlyOne (const char* key, bool fallback)
{
    auto& file = open();
    // Only a stored 1 is true: 2 gives false here, even with a true fallback, but true in
    // readNonZero().
    return file.containsKey (key) ? file.getIntValue (key) == 1 : fallback;
}

bool readNonZero (const char* key, bool fallback)
{
    return open().getIntValue (key, fallback ? 1 : 0) != 0;
}

float readGuiContrast (float builtIn)
{
    auto& file = open();
    if (! file.containsKey (settings_keys::guiContrast))
        return builtIn;
    float v = builtIn;
    // Text with no leading number gives builtIn.
    return std::sscanf (file.getValue (settings_keys::guiContrast).toRawUTF8(), "%f", &v) == 1 ? v : builtIn;
}

juce::uint32 readGuiColour (juce::uint32 builtIn)
{
    auto& file = open();
    if (! file.containsKey (settings_keys::guiColour))
        return builtIn;
    const auto text = file.getValue (settings_keys::guiColour);
    const char* start = text.toRawUTF8();
    char* end = nullptr;
    // Parsed as 64 bits, then cut to the low 32, so "-1" and "4294967295" both give 0xFFFFFFFF.
    const long long v = std::strtoll (start, &end, 10);
    return end != start ? (juce::uint32) v : builtIn;
}

VideoSize videoSize (int row)
{
    static constexpr std::array<VideoSize, 9> sizes { { { 640, 480 }, { 640, 480 }, { 640, 480 },
                                                        { 640, 480 }, { 800, 600 }, { 1024, 768 },
                                                        { 1280, 800 }, { 1280, 720 }, { 1920, 1080 } } };
    // Rows are clamped, not rejected: 0 gives entry 3 (640 x 480), 12 gives entry 8 (1920 x 1080).
    return sizes[(size_t) juce::jlimit (3, 8, row)];
}
} // namespace user_settings
