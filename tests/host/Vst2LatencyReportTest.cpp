// Compiled alone: fst's types at file scope, and JUCE's declare an AEffect of their own.
// The test's compressor instrument (cmake/PellaroPlugins.cmake: the VST2 bundle with a compressor
// between the graph's ends, its "Oversample" switch the one host parameter) in the recording host.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "host/RecordingVst2Host.h"
#include "host/TestSignal.h"
#include "plugin/vst2/Vst2Opcodes.h"
#include "support/Eventually.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace hosttest;

namespace
{
// The host's idle calls on this thread until it heard "I/O changed" (after the first `from` calls)
// with a delay wanted; whether it heard it on this thread.
template <class Wanted>
bool idleUntilIOChanged (AEffect* effect, size_t from, Wanted wanted)
{
    return test_wait::eventually ([&] {
        hostDispatch (effect, effEditIdle);
        const auto heard = callsSoFar();
        for (size_t i = from; i < heard.size(); ++i)
            if (heard[i].opcode == audioMasterIOChanged && wanted (heard[i].delay))
                return heard[i].thread == std::this_thread::get_id();
        return false;
    });
}

void prepare (AEffect* effect)
{
    hostDispatch (effect, effSetSampleRate, 0, 0, nullptr, (float) kSampleRate);
    hostDispatch (effect, effSetBlockSize, 0, kBlock);
    hostDispatch (effect, effMainsChanged, 0, 1);
}
} // namespace

// The switch, turned by the host while its audio thread plays, reaches the host as "I/O changed" on
// the host's own thread at its next call, with the new delay in the effect record; on and off again.
// No call of the instrument's ever reaches the host on a thread it does not know.
TEST (HostTest, Vst2OversampleSwitchedWhilePlayingReportsTheNewDelayOnTheHostsThread)
{
    void* lib = nullptr;
    const auto entry = loadForRecording (PELLARO_COMPRESSOR_VST2_SO, lib);
    ASSERT_NE (lib, nullptr) << dlerror();
    ASSERT_NE (entry, nullptr);
    const auto hostThread = std::this_thread::get_id();

    AEffect* effect = nullptr;
    {
        const InsideHostsCall inside;
        effect = entry (reinterpret_cast<audioMasterCallback> (&recordingHost));
    }
    ASSERT_NE (effect, nullptr);
    hostDispatch (effect, effOpen);
    ASSERT_EQ (effect->numParams, 1);
    char name[256] = {};
    hostDispatch (effect, effGetParamName, 0, 0, name);
    EXPECT_STREQ (name, "Oversample");
    prepare (effect);
    EXPECT_EQ (effect->initialDelay, 64) << "through the compressor, not oversampling";

    const auto hears = [&] (size_t from, auto wanted) { return idleUntilIOChanged (effect, from, wanted); };
    int oversampling = 0;
    {
        Vst2Playing audio (effect);
        {
            const InsideHostsCall inside;
            effect->setParameter (effect, 0, 1.0f);
        }
        EXPECT_TRUE (hears (0, [] (int delay) { return delay > 64; })) << "the oversampler's delay, on the host's thread";
        oversampling = effect->initialDelay;
        EXPECT_GT (oversampling, 64);
        const auto before = callsSoFar().size();
        {
            const InsideHostsCall inside;
            effect->setParameter (effect, 0, 0.0f);
        }
        EXPECT_TRUE (hears (before, [] (int delay) { return delay == 64; })) << "and back";
    }
    EXPECT_EQ (effect->initialDelay, 64);

    hostDispatch (effect, effMainsChanged, 0, 0);
    hostDispatch (effect, effClose);
    dlclose (lib);

    for (const auto& call : callsSoFar())
    {
        EXPECT_LT (call.opcode, 100) << "a placeholder number reached the host";
        EXPECT_TRUE (call.thread == hostThread || call.insideHostsCall)
            << "opcode " << call.opcode << " on a thread the host does not know";
    }
}

// A host that opens the effect on a loader thread, which then ends, and makes every later call from
// its GUI thread, hears "I/O changed" with the new delay there after the switch; neither that news
// nor "update display" ever reaches it on another thread (its audio thread included).
TEST (HostTest, Vst2OversampleSwitchReachesAHostThatCallsOnlyFromAnotherThreadThanTheOneThatOpened)
{
    void* lib = nullptr;
    const auto entry = loadForRecording (PELLARO_COMPRESSOR_VST2_SO, lib);
    ASSERT_NE (lib, nullptr) << dlerror();
    ASSERT_NE (entry, nullptr);
    AEffect* effect = nullptr;
    std::thread ([&] {
        const InsideHostsCall inside;
        effect = entry (reinterpret_cast<audioMasterCallback> (&recordingHost));
        if (effect != nullptr)
            effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0);
    }).join();
    ASSERT_NE (effect, nullptr);
    const auto gui = std::this_thread::get_id();
    prepare (effect);
    {
        Vst2Playing audio (effect);
        const auto before = callsSoFar().size();
        {
            const InsideHostsCall inside;
            effect->setParameter (effect, 0, 1.0f);
        }
        EXPECT_TRUE (idleUntilIOChanged (effect, before, [] (int delay) { return delay > 64; }))
            << "the oversampler's delay, on the GUI thread";
    }
    EXPECT_GT (effect->initialDelay, 64);

    hostDispatch (effect, effMainsChanged, 0, 0);
    hostDispatch (effect, effClose);
    dlclose (lib);

    for (const auto& call : callsSoFar())
        if (call.opcode == audioMasterIOChanged || call.opcode == audioMasterUpdateDisplay)
            EXPECT_EQ (call.thread, gui) << "opcode " << call.opcode;
}
