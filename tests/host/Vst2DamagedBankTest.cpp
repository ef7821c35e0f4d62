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

#include <cmath>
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

// A bank whose first preset file has a line typed above its declaration, in a built instrument: the
// host's "Preset" parameter counts the bank's places, as the MIDI preset notes and program changes
// do, so each picks the preset at its place, and the host's text at the value of place 0 names the
// preset not read (which picks nothing).
TEST (HostTest, Vst2TheHostsPresetParameterNotesAndProgramChangesPickThePresetAtTheirPlace)
{
    PublicFolderOfItsOwn publicFolder ("public-with-a-preset-not-read");
    const auto bank = publicFolder.folder / "Presets" / "Looks";
    writeText (bank / "A0.prt", "Preset A0, tuned for the Monday show\n" + presetFile ("A0", "0.1"));
    writeText (bank / "A1.prt", presetFile ("A1", "0.4"));
    writeText (bank / "A2.prt", presetFile ("A2", "0.8"));
    writeText (bank / "bank.xml", "<CmPresetBank><Order><Preset name=\"A0\" crossfade=\"4.0\"/><Preset name=\"A1\"/>"
                                  "<Preset name=\"A2\"/></Order><BankOrder val=\"0\"/></CmPresetBank>");

    void* lib = nullptr;
    const auto entry = loadForRecording (PELLARO_VST2_SO, lib);
    ASSERT_NE (entry, nullptr) << dlerror();
    AEffect* effect = entry (&recordingHost);
    ASSERT_NE (effect, nullptr);
    openToPlay (effect);
    const int preset = parameterNamed (effect, "Preset"), channel = parameterNamed (effect, "1");
    ASSERT_GE (preset, 0);
    ASSERT_GE (channel, 0);
    // The host's value of a place: "Preset" keeps 100 slots, place k at k + 0.25 of them.
    const auto hostValue = [] (int place) { return ((float) place + 0.25f) / 100.0f; };
    const auto levelIs = [&] (float level) {
        return test_wait::eventually ([&] { return std::abs (effect->getParameter (effect, channel) - level) < 0.01f; });
    };
    const float levels[] = { 0.1f, 0.4f, 0.8f };
    for (const char* route : { "note", "program change", "host value" })
        for (const int place : { 2, 1 })
        {
            if (route == std::string ("note"))
                playMidi (effect, 0x9F, (unsigned char) place, 100);
            else if (route == std::string ("program change"))
                playMidi (effect, 0xC0, (unsigned char) place, 0);
            else
                effect->setParameter (effect, preset, hostValue (place));
            EXPECT_TRUE (levelIs (levels[place])) << route << " " << place;
        }
    for (const int place : { 0, 1, 2 })
    {
        effect->setParameter (effect, preset, hostValue (place));
        EXPECT_TRUE (test_wait::eventually ([&] { return parameterText (effect, preset) == "A" + std::to_string (place); }))
            << parameterText (effect, preset);
    }
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
    dlclose (lib);
}
