/*
 * Feeds blocks and zero-length probes into three routing modules, one with two inputs, one with
 * many inputs and one output, and one with one input and many outputs, and checks what arrives at
 * recording sinks. A choice takes effect only when an entry is set and the module then updates, so
 * the helpers pair those two steps. Sinks answer with distinct numbers, so a returned answer shows
 * which route a block took. Sleep announcements collect in the sinks and are cleared between
 * phases where a check needs only the newest ones. The one-to-many tests also follow the linear
 * fade between an old and a new output, block by block.
 */
#include "ControlFixtures.h"
#include "MixingFixtures.h"

#include "framework/algorithms/AlgorithmLoading.h"
#include "framework/graph/TypedParams.h"
#include "modules/SleepSupport.h"
#include "modules/Switch.h"
#include "support/AllocationCount.h"
#include "support/EngineHost.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using mixtest::Sink;

// A typed null pointer for zero-length probes, which carry no samples.
float* const none = nullptr;

// Both steps are needed: the tests read routes, fades and sleep events only after updateParams has
// taken up the new entry.
void chooseEntry (EnumParam* state, int entry, ADspModule* m)
{
    state->setEnumVal (entry, obsValueChanged);
    m->updateParams (64);
}

// A block of 4 samples into a mono or stereo input pin; the answer.
uint32_t feed4 (ADspConnectable* pin, int n = 4)
{
    // The arrays hold four samples, so n may be 4 or less; 0 turns the call into a probe with null
    // buffers. The fixed latency of 3 is what sinks are expected to see.
    float l[4] = { 0.1f, 0.2f, 0.3f, 0.4f }, r[4] = { -0.1f, -0.2f, -0.3f, -0.4f };
    // A pin that is not an InputPinM is cast to InputPinS without a check, so callers must pass
    // one of these two types.
    if (auto* m = dynamic_cast<InputPinM*> (pin))
        return mixtest::feed (m, n == 0 ? none : l, n, 3);
    return mixtest::feed (static_cast<InputPinS*> (pin), n == 0 ? none : l, n == 0 ? none : r, n, 3);
}

// Picks the form by whether the module has stereo inputs. The casts give both branches of the
// conditional one common pointer type.
ADspConnectable* inputOf (ADspModule* m, size_t i)
{
    return m->stereoInputs.empty() ? (ADspConnectable*) m->monoInputs[i] : (ADspConnectable*) m->stereoInputs[i];
}

// Tests the stereo list, not the mono one, because a stereo router still has its "Selected"
// output, which connects to a mono sink.
void connect (ADspModule* m, size_t output, Sink& sink)
{
    if (m->stereoOutputs.empty())
        m->monoOutputs[output]->connectTo (sink.mono);
    else
        m->stereoOutputs[output]->connectTo (sink.stereo);
}
} // namespace

TEST (Switch2, OnlyThePassingInputReachesOutAndEveryInputsSleepIsPassedOn)
{
    for (DspId id : { 90, 91 })
    {
        SCOPED_TRACE (id);
        ctltest::Root r;
        auto* sw = r.make<Switch2> (id);
        Sink sink (&r.root);
        sink.answer = 7;
        connect (sw, 0, sink);
        auto* on = inputOf (sw, 0);
        auto* off = inputOf (sw, 1);

        for (int entry : { 0, 1 })
        {
            // Entry 1 lets input 0 through and entry 0 lets input 1 through, so entry number and
            // input index run opposite ways.
            chooseEntry (sw->state, entry, sw);
            auto* passing = entry == 1 ? on : off;
            auto* stopped = entry == 1 ? off : on;
            sink.calls.clear();
            // A stopped input answers kNoLatency to a block as well as to a probe, unlike
            // SwitchN1, whose unchosen inputs answer a block with 0.
            EXPECT_EQ (feed4 (stopped), kNoLatency);
            EXPECT_EQ (feed4 (stopped, 0), kNoLatency);
            EXPECT_TRUE (sink.calls.empty());
            EXPECT_EQ (feed4 (passing), 7u);
            EXPECT_EQ (feed4 (passing, 0), 7u);
            ASSERT_EQ (sink.blocks().size(), 1u);
            EXPECT_EQ (sink.blocks()[0].left, (std::vector<float> { 0.1f, 0.2f, 0.3f, 0.4f }));
            EXPECT_EQ (sink.blocks()[0].latency, 3u);
            EXPECT_EQ (sink.probes(), 1);
        }

        // "ON" is chosen; "Off" falling asleep is still announced.
        sleepstate::tell (off, true);
        // The sleep events are not cleared anywhere in this test, so a single entry also proves
        // that neither choice announced anything.
        EXPECT_EQ (sink.sleepEvents, std::vector<bool> { true });
    }
}

TEST (SwitchN1, TheChosenInputPassesAndItsSleepIsOutputs)
{
    for (DspId id : { 121, 128 })
    {
        SCOPED_TRACE (id);
        ctltest::Root r;
        auto* sw = r.make<SwitchN1> (id);
        ASSERT_EQ (sw->inputCount, 3);
        Sink sink (&r.root);
        sink.answer = 7;
        connect (sw, 0, sink);
        chooseEntry (sw->state, 1, sw);

        EXPECT_EQ (feed4 (inputOf (sw, 1)), 7u);
        EXPECT_EQ (feed4 (inputOf (sw, 1), 0), 7u);
        for (size_t other : { 0u, 2u })
        {
            // An unchosen input swallows a block with answer 0, but tells a probe that no path
            // leads on.
            EXPECT_EQ (feed4 (inputOf (sw, other)), 0u);
            EXPECT_EQ (feed4 (inputOf (sw, other), 0), kNoLatency);
        }
        // Still one block and one probe, both from the chosen input: the four calls on the other
        // inputs did not reach the sink.
        EXPECT_EQ (sink.blocks().size(), 1u);
        EXPECT_EQ (sink.probes(), 1);

        sleepstate::tell (inputOf (sw, 0), true); // not chosen: nothing to say
        EXPECT_TRUE (sink.sleepEvents.empty());
        sleepstate::tell (inputOf (sw, 1), true);
        sleepstate::tell (inputOf (sw, 1), false);
        EXPECT_EQ (sink.sleepEvents, (std::vector<bool> { true, false }));
        chooseEntry (sw->state, 0, sw); // onto the input that sleeps
        // The sleep of input 0 was not announced while it was unchosen, but it was remembered:
        // choosing that input now sends the output to sleep.
        EXPECT_EQ (sink.sleepEvents, (std::vector<bool> { true, false, true }));
        chooseEntry (sw->state, 0, sw);
        // Choosing the same entry again adds no fourth event.
        EXPECT_EQ (sink.sleepEvents.size(), 3u);
    }
}

TEST (SwitchN1, IdsBuildTheirInputsAndStateFollowsTheirNames)
{
    ctltest::Root r;
    // A run of ids in which the first has the given number of inputs and each following id has one
    // more: 133 is 127 + 6, so it has 2 + 6 = 8 inputs, and 171 has 9 + 3 = 12.
    struct Range
    {
        DspId first, last;
        int inputs;
        bool stereo;
    };
    for (const auto& range : { Range { 120, 126, 2, false }, Range { 127, 133, 2, true }, Range { 168, 171, 9, false } })
        for (DspId id = range.first; id <= range.last; ++id)
        {
            auto* sw = r.make<SwitchN1> (id);
            const int expected = range.inputs + (id - range.first);
            EXPECT_EQ ((int) (range.stereo ? sw->stereoInputs.size() : sw->monoInputs.size()), expected) << id;
            EXPECT_EQ (sw->state->entries.size(), expected) << id;
            // Input names count from 1 while the index counts from 0, so the last name carries the
            // input count.
            EXPECT_EQ (inputOf (sw, (size_t) expected - 1)->name, "In " + juce::String (expected)) << id;
        }

    auto* sw = r.make<SwitchN1> (171);
    EXPECT_EQ (sw->monoInputs[11]->name, "In 12");
    // Renaming a pin changes the entry at the same index and leaves its neighbour alone.
    algorithm_loading::rename (*sw->monoInputs[1], "Guitar");
    EXPECT_EQ (sw->state->entries[1], "Guitar");
    EXPECT_EQ (sw->state->entries[2], "In 3");
}

//==============================================================================
namespace
{
// A four-way router at 44.1 kHz with a sink on every routed output and one on "Selected".
struct Router
{
    explicit Router (DspId id = 104)
    {
        sw = r.make<Switch1N> (id);
        for (int d = 0; d < sw->outputCount; ++d)
        {
            sinks.push_back (std::make_unique<Sink> (&r.root));
            // The answer names the output: 10 for output 0, 12 for output 2, 13 for output 3.
            sinks.back()->answer = 10 + (uint32_t) d;
            connect (sw, (size_t) d, *sinks.back());
        }
        sw->selectedOut->connectTo (selected.mono);
    }

    // The leading :: is required, since the member hides the free function of the same name.
    void chooseEntry (int entry) { ::chooseEntry (sw->state, entry, sw); }

    // n samples of a ramp into "In"; the answer.
    uint32_t run (int n = 64, float start = 0.5f)
    {
        // The right channel is the left one negated, which lets the stereo fade be checked against
        // -x.
        auto l = mixtest::ramp (n, start, 0.001f), rr = mixtest::ramp (n, -start, -0.001f);
        if (sw->stereo)
            return mixtest::feed (sw->stereoInputs[0], l.data(), rr.data(), n);
        return mixtest::feed (sw->monoInputs[0], l.data(), n);
    }

    uint32_t probe()
    {
        return sw->stereo ? mixtest::feed (sw->stereoInputs[0], none, none, 0) : mixtest::feed (sw->monoInputs[0], none, 0);
    }

    // The sleep events of `selected` are kept, so a later check that they are empty covers the
    // router's whole life.
    void clear()
    {
        for (auto& s : sinks)
        {
            s->calls.clear();
            s->sleepEvents.clear();
        }
        selected.calls.clear();
    }

    Sink& out (int d) { return *sinks[(size_t) d]; }

    // Must stay declared before `selected`, whose initialiser uses r.root; members are built in
    // this order and destroyed in reverse, so the root outlives the sinks.
    ctltest::Root r;
    Switch1N* sw;
    std::vector<std::unique_ptr<Sink>> sinks;
    Sink selected { &r.root };
};
} // namespace

TEST (Switch1N, ACrossFadeIsLinearAndEndsWithTheOldOutputAsleep)
{
    for (DspId id : { 104, 111 })
    {
        SCOPED_TRACE (id);
        Router t (id);
        t.chooseEntry (0); // the first choice: no fade
        // 10 ms at 44.1 kHz is 441 samples.
        EXPECT_EQ (t.sw->fadeLength, 441);
        EXPECT_EQ (t.out (0).sleepEvents, std::vector<bool> { false });
        // The first choice tells unchosen outputs that they are asleep, not just the chosen one
        // that it is awake.
        EXPECT_EQ (t.out (2).sleepEvents, std::vector<bool> { true });
        t.run();
        EXPECT_EQ (t.out (0).blocks().size(), 1u);

        t.clear();
        t.chooseEntry (2);
        EXPECT_EQ (t.out (2).sleepEvents, std::vector<bool> { false });
        EXPECT_TRUE (t.out (0).sleepEvents.empty());
        for (int block = 0; block < 7; ++block)
        {
            EXPECT_EQ (t.run (64, 0.5f), 12u); // the larger of the two answers
            // Six blocks are 384 samples, short of 441; the seventh reaches 448. The old output
            // must therefore stay awake through block 5 and be told to sleep during block 6.
            EXPECT_EQ (t.out (0).sleepEvents.empty(), block < 6) << block;
        }
        EXPECT_EQ (t.out (0).sleepEvents, std::vector<bool> { true });
        // An eighth block after the fade reaches the new output only, hence 7 blocks against 8
        // below.
        t.run();
        ASSERT_EQ (t.out (0).blocks().size(), 7u);
        ASSERT_EQ (t.out (2).blocks().size(), 8u);

        const auto input = mixtest::ramp (64, 0.5f, 0.001f);
        const auto oldBlocks = t.out (0).blocks(), newBlocks = t.out (2).blocks();
        for (int i = 0; i < 448; ++i)
        {
            const auto& oldBlock = oldBlocks[(size_t) i / 64];
            const auto& newBlock = newBlocks[(size_t) i / 64];
            const float x = input[(size_t) i % 64];
            // The gain rises by 1/441 per sample: 0 at i = 0, about 0.726 at i = 320, and held at
            // 1 for the last seven samples, 441 to 447.
            const float gainIn = std::min (1.0f, (float) i / 441.0f);
            EXPECT_NEAR (newBlock.left[(size_t) i % 64], gainIn * x, 1e-5f) << i;
            // The two gains add up to 1, so old and new output together give back the input at
            // every sample of the fade.
            EXPECT_NEAR (oldBlock.left[(size_t) i % 64] + newBlock.left[(size_t) i % 64], x, 1e-6f) << i;
            if (t.sw->stereo)
            {
                EXPECT_NEAR (oldBlock.right[(size_t) i % 64] + newBlock.right[(size_t) i % 64], -x, 1e-6f) << i;
            }
        }
        // Exact equality holds here because the block after the fade passes unscaled.
        EXPECT_EQ (newBlocks[7].left, input);

        // "Selected" carried the chosen number on every sample of every block, the fade included.
        ASSERT_EQ (t.selected.blocks().size(), 8u);
        for (const auto& b : t.selected.blocks())
            EXPECT_EQ (b.left, std::vector<float> (64, 2.0f));
    }
}

TEST (Switch1N, ChoicesWithoutFadeAndAfterResets)
{
    Router t;
    // Nothing chosen yet: nothing passes, the probe finds nothing.
    EXPECT_EQ (t.run(), 0u);
    // Before the first choice a probe answers 0, not kNoLatency.
    EXPECT_EQ (t.probe(), 0u);
    for (auto& s : t.sinks)
        EXPECT_TRUE (s->calls.empty());
    EXPECT_TRUE (t.selected.calls.empty());

    // "Smooth" 0 switches at once, announcing the old output asleep at the update.
    t.sw->smooth->setVal (0.0f, obsValueChanged);
    t.chooseEntry (1);
    t.chooseEntry (3);
    EXPECT_EQ (t.sw->fadeRemaining, 0);
    // Both events come from the updates alone, before any block has run: awake at the first
    // choice, asleep at the second.
    EXPECT_EQ (t.out (1).sleepEvents, (std::vector<bool> { false, true }));
    t.clear();
    EXPECT_EQ (t.run(), 13u);
    EXPECT_EQ (t.probe(), 13u);
    EXPECT_EQ (t.out (3).blocks().size(), 1u);
    EXPECT_EQ (t.out (3).probes(), 1);
    EXPECT_TRUE (t.out (1).calls.empty());
    // The block reached "Selected", but the probe goes to the routed output only.
    EXPECT_EQ (t.selected.probes(), 0);

    // After a reset nothing passes until the next update, which chooses without a fade and
    // announces every output again.
    t.sw->smooth->setVal (10.0f, obsValueChanged);
    // "Smooth" is back at 10 ms first, so the missing fade below is due to the reset and not to a
    // zero fade time.
    t.sw->reset();
    t.clear();
    EXPECT_EQ (t.run(), 0u);
    EXPECT_TRUE (t.out (3).calls.empty());
    t.chooseEntry (3);
    EXPECT_EQ (t.sw->fadeRemaining, 0);
    // Entry 3 was chosen before the reset too, yet all four outputs are told anew: 3 awake, the
    // others asleep.
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ (t.out (d).sleepEvents, std::vector<bool> { d != 3 }) << d;
    t.run();
    EXPECT_EQ (t.out (3).blocks()[0].left, mixtest::ramp (64, 0.5f, 0.001f));

    // The same after the host prepares playback.
    EngineHost host;
    auto* sw = dynamic_cast<Switch1N*> (host.root()->addModule (105));
    ASSERT_NE (sw, nullptr);
    Sink sink (host.root());
    sw->monoOutputs[1]->connectTo (sink.mono);
    host.root()->paramClock->tick (64);
    host.prepare (44100.0);
    auto block = mixtest::ramp (64, 0.25f);
    // An answer of 0 shows that prepare left nothing routed, although the parameter clock had
    // already ticked.
    EXPECT_EQ (mixtest::feed (sw->monoInputs[0], block.data(), 64), 0u);
    sw->state->setEnumVal (1, obsValueChanged);
    sw->updateParams (64);
    EXPECT_EQ (sw->fadeRemaining, 0);
    mixtest::feed (sw->monoInputs[0], block.data(), 64);
    ASSERT_EQ (sink.blocks().size(), 1u);
    EXPECT_EQ (sink.blocks()[0].left, block);
}

TEST (Switch1N, AChangeMidFadeRestartsFromTheOutputFadingIn)
{
    Router t;
    t.chooseEntry (0);
    t.chooseEntry (1);
    t.run();
    t.run();
    t.clear();
    t.chooseEntry (2); // 128 samples into the fade from 0 to 1
    // The output that was fading in becomes the one fading out, and output 0 drops out at the
    // update without finishing its fade.
    EXPECT_EQ (t.sw->previous, 1);
    EXPECT_EQ (t.out (0).sleepEvents, std::vector<bool> { true });
    EXPECT_EQ (t.out (2).sleepEvents, std::vector<bool> { false });
    t.run();
    EXPECT_TRUE (t.out (0).calls.empty());
    ASSERT_EQ (t.out (1).blocks().size(), 1u);
    // After 128 samples output 1 had reached a gain of about 0.29; the new fade starts it from 1
    // while output 2 starts from 0.
    EXPECT_FLOAT_EQ (t.out (1).blocks()[0].left[0], 0.5f); // back at gain 1
    EXPECT_FLOAT_EQ (t.out (2).blocks()[0].left[0], 0.0f);
}

// The latency reset of prepared playback ends a running fade at the next update: the output that
// was fading out is announced asleep and gets nothing more, the chosen one the whole input.
TEST (Switch1N, ALatencyResetEndsARunningFadeAndSendsTheOldOutputToSleep)
{
    Router t;
    t.chooseEntry (0);
    t.chooseEntry (2);
    t.run();
    t.clear();
    t.sw->resetLatencyCalc();
    t.sw->updateParams (64);
    EXPECT_EQ (t.out (0).sleepEvents, std::vector<bool> { true });
    // The chosen output was already awake and hears nothing new, whereas reset() makes the next
    // update announce every output.
    EXPECT_TRUE (t.out (2).sleepEvents.empty());
    t.run();
    EXPECT_TRUE (t.out (0).calls.empty());
    ASSERT_EQ (t.out (2).blocks().size(), 1u);
    // Full gain from the first sample, where the interrupted fade would have gone on at 64/441,
    // about 0.15.
    EXPECT_EQ (t.out (2).blocks()[0].left, mixtest::ramp (64, 0.5f, 0.001f));
}

TEST (Switch1N, SleepOfTheInputReachesEveryRoutedOutput)
{
    Router t;
    t.chooseEntry (0);
    t.chooseEntry (1); // fading from 0 to 1
    t.clear();
    sleepstate::tell (t.sw->monoInputs[0], true);
    // Mid-fade both the old and the new output carry signal, so both follow the input's sleep; the
    // unrouted ones were told asleep earlier and hear nothing.
    for (int d : { 0, 1 })
        EXPECT_EQ (t.out (d).sleepEvents, std::vector<bool> { true }) << d;
    for (int d : { 2, 3 })
        EXPECT_TRUE (t.out (d).sleepEvents.empty()) << d;
    EXPECT_TRUE (t.selected.sleepEvents.empty());

    sleepstate::tell (t.sw->monoInputs[0], false);
    for (int d : { 0, 1 })
        EXPECT_EQ (t.out (d).sleepEvents, (std::vector<bool> { true, false })) << d;

    // A sleeping modulation source of "State" leaves the routes as they are.
    mixtest::Source source (&t.r.root);
    source.mono->connectTo (t.sw->state);
    t.clear();
    sleepstate::tell (t.sw->state, true);
    for (auto& s : t.sinks)
        EXPECT_TRUE (s->sleepEvents.empty());
}

TEST (Switch1N, StateNamesFollowTheOutputsAndSelectedIsNotARoute)
{
    Router t (103);
    EXPECT_EQ (t.sw->monoOutputs.back()->name, "Selected");
    // Output names count from 0, unlike the input names of SwitchN1, and "Selected" comes last
    // among the pins without an entry of its own.
    EXPECT_EQ (t.sw->state->entries, (juce::StringArray { "Out 0", "Out 1", "Out 2" }));
    algorithm_loading::rename (*t.sw->monoOutputs[2], "Lights");
    EXPECT_EQ (t.sw->state->entries[2], "Lights");
}

// Hostile parameter values keep every route a valid one.
TEST (Switches, HostileParameterValuesKeepTheRoutesValid)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : { nan, -1.0f, -inf, 2.0f, inf, 0.5f })
        for (float smoothMs : { 0.0f, 50.0f, nan, 1e9f })
        {
            SCOPED_TRACE (v);
            SCOPED_TRACE (smoothMs);
            Router t (108);
            mixtest::Source source (&t.r.root);
            source.mono->connectTo (t.sw->state);
            float block[64];
            std::fill (std::begin (block), std::end (block), v);
            t.sw->smooth->setVal (smoothMs, obsValueChanged);
            source.mono->push (block, 64, 0, false);
            t.sw->updateParams (64);
            // A second round puts a fractional base value under the same modulation, so a change
            // may also meet an already chosen route.
            t.sw->state->setVal (0.3f, obsValueChanged);
            source.mono->push (block, 64, 0, false);
            t.sw->updateParams (64);
            EXPECT_GE (t.sw->selected, 0);
            EXPECT_LT (t.sw->selected, 8);
            EXPECT_GE (t.sw->fadeLength, 0);
            // 50 ms at 44.1 kHz is 2205 samples, the upper bound even for a "Smooth" of 1e9 or
            // NaN.
            EXPECT_LE (t.sw->fadeLength, 2205);
            // 40 blocks are 2560 samples, enough to run the longest allowed fade of 2205 to its
            // end.
            for (int i = 0; i < 40; ++i)
                t.run();
            for (auto& s : t.sinks)
                for (auto& b : s->blocks())
                    for (float x : b.left)
                        ASSERT_TRUE (std::isfinite (x));

            ctltest::Root r;
            auto* n1 = r.make<SwitchN1> (171);
            source.mono->disconnectFrom (t.sw->state);
            mixtest::Source src2 (&r.root);
            src2.mono->connectTo (n1->state);
            src2.mono->push (block, 64, 0, false);
            n1->updateParams (64);
            EXPECT_GE (n1->selected, 0);
            // Id 171 has 12 inputs, so a valid index is 0 to 11; it is used right below to pick
            // the input to feed.
            EXPECT_LT (n1->selected, 12);
            feed4 (inputOf (n1, (size_t) n1->selected));
        }
}

TEST (RoutingAllocation, SoloBankAndRouterMidFadeAllocateNothing)
{
    ctltest::Root r;
    mixtest::Drain drain (&r.root);
    auto* solo = r.make<ADspModule> (12003);
    for (auto* out : solo->stereoOutputs)
        out->connectTo (drain.stereo);
    solo->params[4]->setVal (1.0f, obsValueChanged);
    auto* sw = r.make<Switch1N> (108);
    // Connects the eight routed outputs only; "Selected" follows them in the list and stays
    // unconnected.
    for (int d = 0; d < 8; ++d)
        sw->monoOutputs[(size_t) d]->connectTo (drain.mono);
    sw->smooth->setVal (50.0f, obsValueChanged);
    sw->updateParams (64);

    float left[64], right[64];
    std::fill (std::begin (left), std::end (left), 0.25f);
    std::fill (std::begin (right), std::end (right), -0.25f);
    // Created after modules, connections and the first update, so allocations made during set-up
    // are not counted.
    allocation::Counter counter;
    for (int block = 0; block < 1000; ++block)
    {
        if (block % 16 == 0)
        {
            // 16 blocks are 1024 samples, less than the 2205 of a 50 ms fade, so each new choice
            // interrupts a running one.
            sw->state->setEnumVal ((block / 16) % 8, obsSilent); // a new fade every 16 blocks
            sw->updateParams (64);
            // Turns on one more solo switch per round; after 20 rounds, at block 304, all are on.
            solo->params[(size_t) (block / 16) % 20]->setVal (1.0f, obsSilent);
            solo->updateParams (64);
        }
        for (auto* in : solo->stereoInputs)
            mixtest::feed (in, left, right, 64);
        mixtest::feed (sw->monoInputs[0], left, 64);
        mixtest::feed (sw->monoInputs[0], none, 0);
    }
    EXPECT_EQ (counter.allocations(), 0);
    // The last change comes at block 992 and only 512 samples follow, so the fade must still be
    // running; this proves the loop measured the fading path.
    EXPECT_GT (sw->fadeRemaining, 0);
    // A sum other than zero shows that samples really reached the drain, so the zero count does
    // not come from idle modules.
    EXPECT_NE (drain.sum, 0.0f);
}
