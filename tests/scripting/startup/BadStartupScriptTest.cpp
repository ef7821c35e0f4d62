// Start-up scripts that fail or cannot run: the start-up finishes with an engine, says what went
// wrong in one place, and scripts run afterwards.
#include "scripting/ScriptingSupport.h"
#include "services/ShellFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace scripting_test;

namespace
{
// One row of the table: make brings the start-up path into the state that what names, and expected
// is text the output must contain. make receives a path that is already cleared but whose parent
// folder exists.
struct Case
{
    const char* what;
    std::function<void (const juce::File& startup)> make;
    const char* expected;   // in standard output or error
};

// Drops the path that writeScript returns, so the table's lambdas stay single statements.
void write (const juce::File& f, const std::string& bytes)
{
    writeScript (f, bytes);
}
} // namespace

using BadStartupScript = ShellFixture;

TEST_F (BadStartupScript, StartupFinishesWithAnEngineAndLaterScriptsRun)
{
    // The NUL row gives its length, 8, because a string built from the bare literal would end at
    // the NUL after 6 bytes. The last row captures this to reach publicDir and removes the folder
    // above the script.
    const std::vector<Case> cases {
        { "raises", [] (auto& f) { write (f, "x = 1\nraise ValueError('broken start')\n"); }, "ValueError: broken start" },
        { "syntax error", [] (auto& f) { write (f, "def broken(:\n"); }, "SyntaxError" },
        { "sys.exit(3)", [] (auto& f) { write (f, "import sys\nsys.exit(3)\n"); }, "" },
        { "exit()", [] (auto& f) { write (f, "exit()\n"); }, "" },
        { "a folder", [] (auto& f) { f.deleteRecursively(); f.createDirectory(); }, "is a folder: not run" },
        { "empty", [] (auto& f) { write (f, ""); }, "is empty: nothing to run" },
        { "NUL bytes", [] (auto& f) { write (f, std::string ("x = 1\n\0\n", 8)); }, "holds NUL bytes: not run" },
        { "invalid UTF-8", [] (auto& f) { write (f, "x = '\xff\xfe'\n"); }, "SyntaxError" },
        { "missing", [] (auto& f) { f.deleteRecursively(); }, "not found: not run" },
        { "no Macros folder", [this] (auto&) { publicDir.getChildFile ("Macros").deleteRecursively(); }, "not found: not run" },
    };

    const auto startup = publicDir.getChildFile ("Macros/System/Startup.py");
    const auto later = publicDir.getChildFile ("Later.py");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A case may leave a file, a folder or no Macros at all, so the parent is made again and
        // the path cleared before make runs.
        startup.getParentDirectory().createDirectory();
        startup.deleteRecursively();
        c.make (startup);
        std::string output;
        {
            // Declared before the engine, so the captures outlive it and what its destruction
            // prints stays out of the test's own output.
            CapturedStream out (1), err (2);
            auto engine = startEngine();
            EXPECT_NE (engine->root(), nullptr);
            // Read before the later script runs, so the expected message can only come from the
            // start-up.
            output = out.text() + err.text();

            // Each case assigns its own name, since a fixed value could be left in __main__ by the
            // case before. For "raises" the script is later = 'raises', and the repr compared
            // below is 'raises' with its quotes.
            writeScript (later, std::string ("later = '") + c.what + "'\n");
            PythonScriptHost host (ampleBound());
            EXPECT_EQ (host.runScriptFile (later.getFullPathName()), PythonScriptHost::Outcome::finished);
        }
        EXPECT_NE (output.find (c.expected), std::string::npos) << output;
        EXPECT_EQ (mainValue ("later"), std::string ("'") + c.what + "'");
    }
}

TEST_F (BadStartupScript, UnreadableStartupScriptIsSkipped)
{
    if (geteuid() == 0 && Py_IsInitialized())
        GTEST_SKIP() << "as root this runs in a child process, which cannot take over a running interpreter's "
                        "script thread (ctest runs each test in a process of its own)";
    const auto startup = publicDir.getChildFile ("Macros/System/Startup.py");
    writeScript (startup, "unread = True\n");
    // Mode 0 takes away the owner's read permission too, but root reads the file regardless, hence
    // withoutPrivileges below.
    ASSERT_EQ (chmod (startup.getFullPathName().toRawUTF8(), 0), 0);
    // The body gives one bool because a forked child hands back no more than its exit status; a
    // failed expectation inside it would not reach this process.
    EXPECT_TRUE (withoutPrivileges ([]
    {
        CapturedStream out (1);
        auto engine = startEngine();
        return engine->root() != nullptr && out.text().find ("cannot be read: not run") != std::string::npos
            && mainValue ("'unread' in globals()") == "False";
    }));
}

TEST_F (BadStartupScript, PublicFolderWithCharactersBeyondAscii)
{
    // The bytes are UTF-8 for characters of two and three bytes, so a path treated as one byte per
    // character would not match.
    const auto stage = root.getChildFile (juce::String::fromUTF8 ("B\xc3\xbchne \xe2\x9c\x93"));
    // Set before startEngine, which is to find the scripts under this folder and not under
    // publicDir.
    setenv ("PELLARO_PUBLIC_DIR", stage.getFullPathName().toRawUTF8(), 1);
    writeScript (stage.getChildFile ("Macros/Python/stagehelper.py"), "where = 'macros python'\n");
    writeScript (stage.getChildFile ("Macros/System/Startup.py"), "import stagehelper\nstarted = __file__\n");

    auto engine = startEngine();
    EXPECT_NE (engine->root(), nullptr);
    // The script sees its path with a double slash before Macros, so the expected text gets one
    // too: stage/Macros/System/Startup.py becomes stage//Macros/System/Startup.py.
    const auto expected = stage.getChildFile ("Macros/System/Startup.py").getFullPathName().replace ("/Macros", "//Macros");
    EXPECT_EQ (mainValue ("started"), "'" + expected.toStdString() + "'");
    EXPECT_EQ (mainValue ("stagehelper.where"), "'macros python'");
}
