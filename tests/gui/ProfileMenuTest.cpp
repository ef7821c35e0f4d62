/*
 * Builds popup menus from folders of profile files and checks what buildDmxDeviceMenu lists, then
 * checks the look that setPopupLF shares between menus. The two folder tests fill a temporary
 * folder with touch, build the menu and compare it with the id-to-path map. The caller owns that
 * map, the list of sub-menus and the id counter, which moves on by one for each listed file.
 */
#include "ControlFixtures.h"
#include "gui/PopupLF.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
void touch (const juce::File& f)
{
    // The parent folders are made first, so that a path such as "c/x.dmx" works in a new, empty
    // folder.
    f.getParentDirectory().createDirectory();
    f.replaceWithText ("x");
}

// The menu's items as "text=id", sub-menus as "text[...]".
juce::String menuText (const juce::PopupMenu& menu)
{
    juce::StringArray parts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // A sub-menu is written by recursion and its own item id is left out, so only entries that
        // can be chosen show a number.
        if (item.subMenu != nullptr)
            parts.add (item.text + "[" + menuText (*item.subMenu) + "]");
        else
            parts.add (item.text + "=" + juce::String (item.itemID));
    }
    return parts.joinIntoString (" ");
}
} // namespace

TEST (ProfileMenu, ListsProfilesSortedWithSubMenus)
{
    TempFolder lib;
    const auto dir = lib.dir;
    touch (dir.getChildFile ("b.dmx"));
    touch (dir.getChildFile ("A.dmx"));
    touch (dir.getChildFile ("c/x.dmx"));
    touch (dir.getChildFile ("d/a.dmx.txt"));
    touch (dir.getChildFile ("notes.txt"));
    touch (dir.getChildFile (".hidden.dmx"));
    touch (dir.getChildFile (".secret/y.dmx"));
    dir.getChildFile ("empty/deeper").createDirectory();
    // The link points back to the folder being listed, so a search that followed it would come
    // round to c again and again.
    ASSERT_EQ (::symlink (dir.getFullPathName().toRawUTF8(), dir.getChildFile ("c/loop").getFullPathName().toRawUTF8()), 0);

    juce::PopupMenu menu;
    std::map<int, juce::String> ids;
    std::vector<std::unique_ptr<juce::PopupMenu>> subMenus;
    int next = 1000;
    const auto look = buildDmxDeviceMenu (&menu, dir.getFullPathName(), ids, subMenus, next);

    // Only the last ending is dropped, so "a.dmx.txt" shows as "a.dmx". The hidden entries,
    // notes.txt, the link and the empty folders take no id, which leaves four files with 1000 to
    // 1003.
    EXPECT_EQ (menuText (menu), "A=1000 b=1001 c[x=1002] d[a.dmx=1003]");
    EXPECT_EQ (next, 1004);
    const auto folder = dir.getFullPathName();
    EXPECT_EQ (ids, (std::map<int, juce::String> { { 1000, folder + "/A.dmx" },
                                                   { 1001, folder + "/b.dmx" },
                                                   { 1002, folder + "/c/x.dmx" },
                                                   { 1003, folder + "/d/a.dmx.txt" } }));
    EXPECT_EQ (subMenus.size(), 2u);
    ASSERT_NE (look, nullptr);

    // Nothing to list: no id used.
    for (auto path : { dir.getChildFile ("empty").getFullPathName(), dir.getChildFile ("missing").getFullPathName() })
    {
        juce::PopupMenu none;
        int id = 7;
        buildDmxDeviceMenu (&none, path, ids, subMenus, id);
        EXPECT_EQ (id, 7);
        EXPECT_EQ (none.getNumItems(), 0);
    }
}

TEST (ProfileMenu, ThousandsOfProfilesAndOddNames)
{
    TempFolder lib;
    for (int i = 0; i < 2000; ++i)
        touch (lib.dir.getChildFile ("p" + juce::String (i).paddedLeft ('0', 4) + ".dmx"));
    // A name that is no UTF-8, and a folder nobody may read.
    const auto odd = lib.dir.getFullPathName().toStdString() + "/\xff\xfe.dmx";
    // A file system may refuse this name; fopen then returns null and the test goes on without the
    // file.
    if (auto* f = std::fopen (odd.c_str(), "w"))
        std::fclose (f);
    const auto closed = lib.dir.getChildFile ("closed");
    touch (closed.getChildFile ("z.dmx"));
    closed.setReadOnly (true);
    ::chmod (closed.getFullPathName().toRawUTF8(), 0);

    juce::PopupMenu menu;
    std::map<int, juce::String> ids;
    std::vector<std::unique_ptr<juce::PopupMenu>> subMenus;
    int next = 1000;
    buildDmxDeviceMenu (&menu, lib.dir.getFullPathName(), ids, subMenus, next);
    // The 2000 plain files take at least 1000 to 2999. The bound is open above because the odd
    // name or the closed folder's file may be listed too.
    EXPECT_GE (next, 3000);
    // A map keeps one entry per key, so an id given out twice or skipped would make the size fall
    // short.
    EXPECT_EQ ((int) ids.size(), next - 1000);
    ::chmod (closed.getFullPathName().toRawUTF8(), 0755);
}

TEST (ProfileMenu, OneSharedLookWithATwelvePixelFont)
{
    juce::PopupMenu a, b;
    auto first = setPopupLF (&a, 30.0f);
    auto second = setPopupLF (&b, 8.0f);
    EXPECT_EQ (first, second);
    EXPECT_EQ (first->getPopupMenuFont().getHeight(), 12.0f);
    // The weak pointer does not keep the look alive. Menus a and b still exist when it expires, so
    // a menu is not an owner: the caller must hold the returned pointer.
    std::weak_ptr<PopupLF> watch = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (watch.expired()) << "the last user frees it";
}
