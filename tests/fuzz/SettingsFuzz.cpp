// libFuzzer target: any bytes as the user settings file. Opening it never hangs; a file that cannot
// be read is set aside whole, with its bytes, and the defaults apply; a file kept reads the values
// JUCE's properties reader took from JUCE's parser's tree of it, wherever that parser read it. The
// start-up values and the values the universe module reads at its construction lie inside their
// ranges.
#include "FuzzScratch.h"
#include "lighting/DmxModules.h"
#include "services/UserSettings.h"
#include "framework/text/TextBytes.h"
#include "framework/text/WrappedXml.h"
#include "support/EarlierXmlReading.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
// A home folder of our own (the settings file lies below it), removed when the run ends.
struct Home
{
    Home()
    {
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~Home() { folder.deleteRecursively(); }

    juce::File folder = fuzzProcessFolder ("pellaro-settings-fuzz");
};

bool within (int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const Home home;
    delete appProperties;
    appProperties = nullptr;
    const auto file = user_settings::options().getDefaultFile();
    file.getParentDirectory().deleteRecursively();
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (data, size))
        __builtin_trap();

    auto& settings = user_settings::open();
    const auto aside = file.getSiblingFile ("Pellaro.settings.bak");
    if (aside.exists())
    {
        juce::MemoryBlock kept;
        if (file.exists() || ! aside.loadFileAsData (kept) || kept != juce::MemoryBlock (data, size)
            || settings.getAllProperties().size() != 0 || user_settings::fileNotice().isEmpty())
            __builtin_trap();
    }
    else
    {
        // What ours reads is what JUCE's properties reader took from JUCE's parser's tree, where that
        // parser read the text (given it as the program prepares it), but where the reader differs
        // on purpose; that it holds one value element at most per name; and it never holds the
        // notice the file may keep (SettingsFile::kNoticeKey).
        const auto text = fileBytesAsText (juce::MemoryBlock (data, size));
        const auto& ours = settings.getAllProperties();
        if (ours.containsKey (SettingsFile::kNoticeKey))
            __builtin_trap();
        juce::String lastError;
        const auto tree = std::count (data, data + size, '<') > 200 ? nullptr : earlier_xml::read (text, XmlForm::document, &lastError);
        if (tree != nullptr && tree->hasTagName ("PROPERTIES") && ! earlier_xml::readerDiffersOnPurpose (text, readXmlFileText (text, XmlForm::document), lastError))
        {
            juce::StringPairArray juces (false);
            for (auto* value : tree->getChildWithTagNameIterator ("VALUE"))
                if (const auto name = value->getStringAttribute ("name"); name.isNotEmpty() && name != SettingsFile::kNoticeKey)
                    juces.set (name, value->getFirstChildElement() != nullptr
                                         ? value->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                         : value->getStringAttribute ("val"));
            if (juces != ours)
                __builtin_trap();
        }
    }

    const auto s = readStartupSettings (settings);
    if (! within (s.numUniverses, 1, 16) || ! within (s.midi.channel, 0, 16) || ! within (s.midi.bankCh, 1, 16)
        || ! within (s.midi.presetCh, 1, 16) || ! within (s.midi.bankLo, 0, 127) || ! within (s.midi.bankHi, 0, 127)
        || ! within (s.midi.presetLo, 0, 127) || ! within (s.midi.presetHi, 0, 127)
        || ! within (s.fxEngineRefresh, 1, 1000))
        __builtin_trap();
    if (! std::isfinite (user_settings::readGuiContrast (1.4f)))
        __builtin_trap();

    dmxGlobals = DmxEngineGlobals {};
    DmxUniverse::readSettings (&settings);
    const auto& g = dmxGlobals;
    if (! within (g.perfPanelRows, 0, 128) || ! within (g.perfPanelCols, 0, 128) || ! within (g.perfPanelOrigin, 0, 3)
        || ! within (g.perfPanelVelocityOff, 0, 127) || ! within (g.perfPanelVelocityActive, 0, 127)
        || ! within (g.fxEngineVideoRes, 3, 8))
        __builtin_trap();
    return 0;
}
