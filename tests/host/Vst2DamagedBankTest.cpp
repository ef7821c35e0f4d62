// A show whose middle bank file holds plain text, loaded by a plain host that makes the built VST2
// instrument, closes it and makes it again (as hosts probe a plug-in before they keep it): the file
// is kept byte for byte, neither start writes a bank file in its place, and every bank keeps its
// place, the damaged one's included.
// Compiled alone: fst's AEffect and JUCE's may not meet in one translation unit.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include "plugin/vst2/Vst2Opcodes.h"

#include "host/PresetFiles.h"
#include "host/ProcessState.h"
#include "host/RecordingVst2Host.h"
#include "host/Vst2Midi.h"
#include "host/Vst2Parameters.h"
#include "services/ControllerHostApi.h"
#include "support/Eventually.h"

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

std::string bankFileText (int order, const std::string& preset = "P", const char* crossfade = "0.0")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CmPresetBank><Order><Preset name=\"" + preset + "\" crossfade=\""
           + crossfade + "\"/></Order><Tempo val=\"120.0\"/><BankOrder val=\"" + std::to_string (order) + "\"/></CmPresetBank>\n";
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
        EXPECT_EQ (banksListed (effect), (std::vector<std::string> { "Cold", "Warm", "Extra" }));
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

// Banks stored as 1, 2, 3 beside one whose file cannot be read, in a built instrument: the bank set
// aside takes the place the others leave free (row 0), and bank note k, controller 32 value k and
// the host's "Bank" parameter at the value it showed for row k all make the bank in row k current
// (its presets fill "Preset"). A preset of the bank set aside, played, stores its fade time in a new
// bank file for it, and the next start still lists every bank in its row.
TEST (HostTest, Vst2BankNotesControllerAndHostParameterPickTheBankListedInTheirRow)
{
    PublicFolderOfItsOwn publicFolder ("public-with-banks-out-of-order");
    const auto show = publicFolder.folder / "Presets";
    const struct
    {
        const char* bank;
        int order; // -1: the file is not one
    } stored[] = { { "Amber", 3 }, { "Blue", 1 }, { "Cyan", 2 }, { "Dusk", -1 } };
    for (const auto& b : stored)
    {
        // One preset a bank, named after it; the bank set aside keeps the preset's own fade time.
        const auto preset = std::string (b.bank, 1) + "1";
        writeText (show / b.bank / (preset + ".prt"),
                   presetFile (preset, "0.5").insert (presetFile (preset, "0.5").find ("</Params>"),
                                                      "<Param nm=\"Crossfade\" v=\"2.5\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>"));
        writeText (show / b.bank / "bank.xml", b.order < 0 ? std::string ("garbage") : bankFileText (b.order, preset, "1.0"));
    }
    const std::vector<std::string> listed { "Dusk", "Blue", "Cyan", "Amber" };
    const unsigned char bankNote = 0x9E, presetNote = 0x9F, controller = 0xB0;

    void* lib = nullptr;
    const auto entry = loadForRecording (PELLARO_VST2_SO, lib);
    ASSERT_NE (entry, nullptr) << dlerror();
    const auto start = [entry] {
        AEffect* started = entry (&recordingHost);
        if (started != nullptr)
            openToPlay (started);
        return started;
    };
    const auto end = [] (AEffect* instance) {
        instance->dispatcher (instance, effMainsChanged, 0, 0, nullptr, 0);
        instance->dispatcher (instance, effClose, 0, 0, nullptr, 0);
    };
    AEffect* effect = start();
    ASSERT_NE (effect, nullptr);
    ASSERT_EQ (banksListed (effect), listed);
    const int bankParameter = parameterNamed (effect, "Bank"), presetParameter = parameterNamed (effect, "Preset");
    ASSERT_GE (bankParameter, 0);
    ASSERT_GE (presetParameter, 0);
    // The bank in the row is the current one: its name in "Bank", its preset in "Preset".
    const auto rowIsCurrent = [&] (int row) {
        const auto& bank = listed[(size_t) row];
        return test_wait::eventually ([&] {
            return parameterText (effect, bankParameter) == bank && parameterText (effect, presetParameter) == bank.substr (0, 1) + "1";
        });
    };

    // Each selection below changes the current bank.
    std::vector<float> hostValues (listed.size());
    for (const int row : { 1, 3, 0, 2 })
    {
        playMidi (effect, bankNote, (unsigned char) row, 100);
        EXPECT_TRUE (rowIsCurrent (row)) << "bank note " << row;
        hostValues[(size_t) row] = effect->getParameter (effect, bankParameter);
    }
    for (const int row : { 0, 2, 1, 3 })
    {
        playMidi (effect, controller, 32, (unsigned char) row);
        EXPECT_TRUE (rowIsCurrent (row)) << "controller 32 value " << row;
    }
    for (const int row : { 1, 3, 0, 2 })
    {
        effect->setParameter (effect, bankParameter, hostValues[(size_t) row]);
        EXPECT_TRUE (rowIsCurrent (row)) << "the host's Bank parameter at " << hostValues[(size_t) row];
    }

    playMidi (effect, bankNote, 0, 100);
    ASSERT_TRUE (rowIsCurrent (0));
    playMidi (effect, presetNote, 0, 100);
    EXPECT_TRUE (test_wait::eventually ([&] { return std::filesystem::exists (show / "Dusk/bank.xml"); }))
        << "the preset played stores its fade time in its bank's file";
    end (effect);
    EXPECT_EQ (contentsOf (show / "Dusk/bank.xml.bak"), "garbage");

    effect = start();
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (banksListed (effect), listed) << "the next start";
    playMidi (effect, bankNote, 3, 100);
    EXPECT_TRUE (rowIsCurrent (3));
    end (effect);
    dlclose (lib);
}
