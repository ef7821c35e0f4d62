// Compiled alone: fst's AEffect and JUCE's may not meet in one translation unit.
#include "host/PlainVst2.h"

#include <dlfcn.h>
#include "plugin/vst2/Vst2Opcodes.h"

#include "host/TestSignal.h"

namespace hosttest
{
namespace
{
// Answers the version query with 2400 (VST 2.4) and every other opcode with 0, so the instrument
// gets no further host services.
VstIntPtr plainHost (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}
} // namespace

// The header only declares this type, which keeps AEffect out of the files that include it.
struct PlainVst2
{
    void* library = nullptr;
    AEffect* effect = nullptr;
};

PlainVst2* openPlainVst2()
{
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call; RTLD_LOCAL keeps the
    // bundle's symbols from resolving those of libraries loaded afterwards.
    void* library = dlopen (PELLARO_VST2_SO, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    using Entry = AEffect* (*) (audioMasterCallback);
    auto entry = reinterpret_cast<Entry> (dlsym (library, "VSTPluginMain"));
    // A missing entry point also gives a null effect, so one check covers both failures.
    AEffect* effect = entry != nullptr ? entry (reinterpret_cast<audioMasterCallback> (&plainHost)) : nullptr;
    if (effect == nullptr)
        return nullptr;
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, (float) kSampleRate);
    effect->dispatcher (effect, effSetBlockSize, 0, kBlock, nullptr, 0);
    // Switched on last, once the sample rate and block size are set.
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0);
    return new PlainVst2 { library, effect };
}

int plainVst2Parameters (PlainVst2* instrument)
{
    return instrument->effect->numParams;
}

// Switches the effect off before closing it. effClose ends the effect's life, so only the wrapper
// is deleted here, and the caller's pointer is invalid afterwards.
void closePlainVst2 (PlainVst2* instrument)
{
    auto* effect = instrument->effect;
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
    // The library stays loaded, as hosts keep it between instances.
    delete instrument;
}
} // namespace hosttest
