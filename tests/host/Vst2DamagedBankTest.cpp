// A show whose middle bank file holds plain text, loaded by a plain host that makes the built VST2
// instrument, closes it and makes it again (as hosts probe a plug-in before they keep it): the file
// is kept byte for byte, neither start writes a bank file in its place, and the banks whose files
// were read keep their places, the damaged one after them.
// Compiled alone: fst's AEffect and JUCE's may not meet in one translation unit.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include "plugin/vst2/Vst2Opcodes.h"

#include "host/PresetFiles.h"
#include "host/ProcessState.h"
#include "host/RecordingVst2Host.h"
#include "services/ControllerHostApi.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace hosttest;

namespace
{
std::string contentsOf (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The banks the controlling host's functions list, in their order.
std::vector<std::string> banksListed (AEffect* effect)
{
    const auto& api = *static_cast<const VstApiTable*> (effect->user);
    std::vector<std::string> listed;
    for (int b = 0; b < api.getNumBanks(); ++b)
        listed.emplace_back (api.getBankName (b));
    return listed;
}

std::string bankFileText (int order)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CmPresetBank><Order><Preset name=\"P\" crossfade=\"0.0\"/></Order>"
           "<Tempo val=\"120.0\"/><BankOrder val=\"" + std::to_string (order) + "\"/></CmPresetBank>\n";
}
} // namespace

TEST (HostTest, Vst2ADamagedBankFileIsKeptAndTheOtherBanksKeepTheirPlaces)
{
    PublicFolderOfItsOwn publicFolder ("public-with-a-damaged-bank");
    const auto show = publicFolder.folder / "Presets";
    const std::vector<std::string> banks { "Cold", "Warm", "Extra" };
    for (int i = 0; i < 3; ++i)
    {
        writeText (show / banks[(size_t) i] / "P.prt", presetFile ("P", "0.5"));
        writeText (show / banks[(size_t) i] / "bank.xml", bankFileText (i));
    }
    writeText (show / "Warm/bank.xml", "garbage");

    void* lib = nullptr;
    const auto entry = loadForRecording (PELLARO_VST2_SO, lib);
    ASSERT_NE (entry, nullptr) << dlerror();
    for (const char* instance : { "the instance the host probes", "the instance it keeps" })
    {
        SCOPED_TRACE (instance);
        AEffect* effect = entry (&recordingHost);
        ASSERT_NE (effect, nullptr);
        openToPlay (effect);
        EXPECT_EQ (banksListed (effect), (std::vector<std::string> { "Cold", "Extra", "Warm" }));
        effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
        effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);

        EXPECT_FALSE (std::filesystem::exists (show / "Warm/bank.xml")) << "a start wrote a bank file in place of the damaged one";
        EXPECT_EQ (contentsOf (show / "Warm/bank.xml.bak"), "garbage");
        EXPECT_FALSE (std::filesystem::exists (show / "Warm/bank.xml.bak.1"));
        EXPECT_NE (contentsOf (show / "Cold/bank.xml").find ("<BankOrder val=\"0\"/>"), std::string::npos);
        EXPECT_NE (contentsOf (show / "Extra/bank.xml").find ("<BankOrder val=\"2\"/>"), std::string::npos);
    }

    // The copy mended and renamed back brings the bank back to its place.
    std::filesystem::rename (show / "Warm/bank.xml.bak", show / "Warm/bank.xml");
    writeText (show / "Warm/bank.xml", bankFileText (1));
    AEffect* effect = entry (&recordingHost);
    ASSERT_NE (effect, nullptr);
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0);
    EXPECT_EQ (banksListed (effect), (std::vector<std::string> { "Cold", "Warm", "Extra" }));
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
    dlclose (lib);
}
