// A controlling host drives the built VST2 instrument through its function table while a big show
// (40 banks of 2,500 presets) loads: it loads the bundle the way such a host does (dlopen and its
// entry point) and calls from its own threads, never from the bundle's message thread.
// Compiled alone: fst's AEffect and JUCE's may not meet in one translation unit.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fst.h>

#include "host/PresetFiles.h"
#include "host/ProcessState.h"
#include "services/ControllerHostApi.h"
#include "support/Eventually.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

using namespace hosttest;

namespace
{
namespace fs = std::filesystem;

constexpr int kBigBanks = 40, kBigPresets = 2500;

std::string numbered (const char* prefix, int n, int digits)
{
    auto text = std::to_string (n);
    return prefix + std::string ((size_t) std::max (0, digits - (int) text.size()), '0') + text;
}

// A public folder of its own: the default show's bank "Home" with presets H1 and H2, and the show
// "Big": banks Bank00 .. Bank39 of presets P0000 .. P2499, every preset file a hard link to one small
// file but the first, a latched one: the show's load waits in opening it until the test releases it
// (a latch the message thread meets in the middle of the switch).
struct PublicFolderWithABigShow : PublicFolderOfItsOwn
{
    PublicFolderWithABigShow() : PublicFolderOfItsOwn ("public-with-a-big-show")
    {
        writeText (folder / "Presets/Home/H1.prt", presetFile ("H1", "0.25"));
        writeText (folder / "Presets/Home/H2.prt", presetFile ("H2", "0.75"));
        for (int b = 0; b < kBigBanks; ++b)
        {
            // One file a bank: a file system limits the links to one file (ext4: 65,000).
            const auto original = folder / "originals" / (numbered ("Bank", b, 2) + ".prt");
            writeText (original, presetFile ("P", "0.5"));
            const auto bank = folder / "Shows/Big" / numbered ("Bank", b, 2);
            fs::create_directories (bank);
            for (int p = b == 0 ? 1 : 0; p < kBigPresets; ++p)
                fs::create_hard_link (original, bank / (numbered ("P", p, 4) + ".prt"));
        }
        latched.emplace (folder / "Shows/Big/Bank00/P0000.prt", presetFile ("P", "0.5"));
    }

    ~PublicFolderWithABigShow() { EXPECT_TRUE (latched->release()); }

    std::optional<LatchedPreset> latched;
};

VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

using Entry = AEffect* (*) (audioMasterCallback);
} // namespace

TEST (ControllerHostBigShow, CallsAnswerAtOnceAndTrulyWhileAShowLoads)
{
    PublicFolderWithABigShow publicFolder;
    ASSERT_TRUE (publicFolder.latched->ready()) << "the latched preset";
    void* lib = dlopen (PELLARO_VST2_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<Entry> (dlsym (lib, "VSTPluginMain"));
    ASSERT_NE (entry, nullptr);
    AEffect* effect = entry (reinterpret_cast<audioMasterCallback> (&hostCallback));
    ASSERT_NE (effect, nullptr);
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0);
    const auto& api = *static_cast<const VstApiTable*> (effect->user);

    // The attach from the host's thread is seen by its next call.
    api.setLumorCtrlApi (nullptr);
    ASSERT_EQ (api.getNumShows(), 1);
    EXPECT_STREQ (api.getShowName (0), "Big");
    EXPECT_STREQ (api.getLoadedShow(), "Default Show");
    ASSERT_EQ (api.getNumBanks(), 1);
    const char* home = api.getBankName (0);
    ASSERT_STREQ (home, "Home");
    EXPECT_EQ (api.getNumPresets ("Home"), 2);

    // The switch, up to the latch: the message thread opens the latched preset and waits there.
    api.loadShow ("Big");
    ASSERT_TRUE (test_wait::eventually ([&] { return publicFolder.latched->reached(); })) << "the load reached the latch";

    // Getters on the host's thread meanwhile: the show before the switch, whole.
    int oldShow = 0;
    for (int call = 0; call < 1000; ++call)
    {
        const int banks = api.getNumBanks();
        const char* first = api.getBankName (0);
        const int presets = api.getNumPresets ("Home");
        if (banks == 1 && first == home && presets == 2 && std::strcmp (api.getLoadedShow(), "Default Show") == 0)
            ++oldShow;
    }
    EXPECT_EQ (oldShow, 1000);

    // Setters from a second thread return while the message thread waits at the latch.
    std::atomic<bool> settersReturned { false };
    std::thread setters ([&]
    {
        api.setTempo (128.0f);
        api.setVolume (0.0f);
        api.loadPreset ("Bank01", "P0001", 0.0f);
        api.freezeOutput();
        api.unfreezeOutput();
        settersReturned = true;
    });
    test_wait::eventually ([&] { return settersReturned.load(); });
    EXPECT_TRUE (settersReturned) << "the setters did not wait for the message thread";
    EXPECT_STREQ (api.getLoadedShow(), "Default Show") << "the latch still holds the switch";
    EXPECT_TRUE (publicFolder.latched->release());
    setters.join();

    // While the switch runs and after it: the old show's counts or the new one's, never none.
    int calls = 0, wrong = 0, newShow = 0;
    const auto settled = test_wait::eventually ([&]
    {
        for (int call = 0; call < 10; ++call, ++calls)
        {
            const int banks = api.getNumBanks();
            const char* first = api.getBankName (0);
            const int presets = first != nullptr ? api.getNumPresets (first) : -1;
            const bool old = banks == 1 && first != nullptr && std::strcmp (first, "Home") == 0;
            const bool big = banks == kBigBanks && first != nullptr && std::strcmp (first, "Bank00") == 0;
            if (! old && ! big)
                ++wrong;
            // The presets come from a later call: the bank may be gone, never short.
            if (presets != 0 && presets != (old ? 2 : kBigPresets))
                ++wrong;
            newShow += big ? 1 : 0;
        }
        return calls >= 1000 && newShow > 0 && std::strcmp (api.getLoadedShow(), "Big") == 0;
    });
    EXPECT_TRUE (settled);
    EXPECT_EQ (wrong, 0) << "of " << calls << " calls";

    EXPECT_EQ (api.getNumBanks(), kBigBanks);
    EXPECT_STREQ (api.getBankName (kBigBanks - 1), "Bank39");
    EXPECT_EQ (api.getNumPresets ("Bank00"), kBigPresets) << "the latched preset too";
    EXPECT_EQ (api.getNumPresets ("Bank39"), kBigPresets);
    EXPECT_STREQ (api.getPresetName ("Bank39", kBigPresets - 1), "P2499");
    EXPECT_EQ (api.getPresetName ("Bank39", kBigPresets), nullptr);
    EXPECT_STREQ (home, "Home") << "a text read before the switch, after other texts were read";

    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
    EXPECT_EQ (dmxDriverThreads (0), 0);
    dlclose (lib);
}
