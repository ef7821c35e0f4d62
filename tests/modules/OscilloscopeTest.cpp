/*
 * Feeds known signals through an oscilloscope module and checks both what it hands downstream and
 * which frames it keeps for display. The tests push blocks into the mono or stereo input, then
 * read either a snapshot of the finished frames or the running capture counters. Scale and mode
 * entries are typed as text and followed by a parameter update, so the next block already runs
 * with them. The expected frame lengths belong to a rate of 44100 Hz.
 */
#include "MixingFixtures.h"

#include "framework/graph/TypedParams.h"
#include "modules/OscilloscopeModule.h"

#include <cmath>
#include <limits>

using namespace mixtest;

namespace
{
struct OscilloscopeTest : ::testing::Test
{
    OscilloscopeTest()
    {
        scope = dynamic_cast<OscilloscopeModule*> (g.root.addModule (160));
        // Both outputs end in the same sink, so after a mono or a stereo feed alike the newest
        // entry of g.sink.calls is the one to check.
        scope->outM->connectTo (g.sink.mono);
        scope->outS->connectTo (g.sink.stereo);
    }

    // Runs a parameter update right after typing the entry, so that derived fields such as
    // frameLength can be checked before any audio is fed.
    void setEntry (EnumParam* p, const char* text)
    {
        p->setDispVal (text);
        scope->updateParams (64);
    }

    void runMono (const std::vector<float>& signal, int block = 64)
    {
        for (size_t at = 0; at < signal.size(); at += (size_t) block)
        {
            // The last block is shorter when the signal is no multiple of the block size; std::min
            // keeps the copy inside the signal.
            std::vector<float> b (signal.begin() + (long) at,
                                  signal.begin() + (long) std::min (signal.size(), at + (size_t) block));
            feed (scope->inM, b.data(), (int) b.size());
        }
    }

    ScopeView view() const
    {
        ScopeView v;
        scope->readView (v);
        return v;
    }

    Graph g;
    OscilloscopeModule* scope;
};

// With the default phase the first sample is about 0.148, already above 0, so the first rising
// crossing comes only near the end of the first period.
std::vector<float> sine (int n, double period, double amplitude = 0.5, double phase = 0.3)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = (float) (amplitude * std::sin (2.0 * M_PI * i / period + phase));
    return s;
}
} // namespace

TEST_F (OscilloscopeTest, PassesAudioThroughExactlyWithTheLatency)
{
    g.sink.answer = 21;
    std::vector<float> l { 0.5f, -0.0f, std::numeric_limits<float>::infinity(), 1e-40f };
    std::vector<float> r { std::numeric_limits<float>::quiet_NaN(), 2.0f, -3.0f, 4.0f };
    EXPECT_EQ (feed (scope->inM, l.data(), 4, 6), 21u);
    // Compared as bytes: == would reject the NaN although it passed unchanged, and would accept
    // 0.0 in place of -0.0.
    EXPECT_EQ (std::memcmp (g.sink.calls.back().left.data(), l.data(), sizeof (float) * 4), 0);
    EXPECT_EQ (g.sink.calls.back().latency, 6u);

    EXPECT_EQ (feed (scope->inS, l.data(), r.data(), 4, 8), 21u);
    EXPECT_EQ (std::memcmp (g.sink.calls.back().right.data(), r.data(), sizeof (float) * 4), 0);
    EXPECT_EQ (g.sink.calls.back().latency, 8u);

    // The probe passes and captures nothing.
    const auto counts = std::make_tuple (scope->left.frameCount, scope->left.freeCount, scope->left.triggered);
    EXPECT_EQ (feed (scope->inS, nullptr, nullptr, 0, 5), 21u);
    EXPECT_EQ (g.sink.calls.back().latency, 5u);
    EXPECT_EQ (std::make_tuple (scope->left.frameCount, scope->left.freeCount, scope->left.triggered), counts);

    // With nothing connected behind the mono output there is no answer to hand back, and the feed
    // reports kNoLatency.
    scope->outM->disconnectFrom (g.sink.mono);
    EXPECT_EQ (feed (scope->inM, l.data(), 4), kNoLatency);
}

TEST_F (OscilloscopeTest, TriggeredFramesStartAtRisingCrossingsThenFreeFramesWithoutOne)
{
    // Every completed frame is 44 samples of the input starting at the sample at or below the level
    // before a rising crossing, or (re-armed inside a block) the one just above it.
    const auto signal = sine (64 * 200, 44.1); // 1 kHz at 44.1 kHz: every block crosses
    auto isFrameStart = [&] (size_t s) {
        auto crossingAt = [&] (size_t k) { return k + 1 < signal.size() && signal[k] <= 0.0f && 0.0f < signal[k + 1]; };
        return crossingAt (s) || (s > 0 && crossingAt (s - 1));
    };
    std::vector<float> last;
    int frames = 0;
    for (size_t at = 0; at < signal.size(); at += 64)
    {
        runMono (std::vector<float> (signal.begin() + (long) at, signal.begin() + (long) at + 64));
        const auto v = view();
        // A block need not complete a frame, so a view equal to the last one is not counted again.
        if (v.left.empty() || v.left == last)
            continue;
        last = v.left;
        ++frames;
        ASSERT_EQ (v.left.size(), 44u);
        // The frame must occur bit for bit in the samples fed so far, which also shows that it has
        // no gap and no sample taken twice.
        const auto found = std::search (signal.begin(), signal.begin() + (long) at + 64, last.begin(), last.end());
        ASSERT_NE (found, signal.begin() + (long) at + 64);
        EXPECT_TRUE (isFrameStart ((size_t) (found - signal.begin()))) << found - signal.begin();
    }
    EXPECT_GT (frames, 50);
    EXPECT_TRUE (view().recentTriggerL);

    // A level the signal never crosses: free-running frames of 44 samples. The trigger mark goes
    // after 44100 samples without one (plus what was left of the triggered frame).
    scope->triggerValue->setVal (0.8f, obsValueChanged);
    // Fed one sample at a time to find the exact sample at which the mark goes. The cap of 50000
    // ends the loop should it never go; up to 44 samples of the last triggered frame may come on
    // top of the 44101.
    int constantSamples = 0;
    while (view().recentTriggerL && constantSamples < 50000)
    {
        float x = 0.5f;
        feed (scope->inM, &x, 1);
        ++constantSamples;
    }
    EXPECT_GE (constantSamples, 44101);
    EXPECT_LE (constantSamples, 44101 + 44);
    EXPECT_EQ (view().left, std::vector<float> (44, 0.5f));
}

TEST_F (OscilloscopeTest, ScaleEntriesGiveFrameLengthAndGain)
{
    struct Case
    {
        const char* xScale;
        int frameLength;
    };
    // The length is 441 samples per unit, in whole samples: "0.1" gives 44.1, so 44, and "0.005"
    // gives 2.205, so 2. The 4096 samples fed are more than the longest frame, 2205, so each case
    // completes one.
    for (auto c : { Case { "5", 2205 }, Case { "0.005", 2 }, Case { "0.1", 44 }, Case { "1", 441 } })
    {
        setEntry (scope->xScaleParam, c.xScale);
        EXPECT_EQ (scope->frameLength, c.frameLength) << c.xScale;
        runMono (std::vector<float> (4096, 0.25f));
        EXPECT_EQ ((int) view().left.size(), c.frameLength) << c.xScale;
    }
    // The gain is 0.25 divided by the entry: 0.25 / 1 = 0.25 and 0.25 / 0.001 = 250.
    EXPECT_EQ (view().yGain, 1.0f);
    setEntry (scope->yScaleParam, "1");
    EXPECT_EQ (view().yGain, 0.25f);
    setEntry (scope->yScaleParam, "0.001");
    EXPECT_FLOAT_EQ (view().yGain, 250.0f);
    setEntry (scope->channelModeParam, "Right");
    EXPECT_EQ (view().channelMode, 2);
}

TEST_F (OscilloscopeTest, ShrinkingTheFrameMidFrameEndsItAtOnce)
{
    setEntry (scope->xScaleParam, "5");
    runMono (sine (1000, 5000.0, 0.5, 0.0)); // one rising crossing, then 1000 samples of a long frame
    EXPECT_GT (scope->left.frameCount, 900);
    setEntry (scope->xScaleParam, "0.005");
    const auto tail = sine (64 * 800, 50.0);
    runMono (tail);
    // The count stood above 900 when the length fell to 2, so the end of a frame has to be noticed
    // with the count already past it, not only on reaching it.
    EXPECT_LT (scope->left.frameCount, 2);
    EXPECT_EQ (view().left.size(), 2u);
}

TEST_F (OscilloscopeTest, StereoChannelsAreCapturedApartAndOneInputAtATime)
{
    runMono (std::vector<float> (64, 0.0f)); // the mono path fills the left frame only
    feed (scope->inS, std::vector<float> (64, 0.5f).data(), std::vector<float> (64, -0.5f).data(), 64);
    // 64 zeros complete one frame of 44 and leave 20 in the next, which 24 stereo samples then
    // fill. The other 40 are too few for a further frame, so the mixed one is still on view.
    const auto v = view();
    auto expectedLeft = std::vector<float> (20, 0.0f); // the mono block's rest, then the stereo left
    expectedLeft.resize (44, 0.5f);
    EXPECT_EQ (v.left, expectedLeft);
    EXPECT_EQ (v.right, std::vector<float> (44, -0.5f));

    Source other (&g.root);
    g.source.stereo->connectTo (scope->inS);
    other.mono->connectTo (scope->inM);
    // Connecting one input drops the cable on the other, and both ends must forget it: the input
    // its source, the source its entry in inputs.
    EXPECT_EQ (scope->inS->source, nullptr);
    EXPECT_TRUE (g.source.stereo->inputs.empty());
    g.source.stereo->connectTo (scope->inS);
    EXPECT_EQ (scope->inM->source, nullptr);
    EXPECT_TRUE (other.mono->inputs.empty());
}
