#pragma once

// A host's thread making, running and deleting the processor, with the show of the public folder
// sending its universe over Art-Net to the loopback.
#include <juce_audio_processors/juce_audio_processors.h>

#include "host/ProcessState.h"
#include "host/TestSignal.h"
#include "lighting/ArtNet.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace hosttest
{
// The show of the public folder: one Art-Net output to 127.0.0.1 with broadcast off.
struct ArtNetShow
{
    ArtNetShow()
    {
        show = juce::File (juce::String (testPublicDir())).getChildFile ("Presets");
        show.getChildFile ("Bank").createDirectory();
        written = show.getChildFile ("DmxConfig.xml")
                      .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DmxUniverse><DmxOuts><DmxOut "
                                        "isArtnet=\"1\" isOpenBox=\"0\" universeMask=\"1\" hwSerial=\"\" broadcast=\"0\" "
                                        "ipAddress=\"127.0.0.1\" net=\"0\" subnet=\"0\" universe=\"0\"/></DmxOuts></DmxUniverse>\n");
    }
    ~ArtNetShow() { show.deleteRecursively(); }

    juce::File show;
    bool written = false;
};

// What the host thread saw of one create, run and delete.
struct HostRun
{
    bool created = false, working = false, audioFinite = true, artNetArrived = false, deleted = false;
};

// On the calling thread: creates the processor, prepares it and runs blocks until an ArtDmx packet
// arrives on the receiver (the driver sends after its start delay; 20 s at most), then deletes it.
// afterCreate and afterDelete run as soon as those calls returned. Without untilArtNet it runs a
// few blocks only.
inline HostRun createRunDelete (juce::DatagramSocket& receiver, const std::function<void()>& afterCreate,
                                const std::function<void()>& afterDelete, bool untilArtNet = true)
{
    HostRun run;
    auto processor = std::make_unique<PluginAudioProcessor>();
    run.created = true;
    afterCreate();
    run.working = processor->isWorkingInstance() && processor->getRootModule() != nullptr;
    processor->prepareToPlay (kSampleRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    std::vector<uint8_t> packet (600);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    for (int block = 0; untilArtNet ? ! run.artNetArrived && std::chrono::steady_clock::now() < end : block < 20; ++block)
    {
        fill (buffer.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
        processor->processBlock (buffer, midi);
        run.audioFinite = run.audioFinite && std::isfinite (buffer.getMagnitude (0, kBlock));
        if (receiver.waitUntilReady (true, 5) == 1)
            run.artNetArrived = receiver.read (packet.data(), (int) packet.size(), false) == 530
                                && std::equal (packet.begin(), packet.begin() + 8, "Art-Net");
    }
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor->releaseResources();
    processor.reset();
    run.deleted = true;
    afterDelete();
    return run;
}
} // namespace hosttest
