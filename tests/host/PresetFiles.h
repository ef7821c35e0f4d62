#pragma once
// Preset files for the host tests' public folders.

#include "host/OpenLatch.h"
#include "host/ProcessState.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace hosttest
{
// A public folder of the test's own below the test home, emptied first, that bundles loaded
// meanwhile use; the one before is used again afterwards.
struct PublicFolderOfItsOwn
{
    explicit PublicFolderOfItsOwn (const std::string& name) : folder (std::filesystem::path (testHome()) / name)
    {
        const char* old = std::getenv ("PELLARO_PUBLIC_DIR");
        saved = old != nullptr ? old : "";
        std::filesystem::remove_all (folder);
        std::filesystem::create_directories (folder);
        setenv ("PELLARO_PUBLIC_DIR", folder.c_str(), 1);
    }
    ~PublicFolderOfItsOwn()
    {
        setenv ("PELLARO_PUBLIC_DIR", saved.c_str(), 1);
        std::filesystem::remove_all (folder);
    }
    PublicFolderOfItsOwn (const PublicFolderOfItsOwn&) = delete;
    PublicFolderOfItsOwn& operator= (const PublicFolderOfItsOwn&) = delete;

    std::filesystem::path folder;
    std::string saved;
};

// A preset that sets the root's parameter 1 to level.
inline std::string presetFile (const std::string& name, const char* level)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" "
           "patch=\"1\" name=\"" + name + "\" algoname=\"Pellaro\"><Params><Param nm=\"1\" v=\"" + level
         + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params></HarnwickPreset>\n";
}

inline void writeText (const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories (file.parent_path());
    std::ofstream (file) << text;
}

// A preset file whose opening waits until the test releases it: a latch the instrument's message
// thread meets in the middle of a show switch, where the show's load opens the preset. Made before
// the switch, released (or at its end) after.
class LatchedPreset
{
public:
    LatchedPreset (const std::filesystem::path& file, const std::string& presetText)
        : written ((writeText (file, presetText), std::filesystem::is_regular_file (file))), latch (file)
    {
    }

    bool ready() const { return written; }
    // Whether the show's load waits in opening the preset.
    bool reached() const { return latch.reached(); }
    // Lets the load read the preset. Whether it was there to read.
    bool release()
    {
        latch.release();
        return written;
    }

private:
    bool written;
    OpenLatch latch;
};
// A public folder of its own holding a show of one bank, "Evening", with three looks in order:
// "Look1", "Look2", "Look3" (preset notes and program changes 0, 1 and 2).
struct ThreeLooks
{
    ThreeLooks() : publicFolder ("public-three-looks")
    {
        const auto bank = publicFolder.folder / "Presets" / "Evening";
        for (const char* look : { "Look1", "Look2", "Look3" })
            writeText (bank / (std::string (look) + ".prt"), presetFile (look, "0.5"));
        writeText (bank / "bank.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CmPresetBank><Order><Preset name=\"Look1\"/>"
                                      "<Preset name=\"Look2\"/><Preset name=\"Look3\"/></Order><BankOrder val=\"0\"/></CmPresetBank>\n");
    }
    PublicFolderOfItsOwn publicFolder;
};

// A public folder of its own holding a show of one bank, "Evening", with one look, "Look1", and one
// fixture (a dimmer and red, green and blue channels from channel 1) whose icon is at (0.4, 0.4) of
// the stage plot.
struct OneFixtureShow
{
    OneFixtureShow() : publicFolder ("public-one-fixture")
    {
        const auto profile = publicFolder.folder / "DmxLibrary" / "Par.dmx";
        writeText (profile, "Dimmer\nD,0,255\nRed\nD,0,255\nGreen\nD,0,255\nBlue\nD,0,255\n");
        const auto bank = publicFolder.folder / "Presets" / "Evening";
        writeText (bank / "Look1.prt", presetFile ("Look1", "0.5"));
        writeText (bank / "bank.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CmPresetBank><Order><Preset name=\"Look1\"/>"
                                      "</Order><BankOrder val=\"0\"/></CmPresetBank>\n");
        writeText (publicFolder.folder / "Presets" / "DmxConfig.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DmxUniverse><DmxFixtures><DmxFixture name=\"" + profile.string()
                       + "\" disp=\"Par1\" from=\"1\" to=\"4\" colour=\"0\"><DmxHead xpos=\"0.4\" ypos=\"0.4\" scale=\"1.0\"/>"
                         "</DmxFixture></DmxFixtures></DmxUniverse>\n");
    }
    PublicFolderOfItsOwn publicFolder;
};
} // namespace hosttest
