/*
 * Checks that JUCE's core module links and its String class works.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST (Smoke, JuceCoreLinks)
{
    EXPECT_EQ (juce::String ("Pellaro").length(), 7);
}
