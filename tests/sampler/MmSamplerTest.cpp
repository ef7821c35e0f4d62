// The pad sampler: its parameters and texts, voices rendered from generated samples onto the
// outputs, envelopes, MIDI notes on pads, MIDI follow, resets, and random play at several rates.
#include "framework/graph/CompoundModule.h"
#include "framework/graph/DspModuleFactory.h"
#include "modules/sampler/MmSampler.h"
#include "modules/SinkModule.h"
#include "sampler/SamplerRig.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

namespace
{
// A mono 16-bit WAVE whose frame i holds value (i).
template <typename Value>
std::string writeMono (const TempFolder& folder, const std::string& name, int frames, uint32_t rate, Value value)
{
    return writeMonoWave (folder.dir, name, frames, rate, value);
}

// Each frame is one 16-bit step above the one before, starting at 1/32768, so a sample read from
// the output names its frame and is never mistaken for silence. It holds below frame 32767, where
// the value would reach 1.0.
float rampValue (int i) { return (float) (i + 1) / 32768.0f; }

// A sampler under a root module, with one sink on each output pair to record what it plays. A test
// loads pads, sends notes, runs blocks and then reads the recorded output.
struct Rig
{
    explicit Rig (double rate = 44100.0) : root ("Pellaro", rate, nullptr, true)
    {
        std::string ignored;
        DiskImageStore::instance (ignored);
        sampler = new MmSampler ("MmSampler", rate, &root);
        root.registerModule (sampler);
        for (int k = 0; k < MmSampler::kOutputs; ++k)
        {
            // Sink k records output k, which is what lets out take a pad's output index directly.
            sinks[(size_t) k] = new SinkModule (&root);
            root.registerModule (sinks[(size_t) k]);
            sampler->outputs[(size_t) k]->connectTo (sinks[(size_t) k]->stereo);
        }
        // With a fixed seed the random start of a held note is known beforehand; startOf repeats
        // the same draw from its own generator.
        sampler->seedRandom (7);
        // The pipe map gave the pads its notes and settings; these tests play each pad on its index.
        for (int i = 0; i < MmSampler::kPads; ++i)
        {
            auto& p = pad (i);
            p.note = i;
            p.trigger = MmPadParam::oneShot;
            p.output = p.savedOutput = 0;
            p.attackMs = 0.0f;
            p.releaseMs = 1.0f;
        }
    }
    ~Rig() { LayeredSample::collectReleased(); }

    // Loads path as a layer of pad (the library's default set, under the pad's index).
    void load (int pad, const std::string& path, int low = 0, int high = 127)
    {
        // The audio goes into the library and the layer's settings into the pad, and both are
        // needed: voices take their sample from the library, while MIDI follow looks at the pad's
        // layers. A failed assertion leaves only this helper, and the test goes on.
        ASSERT_TRUE (sampler->library->loadLibrarySample (loadFromDisk, pad, path, (int16_t) low, (int16_t) high, -1, -1));
        MmSample layer;
        layer.path = path;
        layer.lowVelocity = low;
        layer.highVelocity = high;
        sampler->pads[(size_t) pad]->layers.push_back (layer);
    }
    MmPadParam& pad (int i) { return *sampler->pads[(size_t) i]; }
    bool note (int number, int velocity, uint32_t at = 0, int channel = 1)
    {
        // Channels count from 1 here and from 0 in the status byte, so channel 2 sends 0x91. A
        // velocity of 0 acts as a note-off, and at is the note's delay in samples from the start
        // of the next block.
        return sampler->processMidiMessage ((uint8_t) (0x90 | (channel - 1)), (uint8_t) number, (uint8_t) velocity, at, false);
    }
    void run (int blocks)
    {
        // Each tick renders 64 samples, which the sinks append to what they hold, so an index into
        // out counts samples since the rig was made.
        for (int b = 0; b < blocks; ++b)
            sampler->tick (64);
    }
    const std::vector<float>& out (int k) const { return sinks[(size_t) k]->left; }
    // Where the voice's random start falls for a sample of frames frames (the generator seeded 7).
    static int startOf (int frames, int draws = 1)
    {
        Random31 r (7);
        int v = 0;
        // Every draw replaces the one before, so draws picks the nth note after seeding.
        for (int k = 0; k < draws; ++k)
            v = r.next() % 50;
        // The draw is a percentage from 0 to 49 of the last frame's index. For 300 frames and a
        // draw of 49 that is 299 * 0.49 = 146.51, cut to frame 146, so a voice starts in the first
        // half of its sample.
        return (int) std::trunc ((frames - 1) * 0.01 * v);
    }

    CompoundModule root;
    MmSampler* sampler = nullptr;
    std::array<SinkModule*, MmSampler::kOutputs> sinks {};
    TempFolder folder;
};

TEST (MmSampler, BuiltByTheFactoryWithItsParameters)
{
    RootFixture f;
    DspModuleFactory::instance();
    std::unique_ptr<ADspModule> made (DspModuleFactory::createModule (&f.root, 184, 44100));
    auto* s = dynamic_cast<MmSampler*> (made.get());
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->name, "MmSampler");
    EXPECT_EQ (s->stereoOutputs.size(), 16u);
    EXPECT_EQ (s->stereoOutputs[15]->name, "Out 16");

    struct Row
    {
        const char* name;
        float min, max, value;
    };
    // The rows stand in the order of the module's parameters and are compared by index, so a
    // parameter that is added, removed or moved needs the same change here.
    const Row rows[] = {
        { "Pitch", -100, 100, 0 },  { "Decay", -64, 0, -32 }, { "Velocity", -64, 64, 0 }, { "Master", -60, 0, 0 },
        { "MidiFollow", 0, 1, 0 },  { "Group ID 1", 0, 1, 0 }, { "Group ID 2", 0, 1, 0 }, { "Group ID 3", 0, 1, 0 },
        { "Group ID 4", 0, 1, 0 },  { "Group ID 5", 0, 1, 0 }, { "Group ID 6", 0, 1, 0 }, { "Group ID 7", 0, 1, 0 },
        { "Group ID 8", 0, 1, 0 },  { "Kitname", 0, 1, 0 },    { "Pads", 0, 1, 0 },       { "Samples", 0, 1, 0 },
        { "Size", 0, 1, 0 },        { "Polyphony", 0, 1, 0 },  { "Freq", 20, 20000, 1000 }, { "Filter Mode", 0, 1, 0 },
        { "Filter Q", 0.5f, 10, 0.5f }, { "Filter Vel", 0, 1, 0 }, { "Direction", 0, 1, 0 }, { "Coarse", -12, 12, 0 },
        { "Fine", -100, 100, 0 },   { "Mute Group", 0, 1, 0 }, { "Trigger", 0, 1, 0 },    { "Output", 0, 1, 0 },
        { "Volume", 0, 2, 0 },      { "Pan", 0, 1, 0 },        { "Attack", 0, 1, 0 },     { "Release", 0, 1, 0 },
        { "Amp Mod", 0, 1, 0 },     { "Attack Mod", 0, 1, 0 }, { "Layer Vol", 0, 2, 1 },  { "Layer Coarse", -12, 12, 0 },
        { "Layer Fine", -100, 100, 0 }, { "Full Level", 0, 1, 0 }, { "Contrast", 0, 1, 0.5f }, { "Reset", 0, 1, 0 },
        { "MIDI Export", 0, 1, 0 }, { "Solo Attack", 0, 50, 4 }, { "Solo Decay", 0, 50, 4 }, { "Tuning", 0, 1, 0 },
    };
    // The sizes must agree before the loop below indexes both lists.
    ASSERT_EQ (s->params.size(), std::size (rows));
    for (size_t k = 0; k < std::size (rows); ++k)
    {
        SCOPED_TRACE (rows[k].name);
        EXPECT_EQ (s->params[k]->name, rows[k].name);
        EXPECT_EQ (s->params[k]->min, rows[k].min);
        EXPECT_EQ (s->params[k]->max, rows[k].max);
        EXPECT_EQ (s->params[k]->getUnmodulatedVal(), rows[k].value);
    }
    EXPECT_EQ (s->sizeText->text, "0.0 MB");
    EXPECT_EQ (s->volumeParam->getDispVal (false), "MUTE");
    ASSERT_EQ (s->pads.size(), 128u);
    // The pipe map's notes: pad 17 is its first set's eighth position.
    for (auto [i, note] : { std::pair { 0, 0 }, { 17, 65 }, { 127, 0 } })
    {
        EXPECT_EQ (s->pads[(size_t) i]->note, note);
        EXPECT_EQ (s->pads[(size_t) i]->bank16, i / 16);
        EXPECT_EQ (s->pads[(size_t) i]->name, "Pad " + juce::String (i + 1));
    }
    // Pads carry names and values as parameters do, but a search by name doesn't find them.
    EXPECT_EQ (s->getParamByName ("Pad 1"), nullptr);
}

TEST (MmSampler, VolumePanAndEnvelopeTexts)
{
    Rig r;
    auto* vol = r.sampler->volumeParam;
    // The text is 20 * log10 of the value: 2.0 gives 6.02 and shows one decimal, 0.25 gives -12.04
    // and shows none. Zero has no logarithm and reads MUTE.
    for (auto [v, text] : { std::pair { 1.0f, "0.0 dB" }, { 2.0f, "6.0 dB" }, { 0.25f, "-12 dB" }, { 0.0f, "MUTE" } })
        EXPECT_EQ (vol->convertNormValToDispVal (v, false), text);
    // The way back is 10 to the power of -6 / 20, about 0.501, and the unit may be left out.
    EXPECT_NEAR (vol->convertDispValToNormVal ("-6"), 0.501f, 0.001f);

    auto* pan = r.sampler->panParam;
    for (auto [v, text] : { std::pair { 0.5f, "CR" }, { 0.0f, "L 100" }, { 1.0f, "R 100" } })
        EXPECT_EQ (pan->convertNormValToDispVal (v, false), text);
    // Half the range lies on each side of the centre, so L50 is 0.5 - 50 / 200 = 0.25. Case and
    // the space don't matter, a negative amount or unreadable text gives the centre, and amounts
    // above 100 stop at the edge.
    for (auto [text, v] : { std::pair { "L50", 0.25f }, { "l 50", 0.25f }, { "R-5", 0.5f }, { "x", 0.5f }, { "CR", 0.5f }, { "R 200", 1.0f } })
        EXPECT_FLOAT_EQ (pan->convertDispValToNormVal (text), v) << text;

    // "Attack" and "Release" span one second, in milliseconds.
    for (auto* time : { r.sampler->attackParam, r.sampler->releaseParam })
    {
        for (auto [v, text] : { std::pair { 0.004f, "4 ms" }, { 1.0f, "1000 ms" }, { 0.0f, "0 ms" } })
            EXPECT_EQ (time->convertNormValToDispVal (v, false), text);
        // Typed times are limited to the range: 5000 stops at one second and -3 at zero.
        for (auto [text, v] : { std::pair { "250", 0.25f }, { "4 ms", 0.004f }, { "5000", 1.0f }, { "-3", 0.0f } })
            EXPECT_FLOAT_EQ (time->convertDispValToNormVal (text), v) << text;
    }
}

TEST (MmSampler, DisplayRefreshOncePerSecond)
{
    Rig r;
    r.load (0, writeMono (r.folder, "one.wav", 44100, 44100, [] (int) { return 0.1f; }));
    r.sampler->backgroundTasks();
    EXPECT_EQ (r.sampler->sizeText->text, "0.0 MB");
    r.sampler->updateParams (44000);
    // The two calls add up to 44100 samples, and the refresh needs more than that. The single
    // sample below tips it over.
    r.sampler->updateParams (100);   // exactly the sample rate: not yet
    r.sampler->backgroundTasks();
    EXPECT_EQ (r.sampler->padsText->text, "0");
    r.sampler->updateParams (1);
    // updateParams only counts the samples; the texts change when the background tasks run.
    r.sampler->backgroundTasks();
    EXPECT_EQ (r.sampler->sizeText->text, "0.3 MB");
    EXPECT_EQ (r.sampler->padsText->text, "1");
    EXPECT_EQ (r.sampler->samplesText->text, "1");
}

TEST (MmSampler, RendersFramesAtRateOneAndHalf)
{
    // A file at the output's rate plays frame for frame, and one at half the rate advances half a
    // frame per output sample.
    for (const uint32_t fileRate : { 44100u, 22050u })
    {
        SCOPED_TRACE (fileRate);
        Rig r;
        r.load (0, writeMono (r.folder, "ramp.wav", 300, fileRate, rampValue));
        r.pad (0).releaseMs = 0.0f;
        r.pad (0).output = 5;
        r.pad (0).trigger = MmPadParam::keyHold;   // a held note starts at its random point
        // The note is delayed by 10 samples, which is why every index into the output below is
        // shifted by 10.
        EXPECT_TRUE (r.note (0, 127, 10));
        r.run (12);
        const int start = Rig::startOf (300);
        const auto& out = r.out (5);
        ASSERT_EQ (out.size(), 12u * 64u);
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ (out[(size_t) j], 0.0f);
        if (fileRate == 44100)
        {
            // The sample delivers frames up to its last but one (frame 298).
            for (int j = 0; j < 298 - start; ++j)
                ASSERT_EQ (out[(size_t) (10 + j)], rampValue (start + j)) << j;
            // The loop above ends with frame 297; the place where frame 298 would sound is already
            // silent.
            EXPECT_EQ (out[(size_t) (10 + 298 - start)], 0.0f);
        }
        else
            for (int j = 0; j < 200; ++j)
            {
                // Even outputs fall on a frame and odd ones halfway between two: j = 3 gives the
                // mean of frames start + 1 and start + 2. With start at most 146, the 200 outputs
                // stay within the 300 frames.
                const float a = rampValue (start + j / 2), b = rampValue (start + j / 2 + 1);
                ASSERT_FLOAT_EQ (out[(size_t) (10 + j)], j % 2 == 0 ? a : 0.5f * (a + b)) << j;
            }
        // Even from frame 0 at half rate the sample lasts under 600 outputs, so the 768 rendered
        // here outlive it.
        EXPECT_EQ (r.sampler->soundingVoices(), 0);
        // The other pairs push silence every block.
        for (int k : { 0, 4, 6, 15 })
        {
            ASSERT_EQ (r.out (k).size(), out.size());
            EXPECT_TRUE (std::all_of (r.out (k).begin(), r.out (k).end(), [] (float v) { return v == 0.0f; })) << k;
        }
    }
}

TEST (MmSampler, StartDelayOfWholeBlocks)
{
    Rig r;
    r.load (0, writeMono (r.folder, "dc.wav", 2000, 44100, [] (int) { return 0.5f; }));
    r.pad (0).releaseMs = 0.0f;
    // A delay of 70 is one whole block of 64 plus 6 samples, so the voice must wait through the
    // first block and start inside the second.
    r.note (0, 127, 70);
    r.run (3);
    const auto& out = r.out (0);
    const auto first = std::find_if (out.begin(), out.end(), [] (float v) { return v != 0.0f; });
    EXPECT_EQ (first - out.begin(), 70);
}

// Envelopes over a constant sample: how many samples sound after the note-on or note-off.
TEST (MmSampler, Envelopes)
{
    // Counting non-zero samples measures a voice's length, since the constant sample has no zeros
    // of its own.
    auto sounding = [] (const std::vector<float>& out, size_t from) {
        size_t n = 0;
        for (size_t j = from; j < out.size(); ++j)
            n += out[j] != 0.0f ? 1 : 0;
        return n;
    };
    {
        Rig r;   // the default release of 1 ms waits for a note-off: a One Shot sounds at full level
        r.load (0, writeMono (r.folder, "dc.wav", 20000, 44100, [] (int) { return 0.5f; }));
        r.note (0, 127);
        r.run (2);
        EXPECT_EQ (r.out (0)[0], 0.5f);
        EXPECT_EQ (sounding (r.out (0), 0), 128u);
    }
    struct Case
    {
        float attackMs, releaseAtOff;
        size_t soundingAfterOff;
    };
    // A release of 10 ms is 441 samples, whose last has level 0, leaving 440 to hear. One of 0.5
    // ms would be 22 samples, yet it ends the voice at once, as 0 does. In the last case the
    // attack of 4410 samples is still rising when the note-off comes after 256.
    for (const auto& c : { Case { 0.0f, 10.0f, 440u }, Case { 0.0f, 0.0f, 0u }, Case { 0.0f, 0.5f, 0u }, Case { 100.0f, 10.0f, 440u } })
    {
        SCOPED_TRACE (c.releaseAtOff);
        Rig r;
        r.load (0, writeMono (r.folder, "dc.wav", 20000, 44100, [] (int) { return 0.5f; }));
        auto& pad = r.pad (0);
        pad.trigger = MmPadParam::keyHold;
        pad.releaseMs = 0.0f;
        pad.attackMs = c.attackMs;
        r.note (0, 127);
        r.run (4);
        const float before = r.out (0).back();
        // The pad's release changes while the note is held, and the expected counts rely on the
        // note-off reading the new time.
        pad.releaseMs = c.releaseAtOff;
        r.note (0, 0);
        r.run (10);
        // 441 samples of release: the last is mixed at level 0.
        EXPECT_EQ (sounding (r.out (0), 256), c.soundingAfterOff);
        // The release falls from the level reached so far and not from full level, so it is
        // measured against the last sample before the note-off. The first step down leaves 440/441
        // of it.
        if (c.soundingAfterOff > 0)
            EXPECT_NEAR (r.out (0)[256], before * 440.0f / 441.0f, 1.0e-4f);
    }
    {
        Rig r;   // an attack shorter than one sample
        r.load (0, writeMono (r.folder, "dc.wav", 2000, 44100, [] (int) { return 0.5f; }));
        // 0.01 ms is 0.44 of a sample. The envelope must neither divide by a length of zero nor
        // swallow the first sample.
        r.pad (0).attackMs = 0.01f;
        r.pad (0).releaseMs = 0.0f;
        r.note (0, 127);
        r.run (2);
        EXPECT_TRUE (std::all_of (r.out (0).begin(), r.out (0).end(), [] (float v) { return std::isfinite (v); }));
        EXPECT_FLOAT_EQ (r.out (0)[0], 0.5f);
    }
}

TEST (MmSampler, NotesOnPads)
{
    Rig r;
    const auto dc = writeMono (r.folder, "dc.wav", 50000, 44100, [] (int) { return 0.25f; });
    for (int p : { 3, 7, 10, 11, 12 })
    {
        r.load (p, dc);
        r.pad (p).releaseMs = 0.0f;
    }
    // Pads 3 and 7 now both answer note 3, so one message starts two voices, queued in the order
    // of the pads.
    r.pad (7).note = 3;
    EXPECT_TRUE (r.note (3, 100, 5));
    ASSERT_EQ (r.sampler->queuedVoices(), 2);
    EXPECT_EQ (r.sampler->pending()[0]->padIndex, 3);
    EXPECT_EQ (r.sampler->pending()[1]->padIndex, 7);
    EXPECT_EQ (r.sampler->pending()[0]->velocity, 100);
    EXPECT_EQ (r.pad (7).getUnmodulatedVal(), r.pad (7).valueOfIndex (MmPadParam::on));
    // The log keeps one group per note message, with an entry in it for each voice started.
    ASSERT_EQ (r.sampler->noteLog.count, 1);
    EXPECT_EQ (r.sampler->noteLog.groups[0].count, 2);
    r.run (1);

    // One Shot: a note-off (here a note-on of velocity 0) only sets "OFF".
    EXPECT_TRUE (r.note (3, 0));
    EXPECT_EQ (r.pad (3).getUnmodulatedVal(), 0.0f);
    r.run (1);
    EXPECT_EQ (r.sampler->soundingVoices(), 2);
    for (auto* v : r.sampler->active())
        EXPECT_EQ (v->state.load(), MmPlayingNote::sustain);

    // A mute group: a note releases the group's voices, its own pad's included, with its release.
    for (int p : { 10, 11, 12 })
        r.pad (p).muteGroup = 2;
    // Both notes come before the next tick, so each voice is still queued when the other arrives
    // and both go on to sound. After the block pads 3, 7, 10 and 11 hold the active voices 0 to 3.
    r.note (10, 100);
    r.note (11, 100);
    r.run (1);
    // The release must come from the pad that is struck: pad 11's own time is 0, so a step of
    // 1/441 on its voice can only stem from these 10 ms.
    r.pad (12).releaseMs = 10.0f;
    r.sampler->active()[2]->startRelease (5);   // already releasing: left alone
    r.note (12, 100);
    // Voice 2 keeps the step of the 5-sample release set above; a second release would have
    // replaced it with 1/441.
    EXPECT_EQ (r.sampler->active()[2]->releaseStep, 1.0f / 5.0f);
    EXPECT_EQ (r.sampler->active()[3]->state.load(), MmPlayingNote::release);
    EXPECT_FLOAT_EQ (r.sampler->active()[3]->releaseStep, 1.0f / 441.0f);
    EXPECT_EQ (r.sampler->active()[0]->state.load(), MmPlayingNote::sustain);   // pad 3, no group

    // Pitch bend and controller messages are reported as not handled.
    EXPECT_FALSE (r.sampler->processMidiMessage (0xE0, 0, 64, 0, false));
    EXPECT_FALSE (r.sampler->processMidiMessage (0xB0, 1, 64, 0, false));
}

TEST (MmSampler, MuteGroupThreeIsLate)
{
    Rig r;
    r.load (0, writeMono (r.folder, "dc.wav", 30000, 44100, [] (int) { return 0.5f; }));
    r.pad (0).releaseMs = 0.0f;
    r.pad (0).muteGroup = 3;
    // Mute group 3 starts its notes half a second late, 22050 samples at this rate, and the note's
    // own delay of 3 is not added to that.
    r.note (0, 127, 3);
    // 400 blocks are 25600 samples, enough to pass the late start.
    r.run (400);
    const auto& out = r.out (0);
    EXPECT_EQ (std::find_if (out.begin(), out.end(), [] (float v) { return v != 0.0f; }) - out.begin(), 22050);
    EXPECT_EQ (r.sampler->noteLog.groups[0].time, 22050);
}

TEST (MmSampler, LayersAndFilter)
{
    Rig r;
    const auto sine = writeMono (r.folder, "sine.wav", 44100, 44100, [] (int i) { return 0.5f * (float) std::sin (2.0 * M_PI * 5000.0 * i / 44100.0); });
    r.load (0, sine, 0, 64);
    r.load (0, sine, 65, 127);
    r.pad (0).releaseMs = 0.0f;
    // Velocity 30 lies in the first layer's range of 0 to 64 alone, so one voice is queued, and it
    // must point at that layer's sample.
    r.note (0, 30);
    ASSERT_EQ (r.sampler->queuedVoices(), 1);
    auto* layered = r.sampler->library->getSampleSet (1)->getLayeredSample (0);
    EXPECT_EQ (r.sampler->pending()[0]->sample, layered->layers[0].get());

    // Each call plays the same sine through a fresh rig, so no filter state carries over, and
    // returns the mean power in decibels.
    auto level = [&] (int mode) {
        Rig rig;
        rig.load (1, sine);
        rig.pad (1).releaseMs = 0.0f;
        rig.pad (1).filterModeIndex = mode;
        // The cutoff lies a factor of ten below the 5000 Hz sine, so a low-pass must weaken it
        // strongly.
        rig.pad (1).cutoff = 500.0f;
        rig.note (1, 127);
        rig.run (100);
        const auto& out = rig.out (0);
        double sum = 0;
        // The first 2048 samples are left out so that the filter's settling doesn't count.
        for (size_t j = 2048; j < out.size(); ++j)
            sum += out[j] * out[j];
        return 10.0 * std::log10 (sum / (double) (out.size() - 2048));
    };
    const double plain = level (0), lowPassed = level (1);
    // A sine of amplitude 0.5 has a mean power of 0.125, about -9 dB. The bound makes sure the
    // unfiltered pad sounds at all before the two levels are compared.
    EXPECT_GT (plain, -20.0);
    EXPECT_LT (lowPassed, plain - 20.0);
}

TEST (MmSampler, MidiFollowLoadsThePlayedPad)
{
    Rig r;
    const auto dc = writeMono (r.folder, "dc.wav", 1000, 44100, [] (int) { return 0.5f; });
    r.load (4, dc, 10, 20);
    r.load (4, dc, 30, 127);
    auto& pad = r.pad (4);
    // The values differ from one another and from the defaults, so a setting that is missed or
    // copied to the wrong parameter shows up below.
    pad.layers[1].level = 0.7f;
    pad.layers[1].layerCoarse = 3;
    pad.cutoff = 800.0f;
    pad.volume = 1.5f;
    pad.pan = 0.25f;
    pad.muteGroup = 4;
    pad.output = 9;

    r.note (4, 30);   // the layer's low velocity is the note's: not selected
    r.sampler->backgroundTasks();
    EXPECT_EQ (r.sampler->selectedPad, -1);

    // One step above the low velocity of 30 the second layer is picked. The note only marks the
    // pad; the selection and the parameters change when the background tasks run.
    r.note (4, 31);
    r.sampler->backgroundTasks();
    EXPECT_EQ (r.sampler->selectedPad, 4);
    EXPECT_EQ (r.sampler->selectedLayer, 1);
    EXPECT_EQ (r.sampler->freq->getUnmodulatedVal(), 800.0f);
    EXPECT_EQ (r.sampler->volumeParam->getUnmodulatedVal(), 1.5f);
    EXPECT_EQ (r.sampler->panParam->getUnmodulatedVal(), 0.25f);
    // List parameters hold a scaled value, so it is turned back into its index before the
    // comparison.
    EXPECT_EQ (r.sampler->muteGroupParam->indexOfValue (r.sampler->muteGroupParam->getUnmodulatedVal()), 4);
    EXPECT_EQ (r.sampler->outputParam->indexOfValue (r.sampler->outputParam->getUnmodulatedVal()), 9);
    EXPECT_FLOAT_EQ (r.sampler->layerVol->getUnmodulatedVal(), 0.7f);
    EXPECT_EQ (r.sampler->layerCoarse->getUnmodulatedVal(), 3.0f);
    EXPECT_EQ (r.sampler->currentPad.cutoff, 800.0f);
    EXPECT_EQ (r.sampler->currentPad.layers.size(), 2u);
}

TEST (MmSampler, ResetRemovesSoundingVoicesNotQueuedOnes)
{
    Rig r;
    r.load (0, writeMono (r.folder, "dc.wav", 30000, 44100, [] (int) { return 0.5f; }));
    r.pad (0).releaseMs = 0.0f;
    r.note (0, 100);
    r.note (0, 100);
    r.run (1);
    // This third note is still queued when the reset comes, while the first two already sound. It
    // enters with the next block and is the one voice counted there.
    r.note (0, 100);
    r.sampler->reset();
    r.run (1);
    EXPECT_EQ (r.sampler->soundingVoices(), 1);
    // Killing the pad, unlike the reset above, is tried on a voice that has already left the
    // queue.
    r.sampler->killPad (0);
    r.run (1);
    EXPECT_EQ (r.sampler->soundingVoices(), 0);
    r.sampler->backgroundTasks();
    EXPECT_EQ (r.sampler->polyphonyText->text, "0");
}

// Random notes and pad settings at several rates: finite output, voices within the pool.
TEST (MmSampler, RandomPlayStaysFiniteAndBounded)
{
    // With files at 8000 and 96000 Hz these rates stretch the playback step from a twelfth of a
    // frame per output sample to twelve frames, before pitch is added.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        Rig r (rate);
        // The fixed seed gives the same run of notes and settings each time, so a failure can be
        // repeated.
        std::mt19937 gen (42);
        const auto noise = writeMono (r.folder, "n.wav", 3000, 8000, [&] (int i) { return (float) std::sin (i * 0.37) * 0.9f; });
        const auto slow = writeMono (r.folder, "s.wav", 700, 96000, [&] (int i) { return (float) (i % 50) / 50.0f; });
        // Low limits stay between 0 and 63 and high ones between 64 and 124, so no range is empty,
        // but some velocities miss a pad's layer.
        for (int p = 0; p < 16; ++p)
            r.load (p, p % 2 == 0 ? noise : slow, (p * 7) % 64, 64 + p * 4);
        for (int block = 0; block < 300; ++block)
        {
            for (int e = 0; e < 6; ++e)
            {
                auto& pad = r.pad ((int) (gen() % 16));
                pad.attackMs = (float) (gen() % 5) * 0.3f;
                pad.releaseMs = (float) (gen() % 4) * 2.0f;
                pad.trigger = (int) (gen() % 2);
                pad.muteGroup = (int) (gen() % 4);
                pad.filterModeIndex = (int) (gen() % 4);
                // The cutoff runs from 50 to 15049 Hz and so passes half the sample rate when the
                // rate is 8000, where a filter design could become unstable.
                pad.cutoff = 50.0f + (float) (gen() % 15000);
                pad.filterVel = (float) (gen() % 2);
                pad.coarse = (float) ((int) (gen() % 25) - 12);
                pad.fullLevel = gen() % 5 == 0;
                pad.output = (int) (gen() % 16);
                r.sampler->pitch->setVal ((float) ((int) (gen() % 201) - 100), obsValueChanged);
                // Pad and note are drawn apart, so settings also change under voices that already
                // sound. A velocity of 0 mixes in note-offs.
                r.note ((int) (gen() % 16), (int) (gen() % 128), (uint32_t) (gen() % 64), 1 + (int) (gen() % 2));
            }
            // A reset at every fiftieth block, the first included, clears sounding voices while
            // new notes wait in the queue.
            if (block % 50 == 0)
                r.sampler->reset();
            r.run (1);
            // Queued and sounding voices share one pool, so it is their sum that must stay within
            // it.
            ASSERT_LE (r.sampler->soundingVoices() + r.sampler->queuedVoices(), MmSampler::kVoicePool);
        }
        for (int k = 0; k < MmSampler::kOutputs; ++k)
            for (float v : r.out (k))
                ASSERT_TRUE (std::isfinite (v));
    }
}
} // namespace
