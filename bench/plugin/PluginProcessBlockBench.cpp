// processBlock of the whole plug-in, the way a host calls it: the processor built from the
// embedded algorithm and preferences on the benchmark's thread (the host's audio thread here) while
// the host's message thread dispatches beside it (timers, preset loads, the pixel mapper), stereo
// audio with a controller message per block, at 48 kHz.
//   pluginProcessBlock/N  host block sizes 32 to 4096, the default show;
//   pluginWithShow/N/0    three minutes of audio at block sizes 64 and 512 with a show running:
//                         fixtures patched, an effect scene with sound triggers and oscillators
//                         drawn by the effects renderer, the DMX driver sending Art-Net to
//                         127.0.0.1;
//   pluginWithShow/256/1  the same for one minute at block size 256, each block when a host would
//                         ask for it (so the renderer, the driver and the timers run as long
//                         beside it as they would in a host).
// Counters:
//   "rt_factor"        seconds of audio per second of processing;
//   "allocs_per_call"  heap allocations of the calling (audio) thread per call after the first
//                      (goal: 0);
//   "others_per_call"  those of every other thread meanwhile (driver, timers, renderer), per call.
#include <juce_audio_processors/juce_audio_processors.h>

#include "bench/CountingNew.h"
#include "plugin/PluginProcessor.h"
#include "video/FxFrames.h"
#include "video/SpaceFx.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <future>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int audioSeconds = 180;

// A sine in both channels and a controller message, block after block.
struct HostAudio
{
    explicit HostAudio (int blockSize) : n (blockSize), buffer (2, blockSize) { midi.ensureSize (1024); }

    void next (PluginAudioProcessor& processor)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.0523f * (float) (position + i)));
        position += n;
        const uint8_t cc[] = { 0xB0, 7, 64 };
        midi.addEvent (cc, 3, 0);
        processor.processBlock (buffer, midi);
    }

    int n;
    int position = 0;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

void report (benchmark::State& state, int blockSize)
{
    const auto calls = (double) state.iterations();
    state.counters["rt_factor"] = benchmark::Counter (calls * blockSize / sampleRate, benchmark::Counter::kIsRate);
    state.counters["allocs_per_call"] = (double) bench_allocations::count.load() / calls;
    state.counters["others_per_call"] = (double) bench_allocations::others.load() / calls;
}

void pluginProcessBlock (benchmark::State& state)
{
    const int n = (int) state.range (0);
    PluginAudioProcessor processor;
    if (processor.getRootModule() == nullptr)
    {
        state.SkipWithError ("the embedded algorithm did not load");
        return;
    }
    processor.prepareToPlay (sampleRate, n);
    HostAudio audio (n);
    audio.next (processor); // the first call starts the FIFO
    bench_allocations::arm();
    for (auto _ : state)
    {
        audio.next (processor);
        benchmark::ClobberMemory();
    }
    bench_allocations::disarm();
    processor.releaseResources();
    report (state, n);
}

// The host's message thread: JUCE's message loop on a thread of its own, as a VST3 host without its
// run loop attached has it. One for the program: a message loop stops once for good.
class HostMessageThread
{
public:
    HostMessageThread()
    {
        std::promise<void> running;
        auto started = running.get_future();
        thread = std::thread ([&running] {
            auto* mm = juce::MessageManager::getInstance();
            mm->setCurrentThreadAsMessageThread();
            running.set_value();
            mm->runDispatchLoop();
        });
        started.wait();
    }
    ~HostMessageThread()
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        thread.join();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

private:
    std::thread thread;
};

// The show of the scratch public folder: eight RGB fixtures, an Art-Net output to 127.0.0.1 (no
// broadcast) and two presets, the second with an effect scene of sound-triggered and oscillating
// shapes.
void writeShow (const juce::File& publicDir)
{
    const auto profile = publicDir.getChildFile ("DmxLibrary/Bench/Rgb.dmx");
    profile.getParentDirectory().createDirectory();
    profile.replaceWithText ("Red\nD,0,255\nGreen\nD,0,255\nBlue\nD,0,255\n");

    juce::String fixtures;
    for (int k = 0; k < 8; ++k)
        fixtures << "<DmxFixture name=\"" << profile.getFullPathName() << "\" disp=\"Par " << (k + 1) << "\" from=\""
                 << (3 * k + 1) << "\" to=\"" << (3 * k + 3) << "\" colour=\"2\"><DmxHead xpos=\"" << (0.1 + 0.1 * k)
                 << "\" ypos=\"0.5\" sz=\"0.03\"/></DmxFixture>";
    const auto show = publicDir.getChildFile ("Presets");
    show.getChildFile ("Bank").createDirectory();
    show.getChildFile ("DmxConfig.xml")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DmxUniverse><DmxFixtures>" + fixtures
                          + "</DmxFixtures><DmxOuts><DmxOut isArtnet=\"1\" isOpenBox=\"0\" universeMask=\"1\" hwSerial=\"\" "
                            "broadcast=\"0\" ipAddress=\"127.0.0.1\" net=\"0\" subnet=\"0\" universe=\"0\"/></DmxOuts></DmxUniverse>\n");

    juce::String shapes;
    for (int k = 0; k < 6; ++k)
        shapes << "<FxCircle x=\"" << (0.15 * k) << "\" y=\"0.3\" w=\"0.3\" h=\"0.4\" opacity=\"0.6\" opacity-satype=\""
               << (k % 4 + 1) << "\" opacity-salevel=\"0.8\" x-osctype=\"1\" x-oscspeed=\"5\"><FxRotator speed=\"0.3\"/></FxCircle>";
    // Program 0 is current from the start: the host selects program 1, the scene.
    for (auto [name, scene] : { std::pair { "A Dark", juce::String() }, std::pair { "B Effects", shapes } })
        show.getChildFile ("Bank").getChildFile (juce::String (name) + ".prt")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" "
                              "minor=\"3\" patch=\"1\" name=\"" + juce::String (name) + "\" algoname=\"Pellaro\"><DmxUniverse>"
                              "<SpaceFx fxEnabled=\"1\">" + scene + "</SpaceFx></DmxUniverse></HarnwickPreset>\n");
}

// The live scene's shape count, read on the message thread.
int liveShapes()
{
    auto* count = juce::MessageManager::getInstance()->callFunctionOnMessageThread (
        [] (void*) -> void* {
            auto* fx = spaceFxInstance();
            return (void*) (juce::pointer_sized_int) (fx != nullptr && fx->liveScene != nullptr ? fx->liveScene->shapes.size() : 0);
        },
        nullptr);
    return (int) (juce::pointer_sized_int) count;
}

void pluginWithShow (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const bool paced = state.range (1) != 0;
    writeShow (juce::File (juce::String (std::getenv ("PELLARO_PUBLIC_DIR"))));
    {
        PluginAudioProcessor processor;
        if (processor.getRootModule() == nullptr || processor.getNumPrograms() != 2)
        {
            state.SkipWithError ("the engine or the show did not load");
            return;
        }
        processor.prepareToPlay (sampleRate, n);
        HostAudio audio (n);
        audio.next (processor);
        // The preset is applied by the processor's timer; the renderer draws its scene.
        processor.setCurrentProgram (1);
        const int frames = fxImageCounter.load();
        for (int block = 0; liveShapes() < 6 || fxImageCounter.load() < frames + 4; ++block)
        {
            if (block > 100000)
            {
                state.SkipWithError ("the effect scene did not start");
                return;
            }
            audio.next (processor);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        const auto blockTime = std::chrono::duration<double> (n / sampleRate);
        auto due = std::chrono::steady_clock::now();
        const int framesBefore = fxImageCounter.load();
        bench_allocations::arm();
        for (auto _ : state)
        {
            if (paced)
                std::this_thread::sleep_until (due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime));
            audio.next (processor);
            benchmark::ClobberMemory();
        }
        bench_allocations::disarm();
        processor.releaseResources();
        report (state, n);
        state.counters["frames"] = fxImageCounter.load() - framesBefore;
    }
}
} // namespace

BENCHMARK (pluginProcessBlock)->RangeMultiplier (2)->Range (32, 4096);
BENCHMARK (pluginWithShow)->Args ({ 64, 0 })->Iterations ((int) (audioSeconds * sampleRate / 64))->Unit (benchmark::kMicrosecond);
BENCHMARK (pluginWithShow)->Args ({ 512, 0 })->Iterations ((int) (audioSeconds * sampleRate / 512))->Unit (benchmark::kMicrosecond);
BENCHMARK (pluginWithShow)->Args ({ 256, 1 })->Iterations ((int) (60 * sampleRate / 256))->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // The settings and the public folder of a scratch home: the benchmark reads and writes nothing
    // of the user's.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("pellaro-bench-" + juce::Uuid().toString());
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("PELLARO_PUBLIC_DIR", home.getChildFile ("public").getFullPathName().toRawUTF8(), 1);
    {
        juce::ScopedJuceInitialiser_GUI juce;
        HostMessageThread messageThread;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    home.deleteRecursively();
    return 0;
}
