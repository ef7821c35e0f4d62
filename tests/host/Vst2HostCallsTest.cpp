// The VST2 numbers the instrument speaks, and the thread its news reaches the host on: a host that
// records every call the instrument makes to it, with the thread it came on.
// Compiled alone: fst's types at file scope, and JUCE's declare an AEffect of their own.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "host/ProcessState.h"
#include "host/RecordingVst2Host.h"
#include "host/TestSignal.h"
#include "plugin/vst2/Vst2Opcodes.h"
#include "support/Eventually.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace hosttest;

namespace
{
// The public VST2 numbers of every name fst leaves as a placeholder, as hosts know them.
struct Number
{
    const char* name;
    long defined;
    long expected;
};

#define ROW(name, number) Number { #name, (long) name, number }
const Number kNumbers[] = {
    ROW (audioMasterIdle, 3),
    ROW (audioMasterPinConnected, 4),
    ROW (audioMasterSetTime, 9),
    ROW (audioMasterGetNumAutomatableParameters, 11),
    ROW (audioMasterGetParameterQuantization, 12),
    ROW (audioMasterIOChanged, 13),
    ROW (audioMasterNeedIdle, 14),
    ROW (audioMasterGetInputLatency, 18),
    ROW (audioMasterGetOutputLatency, 19),
    ROW (audioMasterGetPreviousPlug, 20),
    ROW (audioMasterGetNextPlug, 21),
    ROW (audioMasterWillReplaceOrAccumulate, 22),
    ROW (audioMasterGetAutomationState, 24),
    ROW (audioMasterOfflineStart, 25),
    ROW (audioMasterOfflineRead, 26),
    ROW (audioMasterOfflineWrite, 27),
    ROW (audioMasterOfflineGetCurrentPass, 28),
    ROW (audioMasterOfflineGetCurrentMetaPass, 29),
    ROW (audioMasterSetOutputSampleRate, 30),
    ROW (audioMasterGetOutputSpeakerArrangement, 31),
    ROW (audioMasterVendorSpecific, 35),
    ROW (audioMasterSetIcon, 36),
    ROW (audioMasterGetLanguage, 38),
    ROW (audioMasterOpenWindow, 39),
    ROW (audioMasterCloseWindow, 40),
    ROW (audioMasterGetDirectory, 41),
    ROW (audioMasterUpdateDisplay, 42),
    ROW (audioMasterOpenFileSelector, 45),
    ROW (audioMasterCloseFileSelector, 46),
    ROW (audioMasterEditFile, 47),
    ROW (audioMasterGetChunkFile, 48),
    ROW (audioMasterGetInputSpeakerArrangement, 49),
    ROW (effEditDraw, 16),
    ROW (effEditMouse, 17),
    ROW (effEditTop, 20),
    ROW (effEditSleep, 21),
    ROW (effConnectInput, 31),
    ROW (effConnectOutput, 32),
    ROW (effSetBypass, 44),
    ROW (effGetTailSize, 52),
    ROW (effIdle, 53),
    ROW (effKeysRequired, 57),
    ROW (effBeginSetProgram, 67),
    ROW (effEndSetProgram, 68),
    ROW (effGetNumMidiInputChannels, 78),
    ROW (effGetNumMidiOutputChannels, 79),
    ROW (kVstPinIsActive, 1),
    ROW (kVstPinIsStereo, 2),
    ROW (kVstPinUseSpeaker, 4),
    ROW (kVstAutomationWriting, 64),
    ROW (kVstAutomationReading, 128),
    ROW (kVstSmpte24fps, 0),
    ROW (kVstSmpte25fps, 1),
    ROW (kVstSmpte2997fps, 2),
    ROW (kVstSmpte30fps, 3),
    ROW (kVstSmpte2997dfps, 4),
    ROW (kVstSmpte30dfps, 5),
    ROW (kVstSmpteFilm16mm, 6),
    ROW (kVstSmpteFilm35mm, 7),
    ROW (kVstSmpte239fps, 10),
    ROW (kVstSmpte249fps, 11),
    ROW (kVstSmpte599fps, 12),
    ROW (kVstSmpte60fps, 13),
    // Numbers fst knows itself, beside them.
    ROW (audioMasterAutomate, 0),
    ROW (audioMasterVersion, 1),
    ROW (audioMasterGetTime, 7),
    ROW (audioMasterProcessEvents, 8),
    ROW (audioMasterSizeWindow, 15),
    ROW (audioMasterGetCurrentProcessLevel, 23),
    ROW (audioMasterCanDo, 37),
    ROW (audioMasterBeginEdit, 43),
    ROW (audioMasterEndEdit, 44),
    ROW (effEditIdle, 19),
    ROW (effGetInputProperties, 33),
    ROW (effCanDo, 51),
};
#undef ROW

void process (AEffect* effect, int blocks)
{
    std::vector<float> in[2] { std::vector<float> (kBlock), std::vector<float> (kBlock) };
    std::vector<float> out[2] { std::vector<float> (kBlock), std::vector<float> (kBlock) };
    float* inPtrs[2] = { in[0].data(), in[1].data() };
    float* outPtrs[2] = { out[0].data(), out[1].data() };
    for (int block = 0; block < blocks; ++block)
    {
        fill (inPtrs, 2, block * kBlock, kBlock);
        effect->processReplacing (effect, inPtrs, outPtrs, kBlock);
    }
}

void resumeAt (AEffect* effect, float rate)
{
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, rate);
    effect->dispatcher (effect, effSetBlockSize, 0, kBlock, nullptr, 0);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0);
}
} // namespace

TEST (Vst2Numbers, EveryPlaceholderOfFstCarriesTheNumberHostsUse)
{
    for (const auto& row : kNumbers)
        EXPECT_EQ (row.defined, row.expected) << row.name;
}

// The first preparation gives the instrument its latency (64 + its limiters' look-ahead): the host
// hears "I/O changed" (13) on its own thread, never on one of the
// instrument's, with the new delay in the effect record; no call ever carries one of fst's
// placeholder numbers. The instrument answers the opcodes hosts ask with their numbers.
TEST (HostTest, Vst2InstrumentTellsItsHostOnTheHostsThreadWithTheNumbersHostsUse)
{
    void* lib = nullptr;
    const auto entry = loadForRecording (PELLARO_VST2_SO, lib);
    ASSERT_NE (lib, nullptr) << dlerror();
    ASSERT_NE (entry, nullptr);
    const auto hostThread = std::this_thread::get_id();

    AEffect* effect = entry (reinterpret_cast<audioMasterCallback> (&recordingHost));
    ASSERT_NE (effect, nullptr);
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0);
    EXPECT_EQ (effect->dispatcher (effect, effGetNumMidiInputChannels, 0, 0, nullptr, 0), 16);
    EXPECT_EQ (effect->dispatcher (effect, effGetNumMidiOutputChannels, 0, 0, nullptr, 0), 0);
    VstPinProperties pin {};
    ASSERT_EQ (effect->dispatcher (effect, effGetInputProperties, 0, 0, &pin, 0), 1);
    EXPECT_EQ (pin.flags, kVstPinIsActive | kVstPinUseSpeaker | kVstPinIsStereo) << "left input: active, stereo";

    const int before = effect->initialDelay;
    resumeAt (effect, (float) kSampleRate);
    process (effect, 4);
    const int after = effect->initialDelay;
    ASSERT_NE (before, after) << "the first preparation measures the graph";

    // The host goes on with its calls from its own thread; the news waiting for it arrives there.
    const auto heard = [&] {
        effect->dispatcher (effect, effGetVstVersion, 0, 0, nullptr, 0);
        for (const auto& call : callsSoFar())
            if (call.opcode == audioMasterIOChanged && call.delay == after)
                return true;
        return false;
    };
    EXPECT_TRUE (test_wait::eventually (heard)) << "I/O changed with the new delay";

    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
    dlclose (lib);

    for (const auto& call : callsSoFar())
    {
        EXPECT_LT (call.opcode, 100) << "a placeholder number reached the host";
        if (call.opcode == audioMasterIOChanged || call.opcode == audioMasterUpdateDisplay)
            EXPECT_EQ (call.thread, hostThread) << "opcode " << call.opcode << " on a thread of the instrument's";
    }
}
