#include "editor/MacroMenu.h"

#include "framework/PublicDir.h"
#include "gui/EditorDialogs.h"
#include "gui/PopupLF.h"
#include "services/EditorServices.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

juce::String dmxLastScript, dmxLastScriptPath;

namespace macro_menu
{
namespace
{
namespace fs = std::filesystem;

bool isScriptName (const std::string& name)
{
    const auto endsWith = [&name] (const std::string& end)
    { return name.size() > end.size() && name.compare (name.size() - end.size(), end.size(), end) == 0; };
    return endsWith (".py") || endsWith (".pyc");
}

struct Walker
{
    Menu& menu;
    int next = 1;
    std::set<fs::path> branch; // folders from the top down to the one being read (loops end here)

    // Entries of one folder; relative is its path below the Macros folder ("" or "a/b/").
    std::vector<Entry> read (const fs::path& folder, const std::string& relative)
    {
        std::vector<Entry> entries;
        std::error_code ec;
        const auto real = fs::canonical (folder, ec);
        if (ec || ! branch.insert (real).second)
            return entries;

        std::vector<std::string> names;
        for (fs::directory_iterator it (folder, ec), end; ! ec && it != end; it.increment (ec))
        {
            auto name = it->path().filename().string();
            // Hidden entries and names that are no text stay out.
            if (! name.empty() && name[0] != '.' && juce::CharPointer_UTF8::isValidString (name.c_str(), (int) name.size()))
                names.push_back (std::move (name));
        }
        std::sort (names.begin(), names.end());

        for (const auto& name : names)
        {
            const auto path = folder / name;
            std::error_code typeError;
            if (fs::is_directory (path, typeError)) // follows links
            {
                if (name == "Python" || name == "System")
                    continue;
                const int before = next;
                auto children = read (path, relative + name + "/");
                if (next != before)
                    entries.push_back ({ juce::String::fromUTF8 (name.c_str()), 0, std::move (children), false });
            }
            else if (isScriptName (name))
            {
                const auto label = juce::String::fromUTF8 (name.c_str()).upToLastOccurrenceOf (".", false, false);
                entries.push_back ({ label, next, {}, false });
                menu.paths[next] = juce::String::fromUTF8 ((relative + name).c_str());
                ++next;
            }
        }
        branch.erase (real);
        return entries;
    }
};

void addEntries (juce::PopupMenu& menu, const std::vector<Entry>& entries)
{
    for (const auto& e : entries)
    {
        if (e.number > 0)
            menu.addItem (e.number, e.label, true, false);
        else
        {
            juce::PopupMenu sub;
            addEntries (sub, e.children);
            menu.addSubMenu (e.label, sub, true);
        }
        if (e.separatorAfter)
            menu.addSeparator();
    }
}
} // namespace

Menu build (const juce::File& folder, const juce::String& lastScript, const juce::String& lastScriptPath)
{
    Menu menu;
    Walker walker { menu };
    if (lastScript.isNotEmpty())
    {
        menu.entries.push_back ({ lastScript, 1, {}, true });
        menu.paths[1] = lastScriptPath;
        walker.next = 2;
    }
    auto found = walker.read (fs::path (folder.getFullPathName().toStdString()), {});
    std::move (found.begin(), found.end(), std::back_inserter (menu.entries));
    return menu;
}

juce::PopupMenu toPopupMenu (const Menu& menu)
{
    juce::PopupMenu popup;
    addEntries (popup, menu.entries);
    return popup;
}

juce::File macrosFolder()
{
    return juce::File (getPublicDir() + "/Macros/");
}

void runChosen (EditorServices& processor, const juce::String& relativePath)
{
    const auto script = macrosFolder().getChildFile (relativePath);
    // Only a path below the Macros folder runs (a remembered path cannot lead elsewhere).
    if (script.isAChildOf (macrosFolder()) && script.existsAsFile())
        processor.runScript (script.getFullPathName());
    dmxLastScriptPath = relativePath;
    dmxLastScript = script.getFileNameWithoutExtension();
}

void showAndRun (EditorServices& processor, juce::Component* parent)
{
    auto menu = build (macrosFolder(), dmxLastScript, dmxLastScriptPath);
    auto popup = toPopupMenu (menu);
    // The popup look, held until the menu answers; its sub-menus show it too (JUCE gives a sub-menu
    // the look of the menu it opens from).
    auto look = setPopupLF (&popup, 12.0f);
    // The answer may come after the editor closed: then nothing runs.
    juce::Component::SafePointer<juce::Component> window (parent);
    EditorDialogs::current().showMenu (popup, parent,
                                       [&processor, window, look, paths = std::move (menu.paths)] (int chosen)
                                       {
                                           const auto it = paths.find (chosen);
                                           if (it != paths.end() && window != nullptr)
                                               runChosen (processor, it->second);
                                       });
}
} // namespace macro_menu
