// The pad sampler on the audio thread: notes and blocks allocate nothing, and resets and pad kills
// from another thread while notes play meet no lock and no race.
#include "framework/graph/CompoundModule.h"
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

// The message thread imports files onto a pad and edits the selected pad's settings while notes
// play: pad settings and layers reach the audio thread without a race, and the notes still end.
TEST (MmSamplerAudioThread, ImportsAndEditsWhileNotesPlay)
{
    Player p;
    for (int k = 0; k < 8; ++k)
    {
        auto& pad = *p.sampler->pads[(size_t) k];
        pad.trigger = k % 2 == 0 ? MmPadParam::keyHold : MmPadParam::oneShot;
        pad.layers[0].path = p.folder.path ("s.wav");   // what a reload reads
    }
    auto& s = *p.sampler;
    std::atomic<bool> done { false };
    std::thread message ([&] {
        s.backgroundTasks();   // the module's own thread from the start, as in the plug-in
        for (int k = 0; !done.load(); ++k)
        {
            if (s.pads[8]->layers.size() < 4)   // pad 8 answers note 0 with pad 0
                s.pads[8]->addSampleQuietly (p.folder.path ("s.wav"));
            s.directionParam->setEnumVal (k % 2, obsValueChanged);   // reloads the selected pad
            s.selectedPad = k % 8;
            s.attackParam->setVal ((float) (k % 5) * 0.001f, obsValueChanged);
            s.releaseParam->setVal ((float) (k % 3) * 0.002f, obsValueChanged);
            s.freq->setVal (200.0f + (float) (k % 50) * 100.0f, obsValueChanged);
            s.triggerParam->setEnumVal (k % 2, obsValueChanged);
            s.backgroundTasks();
        }
    });
    for (int k = 0; k < 3000; ++k)
        p.block (k);
    done = true;
    message.join();
    for (int note = 0; note < 9; ++note)
        s.processMidiMessage (0x80, (uint8_t) note, 0, 0, false);
    for (int k = 0; k < 400; ++k)
        s.tick (64);
    EXPECT_EQ (s.soundingVoices(), 0) << "every note ended: One Shots at their end, held ones at their note-off";
}
} // namespace
