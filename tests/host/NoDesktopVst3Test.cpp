// The VST3 bundle loaded and run without its editor, with the X server's windows read before and
// while it runs.
// Compiled alone: Xlib's macros (None, Bool, Status) would meet JUCE's names of other sources.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/LoadVst3.h"
#include "host/ProcessState.h"
#include "host/TestSignal.h"
#include "support/gui/MessageLoop.h"

#include <X11/Xlib.h>
#include "host/DrawableWindows.h"

#include <cstdlib>
#include <vector>

using namespace hosttest;


TEST (HostTest, Vst3WithoutItsEditorPutsNoWindowOnTheServer)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs one)";
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto before = drawableTopWindows (display);
    {
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        auto plugin = loadVst3 (formats);
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (dmxDriverThreads (1), 1) << "the instance works";
        prepareTwice (*plugin);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
        {
            fill (buffer.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
            plugin->processBlock (buffer, midi);
        }
        runLoop (500); // what the start-up posted to the message thread runs
        EXPECT_EQ (drawableTopWindows (display), before)
            << "the working instance, its renderer and pixel mapper made no window";
        plugin->releaseResources();
    }
    EXPECT_EQ (dmxDriverThreads (0), 0);
    XCloseDisplay (display);
}
