#pragma once

// A pad sampler in a root graph with a scratch folder for generated sample files and notifications
// that record what the user would be told.

#include "framework/graph/CompoundModule.h"
#include "modules/sampler/MmSampler.h"
#include "sampler/SampleFileBytes.h"
#include "support/FakeNotifications.h"
#include "support/PresetFakes.h"

#include <algorithm>
#include <cmath>

// Writes bytes as relative below dir; returns the full path.
inline std::string writeBytes (const juce::File& dir, const juce::String& relative, const Bytes& bytes)
{
    const auto file = dir.getChildFile (relative);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.b.data(), bytes.size());
    return file.getFullPathName().toStdString();
}

// A 16-bit WAVE of frames frames whose frame i holds (i + 1) / 32768 in every channel.
inline std::string writeWave (const juce::File& dir, const juce::String& relative, int frames, uint32_t rate = 44100,
                              uint16_t channels = 1)
{
    WaveSpec s;
    s.channels = channels;
    s.rate = rate;
    s.data.reserve ((size_t) frames * channels * 2);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            s.data.push_back ((uint8_t) (i + 1));
            s.data.push_back ((uint8_t) ((i + 1) >> 8));
        }
    return writeBytes (dir, relative, waveFile (s));
}

// A mono 16-bit WAVE of frames frames whose frame i holds value (i), limited to the format's range.
template <typename Value>
std::string writeMonoWave (const juce::File& dir, const juce::String& relative, int frames, uint32_t rate, Value value)
{
    WaveSpec s;
    s.channels = 1;
    s.rate = rate;
    s.data.reserve ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
    {
        const auto v = (int16_t) std::lrint (std::clamp ((float) value (i), -1.0f, 32767.0f / 32768.0f) * 32768.0f);
        s.data.insert (s.data.end(), { (uint8_t) v, (uint8_t) ((uint16_t) v >> 8) });
    }
    return writeBytes (dir, relative, waveFile (s));
}

// User settings that point the sampler's sample folder at root.
inline juce::PropertySet withSampleRoot (const juce::File& root)
{
    juce::PropertySet settings;
    settings.setValue ("samplerSampleRoot", root.getFullPathName());
    return settings;
}

struct SamplerRig
{
    // settings: the user settings the sampler reads its sample folder from (null: none).
    explicit SamplerRig (const juce::PropertySet* settings = nullptr)
    {
        std::string ignored;
        DiskImageStore::instance (ignored);
        MmSampler::setUserSettings (settings);
        sampler = new MmSampler ("MmSampler", 44100.0, &root);
        MmSampler::setUserSettings (nullptr);
        root.registerModule (sampler);
    }
    ~SamplerRig() { LayeredSample::collectReleased(); }

    // Writes bytes as relative below the folder; returns the full path.
    std::string write (const juce::String& relative, const Bytes& bytes) const { return writeBytes (folder.dir, relative, bytes); }
    std::string wave (const juce::String& relative, int frames, uint32_t rate = 44100, uint16_t channels = 1) const
    {
        return writeWave (folder.dir, relative, frames, rate, channels);
    }

    MmPadParam& pad (int i) const { return *sampler->pads[(size_t) i]; }
    LayeredSample* layeredOf (int i) const { return sampler->library->defaultSet().getLayeredSample (i); }
    bool note (int number, int velocity) { return sampler->processMidiMessage (0x90, (uint8_t) number, (uint8_t) velocity, 0, false); }

    FakeNotifications told;
    TempFolder folder;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    MmSampler* sampler = nullptr;
};
