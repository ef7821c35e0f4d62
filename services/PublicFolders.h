#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Where the product's own files lie on this machine.
namespace public_folders
{
// The installation folder: $PELLARO_PUBLIC_DIR when it is set to an absolute path, made canonical
// (no ".", "..", or doubled separators; a ".." is resolved as the system resolves it); otherwise
// ~/.config/Harnwick/Pellaro (the user's application-data folder + "/Harnwick/Pellaro").
juce::String installFolder();

// The same, and why $PELLARO_PUBLIC_DIR was not taken when it was set to something else (a relative
// path, "~/…"): a text for the status line, empty when nothing was refused.
struct InstallFolderChoice
{
    juce::String folder;
    juce::String refusal;
};
InstallFolderChoice chooseInstallFolder();

// The installation folder + "/Media Library".
juce::String defaultMediaFolder();

// The show that a stored show name opens: the name itself when it is one of the show list (the
// folders below getPublicDir() + "/Shows") and a single folder name, otherwise the default show
// (empty name).
struct ShowChoice
{
    std::string name;    // empty: the default show
    std::string folder;  // getPublicDir() + "/Presets" or getPublicDir() + "/Shows/" + name
};
ShowChoice chooseShow (const std::string& storedName, const std::vector<std::string>& showNames);
} // namespace public_folders
