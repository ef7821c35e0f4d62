// A controlling host on the built VST2 instrument, loaded the way such a host does (dlopen and its
// entry point), calling from threads of its own: what it hears from its calls, when its calls come
// faster than the instrument carries them out, and while it closes the effect.
// Compiled alone: fst's types at file scope, and JUCE's declare an AEffect of their own.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "host/PresetFiles.h"
#include "host/ProcessState.h"
#include "host/RecordingVst2Host.h"
#include "host/TestSignal.h"
#include "plugin/vst2/Vst2Opcodes.h"
#include "services/ControllerHostApi.h"
#include "support/Eventually.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace hosttest;

namespace
{
namespace fs = std::filesystem;

// The default show's bank "Home" and the show "Other".
struct PublicFolderWithShows : PublicFolderOfItsOwn
{
    explicit PublicFolderWithShows (const std::string& name = "public-with-shows-for-a-controller")
        : PublicFolderOfItsOwn (name)
    {
        writeText (folder / "Presets/Home/H1.prt", presetFile ("H1", "0.25"));
        writeText (folder / "Shows/Other/Bank/O1.prt", presetFile ("O1", "0.5"));
    }
};

// And the show "Latched", whose one preset is latched: its load waits in opening it until the
// test releases it.
struct PublicFolderWithALatchedShow : PublicFolderWithShows
{
    PublicFolderWithALatchedShow() : PublicFolderWithShows ("public-with-a-latched-show")
    {
        latched.emplace (folder / "Shows/Latched/Bank/L1.prt", presetFile ("L1", "0.5"));
    }

    ~PublicFolderWithALatchedShow() { latched.reset(); }

    std::optional<LatchedPreset> latched;
};

// The instrument, opened and prepared by the host on this thread.
struct OpenInstrument
{
    OpenInstrument()
    {
        const auto entry = loadForRecording (PELLARO_VST2_SO, lib);
        if (entry == nullptr)
            return;
        effect = entry (reinterpret_cast<audioMasterCallback> (&recordingHost));
        if (effect == nullptr)
            return;
        hostDispatch (effect, effOpen);
        hostDispatch (effect, effSetSampleRate, 0, 0, nullptr, (float) kSampleRate);
        hostDispatch (effect, effSetBlockSize, 0, kBlock);
        hostDispatch (effect, effMainsChanged, 0, 1);
        api = static_cast<const VstApiTable*> (effect->user);
    }

    ~OpenInstrument()
    {
        close();
        if (lib != nullptr)
            dlclose (lib);
    }

    void close()
    {
        if (effect == nullptr)
            return;
        hostDispatch (effect, effMainsChanged, 0, 0);
        hostDispatch (effect, effClose);
        effect = nullptr;
    }

    // The output's mean square over a few blocks of the test signal, once the graph has settled.
    double outputPower()
    {
        std::vector<float> in[2] { std::vector<float> (kBlock), std::vector<float> (kBlock) };
        std::vector<float> out[2] { std::vector<float> (kBlock), std::vector<float> (kBlock) };
        float* inPtrs[2] = { in[0].data(), in[1].data() };
        float* outPtrs[2] = { out[0].data(), out[1].data() };
        double sum = 0.0;
        for (int block = 0; block < 24; ++block, ++blocksPlayed)
        {
            fill (inPtrs, 2, blocksPlayed * kBlock, kBlock);
            effect->processReplacing (effect, inPtrs, outPtrs, kBlock);
            if (block >= 16)
                for (int i = 0; i < kBlock; ++i)
                    sum += (double) out[0][i] * out[0][i];
        }
        return sum / (8.0 * kBlock);
    }

    void* lib = nullptr;
    AEffect* effect = nullptr;
    const VstApiTable* api = nullptr;
    int blocksPlayed = 0;
};

template <class Calls>
void onAThreadOfItsOwn (Calls calls)
{
    std::thread (calls).join();
}

// The shows the getters list now.
std::vector<std::string> showsListed (const VstApiTable& api)
{
    std::vector<std::string> names;
    for (int i = 0; i < api.getNumShows(); ++i)
        names.push_back (api.getShowName (i) != nullptr ? api.getShowName (i) : "(null)");
    return names;
}

// Moves another public folder, holding the show "Replacement", into the public folder's place; the
// folder it replaced goes to the path returned.
std::string replacePublicFolder (const fs::path& folder)
{
    const auto moved = folder.string() + "-moved";
    const auto next = folder.string() + "-next";
    fs::remove_all (moved);
    fs::remove_all (next);
    writeText (fs::path (next) / "Shows/Replacement/Bank/R1.prt", presetFile ("R1", "0.5"));
    fs::rename (folder, moved);
    fs::rename (next, folder);
    return moved;
}
} // namespace

// The attach is seen by the next call on the host's thread. While the instrument's message thread
// is held inside a show switch, a flood of calls fills the queue and the rest are dropped; the
// volume sent last still arrives once the switch ends, and so do later volumes sent on the emptied
// queue, the same value again too (heard in the instrument's output: -30 dB is far quieter).
TEST (ControllerHostVst2, AttachIsSeenAtOnceAndTheLatestVolumeArrivesThroughAFullQueue)
{
    PublicFolderWithALatchedShow publicFolder;
    ASSERT_TRUE (publicFolder.latched->ready()) << "the latched preset";
    OpenInstrument instrument;
    ASSERT_NE (instrument.effect, nullptr) << dlerror();
    const auto& api = *instrument.api;

    int shows = -1;
    std::string first, second;
    onAThreadOfItsOwn ([&] {
        api.setLumorCtrlApi (nullptr);
        shows = api.getNumShows();
        first = api.getShowName (0) != nullptr ? api.getShowName (0) : "";
        second = api.getShowName (1) != nullptr ? api.getShowName (1) : "";
        api.setVolume (0.0f);
    });
    EXPECT_EQ (shows, 2);
    EXPECT_EQ (first, "Latched");
    EXPECT_EQ (second, "Other");
    ASSERT_TRUE (test_wait::eventually ([&] { return instrument.outputPower() > 1e-3; })) << "the signal at 0 dB";
    const double loud = instrument.outputPower();

    onAThreadOfItsOwn ([&] { api.loadShow ("Latched"); });
    ASSERT_TRUE (test_wait::eventually ([&] { return publicFolder.latched->reached(); })) << "the switch reached the latch";
    std::vector<std::thread> flood;
    for (int t = 0; t < 8; ++t)
        flood.emplace_back ([&api, t] {
            for (int call = 0; call < 2 * controller_host::kCallsWaiting; ++call)
            {
                call % 2 == 0 ? api.freezeOutput() : api.unfreezeOutput();
                api.setVolume ((float) (t + call % 30));
                api.setTempo (100.0f + (float) call);
            }
        });
    for (auto& t : flood)
        t.join();
    onAThreadOfItsOwn ([&] {
        api.setVolume (-30.0f);
        api.setTempo (150.0f);
    });
    ASSERT_TRUE (publicFolder.latched->release());
    ASSERT_TRUE (test_wait::eventually ([&] { return std::strcmp (api.getLoadedShow(), "Latched") == 0; }));

    const auto quiet = [&] { return instrument.outputPower() < loud * 0.01; };
    EXPECT_TRUE (test_wait::eventually (quiet)) << "the volume sent last, -30 dB, after the flood";
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        onAThreadOfItsOwn ([&] { api.setVolume (0.0f); });
        EXPECT_TRUE (test_wait::eventually ([&] { return instrument.outputPower() > loud * 0.5; })) << "0 dB again";
        onAThreadOfItsOwn ([&] { api.setVolume (-30.0f); });
        EXPECT_TRUE (test_wait::eventually (quiet)) << "-30 dB again, on an empty queue";
    }

    // The show a later start-up loads is the one loaded last: the default show, not the latch.
    onAThreadOfItsOwn ([&] { api.loadShow ("Default Show"); });
    EXPECT_TRUE (test_wait::eventually ([&] { return std::strcmp (api.getLoadedShow(), "Default Show") == 0; }));
}

// Eight threads call setters without pause, the audio thread calls them between its blocks, and
// short-lived threads call once and end, while the host stops its audio and closes the effect: the
// close returns while they all still call (a watchdog stops them should it wait for them; it never
// has to), and their calls after the close do nothing.
TEST (ControllerHostVst2, CallersThatNeverPauseHoldNotTheClose)
{
    PublicFolderWithShows publicFolder;
    OpenInstrument instrument;
    ASSERT_NE (instrument.effect, nullptr) << dlerror();
    const auto& api = *instrument.api;
    onAThreadOfItsOwn ([&] { api.setLumorCtrlApi (nullptr); });

    std::atomic<bool> stop { false };
    std::atomic<long> calls { 0 };
    // Every fourth call a show switch, which takes the message thread far longer than the callers
    // take to fill the queue again.
    const auto someSetter = [&api] (int n) {
        switch (n % 8)
        {
            case 0: api.setTempo (100.0f + (float) (n % 50)); break;
            case 1: api.setVolume ((float) (n % 30) - 15.0f); break;
            case 2: api.loadPreset ("Bank", "O1", 0.0f); break;
            case 3: api.freezeOutput(); break;
            case 4: api.loadShow ("Other"); break;
            case 5: api.unfreezeOutput(); break;
            case 6: api.setLumorCtrlApi (nullptr); break;
            default: api.loadShow ("Default Show"); break;
        }
    };
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t)
        callers.emplace_back ([&, t] {
            for (int n = t; ! stop; ++n, ++calls)
                someSetter (n);
        });
    {
        std::atomic<bool> audioStop { false };
        std::thread audio ([&] {
            std::vector<float> buffers[4] { std::vector<float> (kBlock), std::vector<float> (kBlock),
                                            std::vector<float> (kBlock), std::vector<float> (kBlock) };
            float* in[2] = { buffers[0].data(), buffers[1].data() };
            float* out[2] = { buffers[2].data(), buffers[3].data() };
            for (int block = 0; ! audioStop; ++block)
            {
                fill (in, 2, block * kBlock, kBlock);
                instrument.effect->processReplacing (instrument.effect, in, out, kBlock);
                for (int n = block; n < block + 7; ++n)
                    someSetter (n);
            }
        });
        for (int t = 0; t < 50; ++t)
            std::thread ([&, t] { someSetter (t); }).join();
        while (calls < 20000)
            std::this_thread::yield();
        audioStop = true;
        audio.join();
    }

    test_wait::Watchdog watchdog ([&] { stop = true; });
    instrument.close();
    const bool rescued = watchdog.callReturned();
    const long afterClose = calls;
    const bool stillCalling = test_wait::eventually ([&] { return calls > afterClose + 10000; });
    stop = true;
    for (auto& t : callers)
        t.join();

    EXPECT_FALSE (rescued) << "the close waited for the callers to stop";
    EXPECT_TRUE (stillCalling) << "the callers went on after the close";
    EXPECT_EQ (dmxDriverThreads (0), 0) << "the working instance ended";
}

// The public folder replaced while the instrument runs (another folder moved into its place): the
// next attach on the host's thread lists the shows of the folder now at the path, not those it
// listed before, and they load.
TEST (ControllerHostVst2, AnAttachAfterThePublicFolderWasReplacedListsTheShowsAtItsPath)
{
    PublicFolderWithShows publicFolder ("public-replaced-under-a-controller");
    OpenInstrument instrument;
    ASSERT_NE (instrument.effect, nullptr) << dlerror();
    const auto& api = *instrument.api;
    const auto attachedShows = [&api] {
        api.setLumorCtrlApi (nullptr);
        return showsListed (api);
    };
    EXPECT_EQ (attachedShows(), std::vector<std::string> { "Other" });

    const auto moved = replacePublicFolder (publicFolder.folder);
    EXPECT_EQ (attachedShows(), std::vector<std::string> { "Replacement" });
    api.loadShow ("Replacement");
    EXPECT_TRUE (test_wait::eventually ([&] { return std::strcmp (api.getLoadedShow(), "Replacement") == 0; }));
    instrument.close();
    fs::remove_all (moved);
}

// A host with one thread for everything (it plays blocks and calls the table between them), so its
// attaches are carried out by the instrument's message thread after they return: the public folder
// replaced while it plays, then removed. Once the instrument has seen the folder at the path change,
// the list answers what is there without a new attach: the next attach (queued again) lists the new
// folder's shows, not those of the folder it attached to before, and one of them loads; with the
// folder gone it lists none.
TEST (ControllerHostVst2, AnAttachFromAHostsOnlyThreadAfterThePublicFolderWasReplacedListsTheShowsAtItsPath)
{
    PublicFolderWithShows publicFolder ("public-replaced-under-a-one-thread-host");
    OpenInstrument instrument;
    ASSERT_NE (instrument.effect, nullptr) << dlerror();
    const auto& api = *instrument.api;
    const auto shows = [&api] { return showsListed (api); };
    // The host's thread plays a block between its calls, as its loop does.
    const auto playingUntil = [&instrument] (auto condition) {
        return test_wait::eventually ([&] {
            instrument.outputPower();
            return condition();
        });
    };
    api.setLumorCtrlApi (nullptr); // before the first block: carried out at once
    ASSERT_EQ (shows(), std::vector<std::string> { "Other" });
    instrument.outputPower();

    const auto moved = replacePublicFolder (publicFolder.folder);
    EXPECT_TRUE (playingUntil ([&] { return shows() == std::vector<std::string> { "Replacement" }; }))
        << "the list after the replacement: " << (shows().empty() ? "none" : shows().front());
    api.setLumorCtrlApi (nullptr);
    EXPECT_EQ (shows(), std::vector<std::string> { "Replacement" }) << "the attach after the replacement";
    api.loadShow ("Replacement");
    EXPECT_TRUE (playingUntil ([&] { return std::strcmp (api.getLoadedShow(), "Replacement") == 0; }));

    fs::remove_all (moved);
    fs::rename (publicFolder.folder, moved);
    EXPECT_TRUE (playingUntil ([&] { return shows().empty(); })) << "the list once the folder is gone";
    api.setLumorCtrlApi (nullptr);
    EXPECT_TRUE (shows().empty()) << "the attach once the folder is gone";
    instrument.close();
    fs::remove_all (moved);
}
