// The Macros menu built from a folder tree, the last script first, and the run through the
// processor's script host (the editor's dialogs answer from a queue).
#include "EditorFixture.h"

#include "editor/MacroMenu.h"

#include <unistd.h>

namespace
{
using MacroMenu = EditorFixture;

// "A(1) Lights[x(2)] b(3)", a separator as "|".
juce::String describe (const std::vector<macro_menu::Entry>& entries)
{
    juce::StringArray parts;
    for (const auto& e : entries)
    {
        parts.add (e.number > 0 ? e.label + "(" + juce::String (e.number) + ")" : e.label + "[" + describe (e.children) + "]");
        if (e.separatorAfter)
            parts.add ("|");
    }
    return parts.joinIntoString (" ");
}

void touch (const juce::File& f)
{
    ASSERT_TRUE (f.getParentDirectory().createDirectory());
    ASSERT_TRUE (f.replaceWithText ("open('marker', 'w')\n"));
}

struct MacrosTree
{
    explicit MacrosTree (const juce::File& macros) : folder (macros)
    {
        for (const char* name : { "b.py", "A.py", "Lights/x.py", "Python/p.py", "System/s.py", "python/q.py", ".h.py",
                                  "notes.txt", "tool.pyc", "old.py.bak", ".hidden/z.py" })
            touch (folder.getChildFile (name));
        folder.getChildFile ("Empty/deep").createDirectory();
    }
    juce::File folder;
};

TEST_F (MacroMenu, TheFolderTreeInByteOrderWithTheLastScriptFirst)
{
    MacrosTree tree (macro_menu::macrosFolder());
    dmxLastScript = dmxLastScriptPath = {};
    auto menu = macro_menu::build (tree.folder, {}, {});
    EXPECT_EQ (describe (menu.entries), "A(1) Lights[x(2)] b(3) python[q(4)] tool(5)");
    EXPECT_EQ (menu.paths[2], "Lights/x.py");
    EXPECT_EQ (menu.paths[5], "tool.pyc");

    // Chosen through the view's menu: the script runs and comes first next time.
    openEditor();
    dialogs.menuChoices = { 2 };
    view().onMacros();
    ASSERT_EQ (scriptsRun().size(), 1u);
    EXPECT_EQ (juce::File (scriptsRun()[0]), tree.folder.getChildFile ("Lights/x.py"));
    EXPECT_EQ (dmxLastScript, "x");
    EXPECT_EQ (dmxLastScriptPath, "Lights/x.py");
    menu = macro_menu::build (tree.folder, dmxLastScript, dmxLastScriptPath);
    EXPECT_EQ (describe (menu.entries), "x(1) | A(2) Lights[x(3)] b(4) python[q(5)] tool(6)");
    EXPECT_EQ (menu.paths[1], "Lights/x.py");

    // The popup shows the same tree; dismissed, nothing runs and the last script stays.
    dialogs.menus.clear();
    view().onMacros();
    ASSERT_EQ (dialogs.menus.size(), 1u);
    EXPECT_EQ (dialogs.menus[0].getNumItems(), 6) << "x, A, Lights, b, python, tool (separators not counted)";
    EXPECT_EQ (scriptsRun().size(), 1u);
    EXPECT_EQ (dmxLastScript, "x");

    // The remembered script is gone: nothing runs, the choice is still remembered.
    tree.folder.getChildFile ("Lights/x.py").deleteFile();
    dialogs.menuChoices = { 1 };
    view().onMacros();
    EXPECT_EQ (scriptsRun().size(), 1u);
    EXPECT_EQ (dmxLastScriptPath, "Lights/x.py");
    dmxLastScript = dmxLastScriptPath = {};
}

TEST_F (MacroMenu, OddFoldersGiveWhatIsReadableAndNeverHang)
{
    const auto macros = macro_menu::macrosFolder();
    // No folder at all: an empty menu.
    EXPECT_TRUE (macro_menu::build (macros, {}, {}).entries.empty());

    touch (macros.getChildFile ("Loop/a.py"));
    ASSERT_EQ (symlink (macros.getFullPathName().toRawUTF8(), macros.getChildFile ("Loop/back").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (macros.getChildFile ("Loop").getFullPathName().toRawUTF8(),
                        macros.getChildFile ("Linked").getFullPathName().toRawUTF8()), 0);
    touch (macros.getChildFile ("x\xff\xfe.py"));          // not UTF-8: left out
    const auto many = macros.getChildFile ("Many");
    many.createDirectory();
    for (int i = 0; i < 10000; ++i)
        many.getChildFile (juce::String (i).paddedLeft ('0', 5) + ".py").create();

    const auto menu = macro_menu::build (macros, {}, {});
    ASSERT_EQ (menu.entries.size(), 3u);
    EXPECT_EQ (describe ({ menu.entries[0] }), "Linked[a(1)]") << "a folder link is followed";
    EXPECT_EQ (describe ({ menu.entries[1] }), "Loop[a(2)]") << "the link back up is not";
    EXPECT_EQ (menu.entries[2].label, "Many");
    EXPECT_EQ (menu.entries[2].children.size(), 10000u);
    EXPECT_EQ (menu.paths.size(), 10002u);

    // A remembered path that leaves the folder runs nothing.
    openEditor();
    macro_menu::runChosen (*processor, "../outside.py");
    EXPECT_TRUE (scriptsRun().empty());
    dmxLastScript = dmxLastScriptPath = {};
}
} // namespace
