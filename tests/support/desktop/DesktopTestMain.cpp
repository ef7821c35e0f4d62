// Main of the desktop test programs: a desktop of the program's own (an X server with a window
// manager, PrivateDesktop), then JUCE's GUI set up on the main thread around all tests. Listing the
// tests (ctest's discovery) starts nothing.
#include "support/desktop/PrivateDesktop.h"
#include "support/gui/XErrors.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    letXErrorsPass();
    PrivateDesktop desktop;
    if (! desktop.start())
    {
        std::fprintf (stderr, "No desktop for the tests: %s\n", desktop.error().c_str());
        return 1;
    }
    nameALostXConnection(); // after the desktop's own programs started: they keep the default
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }
    return result;
}
