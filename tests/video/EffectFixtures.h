#pragma once

#include "framework/CompoundModule.h"
#include "framework/GlobalClock.h"
#include "framework/HostInfo.h"
#include "lighting/DmxUniverse.h"
#include "video/FxProperty.h"

// A root at 120 bpm whose tempo the effect oscillators follow; the clock, the oscillator speed and
// the clock-sync switch go back to what they were when it ends.
struct EffectClock
{
    EffectClock()
    {
        root.hostInfo->tempo = 120.0;
        setFxTempoRoot (&root);
    }
    ~EffectClock()
    {
        setFxTempoRoot (nullptr);
        clockInst->samplePosition = position;
        dmxGlobals.modClockSpeed = speed;
        dmxGlobals.useSyncToClock = sync;
    }
    EffectClock (const EffectClock&) = delete;
    EffectClock& operator= (const EffectClock&) = delete;

    void setTempo (double bpm) { root.hostInfo->tempo = bpm; }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    int64_t position = clockInst->samplePosition;
    float speed = dmxGlobals.modClockSpeed;
    bool sync = dmxGlobals.useSyncToClock;
};

// An object with properties of its own, like a modifier.
struct TestTracker : FxAudioTracker
{
    TestTracker() : FxAudioTracker ("TestTracker") {}
    void doTick (float ms) override { tickProperties (ms); }
    FxProperty* add (const char* id, float def = 0.5f, float lo = 0.0f, float hi = 1.0f)
    {
        return addProperty (id, id, def, lo, hi);
    }
};
