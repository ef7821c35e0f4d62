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
VstIntPtr dispatch (AEffect* effect, int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
{
    const InsideHostsCall inside;
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

// The host's audio thread: process calls until stopped.
struct Playing
{
    explicit Playing (AEffect* effect)
        : thread ([this, effect] {
              std::vector<float> in[2] { std::vector<float> (kBlock), std::vector<float> (kBlock) };
              std::vector<float> out[2] { std::vector<float> (kBlock), std::vector<float> (kBlock) };
              float* inPtrs[2] = { in[0].data(), in[1].data() };
              float* outPtrs[2] = { out[0].data(), out[1].data() };
              for (int block = 0; ! stop; ++block)
              {
                  fill (inPtrs, 2, block * kBlock, kBlock);
                  const InsideHostsCall inside;
                  effect->processReplacing (effect, inPtrs, outPtrs, kBlock);
              }
          })
    {
    }
    ~Playing()
    {
        stop = true;
        thread.join();
    }

    std::atomic<bool> stop { false };
    std::thread thread;
};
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
    dispatch (effect, effOpen);
    ASSERT_EQ (effect->numParams, 1);
    char name[256] = {};
    dispatch (effect, effGetParamName, 0, 0, name);
    EXPECT_STREQ (name, "Oversample");
    dispatch (effect, effSetSampleRate, 0, 0, nullptr, (float) kSampleRate);
    dispatch (effect, effSetBlockSize, 0, kBlock);
    dispatch (effect, effMainsChanged, 0, 1);
    EXPECT_EQ (effect->initialDelay, 64) << "through the compressor, not oversampling";

    // The host's idle calls on its own thread, until it heard "I/O changed" (after the first `from`
    // calls) with the delay wanted.
    const auto hears = [&] (size_t from, auto wanted) {
        return test_wait::eventually ([&] {
            dispatch (effect, effEditIdle);
            const auto heard = callsSoFar();
            for (size_t i = from; i < heard.size(); ++i)
                if (heard[i].opcode == audioMasterIOChanged && wanted (heard[i].delay))
                    return heard[i].thread == hostThread;
            return false;
        });
    };
    int oversampling = 0;
    {
        Playing audio (effect);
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

    dispatch (effect, effMainsChanged, 0, 0);
    dispatch (effect, effClose);
    dlclose (lib);

    for (const auto& call : callsSoFar())
    {
        EXPECT_LT (call.opcode, 100) << "a placeholder number reached the host";
        EXPECT_TRUE (call.thread == hostThread || call.insideHostsCall)
            << "opcode " << call.opcode << " on a thread the host does not know";
    }
}
