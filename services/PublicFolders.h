#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Where the product's own files lie on this machine.
namespace public_folders
{
// The installation folder: $PELLARO_PUBLIC_DIR when set and not empty, otherwise
// ~/.config/Harnwick/Pellaro (the user's application-data folder + "/Harnwick/Pellaro").
juce::String installFolder();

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
