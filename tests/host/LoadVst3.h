#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "host/TestSignal.h"

#include <memory>

namespace hosttest
{
// JUCE's VST3 host reads the latency before it activates the plug-in: a second preparation sees
// what the first one reported.
inline void prepareTwice (juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay (kSampleRate, kBlock);
    plugin.releaseResources();
    plugin.prepareToPlay (kSampleRate, kBlock);
}

// The built VST3 bundle (or another of the build's, such as the test's compressor bundle) loaded
// with JUCE's own hosting and prepared; null when it fails.
inline std::unique_ptr<juce::AudioPluginInstance> loadVst3 (juce::AudioPluginFormatManager& formats,
                                                            const char* bundle = PELLARO_VST3_BUNDLE)
{
    juce::VST3PluginFormat* vst3 = nullptr;
    for (auto* f : formats.getFormats())
        if (auto* v = dynamic_cast<juce::VST3PluginFormat*> (f))
            vst3 = v;
    if (vst3 == nullptr)
        return nullptr;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3->findAllTypesForFile (found, bundle);
    if (found.size() != 1)
        return nullptr;
    juce::String error;
    auto plugin = formats.createPluginInstance (*found[0], kSampleRate, kBlock, error);
    if (plugin != nullptr)
        prepareTwice (*plugin);
    return plugin;
}

} // namespace hosttest
