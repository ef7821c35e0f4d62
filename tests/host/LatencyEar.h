#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace hosttest
{
// A host's side of a processor: each latency it heard, and whether it heard one off the message
// thread (JUCE's listeners are what the VST2 and VST3 clients pass on; JUCE's VST3 hosting turns a
// component's restart with "latency changed" into the instance's new latency and this notification).
struct LatencyEar : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            offThread = true;
        heard = processor->getLatencySamples();
    }

    std::atomic<int> heard { -1 };
    std::atomic<bool> offThread { false };
};
} // namespace hosttest
