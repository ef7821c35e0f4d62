#pragma once
// The built VST2 instrument as a plain host opens it: its entry point, an instance opened and
// started with a host that answers only its version, and closed again.
// For translation units compiled alone: fst's types at file scope.

#include "plugin/vst2/Vst2Opcodes.h"

#include <dlfcn.h>

namespace hosttest
{
using PlainVst2Entry = AEffect* (*) (audioMasterCallback);

// Loads the shared object (for good) and finds "VSTPluginMain"; null where either fails.
inline PlainVst2Entry plainVst2Entry (const char* sharedObject)
{
    void* library = dlopen (sharedObject, RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? reinterpret_cast<PlainVst2Entry> (dlsym (library, "VSTPluginMain")) : nullptr;
}

inline VstIntPtr answerOnlyTheVersion (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Opened and started (48 kHz, blocks up to 256, on); null where it could not be made.
inline AEffect* openAndStartPlainVst2 (PlainVst2Entry entry)
{
    AEffect* effect = entry (reinterpret_cast<audioMasterCallback> (&answerOnlyTheVersion));
    if (effect == nullptr)
        return nullptr;
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher (effect, effSetBlockSize, 0, 256, nullptr, 0);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0);
    return effect;
}

inline void stopAndClosePlainVst2 (AEffect* effect)
{
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
}
} // namespace hosttest
