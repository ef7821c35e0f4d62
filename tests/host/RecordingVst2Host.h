#pragma once
// A VST2 host that records every call an instrument makes to it: the opcode, the thread, whether
// the host was calling into the instrument on that thread at the time, and the effect's delay then.
// For translation units compiled alone: fst's types at file scope.

#include "plugin/vst2/Vst2Opcodes.h"

#include <dlfcn.h>

#include <mutex>
#include <thread>
#include <vector>

namespace hosttest
{
struct RecordedCall
{
    int opcode;
    std::thread::id thread;
    bool insideHostsCall;
    int delay;
};

inline std::mutex recordedCallsLock;
inline std::vector<RecordedCall> recordedCalls;
inline thread_local int hostsCallDepth = 0;

inline VstIntPtr recordingHost (AEffect* effect, int opcode, int, VstIntPtr, void*, float)
{
    {
        const std::lock_guard<std::mutex> lock (recordedCallsLock);
        recordedCalls.push_back ({ opcode, std::this_thread::get_id(), hostsCallDepth > 0,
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
} // namespace hosttest
