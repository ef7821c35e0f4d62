// The pad sampler on the audio thread: notes and blocks allocate nothing, and resets and pad kills
// from another thread while notes play meet no lock and no race.
#include "framework/CompoundModule.h"
#include "modules/sampler/MmSampler.h"
#include "sampler/SampleFileBytes.h"
#include "support/AllocationCounter.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
struct Player
{
    Player()
    {
        std::string ignored;
        DiskImageStore::instance (ignored);
        sampler = new MmSampler ("MmSampler", 44100.0, &root);
        root.registerModule (sampler);
        WaveSpec s;
        s.channels = 2;
        for (int i = 0; i < 20000; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const auto v = (int16_t) (8000.0 * std::sin (0.01 * i + c));
                s.data.insert (s.data.end(), { (uint8_t) v, (uint8_t) ((uint16_t) v >> 8) });
            }
        const auto bytes = waveFile (s);
        folder.dir.getChildFile ("s.wav").replaceWithData (bytes.b.data(), bytes.size());
        for (int p = 0; p < 8; ++p)
        {
            sampler->library->loadLibrarySample (loadFromDisk, p, folder.path ("s.wav"), 0, 127, -1, -1);
            auto& pad = *sampler->pads[(size_t) p];
            pad.layers.emplace_back();
            pad.note = p;
            pad.trigger = MmPadParam::oneShot;
            pad.releaseMs = 0.0f;
            pad.filterModeIndex = p % 4;
            pad.output = p;
        }
    }
    ~Player() { LayeredSample::collectReleased(); }

    void block (int k)
    {
        for (int e = 0; e < 4; ++e)
            sampler->processMidiMessage (0x90, (uint8_t) ((k + e) % 8), (uint8_t) (k % 2 == 0 ? 100 : 0), (uint32_t) e * 9, false);
        sampler->tick (64);
        sampler->updateParams (64);
    }

    TempFolder folder;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    MmSampler* sampler = nullptr;
};

TEST (MmSamplerAudioThread, NotesAndBlocksAllocateNothing)
{
    Player p;
    for (int k = 0; k < 4; ++k)
        p.block (k);   // first filter designs and smoothing set up
    p.sampler->backgroundTasks();
    const allocation::Counter counter;
    for (int k = 0; k < 400; ++k)
    {
        p.block (k);
        if (k == 200)
            p.sampler->reset();
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_GT (p.sampler->soundingVoices(), 0);
}

TEST (MmSamplerAudioThread, ResetsAndKillsFromAnotherThread)
{
    Player p;
    std::atomic<bool> done { false };
    std::thread message ([&] {
        for (int k = 0; !done.load(); ++k)
        {
            if (k % 3 == 0)
                p.sampler->reset();
            else
                p.sampler->killPad (k % 8);
            p.sampler->backgroundTasks();
            std::this_thread::yield();
        }
    });
    for (int k = 0; k < 3000; ++k)
        p.block (k);
    done = true;
    message.join();
    EXPECT_LE (p.sampler->soundingVoices() + p.sampler->queuedVoices(), MmSampler::kVoicePool);
}
} // namespace
