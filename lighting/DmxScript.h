#pragma once

#include "framework/framework.h"
#include "lighting/DmxChannel.h"
#include "lighting/DmxChannelIndex.h"
#include "lighting/MacroSet.h"

#include <array>
#include <atomic>
#include <string>
#include <string_view>

// One macro being played: where it stands in its file and how long it still waits.
struct DmxMacro
{
    int sampleRate = 44100;       // samples per second of its waits
    float tempo = 120.0f;         // beats per minute of its waits
    bool loop = false;            // starts again after its last command
    bool hasWait = false;
    const MacroFile* file = nullptr;   // null: no commands
    int nextCommand = 0;
    int wait = 0;                 // samples still to wait; below 0 the rest carries into the next wait
    bool syncToBar = false;       // first waits for the next bar boundary of the host

    int commandCount() const noexcept { return file != nullptr ? (int) file->commands.size() : 0; }
    // Nothing left to run or wait for.
    bool finished() const noexcept { return ! loop && nextCommand >= commandCount() && wait < 1; }
};

// The macros playing: the script's own at the bottom and one above it for each "run" in progress.
// Its room is fixed, so playing never allocates; a "run" that would go deeper than maxDepth is
// treated like a file that cannot be opened. A tick starts at most maxCallsPerTick calls: a macro
// that calls itself as its last command never goes deeper, and would otherwise keep one tick busy
// for ever; the next call then waits for the next tick.
class DmxMacroStack
{
public:
    static constexpr int maxDepth = 16;
    static constexpr int maxCallsPerTick = 64;

    bool empty() const noexcept { return count == 0; }
    int size() const noexcept { return count; }
    DmxMacro& top() noexcept { return macros[(size_t) count - 1]; }
    DmxMacro& operator[] (int i) noexcept { return macros[(size_t) i]; }
    void clear() noexcept { count = 0; }
    // False when the stack is full.
    bool push (const DmxMacro& m) noexcept;
    void pop() noexcept { --count; }
    // Allows the fetches of a new tick maxCallsPerTick calls.
    void beginTick() noexcept { callsLeft = maxCallsPerTick; }

    // The next command of the top macro to execute, or null when none is due in this tick. Waits
    // and calls are handled here: a wait adds to the macro's wait and ends the tick's fetching; a
    // "run" pushes the called file (from set, at this stack's rate and tempo) and fetches from it at
    // once. A finished macro above the bottom one is popped.
    const DmxCommand* getCmd() noexcept;

    const MacroSet* set = nullptr;   // the files the macros play
    int sampleRate = 44100;          // of macros started by "run"
    float tempo = 120.0f;

private:
    std::array<DmxMacro, maxDepth> macros {};
    int count = 0;
    int callsLeft = maxCallsPerTick;
};

// Plays macro files: "Script" names the file, "Go" plays it once or in a loop from the next bar,
// "Executing" reads "stopped" when a run has ended. Commands set the parameters of channel
// compounds (compounds whose parameters include "OscOn" and "OscLevel", with a "Function" text
// and a DMX channel module's value).
//
// Files are read in the background pass, never on the audio thread: a change of "Script" or "Go"
// has the pass read the script and every file it can reach through "run", and hand them over as
// one set; the next tick starts playing it. While a script may play, each pass also brings the
// index of channel compounds up to date, through which the commands find their parameters.
class DmxScript : public ADspModule
{
public:
    static constexpr DspId kModuleId = 11004;

    // id is not used: the module id is always 11004.
    DmxScript (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~DmxScript() override;

    void tick (int n) override;
    bool needsTick() override { return true; }
    void reset() override {}
    // Follows the host tempo (rescaling waits in progress) and the play mode.
    void updateParams (int) override;
    // Reads the macro files when asked to, and reports the end of a run.
    void backgroundTasks() override;
    // Waits in progress keep their length in time.
    void setSampleRate (long rate) override;

    // The folder below which relative script names and "run" names lie: the public folder's
    // "DmxScripts" (none while no public folder is known).
    static juce::File scriptsFolder();

    StringParam* scriptParam;
    EnumParam* goParam;
    StringParam* executingParam;

    DmxMacroStack stack;
    int mode = -1;                        // entry of "Go" as last seen; -1 before the first update
    std::string_view currentZone;         // set by "zone"; nothing reads it

private:
    // Starts the set the background pass offered, if there is one.
    void takeOfferedSet();
    // Extends the wait of the macro to the host's next bar boundary.
    void waitForNextBar (DmxMacro& m);
    void endRun();
    void execute (const DmxCommand& c, const DmxChannelIndex& channels);
    // Builds the channel index again and publishes it when it changed.
    void refreshChannelIndex();

    // Hand-over of macro sets: the background pass offers one, the audio thread takes it and hands
    // the one it played back for the pass to free.
    std::atomic<MacroSet*> offered { nullptr };
    std::atomic<MacroSet*> returned { nullptr };
    MacroSet* playing = nullptr;          // audio thread
    std::atomic<DmxChannelIndex*> channelIndex;
    std::atomic<bool> reloadWanted { false };
    std::atomic<bool> runEnded { false };
    std::string lastLoadedName;           // background pass
};
