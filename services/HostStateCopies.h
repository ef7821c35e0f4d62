#pragma once

#include "framework/presets/PresetFile.h"
#include "framework/threads/PublishedCopies.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class ADspParam;
class CmPreset;
class CompoundModule;
class CustomDataCopy;
class HostParamTable;
class ValueTexts;

// What the host's own calls about the show answer: the state chunk (a project save, both the whole
// and the current-program form), the programs' count and names, and the host parameters' values
// and texts.
//
// The rule. Only the message thread (or the thread that starts or stops the engine, while no
// background pass runs) reads and changes the show: preset and show loads, editor edits, the
// controlling host's calls. Once a change has completed it publishes one whole, immutable copy of
// what the host may ask, taken from the show as it then is: one preset's values, its channel
// settings and its effect scene together, with the program list of the same moment. A host call,
// on whatever thread, several at once, during start-up, a show load or after the message loop has
// stopped, reads the last copy and returns at once: it never touches a live object of the show,
// never reads a list the message thread owns and never waits for the message thread. A copy is
// freed once no reader can hold it, within one reader's duration however many keep coming
// (framework/threads/ReaderPhases.h); the publisher never waits for readers.
//
// A parameter the host sets goes to the show by its own path, and what only the copies answer
// answers the new value before the set returns: its value, its text, made from the value by the
// parameter's texts held in the copy (framework/graph/ADspParam.h ValueTexts; a parameter whose class has
// none answers the copy's text until the next copy), and the save, which holds the value the
// parameter took for every index the host set since the making of the copy began (the chunk is then
// made on the saving thread from the copy and those values). The value stays what every later
// answer holds until something sets it again: a copy whose making began before a set does not undo
// it (each value counts its sets; a copy takes a value only where no set came since its making
// began), and the check below compares against what the copy was made from, so the set reaches the
// next copy within one background pass.
//
// When. The working instance publishes after its engine has started, after each show or preset
// load of the controlling host that a pass carries out, once its preset is applied (however many
// wait, a change reaches the copy within one load: services/ControllerHostApi.h), and at the end of
// a background pass in which something changed: looked at every pass, a preset applied, a show
// loaded, the preset list edited or a parameter set by the host; looked at every kFullCheckPasses
// passes (100 ms), a value, MIDI assignment or text of the root's parameters (automation, MIDI, the
// editor) and, by its fingerprint, the custom data (channel settings and effect scene edited in the
// editor). A pass in which nothing changed makes nothing. What a copy costs the message thread is
// small whatever the show: the values, assignments and texts copied out; the custom data copied
// again (as settings, not as text) only when a counter or its fingerprint changed; the program
// names again only when the list changed. The state chunk's text, the costly part, is made from the
// copy by the first caller that asks for it, on its own thread, once per copy (and at each save
// that holds values the host set since). The empty copy (no chunk, no programs) answers before the
// engine has started and after it has gone.
class HostStateCopy
{
public:
    // The state as a preset document (its ending zero included); empty in the empty copy. Made on
    // the first call, on the caller's thread; a caller that comes meanwhile waits for that one.
    const juce::MemoryBlock& chunk() const;
    // The same document with other values at some places of State::values (place, value), made on
    // the caller's thread; a call with the values of the call before copies its bytes.
    juce::MemoryBlock chunkWith (const std::vector<std::pair<size_t, float>>& newer) const;

    // What the chunk is made of, copied out of the show.
    struct State
    {
        PresetFileHeader header;
        std::shared_ptr<const std::vector<std::string>> names; // the root's parameters' names, in order
        std::vector<float> values;                             // by root index
        std::vector<int32_t> assignments;                      // channel, controller and NRPN, packed
        std::shared_ptr<const CustomDataCopy> customData;      // the modules' custom data, written with the chunk
    };

    // A host parameter's texts apart from the parameter, with the range its 0..1 values map to.
    struct Texts
    {
        float min = 0.0f, max = 1.0f;
        std::shared_ptr<const ValueTexts> texts; // null: only the copy's text is known
    };

    State state;                                                   // empty in the empty copy
    std::shared_ptr<const std::vector<juce::String>> programNames; // the show's presets in load order
    std::vector<juce::String> parameterTexts;                      // by host index
    std::vector<float> parameterValues;                            // by host index, 0..1
    std::vector<Texts> parameterForms;                             // by host index
    // By host index: the place of its parameter in State::values (-1: none), and the count of the
    // values the host had given it when the making of the copy began.
    std::shared_ptr<const std::vector<int>> statePlaces;
    std::vector<uint32_t> stateSetsAtStart;
    uint64_t allSetsAtStart = 0; // of every index

private:
    static juce::MemoryBlock document (const State& state, const std::vector<float>& values);

    mutable std::once_flag chunkMade;
    mutable juce::MemoryBlock chunkBytes;
    mutable std::mutex lastWithLock;
    mutable std::vector<std::pair<size_t, float>> lastNewer;
    mutable juce::MemoryBlock lastWith;
};

class HostStateCopies
{
public:
    static constexpr int kFullCheckPasses = 5;
    // A copy that took longer to make than kFullCheckPasses x this puts the next full check off by
    // as many passes as it took this long (a tenth of a 20 ms pass).
    static constexpr double kCheckBudgetMsPerPass = 2.0;

    // ---- Any thread, at once, from the last copy ------------------------------------------------
    // Appends the state chunk to the block (nothing when empty); returns the bytes appended.
    size_t appendChunk (juce::MemoryBlock& block) const;
    int programCount() const;
    // Empty out of range.
    juce::String programName (int n) const;
    // 0 and an empty text outside the list. The value is the one the host set last when it set one
    // since the copy began; its text is then made from it.
    float parameterValue (int index) const;
    juce::String parameterText (int index) const;
    // The 0..1 value a text typed into the host selects, read by the copy's texts of the parameter
    // (the value as it is for a parameter that has none; 0 outside the list).
    float parameterValueForText (int index, const juce::String& text) const;
    // A host parameter set: the 0..1 value the host gave and the value the parameter took in its own
    // unit. Without allocating or waiting, parameterValue answers the one and the save holds the
    // other from now on, until something else sets the parameter (which a later copy then answers).
    void noteParameterSet (int index, float normalised, float value) noexcept;
    // Whether the host set the parameter since the making of the current copy began.
    bool setByHostSinceCopy (int index) const noexcept;

    // ---- Publishers -------------------------------------------------------------------------------
    // Sizes the values the host may set, before the first host call (the host list never changes).
    void setParameterCount (int count);
    // Makes a copy from the show as it is and publishes it.
    void publish (CompoundModule& root, const HostParamTable& table);
    // At the end of a background pass: publishes when something changed (above).
    void publishIfChanged (CompoundModule& root, const HostParamTable& table);
    // The empty copy again (the engine is going).
    void clear();

private:
    std::unique_ptr<const HostStateCopy> make (CompoundModule& root, const HostParamTable& table);
    // Whether the root's counters (every pass), its parameters' values, assignments and texts (every
    // kFullCheckPasses passes, with the custom data's fingerprint) are what the last copy was made from.
    bool countersUnchanged (const CompoundModule& root) const;
    bool contentUnchanged (const CompoundModule& root) const;
    void publishCopy (std::unique_ptr<const HostStateCopy> copy);
    // The values the host set since the making of the copy began, at their places in its state.
    std::vector<std::pair<size_t, float>> setsSince (const HostStateCopy& copy) const;

    PublishedCopies<HostStateCopy> copies;
    // Per host index: the value's bits, its set count and whether the host set it since the copy.
    std::unique_ptr<std::atomic<uint64_t>[]> hostValues;
    // Per host index: the bits of the value the parameter took at the host's last set, and the
    // count of those sets.
    std::unique_ptr<std::atomic<uint64_t>[]> stateValues;
    std::atomic<uint64_t> allSets { 0 }; // counted after each index's, so a save skips none
    int valueCount = 0;
    std::atomic<bool> setSincePass { false };

    // What the last copy was made from. Publishers publish one at a time.
    struct Made
    {
        uint32_t showLoads = 0, listEdits = 0, presetsApplied = 0;
        uint64_t customData = 0;                         // the root's custom data fingerprint
        std::vector<ADspParam*> params;                  // the root's, in order
        std::vector<std::pair<int, juce::String>> texts; // the text parameters' texts
        std::vector<const CmPreset*> programs;           // whose names the copy holds
        std::vector<const ADspParam*> hostParams;        // by host index, where statePlaces points
        std::vector<uint32_t> setsAtStart;               // by host index: set counts when it began
    } made;
    int passesSinceBuilt = 0;
    int passesBetweenChecks = kFullCheckPasses;
};
