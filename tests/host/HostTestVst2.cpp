// Loads the built VST2 instrument the way a controlling host does: dlopen and its entry point.
// Kept apart from JUCE's headers, which declare their own AEffect.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fst.h>

#include "host/TestSignal.h"

using namespace hosttest;

#include <vector>

namespace
{
VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}
} // namespace

TEST (HostTest, Vst2InstrumentLoadsThroughItsEntryPointAndPassesAudioThrough)
{
    void* lib = dlopen (PELLARO_VST2_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (lib, nullptr) << dlerror();
    using Entry = AEffect* (*) (audioMasterCallback);
    auto entry = reinterpret_cast<Entry> (dlsym (lib, "VSTPluginMain"));
    ASSERT_NE (entry, nullptr);

    AEffect* effect = entry (reinterpret_cast<audioMasterCallback> (&hostCallback));
    ASSERT_NE (effect, nullptr);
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
    for (int block = 0; block < 8; ++block)
    {
        fill (inPtrs, 2, block * kBlock, kBlock);
        effect->processReplacing (effect, inPtrs, outPtrs, kBlock);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                ASSERT_FLOAT_EQ (out[c][i], testSignal (c, block * kBlock + i))
                    << "block " << block << " channel " << c << " sample " << i;
    }

    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
    dlclose (lib);
}

