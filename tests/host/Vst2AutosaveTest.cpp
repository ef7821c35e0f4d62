// A host's autosave during a show: a plain host loads the built VST2 instrument (dlopen and its
// entry point) and saves its state ten times a second on a thread of its own, while two presets
// with effect scenes and channel settings take turns once a second, switched by program number,
// MIDI program change and the controlling host's loadPreset in turn. Every chunk saved, the whole
// state and the current program's, is one preset whole. PELLARO_AUTOSAVE_SECONDS sets how long
// (3 seconds by default).
// Compiled alone: fst's AEffect and JUCE's may not meet in one translation unit.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include "plugin/vst2/Vst2Opcodes.h"

#include "host/ProcessState.h"
#include "host/RecordingVst2Host.h"
#include "services/ControllerHostApi.h"
#include "support/Eventually.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace hosttest;

namespace
{
namespace fs = std::filesystem;
constexpr int kShapes = 30;

// What tells preset k (0 or 1) in a saved chunk: its level of channel 1, its setting of channel 5,
// and the place of its shapes.
std::string levelOf (int k) { return k == 0 ? "0.25" : "0.75"; }
std::string amountOf (int k) { return k == 0 ? "0.3" : "0.6"; }
std::string placeOf (int k) { return k == 0 ? "0.125" : "0.625"; }

std::string presetWithScene (int k)
{
    std::string scene = "<SpaceFx fxEnabled=\"1\">";
    for (int s = 0; s < kShapes; ++s)
        scene += "<FxCircle x=\"" + placeOf (k) + "\" y=\"" + std::to_string (s) + "\" w=\"0.2\" h=\"0.2\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" "
           "patch=\"1\" name=\"P" + std::to_string (k) + "\" algoname=\"Pellaro\"><Params><Param nm=\"1\" v=\"" + levelOf (k)
         + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params><DmxUniverse><c n=\"4\" t=\"1\" a=\"" + amountOf (k) + "\"/>"
         + scene + "</SpaceFx></DmxUniverse></HarnwickPreset>\n";
}

int occurrences (const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + part.size()))
        ++n;
    return n;
}

// 0 or 1 when the chunk is that preset whole; -1 otherwise.
int wholePresetOf (const std::string& chunk)
{
    for (int k : { 0, 1 })
        if (occurrences (chunk, "nm=\"1\" v=\"" + levelOf (k) + "\"") == 1 && occurrences (chunk, "n=\"4\" t=\"1\" a=\"" + amountOf (k) + "\"") == 1
            && occurrences (chunk, "x=\"" + placeOf (k) + "\"") == kShapes && occurrences (chunk, "<FxCircle") == kShapes)
            return k;
    return -1;
}

// The default show of a public folder of its own: bank "Show" with presets P0 and P1.
struct PublicFolderWithScenes
{
    PublicFolderWithScenes()
    {
        const char* old = std::getenv ("PELLARO_PUBLIC_DIR");
        saved = old != nullptr ? old : "";
        fs::remove_all (folder);
        const auto bank = folder / "Presets/Show";
        fs::create_directories (bank);
        for (int k : { 0, 1 })
            std::ofstream (bank / ("P" + std::to_string (k) + ".prt")) << presetWithScene (k);
        std::ofstream (bank / "bank.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CmPresetBank><Order>"
                                             "<Preset name=\"P0\" crossfade=\"0.0\"/><Preset name=\"P1\" crossfade=\"0.0\"/>"
                                             "</Order><Tempo val=\"120.0\"/><BankOrder val=\"0\"/></CmPresetBank>\n";
        setenv ("PELLARO_PUBLIC_DIR", folder.c_str(), 1);
    }
    ~PublicFolderWithScenes()
    {
        setenv ("PELLARO_PUBLIC_DIR", saved.c_str(), 1);
        fs::remove_all (folder);
    }

    fs::path folder = fs::path (testHome()) / "public-with-scenes";
    std::string saved;
};

std::string chunkOf (AEffect* effect, int currentProgramOnly)
{
    void* data = nullptr;
    const auto size = effect->dispatcher (effect, effGetChunk, currentProgramOnly, 0, &data, 0);
    return data != nullptr && size > 0 ? std::string (static_cast<const char*> (data), (size_t) size) : std::string();
}

// One MIDI event in the layout hosts hand over.
struct OneMidiEvent
{
    int numEvents = 1;
    VstIntPtr reserved = 0;
    VstEvent* events[1];
    VstMidiEvent event {};
};

int secondsToRun()
{
    const char* text = std::getenv ("PELLARO_AUTOSAVE_SECONDS");
    const int n = text != nullptr ? std::atoi (text) : 0;
    return n > 0 ? n : 3;
}
} // namespace

TEST (HostTest, Vst2AutosaveDuringAShowSavesOnePresetWhole)
{
    PublicFolderWithScenes publicFolder;
    void* lib = nullptr;
    const auto entry = loadForRecording (PELLARO_VST2_SO, lib);
    ASSERT_NE (entry, nullptr) << dlerror();
    AEffect* effect = entry (&recordingHost);
    ASSERT_NE (effect, nullptr);
    openToPlay (effect);
    const auto& api = *static_cast<const VstApiTable*> (effect->user);
    ASSERT_EQ (effect->numPrograms, 2) << "the show's presets are the programs, from the start";

    // The host's audio thread, which passes on a MIDI program change when one is asked for.
    std::atomic<bool> stop { false };
    std::atomic<int> midiProgram { -1 };
    std::thread audio ([&] {
        std::vector<float> in[2] { std::vector<float> (kBlock), std::vector<float> (kBlock) };
        std::vector<float> out[2] { std::vector<float> (kBlock), std::vector<float> (kBlock) };
        float* inPtrs[2] = { in[0].data(), in[1].data() };
        float* outPtrs[2] = { out[0].data(), out[1].data() };
        OneMidiEvent midi;
        midi.events[0] = reinterpret_cast<VstEvent*> (&midi.event);
        midi.event.type = kVstMidiType;
        midi.event.byteSize = (int) sizeof (VstMidiEvent);
        for (int block = 0; ! stop; ++block)
        {
            if (const int n = midiProgram.exchange (-1); n >= 0)
            {
                midi.event.midiData[0] = 0xC0;
                midi.event.midiData[1] = (unsigned char) n;
                effect->dispatcher (effect, effProcessEvents, 0, 0, &midi, 0);
            }
            fill (inPtrs, 2, block * kBlock, kBlock);
            effect->processReplacing (effect, inPtrs, outPtrs, kBlock);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // The autosave: both forms of the state, the programs and the parameters, ten times a second.
    // The only thread that saves: the chunk a VST2 client hands back is its own until the next save.
    std::atomic<bool> switched { false };
    std::atomic<int> saves { 0 }, notWhole { 0 }, lastSaved { -1 };
    std::string firstNotWhole;
    std::thread autosave ([&] {
        for (int round = 0; ! stop; ++round)
        {
            const auto chunk = chunkOf (effect, round % 2);
            lastSaved = wholePresetOf (chunk);
            if (switched)
            {
                ++saves;
                if (wholePresetOf (chunk) < 0 && notWhole++ == 0)
                    firstNotWhole = chunk;
            }
            char name[64] = {};
            effect->dispatcher (effect, effGetProgramName, 0, 0, name, 0);
            effect->dispatcher (effect, effGetProgram, 0, 0, nullptr, 0);
            for (int i = 0; i < effect->numParams; ++i)
            {
                char text[256] = {};
                effect->getParameter (effect, i);
                effect->dispatcher (effect, effGetParamDisplay, i, 0, text, 0);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    });

    // The show: once a second the other preset, by each of the three paths in turn.
    const int seconds = secondsToRun();
    int landed = 0;
    for (int s = 0; s < seconds; ++s)
    {
        const auto next = std::chrono::steady_clock::now() + std::chrono::seconds (1);
        const int k = (s + 1) % 2;
        switch (s % 3)
        {
            case 0: effect->dispatcher (effect, effSetProgram, 0, k, nullptr, 0); break;
            case 1: midiProgram = k; break;
            default: api.loadPreset ("Show", k == 0 ? "P0" : "P1", 0.0f); break;
        }
        if (test_wait::eventually ([&] { return lastSaved == k; }))
            ++landed;
        switched = true;
        std::this_thread::sleep_until (next);
    }
    stop = true;
    audio.join();
    autosave.join();

    EXPECT_EQ (landed, seconds) << "every switch reached the saved state";
    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (notWhole.load(), 0) << "of " << saves << " saves; the first:\n" << firstNotWhole;
    std::cout << "[ autosave ] " << seconds << " s, " << saves << " saves, " << landed << " switches\n";

    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
    EXPECT_EQ (dmxDriverThreads (0), 0);
    dlclose (lib);
}
