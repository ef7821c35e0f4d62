#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A panel background drawn from a design section of the GUI preferences (DESIGN, PPDESIGN): a
// shaded backdrop (BG), titled boxes (BOX), labels (LABEL), dotted knob scales (SKIRT) and logo
// texts (LOGO), painted in that order, each kind in document order. Values that cannot be drawn
// (not finite, beyond any panel) fall back to their defaults or are clipped.
namespace panel_design
{
// No side of a rendered background beyond this.
constexpr int kMaxSide = 8192;

// The section's rendering at width x height; a null image when a side is 0 or less.
juce::Image render (const juce::XmlElement& section, int width, int height);

// The angle of scale dot i (0..10), clockwise from 12 o'clock in radians.
inline float skirtDotAngle (int i) { return 0.52f * (float) i - 2.6f; }
} // namespace panel_design
