#pragma once

#include "framework/threads/Snapshot.h"
#include "lighting/MacroText.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// One macro file as read: its commands, in file order.
struct MacroFile
{
    std::string name;            // as the script or the calling "run" gives it
    std::vector<DmxCommand> commands;
    bool hasWait = false;
};

// Every macro a run can reach: the bottom file (entry 0) and each file named by a "run" in any of
// them, each read once; a "run" command knows its file's entry. Built off the audio thread and
// handed to it whole, so playing a macro never opens a file.
class MacroSet : public Snapshot
{
public:
    // Why a file could not be used: it does not exist (or cannot be read), or its name or size is
    // refused.
    enum class Problem
    {
        none,
        notFound,
        refused
    };

    // Files larger than this are refused.
    static constexpr int64_t maxFileBytes = 1 << 20;

    // Reads the script and everything it runs. An absolute script path is read as it is; a relative
    // one, and every "run" name, lies below folder ("\" or "/" between sub-folders; "..", absolute
    // and empty names are refused). A file that cannot be used leaves its macro without commands.
    // An empty script gives an empty bottom macro and reports nothing.
    static MacroSet* load (const std::string& script, const juce::File& folder);

    std::vector<MacroFile> files;
    // The first file that could not be used, or none.
    Problem problem = Problem::none;
    std::string problemName;

    // The status text for the problem ("Timeout:Macro file not found: <name>" or "... refused: ..."),
    // empty without one.
    juce::String statusText() const;
};
