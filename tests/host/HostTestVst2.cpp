// Loads the built VST2 instrument the way a controlling host does: dlopen and its entry point.
// Kept apart from JUCE's headers, which declare their own AEffect.
// Compiled alone: fst's AEffect and JUCE's may not meet in one translation unit.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include "plugin/vst2/Vst2Opcodes.h"

#include "host/HostCycles.h"
#include "host/ProcessState.h"
#include "host/ProgramCopies.h"
#include "host/TestSignal.h"
#include "host/Vst2Parameters.h"
#include "services/ControllerHostApi.h"
#include "support/Eventually.h"
#include "support/NoticeText.h"

// After fst: Xlib's macros (None, Bool) would meet its names.
#include "host/X11HostWindow.h"
#include "host/DrawableWindows.h"

using namespace hosttest;

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

using Entry = AEffect* (*) (audioMasterCallback);

AEffect* openInstance (Entry entry)
{
    return entry (reinterpret_cast<audioMasterCallback> (&hostCallback));
}

void startProcessing (AEffect* effect)
{
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, (float) kSampleRate);
    effect->dispatcher (effect, effSetBlockSize, 0, kBlock, nullptr, 0);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0);
}

void closeInstance (AEffect* effect)
{
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
}

static_assert (sizeof (VstApiTable) == 120, "a controlling host reads fifteen 8-byte slots");

// The state chunk the host would save: the live preset as text.
std::string stateChunk (AEffect* effect)
{
    void* data = nullptr;
    const auto size = effect->dispatcher (effect, effGetChunk, 0, 0, &data, 0);
    return data != nullptr && size > 0 ? std::string (static_cast<const char*> (data), (size_t) size) : std::string();
}

// One block of the test signal in and the effect's output, as processReplacing takes them.
struct StereoBlock
{
    void process (AEffect* effect, int block)
    {
        fill (inPtrs, 2, block * kBlock, kBlock);
        effect->processReplacing (effect, inPtrs, outPtrs, kBlock);
    }

    std::vector<float> in[2] { std::vector<float> (kBlock), std::vector<float> (kBlock) };
    std::vector<float> out[2] { std::vector<float> (kBlock), std::vector<float> (kBlock) };
    float* inPtrs[2] = { in[0].data(), in[1].data() };
    float* outPtrs[2] = { out[0].data(), out[1].data() };
};

// The RMS of the output over the last half of eight blocks of the test signal.
float outputLevel (AEffect* effect)
{
    StereoBlock io;
    double sum = 0.0;
    for (int block = 0; block < 8; ++block)
    {
        io.process (effect, block);
        if (block >= 4)
            for (const auto& channel : io.out)
                for (float v : channel)
                    sum += (double) v * v;
    }
    return (float) std::sqrt (sum / (4.0 * 2 * kBlock));
}

// Polls the host parameter until it reads the value (the bundle's own message thread applies
// presets on its timer); false when it never did.
bool waitForParameter (AEffect* effect, int index, float value)
{
    return test_wait::eventually ([&] { return std::abs (effect->getParameter (effect, index) - value) < 1.0e-6f; });
}

void writeText (const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories (file.parent_path());
    std::ofstream (file) << text;
}

// A preset file that sets DMX channel 1 to the level, holding more after its values.
std::string presetText (const std::string& name, const char* level, const std::string& more = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" patch=\"1\" name=\""
           + name + "\" algoname=\"Pellaro\"><Params><Param nm=\"1\" v=\"" + level + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params>"
           + more + "</HarnwickPreset>\n";
}

// A public folder of its own for the bundle: shows b, A and a hidden one; A holds the bank "Bank"
// with presets "One" and "Two" that set DMX channel 1 to 0.25 and 0.75.
struct PublicFolderWithShows
{
    PublicFolderWithShows()
    {
        const char* old = std::getenv ("PELLARO_PUBLIC_DIR");
        saved = old != nullptr ? old : "";
        std::filesystem::create_directories (folder / "Shows/b");
        std::filesystem::create_directories (folder / "Shows/.hidden");
        const auto bank = folder / "Shows/A/Bank";
        for (auto [name, level] : { std::pair { "One", "0.25" }, std::pair { "Two", "0.75" } })
            writeText (bank / (std::string (name) + ".prt"), presetText (name, level));
        setenv ("PELLARO_PUBLIC_DIR", folder.c_str(), 1);
    }

    ~PublicFolderWithShows()
    {
        setenv ("PELLARO_PUBLIC_DIR", saved.c_str(), 1);
        std::filesystem::remove_all (folder);
    }

    std::filesystem::path folder = std::filesystem::path (testHome()) / "public-with-shows";
    std::string saved;
};
} // namespace

TEST (HostTest, Vst2InstrumentStartsItsEngineOnceAndUnloadsCleanly)
{
    void* lib = dlopen (PELLARO_VST2_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<Entry> (dlsym (lib, "VSTPluginMain"));
    ASSERT_NE (entry, nullptr);

    ASSERT_EQ (dmxDriverThreads (0), 0);
    AEffect* effect = openInstance (entry);
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (dmxDriverThreads (1), 1) << "the instance works and starts the driver";
    EXPECT_EQ (effect->magic, 0x56737450);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_TRUE ((effect->flags & effFlagsIsSynth) != 0);
    EXPECT_EQ (effect->dispatcher (effect, effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategSynth);

    char name[256] = {};
    effect->dispatcher (effect, effGetEffectName, 0, 0, name, 0);
    EXPECT_STREQ (name, "Pellaro (inst)");

    startProcessing (effect);

    StereoBlock io;
    // The working instance runs the shipped graph: the output is its response, finite and bounded.
    for (int block = 0; block < 8; ++block)
    {
        io.process (effect, block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                EXPECT_TRUE (std::isfinite (io.out[c][i]) && std::abs (io.out[c][i]) <= 4.0f)
                    << "block " << block << " channel " << c << " sample " << i;
    }

    // A second instance beside the first stays inert and passes audio through.
    AEffect* second = openInstance (entry);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (dmxDriverThreads (1), 1);
    startProcessing (second);
    io.process (second, 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
            ASSERT_FLOAT_EQ (io.out[c][i], testSignal (c, i)) << "second instance, channel " << c << " sample " << i;
    second->dispatcher (second, effMainsChanged, 0, 0, nullptr, 0);
    second->dispatcher (second, effClose, 0, 0, nullptr, 0);
    EXPECT_EQ (dmxDriverThreads (1), 1) << "closing the inert instance leaves the working one running";

    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
    EXPECT_EQ (dmxDriverThreads (0), 0) << "closing the instance stops the driver";
    dlclose (lib);
}

// The instrument created, run and deleted again and again in one process (tests/host/HostCyclesTest.cpp).
TEST (HostCycles, Vst2CreateRunDelete)
{
    void* lib = dlopen (PELLARO_VST2_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<Entry> (dlsym (lib, "VSTPluginMain"));
    ASSERT_NE (entry, nullptr);
    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        AEffect* effect = openInstance (entry);
        ASSERT_NE (effect, nullptr);
        EXPECT_EQ (dmxDriverThreads (1), 1) << "the instance works";
        startProcessing (effect);
        StereoBlock io;
        for (int block = 0; block < kBlocksPerCycle; ++block)
        {
            io.process (effect, block);
            EXPECT_TRUE (std::isfinite (io.out[0][0]) && std::isfinite (io.out[1][kBlock - 1])) << "block " << block;
        }
        effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
        closeInstance (effect);
        EXPECT_EQ (dmxDriverThreads (0), 0) << "closed: the engine stopped";
    }
    dlclose (lib);
}

TEST (HostTest, Vst2InstrumentHandsAControllingHostItsFunctionTable)
{
    PublicFolderWithShows publicFolder;
    void* lib = dlopen (PELLARO_VST2_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<Entry> (dlsym (lib, "VSTPluginMain"));
    auto legacyEntry = reinterpret_cast<Entry> (dlsym (lib, "main"));
    ASSERT_NE (entry, nullptr);
    ASSERT_NE (legacyEntry, nullptr);

    ASSERT_EQ (dmxDriverThreads (0), 0);
    AEffect* effect = openInstance (entry);
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->magic, 0x56737450);
    EXPECT_EQ (effect->uniqueID, CCONST ('L', 'z', 'k', 'I'));
    EXPECT_EQ (effect->version, 0x20301);
    const auto wanted = effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth;
    EXPECT_EQ (effect->flags & wanted, wanted);
    EXPECT_EQ (effect->flags & effFlagsCanDoubleReplacing, 0);
    EXPECT_EQ (effect->dispatcher (effect, effGetVendorVersion, 0, 0, nullptr, 0), 131841);
    char name[256] = {};
    effect->dispatcher (effect, effGetEffectName, 0, 0, name, 0);
    EXPECT_STREQ (name, "Pellaro (inst)");

    startProcessing (effect);

    ASSERT_NE (effect->user, nullptr);
    AEffect* second = openInstance (entry);
    AEffect* third = openInstance (legacyEntry);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (second->user, effect->user);
    EXPECT_EQ (third->user, effect->user);
    closeInstance (second);
    closeInstance (third);

    const auto& api = *static_cast<const VstApiTable*> (effect->user);
    EXPECT_EQ (api.getNumShows(), 0);
    // Setters from the host's thread are carried out by the plug-in's next pass; the getters answer
    // from the snapshot it then publishes.
    api.setLumorCtrlApi (nullptr);
    ASSERT_TRUE (test_wait::eventually ([&api] { return api.getNumShows() == 2; }));
    EXPECT_STREQ (api.getShowName (0), "A");
    EXPECT_STREQ (api.getShowName (1), "b");
    EXPECT_EQ (api.getHwSerial(), 0);

    const int channelOne = parameterNamed (effect, "1");
    ASSERT_GE (channelOne, 0);
    api.loadShow ("A");
    ASSERT_TRUE (test_wait::eventually ([&api] { return std::string (api.getLoadedShow()) == "A" && api.getNumBanks() == 1; }));
    EXPECT_STREQ (api.getBankName (0), "Bank");
    EXPECT_EQ (api.getNumPresets ("Bank"), 2);
    ASSERT_TRUE (waitForParameter (effect, channelOne, 0.25f)) << "the show load applies its first preset";

    // The volume reaches the audio: the loud setting is far above the quiet one.
    // Each setting is carried out by the plug-in's next pass.
    const float unity = outputLevel (effect);
    api.setVolume (-30.0f);
    ASSERT_TRUE (test_wait::eventually ([&] { return outputLevel (effect) < 0.1f * unity; })) << unity;
    const float quiet = outputLevel (effect);
    api.setVolume (6.0f);
    EXPECT_TRUE (test_wait::eventually ([&] { return outputLevel (effect) > 10.0f * quiet; })) << quiet;

    api.loadPreset ("Bank", "Two", 0.0f);
    ASSERT_TRUE (waitForParameter (effect, channelOne, 0.75f));
    // The host's copy of the state follows in the same pass, just after the parameters.
    EXPECT_TRUE (test_wait::eventually ([&] { return stateChunk (effect).find ("nm=\"1\" v=\"0.75\"") != std::string::npos; }));

    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    closeInstance (effect);
    EXPECT_EQ (dmxDriverThreads (0), 0);
    dlclose (lib);
}

TEST (HostTest, Vst2EditorOpensInTheHostsWindowAndClosesCleanly)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs one)";
    HostWindow host;
    ASSERT_NE (host.display, nullptr);

    void* lib = dlopen (PELLARO_VST2_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<Entry> (dlsym (lib, "VSTPluginMain"));
    ASSERT_NE (entry, nullptr);
    AEffect* effect = openInstance (entry);
    ASSERT_NE (effect, nullptr);
    startProcessing (effect);

    ERect* rect = nullptr;
    effect->dispatcher (effect, effEditGetRect, 0, 0, &rect, 0);
    ASSERT_NE (rect, nullptr);
    EXPECT_EQ (rect->right - rect->left, 1200);
    EXPECT_EQ (rect->bottom - rect->top, 700);
    effect->dispatcher (effect, effEditOpen, 0, 0, reinterpret_cast<void*> (host.window), 0);

    // The host's idle calls let the bundle build and paint its window inside the host's; what the
    // server then holds at the control strip is the interface's colour, not the host's black.
    const auto drawn = [&] {
        effect->dispatcher (effect, effEditIdle, 0, 0, nullptr, 0);
        const Window editor = host.child();
        return editor != 0 && host.pixel (editor, 1100, 340) != 0;
    };
    bool painted = false;
    for (int wait = 0; wait < 2000 && ! (painted = drawn()); ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_TRUE (painted) << "the editor's window in the host's, drawn";

    effect->dispatcher (effect, effEditClose, 0, 0, nullptr, 0);
    XSync (host.display, False);
    EXPECT_EQ (host.child(), 0u) << "closed: the editor's window is gone";
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    closeInstance (effect);
    EXPECT_EQ (dmxDriverThreads (0), 0);
    dlclose (lib);
}


TEST (HostTest, Vst2WithoutItsEditorPutsNoWindowOnTheServer)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs one)";
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto before = drawableTopWindows (display);

    void* lib = dlopen (PELLARO_VST2_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<Entry> (dlsym (lib, "VSTPluginMain"));
    ASSERT_NE (entry, nullptr);
    AEffect* effect = openInstance (entry);
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (dmxDriverThreads (1), 1) << "the instance works";
    startProcessing (effect);
    StereoBlock io;
    for (int block = 0; block < 20; ++block)
        io.process (effect, block);
    // Time for the bundle's message thread to run what the start-up posted there.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto during = drawableTopWindows (display);
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    closeInstance (effect);
    dlclose (lib);
    EXPECT_EQ (during, before) << "the working instance, its renderer and pixel mapper made no window";
    XCloseDisplay (display);
}

// What a copy of this program does for the test below, in the home and public folder it is given:
// opens the instrument, writes the loaded show's banks and presets to its output as a controlling
// host sees them ("loaded show: Bank/Good"), runs a few blocks and closes it.
TEST (StoredShowCopy, DISABLED_OpenTheInstrument)
{
    void* lib = dlopen (PELLARO_VST2_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<Entry> (dlsym (lib, "VSTPluginMain"));
    ASSERT_NE (entry, nullptr);
    AEffect* effect = openInstance (entry);
    ASSERT_NE (effect, nullptr);
    startProcessing (effect);
    ASSERT_NE (effect->user, nullptr);
    const auto& api = *static_cast<const VstApiTable*> (effect->user);
    ASSERT_TRUE (test_wait::eventually ([&api] { return api.getNumBanks() > 0; }));
    std::string listed = "loaded show:";
    for (int b = 0; b < api.getNumBanks(); ++b)
        for (int p = 0; p < api.getNumPresets (api.getBankName (b)); ++p)
            listed += std::string (" ") + api.getBankName (b) + "/" + api.getPresetName (api.getBankName (b), p);
    std::printf ("%s\n", listed.c_str());
    StereoBlock io;
    for (int block = 0; block < 8; ++block)
        io.process (effect, block);
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    closeInstance (effect);
    dlclose (lib);
}

// A show whose preset, bank file and universe configuration nest 100,000 levels deep (a reader that
// recursed through them would end the host's stack) opens as the stored show when the instrument
// opens: without those files, each named with the reason. A settings file that deep is set aside
// and the default show, as deep, opens the same way. Each runs in a copy of this program with a
// home of its own: the settings are read once per process, and a crash must not end this test.
TEST (HostTest, Vst2OpensAStoredShowWhoseFilesNestTooDeep)
{
    std::string open, close;
    for (int i = 0; i < 100000; ++i)
        open += "<n>", close += "</n>";
    const auto deep = open + close;
    for (const bool deepSettings : { false, true })
    {
        SCOPED_TRACE (deepSettings ? "settings nested too deep" : "stored show");
        const auto home = std::filesystem::path (testHome()) / (deepSettings ? "deep-settings" : "deep-show");
        const auto show = home / "public" / (deepSettings ? "Presets" : "Shows/Deep");
        writeText (show / "Bank/Good.prt", presetText ("Good", "0.25"));
        writeText (show / "Bank/Deep.prt", presetText ("Deep", "0.75", deep));
        writeText (show / "Bank/bank.xml", "<CmPresetBank>" + deep + "</CmPresetBank>");
        writeText (show / "DmxConfig.xml", "<DmxUniverse>" + deep + "</DmxUniverse>");
        const auto settings = home / ".Pellaro/Pellaro.settings";
        writeText (settings, deepSettings ? "<PROPERTIES>" + deep + "</PROPERTIES>"
                                          : "<PROPERTIES><VALUE name=\"currentShow\" val=\"Deep\"/></PROPERTIES>");

        const auto log = (home / "host.log").string();
        const auto copy = startCopy ({ "--gtest_also_run_disabled_tests", "--gtest_filter=StoredShowCopy.*" }, log,
                                     { "PELLARO_HOST_TEST_HOME=" + home.string() });
        ASSERT_GT (copy, 0);
        const auto failure = copyFailure (copy);
        const auto output = contentsOf (log);
        EXPECT_EQ (failure, "") << output;
        EXPECT_NE (output.find ("loaded show: Bank/Good\n"), std::string::npos) << output;
        for (const auto* file : { "Bank/Deep.prt", "Bank/bank.xml", "DmxConfig.xml" })
            EXPECT_TRUE (namesPlaceAndReason (output, (show / file).string(), "it is nested deeper than 256 levels")) << file << " named in:\n" << output;
        EXPECT_TRUE (std::filesystem::exists (show / "DmxConfig.xml.bak"));
        if (deepSettings)
        {
            EXPECT_TRUE (std::regex_search (output, std::regex ("could not be read \\(line 1, column [0-9]+: it is nested deeper than 256 levels\\): "
                                                                 + regexQuoted (settings.string()) + " is kept as")))
                << output;
            EXPECT_TRUE (std::filesystem::exists (home / ".Pellaro/Pellaro.settings.bak"));
        }
    }
}
