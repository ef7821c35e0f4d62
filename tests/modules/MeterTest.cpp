/*
 * Checks the level meters, the multiband display and the pan/volume panel by pushing blocks from a
 * source and ticking the parameter clock by hand. A block pushed into a VuParam is captured if it
 * goes beyond the level held: above it when metering up, below it when metering down. Asking for
 * the normalised value is what makes the level decay once the hold has run out, so the number and
 * order of those calls matter, while level() and the display text only look. The display and the
 * panel are also checked for what they send from their outputs at each tick.
 */
#include "ControlFixtures.h"
#include "MixingFixtures.h"

#include "modules/GraphicalModule.h"
#include "support/AllocationCount.h"
#include "support/EngineHost.h"
#include "support/GraphFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

namespace
{
constexpr unsigned kMeterRate = 44100;
constexpr int kMeterBlock = 64;
using Block = std::vector<float>;

// Samples not listed are 0. The last sample is written after the list, so it would win over an
// entry at index 63.
Block block (float last, std::initializer_list<std::pair<int, float>> at = {})
{
    Block b ((size_t) kMeterBlock, 0.0f);
    for (auto [i, v] : at)
        b[(size_t) i] = v;
    b.back() = last;
    return b;
}

// A meter made through the factory whose "Level" (or the named level) a test source drives.
struct MeterRig
{
    // The graph is declared first because the meter is created on its root, and level is looked up
    // in the meter, so the order of these members matters.
    mixtest::Graph g;
    VuMeter* meter;
    VuParam* level;

    explicit MeterRig (DspId id = 97, const char* levelName = "Level")
        : meter (dynamic_cast<VuMeter*> (DspModuleFactory::createModule (&g.root, id, kMeterRate))),
          level (dynamic_cast<VuParam*> (meter->getParamByName (levelName)))
    {
        g.source.mono->connectTo (level);
    }
    // The rig owns the meter it got from the factory. This body runs before the members are
    // destroyed, so the meter goes while its graph still exists.
    ~MeterRig() { delete meter; }

    // The source sends the block, then the parameter clock ticks.
    void tick (const Block& b)
    {
        // The pushed buffer is a copy, so blocks shared between steps, such as silence, keep their
        // contents.
        auto copy = b;
        g.source.mono->push (copy.data(), kMeterBlock, 0, false);
        g.root.paramClock->tick (kMeterBlock);
    }
};
} // namespace

TEST (MeterTest, Readings)
{
    // One step of a meter's life; checks left empty are skipped. They run as reading, text, level,
    // so text and level show the state the reading left behind.
    struct Step
    {
        std::optional<Block> sent; // none: no tick (a reading when nothing else is checked)
        // Has to be 0 when no block is given, because each tick dereferences sent.
        int ticks;
        std::optional<float> reading;
        std::optional<const char*> text;
        std::optional<float> level;
    };
    struct Case
    {
        const char* name;
        bool down;
        std::vector<Step> steps;
    };
    const Block silence = block (0.0f);
    const Block peak = block (0.0f, { { 10, 0.5f }, { 11, 0.2f } });
    // Readings map -60..0 dB to 0..1: a level of 0.5 is -6.02 dB and reads 1 - 6.02/60 = 0.8997. A
    // reading decays first and then reports, so the rest level 0.01 (-40 dB) halves to 0.005 and
    // reads 0.2330. In the hold case the tick after the 344 brings the count to 345 x 64 = 22080
    // samples, past 22050, and the level halves from 0.5 to 0.25. In the restart case 300 + 300
    // ticks would outlast one hold, so 0.7 survives only because its capture started a new one.
    const std::vector<Case> cases = {
        { "rest level", false, { { {}, 0, {}, "-40", 0.01f }, { {}, 0, 0.2330f, "-46", 0.005f } } },
        { "a peak after silence, held 344 ticks, then halving per reading", false,
          { { silence, 1, {}, {}, 0.01f },
            { peak, 1, 0.8997f, "-6.02", 0.5f },
            { silence, 344, 0.8997f, "-6.02", 0.5f }, // 344 x 64 = 22016 < 22050 samples
            { silence, 1, 0.7993f, "-12.0", 0.25f },
            { {}, 0, {}, {}, 0.125f } } },
        { "a negative peak counts by its magnitude", false,
          { { block (0.0f, { { 3, -0.5f } }), 1, 0.8997f, "-6.02", 0.5f } } },
        { "a louder block restarts the hold", false,
          { { peak, 1, 0.8997f, {}, 0.5f },
            { silence, 300, 0.8997f, {}, 0.5f },
            { block (0.0f, { { 0, 0.7f } }), 1, 0.9484f, {}, 0.7f },
            { silence, 300, 0.9484f, {}, 0.7f } } },
        { "down: loud, then silence drops to the floor at once", true,
          { { {}, 0, {}, "-0.09", 0.99f }, { Block ((size_t) kMeterBlock, 1.0f), 1, {}, {}, 0.99f }, { silence, 1, 0.0f, "-480", 0.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MeterRig rig;
        if (c.down)
        {
            // The reset after the change puts the level at the rest value of the new direction,
            // 0.99 instead of 0.01, which the first step of that case expects.
            rig.meter->direction->setEnumVal (1, obsValueChanged);
            rig.meter->reset();
        }
        for (const auto& s : c.steps)
        {
            for (int t = 0; t < s.ticks; ++t)
            {
                rig.tick (*s.sent);
                // Reading at every tick in between shows that readings during the hold do not wear
                // the level down, however many there are.
                if (s.reading && t + 1 < s.ticks) // readings between the ticks too
                    EXPECT_NEAR (rig.level->getModulatedNormVal (0), *s.reading, 1e-4f) << "tick " << t;
            }
            // A step with neither block, text nor expected reading still takes one reading, purely
            // for its decay: the last step of the hold case goes from 0.25 to 0.125 that way.
            if (s.reading)
                EXPECT_NEAR (rig.level->getModulatedNormVal (0), *s.reading, 1e-4f);
            else if (! s.sent && ! s.text)
                rig.level->getModulatedNormVal (0);
            if (s.text)
                EXPECT_EQ (rig.level->getDispModVal (false), *s.text);
            if (s.level)
                EXPECT_FLOAT_EQ (rig.level->level(), *s.level);
        }
    }
}

TEST (MeterTest, LevelWithoutLinkedDecayReadsZero)
{
    mixtest::Graph g;
    VuParam loose (&g.sink, "Loose");
    // The parameter is built by hand rather than by a meter, so nothing has given it a decay. It
    // has a valid range, yet its reading must be a plain 0.
    loose.setRange (-60.0f, 0.0f);
    EXPECT_EQ (loose.getModulatedNormVal (0), 0.0f);
}

TEST (MeterTest, SleepingSourceRestsAndFreezesTheLevel)
{
    MeterRig rig;
    rig.tick (block (0.5f));
    EXPECT_FLOAT_EQ (rig.level->level(), 0.5f);
    rig.g.source.inputSleeping (nullptr, true); // announces sleep to everything it feeds
    EXPECT_FALSE (rig.level->isAwake());
    EXPECT_FLOAT_EQ (rig.level->level(), VuParam::kRestUp);
    // 0.9 is far above the rest level and would be captured at once if the parameter were awake.
    rig.tick (block (0.9f));
    EXPECT_FLOAT_EQ (rig.level->level(), VuParam::kRestUp);
    // A reading taken during sleep must not decay the level either: after waking it is still the
    // rest value 0.01, not 0.005.
    rig.level->getModulatedNormVal (0);
    rig.g.source.inputSleeping (nullptr, false);
    EXPECT_TRUE (rig.level->isAwake());
    EXPECT_FLOAT_EQ (rig.level->level(), VuParam::kRestUp);
    rig.tick (block (0.9f));
    EXPECT_FLOAT_EQ (rig.level->level(), 0.9f);
}

// NaN counts as silence and an infinity as the largest float: readings stay in 0..1, texts stay
// numbers, and the next finite audio meters normally.
TEST (MeterTest, NonFiniteSamples)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
    for (bool down : { false, true })
    {
        SCOPED_TRACE (down ? "down" : "up");
        MeterRig rig;
        // Without a hold every reading decays, so the bad values pass through the decay arithmetic
        // as well as the capture.
        rig.meter->hold->setVal (0.0f, obsValueChanged);
        rig.meter->direction->setEnumVal (down ? 1 : 0, obsValueChanged);
        for (float x : { kNaN, kInf, -kInf, kNaN })
        {
            // The value sits both inside the block and in its last sample, so neither the peak
            // search nor a use of the block's end can miss it.
            rig.tick (block (x, { { 5, x } }));
            const float reading = rig.level->getModulatedNormVal (0);
            EXPECT_TRUE (reading >= 0.0f && reading <= 1.0f) << reading;
            EXPECT_TRUE (std::isfinite (rig.level->getDispModVal (false).getFloatValue()));
        }
        rig.meter->reset();
        for (int i = 0; i < 4; ++i)
        {
            // 0.25 is captured from either rest level, being above 0.01 and below 0.99. Later
            // readings decay towards the block's own 0.25 and so leave it there.
            rig.tick (Block ((size_t) kMeterBlock, 0.25f));
            rig.level->getModulatedNormVal (0);
        }
        EXPECT_NEAR (rig.level->level(), 0.25f, 1e-3f);
    }
}

TEST (MeterTest, StereoLevelsCaptureApartAndTheDisplayFollowsInTheBackgroundPass)
{
    EngineHost host;
    auto* meter = dynamic_cast<VuMeter_S*> (host.root()->addModule (9100));
    ASSERT_NE (meter, nullptr);
    auto* left = dynamic_cast<VuParam*> (meter->getParamByName ("L Level"));
    auto* right = dynamic_cast<VuParam*> (meter->getParamByName ("R Level"));
    ASSERT_TRUE (left != nullptr && right != nullptr);
    EXPECT_EQ (meter->getParamByName ("Fallback")->value, 1.0f);
    EXPECT_EQ (meter->displayText->text, "-inf");

    auto* l = new mixtest::Source (host.root());
    auto* r = new mixtest::Source (host.root());
    host.root()->registerModule (l);
    host.root()->registerModule (r);
    l->mono->connectTo (left);
    r->mono->connectTo (right);
    RecordingObserver shown;
    meter->displayText->addObs (&shown);

    // Both channels are pushed before the host runs its block, so one run covers the new levels of
    // both sides.
    auto send = [&] (float lv, float rv) {
        auto a = block (lv), b = block (rv);
        l->mono->push (a.data(), kMeterBlock, 0, false);
        r->mono->push (b.data(), kMeterBlock, 0, false);
        host.runSilence (kMeterBlock);
    };
    send (0.5f, 0.25f);
    EXPECT_FLOAT_EQ (left->level(), 0.5f);
    EXPECT_FLOAT_EQ (right->level(), 0.25f);
    EXPECT_TRUE (shown.calls.empty()); // the audio path sets no text
    host.runBackgroundPass();
    EXPECT_EQ (meter->displayText->text, "-6.02");
    EXPECT_EQ (shown.calls.size(), 1u);
    // The right channel now holds 0.9, about -0.92 dB, while the left still holds 0.5. The text
    // staying at -6.02 shows that it follows the left level here, not the louder one.
    send (0.1f, 0.9f);
    host.runBackgroundPass(); // the left level holds: the same text notifies nobody
    EXPECT_EQ (meter->displayText->text, "-6.02");
    EXPECT_EQ (shown.calls.size(), 1u);
    // The observer is a local declared after the host, so it is destroyed first and must be taken
    // off the parameter before that.
    meter->displayText->removeObs (&shown);
}

// A reader thread takes readings while the audio thread captures ever larger blocks. After each
// capture the audio thread lets two more readings finish: a reading that began before the capture
// must not have put back the level it started from (ThreadSanitizer checks the sharing).
TEST (MeterTest, ReadingsWhileTheAudioThreadCaptures)
{
    MeterRig rig;
    rig.meter->hold->setVal (0.0f, obsValueChanged); // every reading decays
    rig.meter->decay->setVal (0.95f, obsValueChanged);
    std::atomic<bool> done { false };
    std::atomic<int> readings { 0 };
    std::thread reader ([&] {
        while (! done)
        {
            const float v = rig.level->getModulatedNormVal (0);
            // Written as a negated range check so that NaN, for which both comparisons are false,
            // is reported too.
            if (! (v >= 0.0f && v <= 1.0f))
                ADD_FAILURE() << v;
            if (readings % 64 == 0 && rig.level->getDispModVal (false).isEmpty())
                ADD_FAILURE();
            ++readings;
        }
    });
    int lost = 0;
    for (int k = 1; k <= 2000; ++k)
    {
        // Runs from 0.0204 to 0.82 in rising steps, so each block is louder than whatever level
        // the one before left.
        const float v = 0.02f + 0.0004f * (float) k; // above the rest level: every block captures
        rig.tick (Block ((size_t) kMeterBlock, v));
        // The count is sampled once, after the capture. The first reading to finish may have begun
        // before the capture, but the second must have begun after it, so waiting for two covers a
        // reading caught halfway.
        for (const int seen = readings; readings < seen + 2;)
            std::this_thread::yield();
        lost += rig.level->level() == v ? 0 : 1; // readings decay towards the block's level: no change
    }
    // The reader loops until it sees this flag, so it has to be set before the join.
    done = true;
    reader.join();
    EXPECT_EQ (lost, 0);
}

TEST (MultibandDisplayTest, ControlOutputsInOrderAtEveryTick)
{
    mixtest::Graph g;
    std::unique_ptr<MultibandDisplay> d (
        dynamic_cast<MultibandDisplay*> (DspModuleFactory::createModule (&g.root, 9001, kMeterRate)));
    ASSERT_NE (d, nullptr);
    std::vector<std::unique_ptr<mixtest::Sink>> sinks;
    const char* names[] = { "Out", "OutF2", "OutLL", "OutLM", "OutLH", "OutBL", "OutBM", "OutBH", "OutML", "OutMM", "OutMH" };
    ASSERT_EQ (d->monoOutputs.size(), 11u);
    for (size_t i = 0; i < 11; ++i)
    {
        EXPECT_EQ (d->monoOutputs[i]->name, names[i]);
        sinks.push_back (std::make_unique<mixtest::Sink> (&g.root));
        d->monoOutputs[i]->connectTo (sinks.back()->mono);
    }
    // Takes the last sample each output sent; -1 marks an output that has sent nothing, which 0
    // could not, as 0 is an expected value.
    auto values = [&] {
        std::vector<float> v;
        for (auto& s : sinks)
            v.push_back (s->calls.empty() ? -1.0f : s->calls.back().left.back());
        return v;
    };
    g.root.paramClock->tick (kMeterBlock);
    EXPECT_EQ (values(), (std::vector<float> { 200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));

    // Muting the middle band turns output 9, "OutMM", to 1. F1 at 1000 goes out as set although F2
    // stays at 200.
    static_cast<EnumParam*> (d->getParamByName ("MuteM"))->setEnumVal (1, obsValueChanged);
    d->getParamByName ("F1")->setVal (1000.0f, obsValueChanged);
    EXPECT_EQ (values()[0], 200.0f); // only at a tick
    g.root.paramClock->tick (kMeterBlock);
    EXPECT_EQ (values(), (std::vector<float> { 1000, 200, 0, 0, 0, 0, 0, 0, 0, 1, 0 }));
    // Two ticks gave two blocks on every output, so the parameter changes in between sent none of
    // their own.
    for (auto& s : sinks)
        EXPECT_EQ (s->blocks().size(), 2u);
}

TEST (MultibandDisplayTest, GainMetersCatchMinimaAndRiseBack)
{
    mixtest::Graph g;
    std::unique_ptr<MultibandDisplay> d (
        dynamic_cast<MultibandDisplay*> (DspModuleFactory::createModule (&g.root, 9001, kMeterRate)));
    auto* gain = d->gainMeters[1]->level;
    EXPECT_EQ (gain->name, "Mid Gain");
    EXPECT_FLOAT_EQ (gain->level(), VuParam::kRestDown);
    g.source.mono->connectTo (gain);
    auto send = [&] (float v) {
        Block b ((size_t) kMeterBlock, v);
        g.source.mono->push (b.data(), kMeterBlock, 0, false);
        g.root.paramClock->tick (kMeterBlock);
    };
    send (0.5f);
    EXPECT_FLOAT_EQ (gain->level(), 0.5f);
    // 1.0 is not below the held 0.5, so the block is not captured; it only becomes the value that
    // readings rise towards.
    send (1.0f);
    EXPECT_FLOAT_EQ (gain->level(), 0.5f);
    gain->getModulatedNormVal (0);
    // One reading closes three quarters of the gap to 1: 0.5 + 0.75 x 0.5 = 0.875. No hold delays
    // it.
    EXPECT_FLOAT_EQ (gain->level(), 0.875f);
}

TEST (MultibandDisplayTest, SpectrumFrameIsTakenOnceWhenTheRingFirstFills)
{
    mixtest::Graph g;
    std::unique_ptr<MultibandDisplay> d (
        dynamic_cast<MultibandDisplay*> (DspModuleFactory::createModule (&g.root, 9001, kMeterRate)));
    // A probe returns the latency it was given, and it adds no samples to the ring.
    EXPECT_EQ (mixtest::feed (d->fftIn, nullptr, nullptr, 0, 321), 321u);

    int sample = 0;
    auto feedBlock = [&] {
        Block l ((size_t) kMeterBlock), r ((size_t) kMeterBlock);
        for (int i = 0; i < kMeterBlock; ++i, ++sample)
        {
            // The channels move in opposite directions, so their mean is always 1 and the captured
            // frame shows the bare window. Taking one channel alone would leave a pattern that
            // repeats every 7 samples.
            l[(size_t) i] = 1.0f + (float) (sample % 7);
            r[(size_t) i] = 1.0f - (float) (sample % 7);
        }
        return mixtest::feed (d->fftIn, l.data(), r.data(), kMeterBlock, 9);
    };
    // 64 blocks of 64 are 4096 samples, and there is still no frame after them; the 65th block
    // brings it.
    for (int b = 0; b < 64; ++b)
        EXPECT_EQ (feedBlock(), 9u);
    EXPECT_EQ (d->spectrumFrame(), nullptr);
    feedBlock();
    const float* frame = d->spectrumFrame();
    ASSERT_NE (frame, nullptr);
    EXPECT_EQ (frame[0], 0.0f);
    EXPECT_EQ (frame[MultibandDisplay::kFrameSize - 1], 0.0f);
    EXPECT_NEAR (frame[2048], 1.0f, 1e-6f); // the mono sum is 1; the window's top
    const std::vector<float> first (frame, frame + MultibandDisplay::kFrameSize);
    for (int b = 0; b < 200; ++b)
        feedBlock();
    // Compares through the pointer obtained earlier, without asking for a frame again: 12800
    // further samples must not overwrite a frame that has been handed out.
    EXPECT_EQ (std::vector<float> (frame, frame + MultibandDisplay::kFrameSize), first);
}

TEST (PanVolTest, EveryTickSendsTheHeldValuesInChannelOrder)
{
    ctltest::Root r;
    auto* p = r.make<PanVolGuiModule> (9000);
    ASSERT_NE (p, nullptr);
    std::vector<ctltest::Sent> log;
    ctltest::tapOutputs (r.root, p, log);
    p->getParamByName ("Pan 3")->setVal (0.9f, obsValueChanged);
    RecordingObserver vol2;
    p->getParamByName ("Vol 2")->addObs (&vol2);
    p->getParamByName ("Vol 2")->setVal (1.0f, obsValueChanged);
    EXPECT_EQ (vol2.calls.size(), 1u);
    p->getParamByName ("Vol 2")->removeObs (&vol2);

    // All eight outputs are expected at 0.5 although "Pan 3" was set to 0.9 and "Vol 2" to 1.0.
    // Setting a value tells the observers but does not change what is sent.
    std::vector<ctltest::Sent> expected;
    for (const char* name : { "Vol 1", "Pan 1", "Vol 2", "Pan 2", "Vol 3", "Pan 3", "Vol 4", "Pan 4" })
        expected.push_back ({ name, 0.5f, kMeterBlock });
    // The log is emptied before each tick, so equality also proves that each output sends exactly
    // once per tick, in this order.
    for (int t = 0; t < 2; ++t)
    {
        log.clear();
        r.tick();
        r.root.tick (kMeterBlock);
        EXPECT_EQ (log, expected);
    }
}

// The audio path of every module of this family allocates nothing.
TEST (GraphicalModulesTest, ThousandTicksAllocateNothing)
{
    for (DspId id : { 97, 9100, 9001, 9000 })
    {
        SCOPED_TRACE (id);
        mixtest::Graph g;
        auto* m = g.root.addModule (id);
        ASSERT_NE (m, nullptr);
        // Only the meter parameters are driven by the source; the other parameters keep their own
        // values.
        for (auto* p : m->params)
            if (dynamic_cast<VuParam*> (p) != nullptr)
                g.source.mono->connectTo (p);
        for (auto* out : m->monoOutputs)
        {
            // This sink is used instead of the recording one, whose growing list of calls would
            // itself allocate and be counted.
            auto* sink = new ctltest::LastBlock (&g.root);
            g.root.registerModule (sink);
            out->connectTo (sink->in);
        }
        Block l ((size_t) kMeterBlock, 0.3f), r ((size_t) kMeterBlock, -0.2f);
        // Counting starts after the module, sinks and buffers exist, so only the ticks themselves
        // are measured.
        allocation::Counter counter;
        for (int t = 0; t < 1000; ++t)
        {
            // The written sample grows by 0.001 per tick up to 0.999, passing the constant 0.3
            // after tick 300, so the meters keep meeting new peaks instead of only holding.
            l[(size_t) t % kMeterBlock] = (float) t * 0.001f;
            g.source.mono->push (l.data(), kMeterBlock, 0, false);
            g.root.paramClock->tick (kMeterBlock);
            g.root.tick (kMeterBlock);
            for (auto* in : m->stereoInputs)
                mixtest::feed (in, l.data(), r.data(), kMeterBlock);
        }
        EXPECT_EQ (counter.allocations(), 0);
    }
}
