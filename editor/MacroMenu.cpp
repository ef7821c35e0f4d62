#include "editor/MacroMenu.h"

#include "framework/files/PathAccess.h"
#include "framework/files/PublicDir.h"
#include "gui/EditorDialogs.h"
#include "gui/PopupLF.h"
#include "services/EditorServices.h"

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>

juce::String dmxLastScript, dmxLastScriptPath;

namespace macro_menu
{
namespace
{
bool isScriptName (const std::string& name)
{
    const auto endsWith = [&name] (const std::string& end)
    { return name.size() > end.size() && name.compare (name.size() - end.size(), end.size(), end) == 0; };
    return endsWith (".py") || endsWith (".pyc");
}

// Reads the folders through the public folder's descriptor: a link below it is followed only where
// it stays inside.
struct Walker
{
    Menu& menu;
    int next = 1;
    std::set<std::pair<dev_t, ino_t>> branch; // folders from the top down to the one being read (loops end here)

    // Entries of one folder; relative is its path below the Macros folder ("" or "a/b/").
    std::vector<Entry> read (const std::string& folder, const std::string& relative, std::pair<dev_t, ino_t> id)
    {
        std::vector<Entry> entries;
        if (! branch.insert (id).second)
            return entries;

        auto listed = path_access::list (folder);
        // Hidden entries and names that are no text stay out.
        listed.erase (std::remove_if (listed.begin(), listed.end(), [] (const auto& e) { return e.hidden() || ! e.utf8(); }),
                      listed.end());
        std::sort (listed.begin(), listed.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });

        for (const auto& entry : listed)
        {
            const auto& name = entry.name;
            if (entry.kind == path_access::Entry::Kind::folder)
            {
                if (name == "Python" || name == "System")
                    continue;
                const int before = next;
                auto children = read (folder + "/" + name, relative + name + "/", { entry.device, entry.inode });
                if (next != before)
                    entries.push_back ({ juce::String::fromUTF8 (name.c_str()), 0, std::move (children), false });
            }
            else if (entry.kind == path_access::Entry::Kind::file && isScriptName (name))
            {
                const auto label = juce::String::fromUTF8 (name.c_str()).upToLastOccurrenceOf (".", false, false);
                entries.push_back ({ label, next, {}, false });
                menu.paths[next] = juce::String::fromUTF8 ((relative + name).c_str());
                ++next;
            }
        }
        branch.erase (id);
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
    const auto top = folder.getFullPathName().toStdString();
    const OwnedFd opened (path_access::open (top, O_PATH | O_DIRECTORY));
    struct stat st {};
    if (! opened.valid() || ::fstat (opened.get(), &st) != 0)
        return menu;
    auto found = walker.read (top, {}, { st.st_dev, st.st_ino });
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
