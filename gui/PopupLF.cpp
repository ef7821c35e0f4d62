#include "gui/PopupLF.h"

#include <filesystem>
#include <set>

std::shared_ptr<PopupLF> setPopupLF (juce::PopupMenu* menu, float)
{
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
// The folder as the file system resolves it (links followed); empty when it cannot.
std::string resolved (const juce::File& folder)
{
    std::error_code error;
    const auto path = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    return error ? std::string() : path.string();
}

void fillProfileMenu (juce::PopupMenu& menu, const juce::String& folder, std::map<int, juce::String>& ids,
           std::vector<std::unique_ptr<juce::PopupMenu>>& subMenus, int& nextId, std::shared_ptr<PopupLF>& look,
           std::set<std::string>& path)
{
    const juce::File dir (folder);
    const auto here = resolved (dir);
    if (here.empty() || ! dir.isDirectory() || ! path.insert (here).second)
        return;

    auto children = dir.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*");
    std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    for (const auto& child : children)
    {
        if (child.isHidden())
            continue;
        const auto name = child.getFileName();
        if (child.isDirectory())
        {
            auto sub = std::make_unique<juce::PopupMenu>();
            look = setPopupLF (sub.get(), 12.0f);
            const int before = nextId;
            fillProfileMenu (*sub, folder + "/" + name, ids, subMenus, nextId, look, path);
            if (nextId == before)
                continue;
            menu.addSubMenu (name, *sub, true);
            subMenus.push_back (std::move (sub));
        }
        else if (name.contains (".dmx"))
        {
            const int id = nextId++;
            menu.addItem (id, child.getFileNameWithoutExtension(), true, false);
            ids[id] = folder + "/" + name;
        }
    }
    path.erase (here);
}
} // namespace

std::shared_ptr<PopupLF> buildDmxDeviceMenu (juce::PopupMenu* menu, const juce::String& folder,
                                             std::map<int, juce::String>& ids,
                                             std::vector<std::unique_ptr<juce::PopupMenu>>& subMenus, int& nextId)
{
    std::shared_ptr<PopupLF> look;
    std::set<std::string> path;
    if (menu != nullptr)
        fillProfileMenu (*menu, folder, ids, subMenus, nextId, look, path);
    return look;
}
