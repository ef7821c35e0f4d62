#include "DmxUniverseFixture.h"

#include "framework/graph/GlobalClock.h"
#include "framework/graph/HostInfo.h"

#include <cstring>
#include <random>

// The engine tick's output, bit for bit, over a few hundred ticks of a universe whose channels
// mix every oscillator shape and mode, followers of every band and direction, pixel-map levels,
// preset loads with crossfades and a tempo change. The hashes were recorded from the plain
// per-channel implementation (re-recorded when a band-limited oscillator came to keep its cycle
// length and to play its plain table for shapes other than "Saw Up", and when the band-limited
// "Saw Up" came to rise over the plain saw's range); a faster tick must reproduce them exactly.
namespace
{
struct Fnv
{
    uint64_t h = 1469598103934665603ull;
    void add (uint32_t v)
    {
        for (int b = 0; b < 4; ++b)
        {
            h ^= (v >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
};

std::unique_ptr<juce::XmlElement> randomPreset (std::mt19937& rng, int channels)
{
    auto parent = std::make_unique<juce::XmlElement> ("HarnwickPreset");
    auto* data = parent->createNewChildElement ("DmxUniverse");
    const auto pick = [&rng] (int n) { return (int) (rng() % (uint32_t) n); };
    const auto unit = [&rng] { return (double) (rng() % 10000u) / 10000.0; };
    juce::XmlElement* previous = nullptr;
    for (int i = 0; i < channels; ++i)
    {
        auto* c = data->createNewChildElement ("c");
        c->setAttribute ("n", i);
        // Fixtures repeat their oscillator settings over runs of channels.
        if (previous != nullptr && pick (4) != 0)
        {
            for (const char* name : { "t", "a", "p", "s", "tm", "sh" })
                c->setAttribute (name, previous->getStringAttribute (name));
        }
        else
        {
            c->setAttribute ("t", pick (7) == 0 ? 0 : 1 + pick (5));
            c->setAttribute ("a", unit());
            c->setAttribute ("p", pick (3) == 0 ? 0.0 : unit());
            c->setAttribute ("s", pick (21));
            c->setAttribute ("tm", 0.05 + 4.0 * unit());
            c->setAttribute ("sh", unit());
            previous = c;
        }
        c->setAttribute ("fa", 1.0 + 9.0 * unit());
        c->setAttribute ("fr", 1.0 + 99.0 * unit());
        c->setAttribute ("fg", pick (3) == 0 ? 0.0 : 2.0 * unit());
        c->setAttribute ("fd", pick (2));
        c->setAttribute ("ff", pick (6) - 1);   // -1 and 4 count as the high band
    }
    return parent;
}

// Runs ticks with band levels set before each, hashing every channel's modulation and change count.
void runTicks (DmxUniverse& u, std::mt19937& rng, Fnv& hash, int ticks)
{
    for (int t = 0; t < ticks; ++t)
    {
        for (auto& level : u.bandLevels)
            level = (float) (rng() % 1000u) / 1000.0f;
        while (u.tickAccumulator + 64.0 < u.tickInterval)
        {
            clockInst->advance (64);
            u.tick (64);
        }
        clockInst->advance (64);
        u.tick (64);
        for (int i = 0; i < u.numChannels(); ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, &u.channelModulation[(size_t) i], sizeof bits);
            hash.add (bits);
            hash.add ((uint32_t) u.modulationChanges[(size_t) i]);
        }
    }
}

uint64_t engineOutputHash (bool syncToClock)
{
    UniverseRig rig (2);
    auto& u = *rig.universe;
    oscillatorClock.useSyncToClock = syncToClock;
    auto& info = *rig.root.hostInfo;
    info.tempo = 120.0;
    clockInst->samplePosition = 7777777;

    std::mt19937 rng (1234);
    Fnv hash;
    const int n = u.numChannels();
    for (int i = 0; i < n; ++i)
        u.pixelMapValues[(size_t) i] = i % 5 == 0 ? (float) (rng() % 100u) / 100.0f : 0.0f;

    dmxGlobals.dmxCrossfadeTime = 0.3f;
    u.setCustomData (randomPreset (rng, n).get());
    u.tick (0);   // the engine tick the custom data asks for, before any other change
    for (int i = 0; i < n; i += 7)
        u.changeOscillator (i, [] (Modulator2& m) { m.setBandLimited (true); });
    for (int i = 3; i < n; i += 11)
        u.changeOscillator (i, [] (Modulator2& m) { m.setInterpolate (true); });
    runTicks (u, rng, hash, 60);

    info.tempo = 97.0;   // retunes and rephases the running oscillators
    runTicks (u, rng, hash, 40);

    // Free periods, then another preset faded in over the oscillators running now.
    u.oscTempoSync = false;
    dmxGlobals.dmxCrossfadeTime = 1.0f;
    u.setCustomData (randomPreset (rng, n).get());
    u.tick (0);
    runTicks (u, rng, hash, 80);

    clockInst->samplePosition = 0;
    return hash.h;
}
} // namespace

TEST (EngineTickOutput, MatchesTheRecordedHashesWithAndWithoutClockSync)
{
    EXPECT_EQ (engineOutputHash (true), 0xec14387dad777ec4ull);
    EXPECT_EQ (engineOutputHash (false), 0x5f433037c910018dull);
}
