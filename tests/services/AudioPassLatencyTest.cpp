// The latency while playing: a module that changes its own delay (the compressor's "Oversample")
// makes the audio pass measure the graph again at its next block, and the news is taken once.
#include "framework/graph/ADspParam.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/Terminator.h"
#include "services/AudioPass.h"

#include <gtest/gtest.h>

namespace pass_latency
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Audio In -> stereo compressor -> Audio Out.
struct CompressorGraph
{
    explicit CompressorGraph (bool oversampled)
    {
        auto* in = static_cast<TerminatorS*> (root.addModule (0));
        compressor = root.addModule (37);
        auto* out = static_cast<TerminatorS*> (root.addModule (1));
        in->outPin->connectTo (compressor->stereoInputs.front());
        compressor->stereoOutputs.front()->connectTo (out->inPin);
        oversample (oversampled);
    }

    void oversample (bool on) { compressor->getParamByName ("Oversample")->setVal (on ? 1.0f : 0.0f, obsValueChanged); }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    ADspModule* compressor = nullptr;
};

void play (AudioPass& pass, CompoundModule& root, int blocks)
{
    for (int block = 0; block < blocks; ++block)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        buffer.clear();
        buffer.setSample (0, 7, 0.01f);
        pass.process (root, buffer.getArrayOfWritePointers(), 2, kBlock);
    }
}

// Plays until the pass has news (the parameter clock updates the compressor within 16 sub-blocks);
// the latency it took, or -1 when none came.
int playUntilNews (AudioPass& pass, CompoundModule& root)
{
    int latency = -1;
    for (int block = 0; block < 8 && ! pass.takeNewLatency (latency); ++block)
        play (pass, root, 1);
    return latency;
}

TEST (AudioPassLatency, ASwitchWhilePlayingIsMeasuredByTheAudioPassAndTakenOnce)
{
    int oversampledFigure = 0;
    {
        CompressorGraph reference (true);
        AudioPass pass;
        oversampledFigure = pass.prepare (reference.root, kRate, kBlock);
    }
    ASSERT_GT (oversampledFigure, 64) << "the oversampling filters delay the audio";

    CompressorGraph graph (false);
    AudioPass pass;
    EXPECT_EQ (pass.prepare (graph.root, kRate, kBlock), 64);
    int latency = -1;
    play (pass, graph.root, 4);
    EXPECT_FALSE (pass.takeNewLatency (latency)) << "playing alone changes nothing";

    graph.oversample (true);
    EXPECT_FALSE (pass.takeNewLatency (latency)) << "the audio thread measures, not the switch";
    EXPECT_EQ (playUntilNews (pass, graph.root), oversampledFigure);
    EXPECT_FALSE (pass.takeNewLatency (latency)) << "news is taken once";
    play (pass, graph.root, 4);
    EXPECT_FALSE (pass.takeNewLatency (latency)) << "no news without a change";

    graph.oversample (false);
    EXPECT_EQ (playUntilNews (pass, graph.root), 64);

    // A preparation reports its own latency and drops what the last playing found.
    graph.oversample (true);
    play (pass, graph.root, 4);
    EXPECT_EQ (pass.prepare (graph.root, kRate, kBlock), oversampledFigure);
    EXPECT_FALSE (pass.takeNewLatency (latency));
}
} // namespace pass_latency
