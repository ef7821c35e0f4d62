#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

class EditorServices;

// The Macros menu: the Python scripts of the public folder's "Macros" folder, built afresh from the
// folder for every showing. The last script run comes first. Choosing an item runs its script and
// remembers it.
namespace macro_menu
{
// One entry: a script (number above 0) or a sub-menu (its entries in children).
struct Entry
{
    juce::String label;
    int number = 0;
    std::vector<Entry> children;
    bool separatorAfter = false;
};

struct Menu
{
    std::vector<Entry> entries;
    std::map<int, juce::String> paths; // item number -> script path relative to the Macros folder
};

// The menu of the folder: folders and files sorted by name in byte order, folders (links followed,
// never round a loop) as sub-menus when some script lies below them, except "Python", "System" and
// hidden ones; files ending ".py" or ".pyc" as items labelled without the extension. With a last
// script, it comes first as number 1, then a separator.
Menu build (const juce::File& macrosFolder, const juce::String& lastScript, const juce::String& lastScriptPath);

juce::PopupMenu toPopupMenu (const Menu& menu);

// getPublicDir() + "/Macros/".
juce::File macrosFolder();

// Builds the menu, shows it through the editor's dialogs and runs the chosen script with the
// processor's script host; the script is then remembered (also when it could not be read).
void showAndRun (EditorServices& processor, juce::Component* parent);
// Runs the script at the path relative to the Macros folder and remembers it.
void runChosen (EditorServices& processor, const juce::String& relativePath);
} // namespace macro_menu

// The last script chosen from the Macros menu: its name without extension and its path relative to
// the Macros folder. Kept until the plug-in is unloaded.
extern juce::String dmxLastScript, dmxLastScriptPath;
