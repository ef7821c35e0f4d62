/*
 * Builds a nested menu of profile files by walking a folder tree depth first, and lends its
 * sub-menus one shared look. buildDmxDeviceMenu identifies the top folder, then fillProfileMenu
 * lists each level and calls itself for the folders in it. The id counter, the id map and the
 * sub-menu list pass by reference through the recursion, so numbering runs on across levels.
 */
#include "gui/PopupLF.h"

#include "framework/files/PathAccess.h"

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

std::shared_ptr<PopupLF> setPopupLF (juce::PopupMenu* menu, float)
{
    // Only a weak pointer stays here, so the look goes with its last holder and a later call makes
    // a new one.
    static std::weak_ptr<PopupLF> shared;
    auto look = shared.lock();
    if (look == nullptr)
    {
        look = std::make_shared<PopupLF>();
        shared = look;
    }
    if (menu != nullptr)
        menu->setLookAndFeel (look.get());
    return look;
}

namespace
{
using FolderId = std::pair<dev_t, ino_t>;

// The library's folders are read through the public folder's descriptor: a link below it is
// followed only where it stays inside; a folder already on the way down ends a loop.
void fillProfileMenu (juce::PopupMenu& menu, const juce::String& folder, FolderId here, std::map<int, juce::String>& ids,
                      std::vector<std::unique_ptr<juce::PopupMenu>>& subMenus, int& nextId, std::shared_ptr<PopupLF>& look,
                      std::set<FolderId>& path)
{
    // Returning here leaves nextId untouched, so the caller drops the looping folder as empty.
    if (! path.insert (here).second)
        return;

    auto children = path_access::list (folder.toStdString());
    children.erase (std::remove_if (children.begin(), children.end(), [] (const auto& e) { return e.hidden() || ! e.utf8(); }),
                    children.end());
    std::sort (children.begin(), children.end(), [] (const auto& a, const auto& b) {
        return juce::String::fromUTF8 (a.name.c_str()).compareIgnoreCase (juce::String::fromUTF8 (b.name.c_str())) < 0;
    });

    for (const auto& child : children)
    {
        const auto name = juce::String::fromUTF8 (child.name.c_str());
        if (child.kind == path_access::Entry::Kind::folder)
        {
            auto sub = std::make_unique<juce::PopupMenu>();
            look = setPopupLF (sub.get(), 12.0f);
            // An unchanged counter means no profile at any depth: 5 before and 5 after leaves the
            // sub-menu out.
            const int before = nextId;
            fillProfileMenu (*sub, folder + "/" + name, { child.device, child.inode }, ids, subMenus, nextId, look, path);
            if (nextId == before)
                continue;
            // JUCE takes the sub-menu by value, so it has to be filled before this call.
            menu.addSubMenu (name, *sub, true);
            subMenus.push_back (std::move (sub));
        }
        else if (child.kind == path_access::Entry::Kind::file && name.contains (".dmx"))
        {
            // JUCE reports 0 for a dismissed menu, so nextId must start above 0. "Par.64.dmx" is
            // shown as "Par.64".
            const int id = nextId++;
            menu.addItem (id, name.upToLastOccurrenceOf (".", false, false), true, false);
            ids[id] = folder + "/" + name;
        }
    }
    // Only folders on the way down block entry; the same folder linked from a sibling is listed
    // again.
    path.erase (here);
}
} // namespace

std::shared_ptr<PopupLF> buildDmxDeviceMenu (juce::PopupMenu* menu, const juce::String& folder,
                                             std::map<int, juce::String>& ids,
                                             std::vector<std::unique_ptr<juce::PopupMenu>>& subMenus, int& nextId)
{
    std::shared_ptr<PopupLF> look;
    std::set<FolderId> path;
    // The descriptor serves only to read the folder's device and inode. If that fails, the menu
    // and the ids stay as they were.
    const OwnedFd opened (path_access::open (folder.toStdString(), O_PATH | O_DIRECTORY));
    struct stat st {};
    if (menu != nullptr && opened.valid() && ::fstat (opened.get(), &st) == 0)
        fillProfileMenu (*menu, folder, { st.st_dev, st.st_ino }, ids, subMenus, nextId, look, path);
    return look;
}
