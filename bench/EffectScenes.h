#pragma once

// Scenes, heads and lights images of the effects benchmarks.
#include "lighting/DmxUniverse.h"

#include <juce_graphics/juce_graphics.h>

// A scene of that many shapes: circles and rectangles spread over the image, some turning, some
// scrolling.
inline juce::String sceneOf (int shapes)
{
    juce::String xml ("<SpaceFx>");
    for (int k = 0; k < shapes; ++k)
    {
        const auto box = " x=\"" + juce::String (0.02 * (k % 40)) + "\" y=\"" + juce::String (0.015 * (k % 50))
                       + "\" w=\"0.4\" h=\"0.3\" opacity=\"0.7\"";
        if (k % 2 == 0)
            xml << "<FxCircle" << box << "><FxRotator speed=\"0.3\"/></FxCircle>";
        else
            xml << "<FxRect" << box << " width=\"0.6\"><FxScroller speedh=\"0.5\"/><FxColour colRepeat=\"3\"/></FxRect>";
    }
    return xml + "</SpaceFx>";
}

// An RGB head on every three channels of the universe (2730 at 16 universes), spread over the stage
// plot in rows of 52.
inline void addRgbHeads (DmxUniverse& universe)
{
    const int heads = universe.numChannels() / 3;
    universe.fixtures.resize ((size_t) heads);
    for (int k = 0; k < heads; ++k)
    {
        auto& head = universe.fixtures[(size_t) k].heads.emplace_back (3 * k + 1);
        head.redCh = universe.channels[(size_t) (3 * k)];
        head.greenCh = universe.channels[(size_t) (3 * k + 1)];
        head.blueCh = universe.channels[(size_t) (3 * k + 2)];
        head.xpos = (float) (k % 52) / 52.0f;
        head.ypos = (float) (k / 52) / 53.0f;
        head.sz = 0.01f;
    }
}

// A lights image (320 x 240) going from red at the top left to blue at the bottom right.
inline juce::Image gradientLights()
{
    juce::Image lights (juce::Image::ARGB, 320, 240, true, juce::SoftwareImageType());
    juce::Graphics g (lights);
    g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue, 320, 240, false));
    g.fillAll();
    return lights;
}
