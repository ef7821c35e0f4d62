// Main of the GUI test programs: JUCE's GUI set up on the main thread (which becomes the message
// thread) around all tests, so components, images and fonts work as in the editor.
#include "lighting/EngineModules.h"
#include "gui/DesktopWindows.h"
#include "support/gui/XErrors.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    registerEngineModules();
    letXErrorsPass();
    nameALostXConnection();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        // Xvfb runs no window manager: without its atoms the first window on the desktop would end
        // the program with an X error, far from the cause.
        if (const char* display = std::getenv ("DISPLAY"); display != nullptr && ! readyDesktopForWindows())
        {
            std::fprintf (stderr, "Could not reach the X display '%s'\n", display);
            return 1;
        }
        result = RUN_ALL_TESTS();
    }
    return result;
}
