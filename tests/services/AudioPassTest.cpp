/*
 * Sends computed signals through an audio pass and compares the output, mostly to the bit, with
 * the input of 64 samples earlier. Graph supplies a root with its end points, sampleAt defines the
 * signal from channel and time alone, and expectDelayOf64 plays it in blocks through a pass the
 * caller has prepared. Other tests put a compressor or a Sidechain between the ends, spoil single
 * samples, or drive the silence notice and the transport step directly. Some also read the globals
 * theCables and clockInst, which are changed outside the pass object.
 */
#include "framework/graph/CompoundModule.h"
#include "framework/graph/GlobalClock.h"
#include "framework/graph/HostInfo.h"
#include "framework/graph/Terminator.h"
#include "framework/graph/TypedParams.h"
#include "modules/Sidechain.h"
#include "services/AudioPass.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace
{
constexpr double kRate = 48000.0;

// A root whose graph joins its input end to its output end (stereo ids 0/1, mono ids 25/26), or
// leaves them apart.
struct Graph
{
    // The input end is added first and the output end second, which the sidechain test relies on
    // when it takes them as modules[0] and modules[1].
    explicit Graph (bool stereo, bool joined = true)
    {
        auto* in = root.addModule (stereo ? 0 : 25);
        auto* out = root.addModule (stereo ? 1 : 26);
        if (! joined)
            return;
        // The cast is unchecked, so it must follow the ids chosen above: TerminatorS for the
        // stereo ends, Terminator for the mono ones.
        if (stereo)
            static_cast<TerminatorS*> (in)->outPin->connectTo (static_cast<TerminatorS*> (out)->inPin);
        else
            static_cast<Terminator*> (in)->outPin->connectTo (static_cast<Terminator*> (out)->inPin);
    }

    // Built before the constructor's body runs, so the body can already add modules to it.
    CompoundModule root { "Pellaro", 44100, nullptr, true };
};

// The test signal as a pure function of channel and absolute time, so an expected sample is
// recomputed and not stored. Times before 0 are silence, which is what the first 64 outputs must
// be. Values lie from -0.5 up to but not including 0.5 and repeat after 20011 samples. At t = 0
// channel 0 gives -0.5, while channel 1 gives 4674 / 20011 - 0.5, about -0.266, so swapped
// channels or a shifted delay show up.
float sampleAt (int channel, int64_t t)
{
    return t < 0 ? 0.0f : (float) ((t * 7919 + channel * 104729) % 20011) / 20011.0f - 0.5f;
}

// Feeds blocks of the given sizes and checks that every output sample is the input of 64 samples
// earlier (channels 1 and 2; a mono graph or host hears the left input; a sidechain pair keeps its
// own samples).
void expectDelayOf64 (AudioPass& pass, CompoundModule& root, int numChannels, const std::vector<int>& sizes,
                      bool stereoGraph = true)
{
    // The pass writes at most two channels; those from index 2 on are the sidechain pair.
    const int outs = std::min (numChannels, 2);
    // Runs on across the blocks, so they form one continuous signal and an error at a block
    // boundary is noticed.
    int64_t t = 0;
    for (const int n : sizes)
    {
        juce::AudioBuffer<float> buffer (numChannels, n);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, sampleAt (c, t + i));
        pass.process (root, buffer.getArrayOfWritePointers(), numChannels, n);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
            {
                // With a first block of 100, samples 0 to 63 must be silent and sample 64 must
                // equal the input at time 0. On a mono graph both outputs are compared with
                // channel 0.
                const float expected = c < outs ? sampleAt (stereoGraph ? c : 0, t + i - 64) : sampleAt (c, t + i);
                ASSERT_EQ (buffer.getSample (c, i), expected) << "channel " << c << " at " << t + i << ", block " << n;
            }
        // Samples waiting before the graph and samples waiting after it together make up the
        // delay, so their sum must stay 64 after any block size.
        EXPECT_EQ (pass.inputCarryCount() + pass.outputCarryCount(), 64);
        t += n;
    }
}
} // namespace

TEST (AudioPass, IdentityGraphDelaysByExactly64ForAnyBlockSequenceAndLayout)
{
    // A fixed seed repeats the same block sizes in each run. The generator is shared by the
    // layouts, so each one continues the sequence and does not start it again.
    std::mt19937 random (7);
    // 63, 64 and 65 surround the sub-block length, and 4096 is the longest block announced to
    // prepare.
    const int choices[] = { 1, 2, 63, 64, 65, 100, 128, 512, 1000, 4096 };
    for (const bool stereoGraph : { true, false })
        for (const int channels : { 1, 2, 4 })
        {
            SCOPED_TRACE (testing::Message() << (stereoGraph ? "stereo" : "mono") << " graph, " << channels << " channels");
            Graph g (stereoGraph);
            AudioPass pass;
            ASSERT_EQ (pass.prepare (g.root, kRate, 4096), 64);
            std::vector<int> sizes;
            for (int i = 0; i < 60; ++i)
                sizes.push_back (choices[random() % std::size (choices)]);
            expectDelayOf64 (pass, g.root, channels, sizes, stereoGraph);
        }
}

TEST (AudioPass, BlocksLongerThanAnnouncedRunInPiecesWithTheSameDelay)
{
    Graph g (true);
    AudioPass pass;
    // Announces 100 samples, which the blocks of 333 and 1000 exceed.
    pass.prepare (g.root, kRate, 100);
    expectDelayOf64 (pass, g.root, 2, { 100, 333, 1, 1000, 64 });
}

TEST (AudioPass, SubBlocksAndCarries)
{
    Graph g (true);
    AudioPass pass;
    pass.prepare (g.root, kRate, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    // Runs one block and returns the sub-blocks processed, the input carry and the output carry,
    // in that order.
    auto run = [&] (int n)
    {
        pass.process (g.root, buffer.getArrayOfWritePointers(), 2, n);
        return std::make_tuple (pass.lastSubBlocks(), pass.inputCarryCount(), pass.outputCarryCount());
    };
    // A fresh pass starts with 64 samples of input carry and none of output carry, and runs as
    // many sub-blocks as the output needs. For 512 samples that is 8, leaving 576 - 512 = 64 on
    // the input side.
    EXPECT_EQ (run (512), std::make_tuple (8, 64, 0)) << "first block: 576 pending";
    // No output is left over, so 100 samples need 2 sub-blocks: the input keeps 64 + 100 - 128 =
    // 36 and the output 128 - 100 = 28.
    EXPECT_EQ (run (100), std::make_tuple (2, 36, 28));
    EXPECT_EQ (run (100), std::make_tuple (2, 8, 56));
    // The 56 samples ready leave 44 to find, so one sub-block is enough: 8 + 100 - 64 = 44 stay in
    // and 56 + 64 - 100 = 20 stay out.
    EXPECT_EQ (run (100), std::make_tuple (1, 44, 20));
    // One sample is served from the 20 already waiting, so the graph does not run at all.
    EXPECT_EQ (run (1), std::make_tuple (0, 45, 19));

    pass.release (g.root);
    EXPECT_FALSE (g.root.prepared);
    // Had the old carries of 45 and 19 survived the release, this block would have left them as
    // they were; 64 and 0 show the fresh start.
    EXPECT_EQ (run (64), std::make_tuple (1, 64, 0)) << "a block after release starts afresh";
}

TEST (AudioPass, LatencyOfUnconnectedAndEndlessGraphs)
{
    Graph apart (true, false);
    AudioPass pass;
    EXPECT_EQ (pass.prepare (apart.root, kRate, 512), 64) << "no path: no graph latency, not 63";

    CompoundModule empty ("Pellaro", 44100, nullptr, true);
    EXPECT_EQ (pass.prepare (empty, kRate, 512), 0);
    juce::AudioBuffer<float> buffer (2, 16);
    // Just this sample is given a value and compared; the buffer is not cleared, so the rest of it
    // is undefined.
    buffer.setSample (0, 3, 0.25f);
    pass.process (empty, buffer.getArrayOfWritePointers(), 2, 16);
    EXPECT_EQ (buffer.getSample (0, 3), 0.25f) << "no end points: audio unchanged";
}

// The latency reported to the host is the delay the graph's audio meets: with a compressor that
// oversamples between the ends, an impulse comes out centred on the reported sample (the delay a
// parallel path in the host is lined up with), at any rate; without oversampling, after 64.
TEST (AudioPass, ReportedLatencyIsTheDelayThroughAnOversamplingCompressor)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (const bool oversample : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << (oversample ? " oversampled" : " plain"));
            CompoundModule root ("Pellaro", 44100, nullptr, true);
            auto* in = static_cast<TerminatorS*> (root.addModule (0));
            auto* compressor = root.addModule (37);
            auto* out = static_cast<TerminatorS*> (root.addModule (1));
            in->outPin->connectTo (compressor->stereoInputs.front());
            compressor->stereoOutputs.front()->connectTo (out->inPin);
            // Set before prepare, because prepare measures the delay with the switch as it then
            // stands.
            compressor->getParamByName ("Oversample")->setVal (oversample ? 1.0f : 0.0f, obsValueChanged);

            AudioPass pass;
            const int reported = pass.prepare (root, rate, 512);
            if (! oversample)
                EXPECT_EQ (reported, 64);

            constexpr int at = 300;
            constexpr float height = 0.01f;   // far under the threshold: the gain stays 1
            // The two sums give the centre of the response, the average delay weighted by sample
            // value. An impulse of 0.01 that is merely delayed by 64 gives a sum of 0.01 and a
            // moment of 0.64, hence 64.
            double sum = 0.0, moment = 0.0;
            // Four blocks of 512 leave 1748 samples from the impulse on, room for the delay and
            // the filters' ringing.
            for (int block = 0; block < 4; ++block)
            {
                juce::AudioBuffer<float> buffer (2, 512);
                buffer.clear();
                if (block == 0)
                    for (int c : { 0, 1 })
                        buffer.setSample (c, at, height);
                pass.process (root, buffer.getArrayOfWritePointers(), 2, 512);
                for (int i = 0; i < 512; ++i)
                {
                    const double v = buffer.getSample (0, i);
                    sum += v;
                    // Time is counted from the impulse: a value at sample 364 of block 0 has delay
                    // 364 - 300 = 64.
                    moment += (double) (block * 512 + i - at) * v;
                }
            }
            // The sum of an impulse response is its gain for a constant signal, so this checks
            // that the level passes unchanged within one percent.
            EXPECT_NEAR (sum, height, height * 0.01);
            // The report is a whole number of samples while the centre may fall between two, so
            // half a sample is allowed.
            EXPECT_NEAR (moment / sum, reported, 0.5);
        }
}

// The graph: input end -> Sidechain "In", Sidechain "Chain" -> output end, with "Direct SC" on.
TEST (AudioPass, HostSidechainReachesTheSidechainModuleDirectlyInTheFourChannelLayout)
{
    for (const bool stereo : { true, false })
    {
        SCOPED_TRACE (stereo ? "stereo" : "mono");
        Graph g (stereo, false);
        auto* sidechain = static_cast<Sidechain*> (g.root.addModule (stereo ? Sidechain::kStereoId : Sidechain::kMonoId));
        // The switch, the connections and the root's sidechainModule are all in place before
        // prepare.
        static_cast<EnumParam*> (sidechain->getParamByName ("Direct SC"))->setEnumVal (1, obsValueChanged);
        if (stereo)
        {
            static_cast<TerminatorS*> (g.root.modules[0])->outPin->connectTo (sidechain->stereoInputs[0]);
            sidechain->stereoOutputs[0]->connectTo (static_cast<TerminatorS*> (g.root.modules[1])->inPin);
        }
        else
        {
            static_cast<Terminator*> (g.root.modules[0])->outPin->connectTo (sidechain->monoInputs[0]);
            sidechain->monoOutputs[0]->connectTo (static_cast<Terminator*> (g.root.modules[1])->inPin);
        }
        g.root.sidechainModule = sidechain;
        AudioPass pass;
        ASSERT_EQ (pass.prepare (g.root, kRate, 512), 64);

        // Four channels: "Chain" carries channels 3 and 4 only, once per sub-block; the block that
        // the graph pushes into "In" after the direct feed is ignored.
        int64_t t = 0;
        for (const int n : { 512, 100, 64, 1, 300 })
        {
            juce::AudioBuffer<float> buffer (4, n);
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, sampleAt (c, t + i));
            pass.process (g.root, buffer.getArrayOfWritePointers(), 4, n);
            // Outputs 0 and 1 must carry input channels 2 and 3 on the stereo graph; on the mono
            // graph both carry channel 2. The main pair is therefore not heard at all.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), sampleAt (stereo ? c + 2 : 2, t + i - 64)) << c << " at " << t + i;
            EXPECT_EQ (theCables[0]->hostBlockSize, n);
            t += n;
        }

        // Two channels: no direct feed, so "Chain" carries what reaches "In".
        pass.release (g.root);
        pass.prepare (g.root, kRate, 512);
        expectDelayOf64 (pass, g.root, 2, { 512, 100, 1, 64 }, stereo);
        EXPECT_EQ (theCables[5]->hostBlockSize, 64);
    }
}

TEST (AudioPass, OtherChannelCountsPassUnchanged)
{
    Graph g (true);
    AudioPass pass;
    pass.prepare (g.root, kRate, 512);
    juce::AudioBuffer<float> buffer (3, 128);
    // One marked sample per channel is enough here, and the others are not compared because the
    // buffer is not cleared.
    for (int c = 0; c < 3; ++c)
        buffer.setSample (c, 5, 0.5f);
    pass.process (g.root, buffer.getArrayOfWritePointers(), 3, 128);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ (buffer.getSample (c, 5), 0.5f);
    // Unchanged audio alone could also come from a graph that had run; zero sub-blocks show that
    // it did not.
    EXPECT_EQ (pass.lastSubBlocks(), 0);
}

// One input sample of block 2 (of 128 samples) is NaN or infinite: after the FIFO's 64 samples it
// reaches the host in block 2 or 3, which the host hears as silence on the channels the pass writes;
// every other block is the input of 64 samples earlier to the bit, and a sidechain pair keeps its own
// samples.
TEST (AudioPass, BlocksHoldingNonFiniteSamplesReachTheHostAsSilence)
{
    // Two whole sub-blocks, so the carries are the same at the start of each block and the
    // arithmetic for the silent block stays simple.
    constexpr int n = 128;
    const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    for (const int channels : { 1, 2, 4 })
        for (const float poison : poisons)
            for (const int at : { 10, 100 })
            {
                SCOPED_TRACE (testing::Message() << channels << " channels, " << poison << " at " << at);
                Graph g (true);
                AudioPass pass;
                pass.prepare (g.root, kRate, n);
                // Position 10 comes out at 74, still in block 2, while 100 comes out at 164, which
                // is 36 samples into block 3.
                const int silentBlock = 2 + (at + 64) / n;
                for (int block = 0; block < 5; ++block)
                {
                    juce::AudioBuffer<float> buffer (channels, n);
                    // The bad sample enters on the left channel alone, yet both written channels
                    // are expected to be silent.
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                            buffer.setSample (c, i, block == 2 && i == at && c == 0 ? poison : sampleAt (c, block * n + i));
                    pass.process (g.root, buffer.getArrayOfWritePointers(), channels, n);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                        {
                            const int64_t t = block * n + i;
                            float expected = c >= 2 ? sampleAt (c, t) : sampleAt (c, t - 64);
                            if (c < 2 && block == silentBlock)
                                expected = 0.0f;
                            // NaN equals nothing, itself included, so a NaN that slipped through
                            // would fail here whatever was expected.
                            ASSERT_EQ (buffer.getSample (c, i), expected) << "block " << block << ", channel " << c << ", " << i;
                        }
                    // Taking the count also resets it, so it is asked after each block. It counts
                    // blocks and not channels: one silenced stereo block gives 1.
                    EXPECT_EQ (pass.takeSilencedBlocks(), block == silentBlock ? 1u : 0u) << "block " << block;
                }
            }
}

// The status text comes at most once a second, counting the blocks silenced since the last one.
TEST (SilencedBlockNotice, AtMostOnceASecond)
{
    SilencedBlockNotice notice;
    // The rows go to the same notice in order, so each depends on those before it. The block
    // reported at 40 ms waits, since a text appeared at 20 ms; at 1019 ms only 999 ms have passed,
    // and at 1020 ms it is told although that poll brings none. By 5020 ms the last text is long
    // past, so the three blocks are told at once.
    const struct
    {
        uint32_t silenced;
        double nowMs;
        const char* text;
    } ticks[] = {
        { 0, 0.0, "" },
        { 2, 20.0, "Timeout:Audio muted: 2 blocks held invalid samples (NaN or infinity)" },
        { 1, 40.0, "" },
        { 0, 1019.0, "" },
        { 0, 1020.0, "Timeout:Audio muted: 1 block held invalid samples (NaN or infinity)" },
        { 0, 5000.0, "" },
        { 3, 5020.0, "Timeout:Audio muted: 3 blocks held invalid samples (NaN or infinity)" },
    };
    for (const auto& t : ticks)
        EXPECT_EQ (notice.poll (t.silenced, t.nowMs), juce::String (t.text)) << "at " << t.nowMs << " ms";
}

namespace
{
// Keeps the reason of each notification in order, so a test can check both how many came and why.
struct Notifications : Observer
{
    void changed (Observable*, ObsReason reason) override { reasons.push_back (reason); }
    std::vector<ObsReason> reasons;
};

// Fills in a host position whose last bar starts at the position itself; ppq counts quarter notes.
juce::AudioPlayHead::PositionInfo position (double bpm, bool playing, double ppq, int num = 4, int den = 4)
{
    juce::AudioPlayHead::PositionInfo p;
    p.setBpm (bpm);
    p.setIsPlaying (playing);
    p.setPpqPosition (ppq);
    p.setPpqPositionOfLastBarStart (ppq);
    p.setTimeSignature (juce::AudioPlayHead::TimeSignature { num, den });
    return p;
}
} // namespace

TEST (Transport, HostPositionTempoAndTimeSignature)
{
    Graph g (true);
    auto& info = *g.root.hostInfo;
    Notifications seen;
    info.addObs (&seen);

    applyTransport (info, {}, kRate);
    EXPECT_EQ (info.ppqPosition, -1.0) << "no position: nothing changes";
    EXPECT_TRUE (seen.reasons.empty());
    EXPECT_EQ (info.hostTempo, 0.0) << "no tempo from the host";
    // A value the host never sends in this test, so an unwanted overwrite would be seen.
    info.tempo = 100.0;   // tapped
    applyTransport (info, juce::AudioPlayHead::PositionInfo(), kRate);
    EXPECT_EQ (info.hostTempo, 0.0) << "a position without a tempo gives none";
    EXPECT_EQ (info.tempo, 100.0) << "and leaves the tempo as it is";
    EXPECT_TRUE (seen.reasons.empty());
    info.tempo = 120.0;

    applyTransport (info, position (120.0, true, 8.0), kRate);
    // 8 quarter notes at 120 per minute last 4 seconds, which is 192000 samples at this rate.
    EXPECT_EQ (clockInst->samplePosition, (int64_t) (4 * kRate));
    EXPECT_EQ (info.ppqPosition, 8.0);
    EXPECT_TRUE (seen.reasons.empty()) << "120 is the tempo already";

    applyTransport (info, position (0.0, true, 8.0, 7, 8), kRate);
    EXPECT_EQ (info.tempo, 120.0) << "tempo 0 is ignored";
    // A bar length is counted in quarter notes: 7 eighths are 7 * 4 / 8 = 3.5. The signature is
    // taken although the tempo beside it is ignored.
    EXPECT_EQ (info.barLength, 3.5);

    applyTransport (info, position (90.0, false, 8.0), kRate);
    // The list still holds a single entry, so of all the calls so far the change from 120 to 90 is
    // the one that notified.
    EXPECT_EQ (seen.reasons, std::vector<ObsReason> { obsGeneric });
    EXPECT_EQ (info.tempo, 90.0);
    EXPECT_EQ (info.hostTempo, 90.0);
    // The host did give position 8, but a stopped transport is recorded as -1.
    EXPECT_EQ (info.ppqPosition, -1.0);
    EXPECT_FALSE (info.playing);

    // Stopped: the position stays -1 while the clock runs on.
    AudioPass pass;
    pass.prepare (g.root, kRate, 256);
    // Read after prepare, so just the advance made by process is measured.
    const auto before = clockInst->samplePosition;
    juce::AudioBuffer<float> buffer (2, 256);
    pass.process (g.root, buffer.getArrayOfWritePointers(), 2, 256);
    // 256 samples make 4 sub-blocks, and the clock moves on by 64 for each.
    EXPECT_EQ (clockInst->samplePosition, before + 4 * 64);
    EXPECT_EQ (info.ppqPosition, -1.0);
    // The observer is destroyed before the graph that owns info, so it must be taken off the list
    // first or info would keep a dangling pointer.
    info.removeObs (&seen);
}
