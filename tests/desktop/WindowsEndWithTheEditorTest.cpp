// The plug-in's windows belong to the editor: closed while they show, the editor takes every one
// of them off the screen, and what was typed into the output configuration stays as the window's
// own close keeps it. The media library's file browser closes with Escape, and opens on a folder
// that is there when the one it remembers is gone.
#include "MediaLibraryDesktop.h"

#include "gui/PluginWindows.h"
#include "lighting/DmxUniverse.h"

using namespace desktop;

namespace
{
struct WindowsOfTheEditor : MediaLibraryDesktop
{
    // The editor's button with that text, clicked; the window of that title, in front.
    juce::Component* openFromButton (const juce::String& button, const juce::String& title)
    {
        auto* b = findButton (*editor, button);
        EXPECT_NE (b, nullptr) << button;
        if (b == nullptr)
            return nullptr;
        click (*b);
        return waitForFrontWindow (title);
    }

    // The media window, then its file browser, in front with the keyboard.
    juce::Component* openBrowser()
    {
        return openFromButton ("Manage\nmedia", "Media Files") != nullptr ? openChooser() : nullptr;
    }

    // Whether the X server shows a window of that name.
    bool serverShows (const juce::String& title)
    {
        for (const auto& w : x.windows())
            if (juce::String (w.name) == title)
                return true;
        return false;
    }
};
} // namespace

TEST_F (WindowsOfTheEditor, NoneStaysOnTheScreenOnceTheEditorHasClosed)
{
    const struct
    {
        const char* title;
        std::function<juce::Component*()> open;
        std::vector<juce::String> windows; // all that show when the editor closes
    } cases[] = {
        { "the media window and its file browser", [this] { return openBrowser(); },
          { "Media Files", "Choose one or more media files" } },
        { "the output configuration, a field being typed into",
          [this] {
              auto* window = openFromButton ("Configure\nuniverses", "Configure Universes");
              if (window == nullptr)
                  return window;
              // The USB box's serial, typed and never left.
              auto* serial = findShowing<juce::TextEditor> (*window);
              EXPECT_NE (serial, nullptr);
              if (serial == nullptr)
                  return window;
              click (*serial);
              EXPECT_TRUE (waitUntilKeysLand (*serial));
              x.type ("4711");
              EXPECT_TRUE (waitFor ([&] { return serial->getText() == "4711"; }, kEventually)) << serial->getText();
              return window;
          },
          { "Configure Universes" } },
        { "the remote control", [this] { return openFromButton ("Remote\ncontrol", "Remote Control"); }, { "Remote Control" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        openEditor();
        ASSERT_NE (c.open(), nullptr);
        for (const auto& title : c.windows)
            ASSERT_TRUE (waitFor ([&] { return serverShows (title); }, kEventually)) << title << describeWindows();

        closeEditor();
        EXPECT_EQ (plugin_windows::openCount(), 0);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << describeWindows();
        for (const auto& title : c.windows)
        {
            EXPECT_EQ (desktopWindowNamed (title), nullptr) << title;
            EXPECT_TRUE (waitFor ([&] { return ! serverShows (title); }, kEventually)) << title << describeWindows();
        }
    }
    ASSERT_NE (theDU, nullptr);
    ASSERT_FALSE (theDU->dmxOuts.empty());
    EXPECT_EQ (theDU->dmxOuts[0].hwSerial, "4711") << "the serial typed into the output configuration";
}

TEST_F (WindowsOfTheEditor, EscapeClosesTheFileBrowser)
{
    openEditor();
    auto* browser = openBrowser();
    ASSERT_NE (browser, nullptr);
    auto* field = findShowing<juce::TextEditor> (*browser);
    ASSERT_NE (field, nullptr);
    ASSERT_TRUE (waitUntilKeysLand (*field));
    x.type ("pic");
    ASSERT_TRUE (waitFor ([&] { return field->getText() == "pic"; }, kEventually)) << field->getText();

    x.keys ({ "Escape" });
    EXPECT_TRUE (waitFor ([] { return desktopWindowNamed ("Choose one or more media files") == nullptr; }, kEventually))
        << describeWindows();
    EXPECT_FALSE (mediaFolder.getChildFile ("pic.png").exists()) << "Escape imported nothing";
    EXPECT_NE (waitForFrontWindow ("Media Files"), nullptr) << "the media window stays";
}

TEST_F (WindowsOfTheEditor, TheFileBrowserOpensOnAFolderThatIsThere)
{
    // The folder of the last import is gone (and its parent too): the browser opens on the nearest
    // folder above it that is there, its field empty; a home without a documents folder gives the
    // home itself.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_FALSE (home.getChildFile ("Documents").exists());
    const struct
    {
        juce::String remembered;
        juce::File expected;
    } cases[] = {
        { pictures.getChildFile ("gone/deeper").getFullPathName(), pictures },
        { {}, home },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.remembered.toStdString());
        user_settings::open().setValue ("mediaImportDir", c.remembered);
        openEditor();
        auto* window = openBrowser();
        ASSERT_NE (window, nullptr);
        auto* browser = findShowing<juce::FileBrowserComponent> (*window);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot(), c.expected);
        auto* field = findShowing<juce::TextEditor> (*browser);
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), "") << "no name that is not there";
        closeEditor();
    }
}
