/*
 * Feeds small hand-made blocks to the channel conversion, mid/side and phase modules and compares
 * what a recording sink receives. Modules are wired with connectTo and then driven by calling
 * their process methods directly, so a test decides the order of arrivals. Modules with two inputs
 * hold back until both sides have delivered, while a call with null data and zero samples is a
 * latency probe and goes straight through.
 */
#include "MixingFixtures.h"

#include "modules/Converters.h"

#include <cmath>

using namespace mixtest;

TEST (ConvertersTest, SingleInputConversions)
{
    Graph g;
    const std::vector<float> l { 1.0f, 1.0f, 0.25f, -3.0f }, r { -1.0f, 1.0f, 0.75f, 0.5f };
    // Writable copies, so l and r keep the expected values whatever a module does to the buffers
    // it is given.
    auto L = l, R = r;

    StereoMono toMono (47, "Converter", kRate, &g.root);
    toMono.out->connectTo (g.sink.mono);
    toMono.process (L.data(), R.data(), 4, 0, false);
    EXPECT_EQ (g.sink.calls.back().left, (std::vector<float> { 0.0f, 1.0f, 0.5f, -1.25f }));

    MonoStereo toStereo (48, "Converter", kRate, &g.root);
    toStereo.out->connectTo (g.sink.stereo);
    toStereo.process (L.data(), 4, 0, false);
    EXPECT_EQ (g.sink.calls.back().left, l);
    EXPECT_EQ (g.sink.calls.back().right, l);

    // Mid/side there and back gives the input pair again.
    Sink stereoOut (&g.root);
    // The encoder halves and the decoder does not: l = -3, r = 0.5 give mid -1.25 and side -1.75,
    // then -1.25 - 1.75 = -3 and -1.25 + 1.75 = 0.5.
    MSEncoder enc (98, "M-S Encoder", kRate, &g.root);
    MSDecoder dec (99, "M-S Decoder", kRate, &g.root);
    enc.mid->connectTo (dec.inA);
    enc.side->connectTo (dec.inB);
    dec.out->connectTo (stereoOut.stereo);
    enc.process (L.data(), R.data(), 4, 0, false);
    ASSERT_EQ (stereoOut.blocks().size(), 1u);
    for (size_t i = 0; i < l.size(); ++i)
    {
        EXPECT_FLOAT_EQ (stereoOut.calls.back().left[i], l[i]);
        EXPECT_FLOAT_EQ (stereoOut.calls.back().right[i], r[i]);
    }
}

TEST (ConvertersTest, PhaseInversion)
{
    Graph g;
    InvertPhase mono (49, "Phase Invert", kRate, false, &g.root);
    mono.outMono->connectTo (g.sink.mono);
    // Zero times -1 is negative zero, which still equals 0.0f, so the sign bit is what shows that
    // the inversion took place.
    auto zeros = std::vector<float> (4, 0.0f);
    mono.process (zeros.data(), 4, 0, false);
    for (float v : g.sink.calls.back().left)
        EXPECT_TRUE (v == 0.0f && std::signbit (v));
    EXPECT_TRUE (mono.params.empty());

    InvertPhase stereo (50, "Phase Invert", kRate, true, &g.root);
    stereo.outStereo->connectTo (g.sink.stereo);
    struct Case
    {
        int entry;
        float left, right;
    };
    // Entry 0 flips the left channel, 1 the right and 2 both. The inputs differ (1 and 2), so
    // swapped channels would show as well.
    for (auto c : { Case { 0, -1.0f, 2.0f }, Case { 1, 1.0f, -2.0f }, Case { 2, -1.0f, -2.0f } })
    {
        stereo.invert->setEnumVal (c.entry, obsValueChanged);
        stereo.updateParams (64);
        auto l = std::vector<float> (2, 1.0f), r = std::vector<float> (2, 2.0f);
        stereo.process2 (l.data(), r.data(), 2, 0, false);
        EXPECT_EQ (g.sink.calls.back().left, std::vector<float> (2, c.left)) << c.entry;
        EXPECT_EQ (g.sink.calls.back().right, std::vector<float> (2, c.right)) << c.entry;
    }
}

// The join modules hold the first block of a tick and push the pair on the second arrival.
TEST (ConvertersTest, JoinsPushOnlyOnTheSecondArrival)
{
    Graph g;
    MonoCombiner comb (32, "Converter", kRate, &g.root);
    comb.out->connectTo (g.sink.stereo);
    auto a = ramp (8, 1.0f), b = ramp (8, 100.0f);

    EXPECT_EQ (comb.processB (b.data(), 8, 5, false), 5u);
    EXPECT_TRUE (g.sink.calls.empty());
    EXPECT_EQ (comb.processA (a.data(), 8, 9, false), 9u);
    ASSERT_EQ (g.sink.calls.size(), 1u);
    // Left is input A and right is input B, although B arrived first.
    EXPECT_EQ (g.sink.calls[0].left, a);
    EXPECT_EQ (g.sink.calls[0].right, b);
    EXPECT_EQ (g.sink.calls[0].latency, 9u);
    // This block opens a new pair and is held, so the count stays at one.
    comb.processB (b.data(), 8, 0, false);
    EXPECT_EQ (g.sink.calls.size(), 1u);

    MSDecoder dec (99, "M-S Decoder", kRate, &g.root);
    Sink decoded (&g.root);
    dec.out->connectTo (decoded.stereo);
    for (int i = 0; i < 3; ++i)
        dec.processA (a.data(), 8, 0, false); // only one input delivering: never pushes
    EXPECT_TRUE (decoded.calls.empty());
    dec.processB (b.data(), 8, 0, false);
    ASSERT_EQ (decoded.calls.size(), 1u);
    EXPECT_EQ (decoded.calls[0].left[0], a[0] + b[0]);
    EXPECT_EQ (decoded.calls[0].right[0], a[0] - b[0]);
}

TEST (ConvertersTest, ProbesPassThroughEveryArrival)
{
    Graph g;
    MonoCombiner comb (32, "Converter", kRate, &g.root);
    EXPECT_EQ (comb.processA (nullptr, 0, 0, false), kNoLatency);
    g.sink.answer = 64;
    comb.out->connectTo (g.sink.stereo);
    EXPECT_EQ (comb.processA (nullptr, 0, 0, false), 64u);
    EXPECT_EQ (comb.processB (nullptr, 0, 0, false), 64u);
    EXPECT_EQ (g.sink.probes(), 2);
    // Probes must not count as arrivals; otherwise one sent between two blocks would complete a
    // pair too early.
    EXPECT_FALSE (comb.gotA || comb.gotB);

    // The splitter reports the smaller of its two outputs' latencies.
    StereoSplitter split (31, "Converter", kRate, &g.root);
    Sink right (&g.root);
    right.answer = 32;
    split.outR->connectTo (right.mono);
    // With outL unconnected, 32 comes from outR alone; once outL answers 64, the smaller of the
    // two is still 32.
    EXPECT_EQ (split.process (nullptr, nullptr, 0, 0, false), 32u);
    split.outL->connectTo (g.sink.mono);
    EXPECT_EQ (split.process (nullptr, nullptr, 0, 0, false), 32u);
}
