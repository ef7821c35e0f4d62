// "Set, save, close": a plain host loads the built VST2 instrument (dlopen and its entry point),
// sets parameters and saves the state right after, without waiting for anything in between. Every
// save holds every value set before it: first channels and the grand master on a quiet show, then
// the grand master while a controlling host queues a show switch every 50 ms.
// Compiled alone: fst's AEffect and JUCE's may not meet in one translation unit.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include "plugin/vst2/Vst2Opcodes.h"

#include "host/PresetFiles.h"
#include "host/ProcessState.h"
#include "host/RecordingVst2Host.h"
#include "services/ControllerHostApi.h"
#include "support/Eventually.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

using namespace hosttest;

namespace
{
constexpr int kRounds = 40;

// Shows "A" and "B" of a public folder of the test's own, each one bank of one preset.
struct PublicFolderWithShows : PublicFolderOfItsOwn
{
    PublicFolderWithShows() : PublicFolderOfItsOwn ("public-with-shows")
    {
        for (const char* show : { "A", "B" })
        {
            const auto bank = folder / "Shows" / show / "Bank";
            writeText (bank / "P.prt", presetFile ("P", "0.5"));
            writeText (bank / "bank.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CmPresetBank><Order>"
                                          "<Preset name=\"P\" crossfade=\"0.0\"/></Order><Tempo val=\"120.0\"/>"
                                          "<BankOrder val=\"0\"/></CmPresetBank>\n");
        }
    }
};

std::string chunkOf (AEffect* effect, int currentProgramOnly)
{
    void* data = nullptr;
    const auto size = effect->dispatcher (effect, effGetChunk, currentProgramOnly, 0, &data, 0);
    return data != nullptr && size > 0 ? std::string (static_cast<const char*> (data), (size_t) size) : std::string();
}

// The host index of each parameter name.
std::map<std::string, int> indexesByName (AEffect* effect)
{
    std::map<std::string, int> indexes;
    for (int i = 0; i < effect->numParams; ++i)
    {
        char name[256] = {};
        effect->dispatcher (effect, effGetParamName, i, 0, name, 0);
        indexes.emplace (name, i);
    }
    return indexes;
}

// A value the state writes exactly as its text: a multiple of 1/64 (the channels and the grand
// master take the host's 0..1 as they are).
float valueOfRound (int round)
{
    return (float) (round % 63 + 1) / 64.0f;
}

// Whether the state holds the parameter at that value.
bool holds (const std::string& chunk, const std::string& name, float value)
{
    char text[32];
    std::snprintf (text, sizeof text, "%g", (double) value);
    return chunk.find ("<Param nm=\"" + name + "\" v=\"" + text + "\"") != std::string::npos;
}
} // namespace

TEST (HostTest, Vst2SaveRightAfterASetHoldsEveryValueSet)
{
    PublicFolderWithShows publicFolder;
    void* lib = nullptr;
    const auto entry = loadForRecording (PELLARO_VST2_SO, lib);
    ASSERT_NE (entry, nullptr) << dlerror();
    AEffect* effect = entry (&recordingHost);
    ASSERT_NE (effect, nullptr);
    openToPlay (effect);
    const auto indexes = indexesByName (effect);
    ASSERT_EQ (indexes.count ("Grand Master"), 1u);
    ASSERT_EQ (indexes.count ("40"), 1u);
    const int master = indexes.at ("Grand Master");

    // A quiet show: channel r and the grand master each round, then the save, both forms in turn.
    int roundsHeld = 0;
    std::string firstMissed;
    for (int r = 0; r < kRounds; ++r)
    {
        effect->setParameter (effect, indexes.at (std::to_string (r + 1)), valueOfRound (r));
        effect->setParameter (effect, master, valueOfRound (r + 7));
        const auto chunk = chunkOf (effect, r % 2);
        bool all = holds (chunk, "Grand Master", valueOfRound (r + 7));
        for (int c = 0; c <= r; ++c)
            all = all && holds (chunk, std::to_string (c + 1), valueOfRound (c));
        roundsHeld += all ? 1 : 0;
        if (! all && firstMissed.empty())
            firstMissed = "round " + std::to_string (r) + ":\n" + chunk;
    }
    EXPECT_EQ (roundsHeld, kRounds) << firstMissed;

    // A controlling host that queues a show switch every 50 ms, faster than a pass carries them out
    // on a busy machine; the grand master stays what the host set through every switch.
    const auto& api = *static_cast<const VstApiTable*> (effect->user);
    api.setLumorCtrlApi (nullptr);
    ASSERT_EQ (api.getNumShows(), 2);
    std::atomic<bool> stop { false };
    std::atomic<int> switchesSeen { 0 };
    std::thread controller ([&] {
        for (int n = 0; ! stop; ++n)
        {
            switchesSeen += std::string (api.getLoadedShow()) != "Default Show" ? 1 : 0;
            api.loadShow (n % 2 == 0 ? "A" : "B");
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    });
    roundsHeld = 0;
    firstMissed.clear();
    // The rounds go on until a switch has been seen among them, however slowly the machine loads shows.
    const auto giveUp = std::chrono::steady_clock::now() + test_wait::generousBound;
    int r = 0;
    for (; r < kRounds || (switchesSeen.load() == 0 && std::chrono::steady_clock::now() < giveUp); ++r)
    {
        effect->setParameter (effect, master, valueOfRound (r));
        const auto chunk = chunkOf (effect, r % 2);
        if (holds (chunk, "Grand Master", valueOfRound (r)))
            ++roundsHeld;
        else if (firstMissed.empty())
            firstMissed = "round " + std::to_string (r) + ":\n" + chunk;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    stop = true;
    controller.join();
    EXPECT_EQ (roundsHeld, r) << firstMissed;
    EXPECT_GT (switchesSeen.load(), 0) << "the shows switched meanwhile";

    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
    EXPECT_EQ (dmxDriverThreads (0), 0);
    dlclose (lib);
}
