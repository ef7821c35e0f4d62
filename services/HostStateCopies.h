#pragma once

#include "framework/PublishedCopies.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ADspParam;
class CompoundModule;
class HostParamTable;

// What the host's own calls about the show answer: the state chunk (a project save, both the whole
// and the current-program form), the programs' count and names, and the host parameters' values
// and texts.
//
// The rule. Only the message thread (or the thread that starts or stops the engine, while no
// background pass runs) reads and changes the show: preset and show loads, editor edits, the
// controlling host's calls. Once a change has completed it publishes one whole, immutable copy of
// what the host may ask, built from the show as it then is: one preset's values, its channel
// settings and its effect scene together, with the program list of the same moment. A host call,
// on whatever thread, several at once, during start-up, a show load or after the message loop has
// stopped, reads the last copy and returns at once: it never touches a live object of the show and
// never waits for the message thread. A change the host asks for (a program, a parameter) goes to
// the show by its own path; what only the copies answer (the value of a parameter the host set)
// answers the new value before the call returns (the processor reads that number's text from the
// parameter, as the set itself did, until the next copy).
//
// When. The working instance publishes after its engine has started and at the end of a background
// pass in which something changed: looked at every pass, a preset applied, a show loaded or the
// preset list edited; looked at every kFullCheckPasses passes (100 ms), a value, MIDI assignment or
// text of the root's parameters (host automation, MIDI, the editor) and, by its fingerprint, the
// custom data (channel settings and effect scene edited in the editor). A pass in which nothing
// changed builds nothing; where copies take long to build (a big show), the full check comes less
// often, so that changes that never stop cost the message thread a tenth of its time at most. The empty copy (no chunk, no programs) answers before the engine has
// started and after it has gone.
struct HostStateCopy
{
    juce::MemoryBlock chunk;                  // the state as a preset document, its ending zero included
    std::vector<juce::String> programNames;   // the show's presets in load order
    std::vector<juce::String> parameterTexts; // by host index
    std::vector<float> parameterValues;       // by host index, 0..1
};

class HostStateCopies
{
public:
    static constexpr int kFullCheckPasses = 5;
    // A copy that took longer to build than kFullCheckPasses x this puts the next full check off
    // by as many passes as it took this long (a tenth of a 20 ms pass).
    static constexpr double kCheckBudgetMsPerPass = 2.0;

    // ---- Any thread, at once, from the last copy ------------------------------------------------
    // Appends the state chunk to the block (nothing when empty); returns the bytes appended.
    size_t appendChunk (juce::MemoryBlock& block) const;
    int programCount() const;
    // Empty out of range.
    juce::String programName (int n) const;
    // 0 and an empty text outside the list. The value is the one the host set last when it set one
    // since the copy was made.
    float parameterValue (int index) const;
    juce::String parameterText (int index) const;
    // A host parameter set: without allocating or waiting, parameterValue answers it from now on,
    // until a later copy answers what the show made of it.
    void noteParameterSet (int index, float normalised) noexcept;
    // Whether the host set the parameter since the last copy was published (its text in the copy
    // is then older than the value).
    bool setByHostSinceCopy (int index) const noexcept;

    // ---- Publishers -------------------------------------------------------------------------------
    // Sizes the values the host may set, before the first host call (the host list never changes).
    void setParameterCount (int count);
    // Builds a copy from the show as it is and publishes it.
    void publish (CompoundModule& root, const HostParamTable& table);
    // At the end of a background pass: publishes when something changed (above).
    void publishIfChanged (CompoundModule& root, const HostParamTable& table);
    // The empty copy again (the engine is going).
    void clear();

private:
    std::unique_ptr<const HostStateCopy> build (CompoundModule& root, const HostParamTable& table);
    // Whether the root's counters (every pass), its parameters' values, assignments and texts (every
    // kFullCheckPasses passes, with the custom data's fingerprint) are what the last copy was made from.
    bool countersUnchanged (const CompoundModule& root) const;
    bool contentUnchanged (const CompoundModule& root) const;
    void publishCopy (std::unique_ptr<const HostStateCopy> copy);

    PublishedCopies<HostStateCopy> copies;
    std::unique_ptr<std::atomic<float>[]> values;
    std::unique_ptr<std::atomic<bool>[]> setByHost;
    int valueCount = 0;

    // What the last copy was made from. Publishers publish one at a time.
    struct Made
    {
        uint32_t showLoads = 0, listEdits = 0, presetsApplied = 0;
        uint64_t customData = 0;                             // the root's custom data fingerprint
        std::vector<ADspParam*> params;                      // the root's, in order
        std::vector<float> values;                           // by root index
        std::vector<int32_t> assignments;                    // channel, controller and NRPN
        std::vector<std::pair<int, juce::String>> texts;     // the text parameters' texts
    } made;
    int passesSinceBuilt = 0;
    int passesBetweenChecks = kFullCheckPasses;
};
