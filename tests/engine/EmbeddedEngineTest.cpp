// The engine built from the embedded algorithm, run headless: graph, published parameters and
// layout, the audio chain, the road of a preset from MIDI to the shared channel values, and the
// host state chunk.

#include "support/EngineHost.h"

#include "framework/graph/ParamTweaks.h"
#include "framework/graph/TypedParams.h"
#include "lighting/DmxChannelArrays.h"
#include "lighting/DmxUniverse.h"
#include "modules/limit.h"

#if PELLARO_HAS_PRESETS
#include "framework/presets/CmPreset.h"
#include "framework/presets/PresetFile.h"
#include "support/PresetFakes.h"
#endif
#include "support/ArtNetWire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{
// At this rate 8 ms are 384 samples, the six sub-blocks that the tests process for each 8 ms step
// of the message clock.
constexpr double kRate = 48000.0;

// Whether the universe module declares its own setCustomData, where a preset's custom data arms the
// channel crossfades.
constexpr bool universeCrossfadesPresets =
    std::is_same_v<decltype (&DmxUniverse::setCustomData), void (DmxUniverse::*) (juce::XmlElement*)>;

// Builds a fresh engine for each test. The host owns it, and root is a borrowed pointer that is
// valid only as long as the host lives. Tests change parameters through root, push audio through
// the host, and then read the result from the processed buffers, the shared channel values or the
// state chunk.
class EmbeddedEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! PELLARO_HAS_ALGORITHM_LOADER)
            GTEST_SKIP() << "needs the algorithm loader (CompoundModule::loadV13)";
        // Asked before loading, so a build without some of the modules skips the test, while a
        // load that fails with the modules present is an error.
        const auto missing = EngineHost::missingModules (EngineHost::embeddedAlgorithm());
        if (! missing.empty())
            GTEST_SKIP() << "needs the modules " << EngineHost::describe (missing);
        host = std::make_unique<EngineHost> (1);
        ASSERT_TRUE (host->load()) << host->error();
        root = host->root();
    }

    // Searches only the list that root publishes, in contrast to getNamedParam on the root. Null
    // therefore means "not published", which some tests expect.
    ADspParam* published (const juce::String& name) const
    {
        for (auto* p : root->params)
            if (p->name == name)
                return p;
        return nullptr;
    }

    int indexOf (const ADspParam* p) const
    {
        auto it = std::find (root->params.begin(), root->params.end(), p);
        return it == root->params.end() ? -1 : (int) (it - root->params.begin());
    }

    std::unique_ptr<EngineHost> host;
    CompoundModule* root = nullptr;
};

TEST_F (EmbeddedEngine, BuildsTheRootAndTheNestedMultiband)
{
    // Fatal, because the indices up to 7 are used below and in the other tests of this fixture.
    ASSERT_EQ (root->modules.size(), 8u);
    std::vector<juce::String> names;
    for (auto* m : root->modules)
        names.push_back (m->name);
    EXPECT_EQ (names, (std::vector<juce::String> { "Audio In", "Audio Out", "X-Y Control", "Preset Controller", "DMX Univ",
                                                   "Global Fade", "Vol Stereo", "Oru Classic Multiband" }));
    auto* nested = dynamic_cast<CompoundModule*> (root->modules[7]);
    ASSERT_NE (nested, nullptr);
    EXPECT_EQ (nested->modules.size(), 8u);
    EXPECT_EQ (nested->algorithmDescription.isEmpty(), false);
    EXPECT_EQ (root->sidechainModule, nullptr);
    EXPECT_EQ (root->algorithmVersion, 13);

    // The lookup has to go by the names in the algorithm text; the shorter names in the second
    // loop must no longer find anything.
    for (auto* name : { "MasterTempo", "DmxNextPage", "DmxPrevPage" })
        EXPECT_NE (root->getNamedParam (name), nullptr) << name;
    for (auto* name : { "Tempo", "NextPage", "PrevPage" })
        EXPECT_EQ (root->getNamedParam (name), nullptr) << name;

    // The loader gives the entries' names and ranges to what they apply to.
    auto* volume = root->modules[6]->params.front();
    EXPECT_EQ (volume->name, "Volume");
    auto* crossfade = root->getNamedParam ("Crossfade");
    ASSERT_NE (crossfade, nullptr);
    EXPECT_EQ (crossfade->owner, root->modules[5]);
}

TEST_F (EmbeddedEngine, PublishesTheControllerUniverseAndFadeParametersInOrder)
{
    // The channel arrays are shared by the whole process, so a test that ran earlier with another
    // number of universes would upset the counts below.
    ASSERT_EQ (DmxChannelArrays::shared().numUniverses(), 1) << "another test made the channel arrays first";
    // The sum of the four runs below: 1 + 15 + 528 + 14. The universe thus has ten parameters more
    // than the 518 entries it has in the algorithm text.
    ASSERT_EQ (root->params.size(), 558u);
    EXPECT_EQ (root->params[0]->name, "X Value");
    EXPECT_EQ (root->params[1]->name, "Bank");
    EXPECT_EQ (root->params[2]->name, "Preset");

    // Runs of owners: X-Y control (1), preset controller (15), universe (all), global fade (14).
    std::vector<std::pair<ADspModule*, int>> runs;
    // Neighbours with the same owner are folded into one run. If one module's parameters were
    // split by another's, an extra run would appear and the size check below would fail.
    for (auto* p : root->params)
        if (runs.empty() || runs.back().first != p->owner)
            runs.push_back ({ p->owner, 1 });
        else
            ++runs.back().second;
    ASSERT_EQ (runs.size(), 4u);
    EXPECT_EQ (runs[0], std::make_pair (root->modules[2], 1));
    EXPECT_EQ (runs[1], std::make_pair (root->modules[3], 15));
    EXPECT_EQ (runs[2], std::make_pair (root->modules[4], (int) root->modules[4]->params.size()));
    EXPECT_EQ (runs[3], std::make_pair (root->modules[5], 14));
    EXPECT_NE (published ("Page"), nullptr) << "the universe publishes every parameter";
    EXPECT_EQ (published ("SortMode"), nullptr);
    EXPECT_EQ (published ("Volume"), nullptr);
    // Belongs to the nested multiband, whose own published parameters must not surface in the
    // root's list.
    EXPECT_EQ (published ("Ceiling"), nullptr);
}

TEST_F (EmbeddedEngine, LaysOutTheView)
{
    struct Case
    {
        const char* name;
        int x, y;
    };
    // Channels 1 and 33 share one position, so a position does not identify a parameter. The x of
    // 64 is 22 + 15 * 46 = 712.
    for (const auto& c : { Case { "33", 22, 92 }, Case { "1", 22, 92 }, Case { "64", 712, 286 }, Case { "Crossfade", 693, 176 },
                           Case { "X Value", 16, 473 }, Case { "MasterTempo", 693, 374 } })
    {
        auto* p = published (c.name);
        ASSERT_NE (p, nullptr) << c.name;
        // at() throws when the parameter has no layout entry, which fails the test instead of
        // adding an empty entry to the map.
        auto* tweaks = root->paramTweaks.at (p);
        EXPECT_EQ (tweaks->x, c.x) << c.name;
        EXPECT_EQ (tweaks->y, c.y) << c.name;
    }
    EXPECT_EQ (root->getPluginGraphicFile (published ("33")), "LUMOR\\slider-091.png");
    EXPECT_EQ (root->bgWidth, 765);
    EXPECT_EQ (root->bgHeight, 596);

    std::vector<juce::String> listed;
    for (auto* p : root->textView->params)
        listed.push_back (p->name);
    const std::vector<juce::String> named { "Bank", "Preset", "Type", "Amount", "Offset", "Speed",
                                            "Shape", "Band", "Level", "Attack", "Release", "Dir" };
    // Twelve named parameters and 512 channels, 524 in all. The size is checked first because the
    // iterator range below reaches twelve entries into the list.
    ASSERT_EQ (listed.size(), named.size() + 512);
    EXPECT_EQ (std::vector<juce::String> (listed.begin(), listed.begin() + (long) named.size()), named);
    EXPECT_EQ (listed[named.size()], "1");
    EXPECT_EQ (listed.back(), "512");
    EXPECT_TRUE (root->textView->visible);
}

// Runs one second of a sine through the prepared engine; peak and RMS of the left output after
// the limiters have settled.
struct SineResult
{
    float peak = 0.0f;
    double rms = 0.0;
};

// The cast applies to the rate before the division, so 48000 / 512 gives 93 whole blocks, slightly
// less than a second. The first 40, about 0.43 s, are played but not measured, which leaves 53
// blocks or 27136 samples for the result.
SineResult runSine (EngineHost& host, double frequency, float amplitude)
{
    const int block = 512;
    std::vector<float> left (block), right (block);
    double phase = 0.0;
    SineResult result;
    double sumSquares = 0.0;
    int measured = 0;
    for (int b = 0; b < (int) kRate / block; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            // The buffers are refilled for each block because process writes its output over the
            // input. The phase carries on from block to block, so no jump at a block edge adds
            // energy at other frequencies.
            left[(size_t) i] = right[(size_t) i] = amplitude * (float) std::sin (phase);
            phase += 2.0 * juce::MathConstants<double>::pi * frequency / kRate;
        }
        host.process (left.data(), right.data(), block);
        if (b < 40)
            continue;
        for (int i = 0; i < block; ++i)
        {
            // The peak covers both channels, the RMS only the left one.
            result.peak = std::max ({ result.peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
            sumSquares += left[(size_t) i] * left[(size_t) i];
            ++measured;
        }
    }
    result.rms = std::sqrt (sumSquares / measured);
    return result;
}

// For amplitude ratios: 1 gives 0 dB and 0.1 gives -20 dB. A silent output has the ratio 0 and
// gives minus infinity, which fails the comparisons instead of slipping through.
double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

TEST_F (EmbeddedEngine, AudioRunsFromInputThroughVolumeAndMultibandToOutputAndUniverse)
{
    auto* multiband = dynamic_cast<CompoundModule*> (root->modules[7]);
    ASSERT_NE (multiband, nullptr);
    // The stations of the audio path with the name of their first stereo input. The loop proves
    // that each is fed by something, but not by which module; the sine tests show that the signal
    // arrives.
    const std::vector<std::pair<ADspModule*, const char*>> fed { { root->modules[6], "In" },
                                                                 { root->modules[7], "St In" },
                                                                 { root->modules[4], "In" },
                                                                 { root->modules[1], "St In" } };
    for (const auto& [module, pinName] : fed)
    {
        // Fatal, because front() on an empty list is undefined.
        ASSERT_FALSE (module->stereoInputs.empty()) << module->name;
        EXPECT_EQ (module->stereoInputs.front()->name, pinName) << module->name;
        EXPECT_NE (module->stereoInputs.front()->source, nullptr) << module->name << " has no source";
    }

    host->prepare (kRate);
    // The delay is a band limiter's and the final limiter's look-ahead: the universe beside the
    // output ends the probe without hiding it.
    auto* bandLimiter = dynamic_cast<LimiterModule*> (multiband->modules[2]);
    auto* finalLimiter = dynamic_cast<LimiterModule*> (multiband->modules[5]);
    ASSERT_TRUE (bandLimiter != nullptr && finalLimiter != nullptr);
    // One sub-block plus the look-ahead of two limiters in a row, the one at position 2 and the
    // one at position 5. The other two band limiters do not add to the sum.
    EXPECT_EQ (host->latency(), EngineHost::kSubBlock + bandLimiter->core().latencySamples()
                                    + finalLimiter->core().latencySamples());
    // A full-scale sine has an RMS of sqrt (0.5), about 0.707, which is the 0 dB reference below.
    // A peak of 0.89 is about 1 dB below full scale.
    const auto full = runSine (*host, 1000.0, 1.0f);
    EXPECT_LE (full.peak, 1.0f + 1e-4f) << "the ceiling is 0 dBFS";
    EXPECT_GT (full.peak, 0.89f) << "within 1 dB of full scale";
    EXPECT_NEAR (decibels (full.rms / std::sqrt (0.5)), 0.0, 1.0);
}

TEST_F (EmbeddedEngine, EveryBandReachesTheOutputAndTheVolumeActsOnIt)
{
    host->prepare (kRate);
    // Half amplitude leaves 6 dB below the ceiling, so the level shows the path's gain and not the
    // limiting. The expected RMS is 0.5 / sqrt (2), about 0.354. The engine is not reset between
    // the tones; the unmeasured blocks at the start of runSine absorb the rest of the previous
    // one.
    for (double frequency : { 80.0, 1000.0, 8000.0 }) // low, mid and high band
    {
        const auto r = runSine (*host, frequency, 0.5f);
        EXPECT_NEAR (decibels (r.rms / (0.5 / std::sqrt (2.0))), 0.0, 1.0) << frequency << " Hz";
    }
    // A volume of -20 dB must bring the RMS from about 0.354 down to 0.035, with the same
    // reference as above.
    root->modules[6]->params.front()->setVal (-20.0f, obsValueChanged);
    const auto quiet = runSine (*host, 1000.0, 0.5f);
    EXPECT_NEAR (decibels (quiet.rms / (0.5 / std::sqrt (2.0))), -20.0, 1.0);
}

// FNV-1a over the bit patterns of floats.
struct FloatHash
{
    uint64_t value = 14695981039346656037ull;

    // Each float goes in as four bytes, lowest first, taken by shifts so that the byte order of
    // the machine does not matter: 1.0f is 0x3f800000 and adds 00, 00, 80, 3f. Working on bits
    // makes 0.0f and -0.0f differ. The multiplication is meant to wrap at 64 bits, and successive
    // calls continue the same hash, so their order counts.
    void add (const float* v, int n)
    {
        for (int i = 0; i < n; ++i)
            for (uint32_t bits = std::bit_cast<uint32_t> (v[i]), k = 0; k < 4; ++k, bits >>= 8)
                value = (value ^ (bits & 0xffu)) * 1099511628211ull;
    }
};

// Five seconds of a fixed signal that takes the audio path through its cases: music-like level,
// steady limiting, a burst that drives the gains near zero, silence long enough for the filter
// histories to decay, a crossover glide, threshold and look-ahead changes, and the 12 dB split.
// The output and the sound-to-light band levels after every block hash to the values this build
// recorded: any change of a single bit of the audio path shows here.
TEST_F (EmbeddedEngine, AudioPathGivesTheRecordedOutputBitForBit)
{
    host->prepare (kRate);
    auto* universe = dynamic_cast<DmxUniverse*> (host->findModule (EngineHost::kUniverseId));
    auto* multiband = dynamic_cast<CompoundModule*> (root->modules[7]);
    ASSERT_TRUE (universe != nullptr && multiband != nullptr);
    auto* crossover = EngineHost::findModule (*multiband, "3-way");
    ASSERT_NE (crossover, nullptr);
    // Spreads the channels over the four bands: index 5, for example, follows band 1.
    for (int i = 0; i < universe->numChannels(); ++i)
    {
        universe->setModType (i, 1);
        universe->changeFollower (i, [i] (StlFollower& f) {
            f.gain = 1.0f;
            f.band = i % 4;
        });
    }
    // The assertion returns from the lambda only. For an unknown name the test is marked as failed
    // and goes on without the change, but the null pointer is not used.
    const auto set = [] (ADspModule* m, const char* name, float v) {
        auto* p = m->getParamByName (name);
        ASSERT_NE (p, nullptr) << name;
        p->setVal (v, obsValueChanged);
    };

    // A xorshift generator with a fixed seed gives the same noise on each run; the seed must not
    // be 0, or it would stay 0. The division and subtraction map the 32-bit value to -1 to 1. Each
    // call advances the shared seed, so the left sample has to be drawn before the right one to
    // keep the recorded hashes.
    uint32_t seed = 12345;
    const auto noise = [&seed] {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        return (float) seed / 2147483648.0f - 1.0f;
    };
    constexpr int block = EngineHost::kSubBlock;
    FloatHash audio, levels;
    float left[block], right[block];
    // 3750 blocks of 64 samples are 240000 samples, five seconds at 48 kHz. The sample counter t
    // runs on across the blocks, so both sines stay continuous.
    for (int b = 0, t = 0; b < 3750; ++b)
    {
        // The parameter changes fall between blocks, at 1.33 ms per block. This one, at about 2.53
        // s, meets the return of the signal after the silence; moving any of them changes the
        // hashes.
        if (b == 1900)
            set (crossover, "F1", 350.0f);
        if (b == 2200)
            set (multiband->modules[5], "Ceiling", -6.0f);
        if (b == 2300)
            set (multiband->modules[2], "Lookahead", 5.0f);
        if (b == 2500)
            if (auto* slope = dynamic_cast<EnumParam*> (crossover->getParamByName ("Slope")))
                slope->setVal (slope->valueOfIndex (1), obsValueChanged);
        // In time: quiet until 0.8 s, steady limiting until 1.6 s, an 80 ms burst, about 0.85 s of
        // silence, then a medium level. The last step up at block 2500 comes together with the
        // slope change.
        const float level = b < 600 ? 0.3f : b < 1200 ? 4.0f : b < 1260 ? 2000.0f : b < 1900 ? 0.0f : b < 2500 ? 0.5f : 2.0f;
        for (int i = 0; i < block; ++i, ++t)
        {
            const double s = std::sin (2.0 * M_PI * 80.0 * t / kRate) + std::sin (2.0 * M_PI * 3000.0 * t / kRate);
            left[i] = level * ((float) s + 0.2f * noise());
            right[i] = level * ((float) s * 0.5f + 0.5f * noise());
        }
        host->process (left, right, block);
        // Six blocks are 384 samples or 8 ms, so the message clock keeps pace with the audio.
        // Advancing it at fixed blocks keeps the interleaving of timers and audio the same on each
        // run.
        if (b % 6 == 5)
            host->advanceMessageTime (8);
        // The buffers hold the output by now. Audio and band levels go into separate hashes, so a
        // failure tells which of the two changed.
        audio.add (left, block);
        audio.add (right, block);
        levels.add (universe->bandLevels, 4);
    }
    // Both values belong to exactly this seed, level sequence, set of changes and order of
    // hashing; altering any of these calls for newly recorded values.
    EXPECT_EQ (audio.value, 8663945450223328043u);
    EXPECT_EQ (levels.value, 2751373838239357856u);
}

#if PELLARO_HAS_PRESETS
// A show of one bank with two presets that store the same crossfade time: channel 1 is 0.2 in
// "P0" and 0.8 in "P1", channel 2 is 0.5 in both, channel 3 is 0.3 in both and live.
class EmbeddedEngineShow : public EmbeddedEngine
{
protected:
    // Leaves an engine at rest with channels 1 and 2 at 0 and both presets listed, so that
    // whatever a test sees afterwards comes from its own program change. The crossfade time has to
    // be set before the presets are saved, because they store it.
    void makeShow (float crossfadeSeconds)
    {
        host->prepare (kRate);
        ASSERT_TRUE (juce::File (show.path ("Bank A")).createDirectory());
        root->loadBanksAndPresets (show.path());
        root->getNamedParam ("Crossfade")->setVal (crossfadeSeconds, obsValueChanged);
        root->getNamedParam ("3")->setVal (0.3f, obsValueChanged);
        savePreset ("P0", 0.2f);
        savePreset ("P1", 0.8f);
        // Saving leaves the live channels at the values of "P1", and loading it would then change
        // nothing visible. Channel 3 stays at 0.3, the value both presets hold, to serve as the
        // unchanged channel.
        for (auto* name : { "1", "2" })
            root->getNamedParam (name)->setVal (0.0f, obsValueChanged);
        // Scans the folder again, now that it holds the two saved files; the first scan found the
        // bank empty.
        root->loadBanksAndPresets (show.path());
        ASSERT_EQ (root->presetBanks.size(), 1u);
        ASSERT_EQ (root->allPresets.size(), 2u);
        // Lets the zeros travel to the shared values, so that a ramp begins at 0.
        run (80);
        ASSERT_EQ (host->sharedValue (0), 0);
    }

    // A preset is a snapshot of the live parameters, so the channels are set in the engine first.
    // The name and bank have to be filled in before the path is requested, since the path is asked
    // for with this preset. The caller owns the snapshot.
    void savePreset (const char* name, float channel1)
    {
        root->getNamedParam ("1")->setVal (channel1, obsValueChanged);
        root->getNamedParam ("2")->setVal (0.5f, obsValueChanged);
        std::unique_ptr<CmPreset> preset (root->getCurrentPreset());
        preset->name = name;
        preset->bankName = "Bank A";
        ASSERT_TRUE (root->savePreset (preset.get(), root->getFullPresetPath (preset.get()))) << name;
    }

    // Sends the program number at the first sample of one silent block. Numbers count from 0, so 1
    // selects "P1", the second preset. The tests follow it with a background pass and only then
    // look at the current preset.
    void programChange (int program)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        std::vector<float> l (EngineHost::kSubBlock), r (EngineHost::kSubBlock);
        host->process (l.data(), r.data(), EngineHost::kSubBlock, midi);
    }

    // Audio and message thread side by side, 8 ms at a time.
    void run (int ms)
    {
        for (int t = 0; t < ms; t += 8)
        {
            host->runSilence (EngineHost::kSubBlock * 6); // 8 ms at 48 kHz
            host->advanceMessageTime (8);
        }
    }

    TempFolder show;
};

TEST_F (EmbeddedEngineShow, ProgramChangeLoadsThePresetAndItsValuesReachTheDriver)
{
    // With a crossfade time of 0 the stored values must arrive within the 80 ms run below, without
    // a ramp.
    makeShow (0.0f);
    programChange (1);
    host->runBackgroundPass();
    ASSERT_NE (root->currentPreset, nullptr);
    EXPECT_EQ (root->currentPreset->name, "P1");

    run (80); // engine ticks every 25 ms; every third universe timer call hands values on
    // The shared values are whole numbers from 0 to 255, hence the tolerance of 1: 0.8 gives 204,
    // 0.5 gives 127.5 and 0.3 gives 76.5.
    EXPECT_NEAR (host->sharedValue (0), 0.8 * 255, 1.0);
    EXPECT_NEAR (host->sharedValue (1), 0.5 * 255, 1.0);
    EXPECT_NEAR (host->sharedValue (2), 0.3 * 255, 1.0);
}

TEST_F (EmbeddedEngineShow, OneSecondCrossfadeRampsTheChangedChannelsOnly)
{
    if (! universeCrossfadesPresets)
        GTEST_SKIP() << "needs DmxUniverse::setCustomData (preset crossfades)";
    makeShow (1.0f);
    programChange (1);
    host->runBackgroundPass();
    ASSERT_NE (root->currentPreset, nullptr);
    ASSERT_EQ (root->currentPreset->name, "P1");

    std::vector<int> ramp;
    // Thirty readings 40 ms apart cover 1200 ms, so the last ones fall after the end of the
    // one-second fade.
    for (int t = 0; t < 1200; t += 40)
    {
        run (40);
        ramp.push_back (host->sharedValue (0));
        EXPECT_NEAR (host->sharedValue (2), 77, 1.0) << "an unchanged channel does not fade";
    }
    // is_sorted accepts equal neighbours, so readings that repeat a value are fine but a single
    // step back is not.
    EXPECT_TRUE (std::is_sorted (ramp.begin(), ramp.end())) << "the fade only rises";
    EXPECT_LT (ramp.front(), 40);
    // Index 11 is the twelfth reading, taken after 12 * 40 = 480 ms. Half of 204 is 102, and the
    // wide tolerance allows for the timer steps.
    EXPECT_NEAR (ramp[11], 204 / 2.0, 20.0) << "half-way after half a second";
    EXPECT_NEAR (ramp.back(), 204, 1.0);
    EXPECT_NEAR (host->sharedValue (1), 128, 1.0);
}

TEST_F (EmbeddedEngine, StateChunkReadsBackToTheSameValues)
{
    // 0.25 and 133 are short in decimal and exact as floats, so they can come back from the text
    // unchanged.
    root->getNamedParam ("7")->setVal (0.25f, obsValueChanged);
    root->getNamedParam ("MasterTempo")->setVal (133.0f, obsValueChanged);
    std::unique_ptr<CmPreset> current (root->getCurrentPreset());
    char* chunk = nullptr;
    unsigned length = 0;
    root->presetToChunkV4 (current.get(), chunk, length);
    ASSERT_NE (chunk, nullptr);
    // The chunk is handed over as a raw array that the caller has to free; taking ownership here
    // releases it even when a later assertion ends the test.
    std::unique_ptr<char[]> owned (chunk);
    ASSERT_GT (length, 0u);
    // The length includes the closing zero, which is why the chunk can be read as a C string
    // below.
    EXPECT_EQ (chunk[length - 1], 0);

    // The chunk holds the published parameters that are not 0, and "Crossfade".
    std::unique_ptr<CmPreset> readBack (readPresetText (juce::String (chunk), root->algorithmVersion));
    ASSERT_NE (readBack, nullptr);
    size_t stored = 0;
    for (auto* p : root->params)
    {
        const auto name = p->name.toStdString();
        const auto* entry = readBack->findParam (name);
        // A value of 0 is expressed by leaving the entry out, so an entry found here would be an
        // error. "Crossfade" is exempt and must be present even at 0.
        if (p->getUnmodulatedVal() == 0.0f && name != "Crossfade")
        {
            EXPECT_EQ (entry, nullptr) << name;
            continue;
        }
        ++stored;
        ASSERT_NE (entry, nullptr) << name;
        // The tolerance grows with the value because the text carries a limited number of digits:
        // at 133 it is about 0.0013, and for values up to 1 it is 0.00001.
        EXPECT_NEAR (entry->value, p->getUnmodulatedVal(), 1e-5f * std::max (1.0f, std::abs (entry->value))) << name;
    }
    // The loop only looks up known names; comparing the totals also catches surplus entries in the
    // chunk.
    EXPECT_EQ (readBack->presetParams.size(), stored);
    EXPECT_FLOAT_EQ (readBack->findParam ("7")->value, 0.25f);
    EXPECT_FLOAT_EQ (readBack->findParam ("MasterTempo")->value, 133.0f);
}

// Presets and host states written before channel bytes followed the entries load to the same
// entries: each entry as those files stored it ("%g" of (i + 0.5) / 256, the ends 0 and 1) on
// channels 1..256, and b / 255 (where a macro fade had put a channel) on 257..512, go out as those
// entries; and every entry goes round the state chunk written now.
TEST_F (EmbeddedEngine, StoredValuesOfEveryFormLoadToTheirEntries)
{
    host->prepare (kRate);
    const auto arrays = static_cast<DmxUniverse*> (host->findModule (EngineHost::kUniverseId))->arrays;
    const auto wireShowsEveryEntryTwice = [&] {
        // Twelve steps of 8 ms make 96 ms, enough for three engine ticks and for the hand-on that
        // follows them.
        for (int t = 0; t < 12; ++t)   // engine ticks every 25 ms, hand-on every 24 ms
        {
            host->runSilence (EngineHost::kSubBlock * 6);
            host->advanceMessageTime (8);
        }
        // Reads the frame as it goes out on the wire and not the parameters, so the conversion to
        // bytes is part of what is tested. Channels i + 1 and 257 + i must both carry the byte i.
        const auto frame = ArtNetWire (*arrays).pass();
        ASSERT_EQ (frame.size(), 512u);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ (frame[(size_t) i], i) << "channel " << i + 1;
            ASSERT_EQ (frame[(size_t) (256 + i)], i) << "channel " << 257 + i;
        }
    };

    juce::String params;
    // Six significant digits, as %g writes them, reproduce the rounding of the old files: for
    // entry 128, 128.5 / 256 is written as 0.501953.
    const auto addParam = [&params] (int channel, double value) {
        char text[32];
        std::snprintf (text, sizeof (text), "%g", value);
        params << "<Param nm=\"" << channel << "\" v=\"" << text << "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>";
    };
    // Both forms of an entry must give the same byte: for 128 they are 0.501953 and 128 / 255 =
    // 0.501961. The first lies in the middle of a step of 1/256, so rounding to six digits cannot
    // carry it into the next one. The ends are written as exactly 0 and 1.
    for (int i = 0; i < 256; ++i)
    {
        addParam (i + 1, i == 0 ? 0.0 : i == 255 ? 1.0 : (i + 0.5) / 256.0);
        addParam (257 + i, i / 255.0);
    }
    const juce::String old = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" "
                             "minor=\"3\" patch=\"1\" name=\"Old\" algoname=\"Pellaro\"><Params>"
                             + params + "</Params></HarnwickPreset>\n";
    std::unique_ptr<CmPreset> preset (readPresetText (old, root->algorithmVersion));
    root->loadPreset (preset.get(), true);
    wireShowsEveryEntryTwice();

    std::unique_ptr<CmPreset> current (root->getCurrentPreset());
    char* chunk = nullptr;
    unsigned length = 0;
    root->presetToChunkV4 (current.get(), chunk, length);
    ASSERT_NE (chunk, nullptr);
    std::unique_ptr<char[]> owned (chunk);
    // Clears the channels between saving and loading, so the second check cannot pass on values
    // left over from the first load.
    for (int channel = 1; channel <= 512; ++channel)
        root->getNamedParam (juce::String (channel))->setVal (0.0f, obsValueChanged);
    std::unique_ptr<CmPreset> state (readPresetText (juce::String (chunk), root->algorithmVersion));
    root->loadPreset (state.get(), true);
    wireShowsEveryEntryTwice();
}
#endif
} // namespace
