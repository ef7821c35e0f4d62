// Opens the built VST3 bundle's editor as a host does, on the X display, and reads the window back
// from the X server; ends it with windows of the plug-in up.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "gui/LumorLookAndFeel.h"
#include "host/LoadVst3.h"
#include "host/PresetFiles.h"
#include "host/ProcessState.h"
#include "plugin/PluginProcessor.h"
#include "support/Watchdog.h"
#include "support/gui/MessageLoop.h"

#include "host/X11HostWindow.h"

#include <cstdlib>
#include <memory>

using namespace hosttest;

namespace
{
struct XImageDeleter
{
    void operator() (XImage* i) const { XDestroyImage (i); }
};

// The window's pixels as the X server holds them (child windows of the same depth included).
struct ServerPixels
{
    explicit ServerPixels (Window window)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        width = attributes.width;
        height = attributes.height;
        image.reset (XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap));
    }
    ~ServerPixels()
    {
        image.reset();
        if (display != nullptr)
            XCloseDisplay (display);
    }

    juce::Colour at (int x, int y) const
    {
        const auto p = XGetPixel (image.get(), x, y);
        return juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff));
    }

    Display* display = nullptr;
    int width = 0, height = 0;
    std::unique_ptr<XImage, XImageDeleter> image;
};

// The plug-in's editor in a window of its own on the desktop, as a host shows it.
struct ShownEditor
{
    explicit ShownEditor (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The bundle builds and paints its view from the host's run loop.
        runLoop (1000);
    }
    ~ShownEditor() { delete editor; }

    Window window() const { return (Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle(); }

    juce::AudioProcessorEditor* editor;
};
} // namespace

TEST (HostTest, Vst3EditorOpensOnTheDisplayAndClosesCleanly)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs one)";

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = loadVst3 (formats);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    juce::Colour expectedMain;
    {
        // This program's own processor installs the same look from the same settings. Made after
        // the bundle, which made the window-manager atoms a server without a window manager lacks:
        // the program keeps none of its own (a plain host, PELLARO_PLAIN_X_HOST).
        PluginAudioProcessor processor;
        expectedMain = mainColour;
    }

    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening == 0 ? "first opening" : "reopened");
        ShownEditor shown (*plugin);
        ASSERT_NE (shown.editor, nullptr);
        EXPECT_EQ (shown.editor->getWidth(), 1200);
        EXPECT_EQ (shown.editor->getHeight(), 700);

        // What the server holds once the bundle's drawing reached it (late on a loaded machine).
        const auto drawn = [&] {
            ServerPixels p (shown.window());
            return p.image != nullptr && p.width == 1200 && p.height == 700 && p.at (1100, 340) == expectedMain.withAlpha (1.0f);
        };
        EXPECT_TRUE (waitFor (drawn));
        ServerPixels pixels (shown.window());
        ASSERT_NE (pixels.image, nullptr);
        ASSERT_EQ (pixels.width, 1200);
        ASSERT_EQ (pixels.height, 700);
        // The control strip at the top right, below its logo, in the interface's main colour; under
        // it, at the bottom right, the fader panel's universe column in that colour darkened.
        const auto darker = [] (juce::uint8 v) { return (juce::uint8) (v / 1.4); };
        EXPECT_EQ (pixels.at (1100, 340), expectedMain.withAlpha (1.0f));
        EXPECT_EQ (pixels.at (1100, 395), expectedMain.withAlpha (1.0f));
        EXPECT_EQ (pixels.at (1190, 690), juce::Colour (darker (expectedMain.getRed()), darker (expectedMain.getGreen()),
                                                        darker (expectedMain.getBlue())));
    }

    plugin->releaseResources();
    plugin.reset();
    EXPECT_EQ (dmxDriverThreads (0), 0) << "unloaded: the driver is gone";
}

// The host ends the editor while a window of the plug-in is up (the media window's first-time tip,
// the output configuration), then the instance: each returns, and no window of the plug-in stays on
// the X server.
TEST (HostTest, Vst3EndsWithWindowsOfThePluginUp)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs one)";
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = loadVst3 (formats);
    ASSERT_NE (plugin, nullptr);

    const struct
    {
        EditorSpot button;
        const char* window;
    } cases[] = { { kManageMediaSpot, "Pellaro Tip" }, { kConfigureUniversesSpot, "Configure Universes" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.window);
        auto shown = std::make_unique<ShownEditor> (*plugin);
        ASSERT_NE (shown->editor, nullptr);
        ASSERT_TRUE (waitFor ([&] { return ServerPixels (shown->window()).width == 1200; }));
        movePointerTo (display, shown->window(), c.button.x, c.button.y);
        for (bool down : { true, false })
        {
            runLoop (50);
            pressButton (display, down);
        }
        EXPECT_TRUE (waitFor ([&] { return showsWindowNamed (display, c.window); })) << "the window never came up";
        {
            const Watchdog guard (std::string ("the editor's end with ") + c.window + " up");
            shown.reset();
        }
        EXPECT_EQ (pluginWindowsShown(), "");
    }
    {
        const Watchdog guard ("the instance's end");
        plugin->releaseResources();
        plugin.reset();
    }
    EXPECT_EQ (dmxDriverThreads (0), 0) << "unloaded: the driver is gone";
    XCloseDisplay (display);
}

// The host hides its window around the editor (unmaps it, keeping the editor for a later show) with
// the Remote Control window up: the window goes, and a preset note picks its look at once; shown
// again, the editor opens the window again; the view removed, the window goes too and the show
// keeps its MIDI.
TEST (HostTest, Vst3EditorHiddenOrRemovedTakesItsWindowsAndTheShowKeepsItsMidi)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs one)";
    const ThreeLooks show;
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = loadVst3 (formats);
    ASSERT_NE (plugin, nullptr);
    juce::AudioProcessorParameter* preset = nullptr;
    for (auto* p : plugin->getParameters())
        if (p->getName (64) == "Preset")
            preset = p;
    ASSERT_NE (preset, nullptr);
    // A preset note (channel 16) in a block of audio, then the look the host's "Preset" shows.
    const auto playPresetNote = [&] (int note, const juce::String& look) {
        juce::AudioBuffer<float> audio (2, kBlock);
        audio.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (16, note, (juce::uint8) 100), 0);
        plugin->processBlock (audio, midi);
        return waitFor ([&] {
            juce::AudioBuffer<float> more (2, kBlock);
            more.clear();
            juce::MidiBuffer none;
            plugin->processBlock (more, none);
            return preset->getCurrentValueAsText() == look;
        });
    };
    const auto openRemoteControl = [&] (ShownEditor& shown) {
        movePointerTo (display, shown.window(), kRemoteControlSpot.x, kRemoteControlSpot.y);
        for (bool down : { true, false })
        {
            runLoop (50);
            pressButton (display, down);
        }
        return waitFor ([&] { return showsWindowNamed (display, "Remote Control"); });
    };

    auto shown = std::make_unique<ShownEditor> (*plugin);
    ASSERT_NE (shown->editor, nullptr);
    ASSERT_TRUE (waitFor ([&] { return ServerPixels (shown->window()).width == 1200; }));
    ASSERT_TRUE (openRemoteControl (*shown)) << "the Remote Control window never came up";
    shown->editor->setVisible (false);
    EXPECT_TRUE (waitFor ([] { return pluginWindowsShown().empty(); })) << pluginWindowsShown();
    EXPECT_TRUE (playPresetNote (1, "Look2")) << "the preset note went elsewhere: " << preset->getCurrentValueAsText();

    shown->editor->setVisible (true);
    EXPECT_TRUE (openRemoteControl (*shown)) << "the Remote Control window did not come up again";
    {
        const Watchdog guard ("the view's removal with the Remote Control window up");
        shown.reset();
    }
    EXPECT_EQ (pluginWindowsShown(), "");
    EXPECT_TRUE (playPresetNote (2, "Look3")) << "the preset note went elsewhere: " << preset->getCurrentValueAsText();
    {
        const Watchdog guard ("the instance's end");
        plugin->releaseResources();
        plugin.reset();
    }
    XCloseDisplay (display);
}
