#pragma once

#include "framework/graph/ADspParam.h"
#include "framework/presets/CmPreset.h"
#include "framework/graph/CompoundModule.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// framework/algorithms/: algorithm texts and their loaders, which build a compound's graph and
// factory presets. The rule: it uses framework/presets/, graph/ and what lies below them; nothing
// else of the framework uses it.

// What one load of an algorithm text shares with the loads of the compounds nested in it: the
// chain of algorithms being loaded (so a text whose algorithm contains itself fails instead of
// recursing without end), a limit on the size of the whole graph, and the caller's error text.
class AlgorithmLoad
{
public:
    static constexpr size_t kMaxNesting = 32;
    // Modules, parameters and factory-preset entries one text may create in all: far above any real
    // algorithm, low enough that a damaged text cannot exhaust memory.
    static constexpr int64_t kMaxObjects = 100000;

    explicit AlgorithmLoad (std::string& errorText) : error (errorText) {}

    // Marks the algorithm of that name as being loaded while it lives; false, with an error text,
    // when it is already being loaded further out or the nesting is too deep.
    class Entered
    {
    public:
        Entered (AlgorithmLoad& load, const juce::String& algorithmName);
        ~Entered();
        explicit operator bool() const { return entered; }

    private:
        AlgorithmLoad& load;
        bool entered;
    };

    // Creates a module of that id and registers it with the compound; null, with an error text, when
    // no class builds the id or the graph has grown too large.
    ADspModule* addModule (CompoundModule& compound, DspId id);
    // A new, unregistered nested compound for the compound; null with an error text on failure.
    CompoundModule* newCompound (CompoundModule& compound);
    // Destroys a nested compound whose algorithm failed, after taking its parameters and MIDI
    // receivers out of the root's lists.
    static void discardCompound (CompoundModule* nested);

    // A snapshot of the compound to fill as a factory preset; null, with an error text, when the
    // presets of the text have grown too large.
    std::unique_ptr<CmPreset> newFactoryPreset (CompoundModule& compound, const juce::String& presetName);

    void fail (const juce::String& text) { error = text.toStdString(); }

    std::string& error;

private:
    bool charge (int64_t objects);

    std::vector<juce::String> chain;
    int64_t objectsLeft = kMaxObjects;
};

// Steps that the loaders of every version share.
namespace algorithm_loading
{
// A module maker consulted before the module factory; it returns null for ids it does not build.
// Lets a program add module classes of its own (tests use it for small fakes).
using ModuleMaker = std::function<ADspModule* (CompoundModule& parent, DspId id)>;
void setExtraModuleMaker (ModuleMaker maker);

// Gives a pin or parameter the name of its algorithm entry.
void rename (ADspConnectable& item, const juce::String& newName);
// Sets the published flag of the compound's layout record of the parameter.
void publish (CompoundModule& compound, ADspParam* param, bool on);
// A parameter list looked up by name, for the many lookups in the published list that a load makes.
class ParamsByName
{
public:
    explicit ParamsByName (const std::vector<ADspParam*>& params);
    // The parameters of that exact name, in list order.
    const std::vector<ADspParam*>& named (const juce::String& wanted) const;

private:
    std::map<juce::String, std::vector<ADspParam*>> byName;
};

// A mono or stereo connection from the output srcName of module src to the input destName of module
// dest (mono destinations include parameters: a modulation connection). With several pins of one
// name the last one counts. Indexes outside the module list connect nothing; a missing pin writes
// its message into the error text and connects nothing.
void connectMono (CompoundModule& compound, int src, const juce::String& srcName, int dest,
                  const juce::String& destName, std::string& error);
void connectStereo (CompoundModule& compound, int src, const juce::String& srcName, int dest,
                    const juce::String& destName, std::string& error);
} // namespace algorithm_loading
