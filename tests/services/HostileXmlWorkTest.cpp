// Presets, bank files, universe configurations and settings files of ever new element names, and of
// one attribute value dense in references, at two sizes eight times apart, from the file on disk
// through the reader the plug-in uses: each is read or refused alike at both sizes, with the work
// its reader does (memory it allocates, nodes and names it meets) growing at most in proportion.
#include "framework/files/BoundedRead.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/presets/PresetFile.h"
#include "framework/text/WrappedXml.h"
#include "lighting/DmxConfigFile.h"
#include "services/SettingsFile.h"
#include "support/AllocationCount.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
enum class Kind
{
    preset,
    bank,
    configuration,
    settings
};

struct KindFile
{
    const char* name;
    std::string open, close;
    FileKind fileKind;
    XmlForm form;
};

const KindFile& kindFile (Kind kind)
{
    static const KindFile kinds[] = {
        { "preset", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<HarnwickPreset product=\"Pellaro\" name=\"Big\" algoname=\"Pellaro\">\r\n<Params>\r\n",
          "</Params>\r\n</HarnwickPreset>\r\n", file_kinds::preset, XmlForm::document },
        { "bank file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CmPresetBank>\r\n<Order>\r\n", "</Order>\r\n</CmPresetBank>\r\n",
          file_kinds::bankFile, XmlForm::wrapped },
        { "universe configuration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DmxUniverse>\r\n<DmxPatches>\r\n",
          "</DmxPatches>\r\n</DmxUniverse>\r\n", file_kinds::universeConfiguration, XmlForm::wrapped },
        { "settings file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROPERTIES>\r\n", "</PROPERTIES>\r\n",
          { "settings file", SettingsFile::kMaxBytes }, XmlForm::document },
    };
    return kinds[(int) kind];
}

// The file's text, to about `bytes`: elements <t0/> <t1/> ..., or one value "x&lt;x&lt;...".
std::string fileText (Kind kind, bool newNames, size_t bytes)
{
    const auto& k = kindFile (kind);
    std::string text = k.open;
    const auto room = bytes - k.close.size() - 8;
    if (newNames)
        for (size_t n = 0; text.size() < room; ++n)
            text += "<t" + std::to_string (n) + "/>";
    else
    {
        text += kind == Kind::settings ? "<VALUE name=\"k\" val=\"" : "<n t=\"";
        while (text.size() < room)
            text += "x&lt;";
        text += "\"/>";
    }
    return text + k.close;
}

struct Read
{
    bool read = false;
    juce::String refusal;
    size_t bytesAllocated = 0;
    XmlTreeRead tree;
};

// The reader of the kind, from the file, as the plug-in reads it.
Read readFile (Kind kind, const juce::File& file)
{
    const auto& k = kindFile (kind);
    Read result;
    {
        const allocation::Counter counter;
        auto read = readBoundedFile (file, k.fileKind);
        if (kind == Kind::settings)
        {
            const auto settings = readSettingsText (read.bytes);
            result.read = settings.readable;
            result.refusal = settings.why;
        }
        else
        {
            refuseIfUnreadableXml (read, file, k.fileKind, k.form);
            result.refusal = read.reason;
            if (read.ok())
            {
                const auto text = read.text();
                if (kind == Kind::preset)
                    result.read = std::unique_ptr<CmPreset> (readPresetText (text, 13))->name == "Big";
                else if (kind == Kind::bank)
                    result.read = readBankFileText (text).readable;
                else
                    result.read = readDmxConfig (text, 512, "/pub/").readable;
            }
        }
        result.bytesAllocated = counter.bytesAllocated();
    }
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    result.tree = readXmlFileText (fileBytesAsText (bytes), k.form);
    return result;
}
} // namespace

TEST (HostileXmlWork, NewNamesAndDenseReferencesCostWorkInProportionToTheFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pellaro-xml-work-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    constexpr size_t small = 128 << 10, large = (1 << 20) - 4096; // inside every kind's bound
    for (const auto kind : { Kind::preset, Kind::bank, Kind::configuration, Kind::settings })
        for (const bool newNames : { true, false })
        {
            SCOPED_TRACE (std::string (kindFile (kind).name) + (newNames ? ", new element names" : ", dense references"));
            Read reads[2];
            for (int i = 0; i < 2; ++i)
            {
                const auto file = folder.getChildFile ("file.xml");
                const auto text = fileText (kind, newNames, i == 0 ? small : large);
                ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
                reads[i] = readFile (kind, file);
            }
            const auto& [few, many] = reads;
            if (newNames)
            {
                // Refused once the names pass the bound, whatever follows.
                EXPECT_TRUE (many.refusal.startsWith ("line ")) << "where: " << many.refusal;
                EXPECT_TRUE (many.refusal.endsWith (": it uses more than 10000 different element and attribute names")) << many.refusal;
                EXPECT_EQ (many.tree.names, kMaxXmlNames);
                EXPECT_EQ (many.tree.root, nullptr);
            }
            else
            {
                EXPECT_TRUE (many.read) << many.refusal;
                EXPECT_LE (many.tree.names, 8u) << "the elements' and the value's";
            }
            EXPECT_EQ (few.read, many.read);
            EXPECT_EQ (few.refusal, many.refusal);
            // Eight times the bytes: at most eight times the work, and a little over for what every read costs.
            const double ratio = (double) large / (double) small;
            EXPECT_LE ((double) many.bytesAllocated, ratio * 1.25 * (double) few.bytesAllocated + (1 << 16))
                << few.bytesAllocated << " bytes allocated reading the smaller file, " << many.bytesAllocated << " the larger";
            EXPECT_LE ((double) many.tree.nodes, ratio * 1.25 * (double) few.tree.nodes + 16);
        }
    folder.deleteRecursively();
}
