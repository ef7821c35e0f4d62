// The sample store: velocity layers and their crossfades, rendering with cut, loop, crossfade and
// pan, the file pool, and sets whose audio-thread lookups never insert and whose layered samples
// outlive the voices that hold them.
#include "framework/graph/FilePool.h"
#include "modules/sampler/SampleStore.h"
#include "sampler/SampleFileBytes.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
// A stereo 16-bit WAVE of n frames: left i / 32768 (a ramp), right its negative.
std::string rampFile (const TempFolder& folder, const char* name, int n)
{
    WaveSpec s;
    for (int i = 0; i < n; ++i)
        for (int v : { i, -i })
            s.data.insert (s.data.end(), { (uint8_t) v, (uint8_t) (v >> 8) });
    const auto bytes = waveFile (s);
    folder.dir.getChildFile (name).replaceWithData (bytes.b.data(), bytes.size());
    return folder.path (name);
}

float ramp (int64_t frame) { return (float) frame / 32768.0f; }

struct Store : ::testing::Test
{
    Store()
    {
        std::string ignored;
        DiskImageStore::instance (ignored);   // the store's first call may report a missing installation
    }
    ~Store() override { LayeredSample::collectReleased(); }

    TempFolder folder;
    FilePool pool;
};

TEST_F (Store, LoadsCutsAndShares)
{
    const auto path = rampFile (folder, "ramp.wav", 100);
    Sample whole (&pool, path, 0.0f, 0, 127, loadFromDisk, -1, -1);
    ASSERT_TRUE (whole.hasData());
    EXPECT_EQ (whole.sampleData->length, 100);
    EXPECT_EQ (whole.endFrame, 99);
    EXPECT_EQ (whole.sampleData->channels, 2);

    Sample cut (&pool, path, -6.0f, 0, 127, loadFromDisk, 10, 500);
    ASSERT_TRUE (cut.hasData());
    EXPECT_EQ (cut.sampleData->length, 90);
    EXPECT_EQ (cut.sampleData->left[0], ramp (10));
    EXPECT_NEAR (cut.baseGain, 0.501f, 0.001f);

    // The pool maps the path to the first load's wrapper; later loads through the pool share it,
    // and it outlives them.
    ASSERT_EQ (pool.files.count (juce::String (path)), 1u);
    auto* pooled = pool.files[juce::String (path)];
    {
        Sample a (&pool, path, 0.0f, 0, 127, loadFromPoolShared, -1, -1);
        Sample b (&pool, path, 0.0f, 0, 127, loadFromPool, -1, -1);
        EXPECT_EQ (a.wrapper, pooled);
        EXPECT_EQ (b.wrapper, pooled);
        EXPECT_EQ (b.sampleData->left, whole.sampleData->left);
    }
    EXPECT_EQ (pool.files[juce::String (path)], pooled);

    for (const auto& bad : { folder.path ("missing.wav"), folder.path(), std::string ("x.vstsound:kick.wav") })
        EXPECT_FALSE (Sample (&pool, bad, 0.0f, 0, 127, loadFromDisk, -1, -1).hasData()) << bad;
    EXPECT_FALSE (Sample (&pool, path, 0.0f, 0, 127, loadFromDisk, 50, 20).hasData());
    EXPECT_FALSE (Sample (&pool, path, 0.0f, 0, 127, (HarnwickFileLoadMode) 7, -1, -1).hasData());
}

TEST_F (Store, VelocityLayers)
{
    const auto path = rampFile (folder, "v.wav", 10);
    LayeredSample full (&pool, 0);
    auto* layer = full.addSample (loadFromDisk, path, 12, 0.0f, 0, 127, false, -1, -1);
    ASSERT_NE (layer, nullptr);
    EXPECT_FLOAT_EQ (layer->velocityTable[0], 0.1f);
    EXPECT_NEAR (layer->velocityTable[64], 0.2152f, 1.0e-4f);
    EXPECT_FLOAT_EQ (layer->velocityTable[127], 1.0f);
    EXPECT_FLOAT_EQ (full.pitchRatio, 2.0f);

    // 0..64 and 50..127 crossfade 50..63 alike whichever comes first: the lower layer fades out.
    std::array<float, 128> lowFirst {}, highFirst {};
    for (bool lowerFirst : { true, false })
    {
        LayeredSample l (&pool, 0);
        Sample* low = nullptr;
        Sample* high = nullptr;
        if (lowerFirst)
            low = l.addSample (loadFromDisk, path, 0, 0.0f, 0, 64, false, -1, -1);
        high = l.addSample (loadFromDisk, path, 0, 0.0f, 50, 127, false, -1, -1);
        if (! lowerFirst)
            low = l.addSample (loadFromDisk, path, 0, 0.0f, 0, 64, false, -1, -1);
        ASSERT_TRUE (low != nullptr && high != nullptr);
        EXPECT_EQ (high->velocityTable[49], 0.0f);
        EXPECT_LT (low->velocityTable[62], low->velocityTable[51]);
        EXPECT_GT (high->velocityTable[62], 0.0f);
        auto& keep = lowerFirst ? lowFirst : highFirst;
        for (int v = 0; v < 128; ++v)
            keep[(size_t) v] = low->velocityTable[(size_t) v] + high->velocityTable[(size_t) v];
    }
    EXPECT_EQ (lowFirst, highFirst);

    // A layer with a range already present takes that layer's table; a one-velocity layer is finite.
    LayeredSample same (&pool, 0);
    auto* first = same.addSample (loadFromDisk, path, 0, 0.0f, 20, 40, false, -1, -1);
    first->velocityTable[30] = 0.77f;
    EXPECT_EQ (same.addSample (loadFromDisk, path, 0, 0.0f, 20, 40, false, -1, -1)->velocityTable[30], 0.77f);
    auto* single = same.addSample (loadFromDisk, path, 0, 0.0f, 64, 64, false, -1, -1);
    EXPECT_FLOAT_EQ (single->velocityTable[64], 64.0f / 127.0f + 0.1f);
    EXPECT_EQ (same.addSample (loadFromDisk, folder.path ("none.wav"), 0, 0.0f, 0, 127, false, -1, -1), nullptr);
    EXPECT_EQ (same.layers.size(), 3u);
}

TEST_F (Store, RendersCutEndAndPan)
{
    Sample s (&pool, rampFile (folder, "r.wav", 100), 0.0f, 0, 127, loadFromDisk, -1, -1);
    float left[64], right[64];
    EXPECT_EQ (s.data (90, left, right, 64, LoopPass::once), 8);
    EXPECT_EQ (left[0], ramp (90));
    EXPECT_EQ (right[7], -ramp (97));
    EXPECT_EQ (s.data (98, left, right, 64, LoopPass::once), 0);

    s.pan = 0.75f;
    ASSERT_EQ (s.data (0, left, right, 64, LoopPass::once), 64);
    EXPECT_EQ (left[40], ramp (40) * 0.25f);
    EXPECT_EQ (right[40], -ramp (40));
    s.pan = -0.5f;
    s.data (0, left, right, 64, LoopPass::once);
    EXPECT_EQ (left[40], ramp (40));
    EXPECT_EQ (right[40], -ramp (40) * 0.5f);
}

// A looping render that reaches the crossfade point (loop end - crossfade length) goes on from the
// loop start; over the crossfade after each return the tail (the audio past the crossfade point)
// fades out as the loop start fades in, continuous at both ends. A voice that has not looped yet
// meets the loop start plain, and so does one that does not loop at all.
TEST_F (Store, LoopCrossfade)
{
    Sample s (&pool, rampFile (folder, "loop.wav", 1000), 0.0f, 0, 127, loadFromDisk, -1, -1);
    const int loopStart = 100, loopEnd = 600, fade = 200, restart = loopEnd - fade;
    s.setLoop (loopStart, loopEnd, fade);
    float left[64], right[64];
    auto mixed = [&] (int k) {
        const auto [in, out] = s.crossfadeGains (k);
        return in * ramp (loopStart + k) + out * ramp (restart + k);
    };

    ASSERT_EQ (s.data (0, left, right, 64, LoopPass::firstPass), 64);
    EXPECT_EQ (left[63], ramp (63));

    // From 380: 20 frames up to the crossfade point, then 44 from the loop start with the tail.
    ASSERT_EQ (s.data (380, left, right, 64, LoopPass::firstPass), 64);
    EXPECT_EQ (left[19], ramp (399));
    EXPECT_EQ (left[20], ramp (400)) << "the crossfade starts on the tail alone";
    for (int k : { 1, 20, 43 })
    {
        EXPECT_FLOAT_EQ (left[20 + k], mixed (k)) << k;
        EXPECT_FLOAT_EQ (right[20 + k], -mixed (k)) << k;
    }

    // The voice goes on from the loop start: mixed until the crossfade ends, then plain.
    ASSERT_EQ (s.data (150, left, right, 64, LoopPass::looped), 64);
    EXPECT_FLOAT_EQ (left[5], mixed (55));
    ASSERT_EQ (s.data (290, left, right, 64, LoopPass::looped), 64);
    EXPECT_FLOAT_EQ (left[9], mixed (199));
    EXPECT_EQ (left[10], ramp (300)) << "the crossfade ends on the loop alone";
    EXPECT_NEAR (mixed (199), ramp (300), ramp (1)) << "no step where it ends";

    for (auto pass : { LoopPass::firstPass, LoopPass::once })
    {
        ASSERT_EQ (s.data (150, left, right, 64, pass), 64);
        EXPECT_EQ (left[5], ramp (155));
    }
    ASSERT_EQ (s.data (380, left, right, 64, LoopPass::once), 64);
    EXPECT_EQ (left[40], ramp (420)) << "a voice that does not loop plays on past the crossfade point";

    // The gains keep the level of two stretches as alike as the measured correlation says.
    EXPECT_GT (s.loopCorrelation, 0.9f);
    for (int k = 0; k < fade; k += 7)
    {
        const auto [in, out] = s.crossfadeGains (k);
        EXPECT_NEAR (in * in + out * out + 2.0f * s.loopCorrelation * in * out, 1.0f, 1.0e-5f) << k;
    }
}

// Loop geometries no caller should give, and positions outside the sample: every call writes at
// most n frames, reads inside the buffers (the sanitizer run watches) and gives finite output.
TEST_F (Store, OddLoopGeometriesStayInBounds)
{
    Sample s (&pool, rampFile (folder, "odd.wav", 300), 0.0f, 0, 127, loadFromDisk, -1, -1);
    struct Geometry
    {
        uint32_t start;
        int32_t end;
        int32_t fade;
    };
    const Geometry geometries[] = { { 200, 100, 10 }, { 0, 100, 500 }, { 0, 5000, 10 }, { 299, 300, 0 }, { 0, 2, 1 },
                                    { 0xFFFFFFF0u, 50, 5 }, { 10, -40, 3 }, { 50, 60, -8 } };
    for (const auto& g : geometries)
        for (int position : { -5000, -1, 0, 37, 250, 299, 300, 100000 })
            for (int32_t offset : { 0, 250, -20 })
                for (auto pass : { LoopPass::once, LoopPass::firstPass, LoopPass::looped })
                {
                    s.setLoop (g.start, g.end, g.fade);
                    s.startOffset = offset;
                    float out[2][80];
                    std::fill (&out[0][0], &out[0][0] + 160, 7.0f);
                    const int n = s.data (position, out[0], out[1], 64, pass);
                    ASSERT_TRUE (n >= 0 && n <= 64);
                    EXPECT_EQ (out[0][64], 7.0f);
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (std::isfinite (out[0][i]) && std::isfinite (out[1][i]));
                }
}

TEST_F (Store, SetsAndLibrary)
{
    const auto path = rampFile (folder, "s.wav", 10);
    SampleLibrary library (&pool);
    EXPECT_EQ (library.getSampleSet (0), nullptr);
    EXPECT_TRUE (library.loadLibrarySample (loadFromDisk, 5, path, 0, 127, -1, -1));
    EXPECT_FALSE (library.loadLibrarySample (loadFromDisk, 6, folder.path ("no.wav"), 0, 127, -1, -1));
    auto* set = library.getSampleSet (0);
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (library.getSampleSet (3), set);
    // A failed first load keeps its (empty) layered sample; an unmapped lookup adds nothing.
    EXPECT_EQ (set->size(), 2u);
    EXPECT_EQ (set->getLayeredSample (9), nullptr);
    EXPECT_EQ (set->size(), 2u);

    ASSERT_TRUE (set->loadSample (loadFromDisk, false, 1, path, 0, 0, 0.0f, 0, 127, false, 0.5f, -1, -1));
    ASSERT_TRUE (set->loadSample (loadFromDisk, true, 2, path, 0, 0, 0.0f, 0, 127, false, -0.5f, -1, -1));
    auto layerOf = [&] (long key) { return set->getLayeredSample (key)->layers[0].get(); };
    EXPECT_FLOAT_EQ (layerOf (1)->pan, 0.75f);
    EXPECT_FLOAT_EQ (layerOf (2)->pan, -0.75f);
    set->setPan (-0.5f);
    EXPECT_FLOAT_EQ (layerOf (1)->pan, -0.75f);
    EXPECT_FLOAT_EQ (layerOf (2)->pan, -0.75f);   // ambience layers keep theirs
    set->setNormalVol (0.5f);
    set->setAmbienceVol (0.25f);
    EXPECT_FLOAT_EQ (layerOf (1)->gain, 0.5f);
    EXPECT_FLOAT_EQ (layerOf (2)->gain, 0.25f);

    auto* second = new SampleSet (&pool, 0, 3);
    library.sets.emplace_back (second);
    EXPECT_EQ (library.getSampleSet (3), second);
    EXPECT_EQ (library.getSampleSet (0), set);
}

// A voice's hold keeps a layered sample alive after its set let go of it (on another thread),
// and the message thread frees it once the hold is gone.
TEST_F (Store, RemovedLayeredSampleOutlivesItsVoices)
{
    const auto path = rampFile (folder, "h.wav", 10);
    SampleSet set (&pool);
    ASSERT_TRUE (set.loadSample (loadFromDisk, false, 4, path, 0, 0, 0.0f, 0, 127, false, 0.0f, -1, -1));
    LayeredSample* held = nullptr;
    std::thread audio ([&] { held = set.holdLayeredSample (4); });
    audio.join();
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (set.holdLayeredSample (99), nullptr);

    set.remove (4);
    EXPECT_EQ (set.size(), 0u);
    LayeredSample::collectReleased();
    EXPECT_EQ (LayeredSample::waitingCount(), 1);
    float left[8], right[8];
    EXPECT_EQ (held->layers[0]->data (0, left, right, 8, LoopPass::once), 8);   // still playable

    std::thread ([&] { held->letGo(); }).join();
    LayeredSample::collectReleased();
    EXPECT_EQ (LayeredSample::waitingCount(), 0);
}
} // namespace
