// Loads the built VST2 instrument the way a controlling host does: dlopen and its entry point.
// Kept apart from JUCE's headers, which declare their own AEffect.
// Compiled alone: fst's AEffect and JUCE's may not meet in one translation unit.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fst.h>

#include "host/ProcessState.h"
#include "host/TestSignal.h"

using namespace hosttest;

#include <cmath>
#include <vector>

namespace
{
VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}
} // namespace

TEST (HostTest, Vst2InstrumentStartsItsEngineOnceAndUnloadsCleanly)
{
    void* lib = dlopen (PELLARO_VST2_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (lib, nullptr) << dlerror();
    using Entry = AEffect* (*) (audioMasterCallback);
    auto entry = reinterpret_cast<Entry> (dlsym (lib, "VSTPluginMain"));
    ASSERT_NE (entry, nullptr);

    ASSERT_EQ (dmxDriverThreads(), 0);
    AEffect* effect = entry (reinterpret_cast<audioMasterCallback> (&hostCallback));
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (dmxDriverThreads(), 1) << "the instance works and starts the driver";
    EXPECT_EQ (effect->magic, 0x56737450);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_TRUE ((effect->flags & effFlagsIsSynth) != 0);

    char name[256] = {};
    effect->dispatcher (effect, effGetEffectName, 0, 0, name, 0);
    EXPECT_STREQ (name, "Pellaro (inst)");

    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, (float) kSampleRate);
    effect->dispatcher (effect, effSetBlockSize, 0, kBlock, nullptr, 0);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0);

    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c)
    {
        in[c].resize (kBlock);
        out[c].resize (kBlock);
    }
    float* inPtrs[2] = { in[0].data(), in[1].data() };
    float* outPtrs[2] = { out[0].data(), out[1].data() };
    // The working instance runs the shipped graph: the output is its response, finite and bounded.
    for (int block = 0; block < 8; ++block)
    {
        fill (inPtrs, 2, block * kBlock, kBlock);
        effect->processReplacing (effect, inPtrs, outPtrs, kBlock);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                EXPECT_TRUE (std::isfinite (out[c][i]) && std::abs (out[c][i]) <= 4.0f)
                    << "block " << block << " channel " << c << " sample " << i;
    }

    // A second instance beside the first stays inert and passes audio through.
    AEffect* second = entry (reinterpret_cast<audioMasterCallback> (&hostCallback));
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (dmxDriverThreads(), 1);
    second->dispatcher (second, effOpen, 0, 0, nullptr, 0);
    second->dispatcher (second, effSetSampleRate, 0, 0, nullptr, (float) kSampleRate);
    second->dispatcher (second, effSetBlockSize, 0, kBlock, nullptr, 0);
    second->dispatcher (second, effMainsChanged, 0, 1, nullptr, 0);
    fill (inPtrs, 2, 0, kBlock);
    second->processReplacing (second, inPtrs, outPtrs, kBlock);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
            ASSERT_FLOAT_EQ (out[c][i], testSignal (c, i)) << "second instance, channel " << c << " sample " << i;
    second->dispatcher (second, effMainsChanged, 0, 0, nullptr, 0);
    second->dispatcher (second, effClose, 0, 0, nullptr, 0);
    EXPECT_EQ (dmxDriverThreads(), 1) << "closing the inert instance leaves the working one running";

    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
    EXPECT_EQ (dmxDriverThreads(), 0) << "closing the instance stops the driver";
    dlclose (lib);
}

