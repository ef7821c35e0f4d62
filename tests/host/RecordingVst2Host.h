#pragma once
// A VST2 host that records every call an instrument makes to it: the opcode, its index and value,
// the thread, whether the host was calling into the instrument on that thread at the time, and the
// effect's delay then.
// For translation units compiled alone: fst's types at file scope.

#include "host/TestSignal.h"
#include "plugin/vst2/Vst2Opcodes.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace hosttest
{
struct RecordedCall
{
    int opcode;
    int index;
    float value;
    std::thread::id thread;
    bool insideHostsCall;
    int delay;
};

inline std::mutex recordedCallsLock;
inline std::vector<RecordedCall> recordedCalls;
inline thread_local int hostsCallDepth = 0;

inline VstIntPtr recordingHost (AEffect* effect, int opcode, int index, VstIntPtr, void*, float value)
{
    {
        const std::lock_guard<std::mutex> lock (recordedCallsLock);
        recordedCalls.push_back ({ opcode, index, value, std::this_thread::get_id(), hostsCallDepth > 0,
                                   effect != nullptr ? effect->initialDelay : -1 });
    }
    return opcode == audioMasterVersion ? 2400 : 0;
}

inline std::vector<RecordedCall> callsSoFar()
{
    const std::lock_guard<std::mutex> lock (recordedCallsLock);
    return recordedCalls;
}

// The host is calling into the instrument on this thread while one lives.
struct InsideHostsCall
{
    InsideHostsCall() { ++hostsCallDepth; }
    ~InsideHostsCall() { --hostsCallDepth; }
};

// A dispatcher call of the host's.
inline VstIntPtr hostDispatch (AEffect* effect, int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
{
    const InsideHostsCall inside;
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

// The host's audio thread: process calls with the test signal until stopped.
struct Vst2Playing
{
    explicit Vst2Playing (AEffect* effect)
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
    ~Vst2Playing()
    {
        stop = true;
        thread.join();
    }

    std::atomic<bool> stop { false };
    std::thread thread;
};

using Vst2Entry = AEffect* (*) (audioMasterCallback);

// Loads the shared object and finds its entry point "VSTPluginMain" (null: not there), with nothing
// recorded yet.
inline Vst2Entry loadForRecording (const char* sharedObject, void*& library)
{
    {
        const std::lock_guard<std::mutex> lock (recordedCallsLock);
        recordedCalls.clear();
    }
    library = dlopen (sharedObject, RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? reinterpret_cast<Vst2Entry> (dlsym (library, "VSTPluginMain")) : nullptr;
}
// Opens the instrument as hosts do before they play it: open, sample rate, block size, switched on.
inline void openToPlay (AEffect* effect)
{
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, (float) kSampleRate);
    effect->dispatcher (effect, effSetBlockSize, 0, kBlock, nullptr, 0);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0);
}
} // namespace hosttest
