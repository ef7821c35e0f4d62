/*
 * Computes a channel's output byte from its modification record, and appends heads to a fixture.
 */
#include "lighting/DmxRecords.h"

void DmxChMod::updateModified()
{
    modified = overrideOn || scale != 1.0 || shift != 0.0 || minVal > 0 || maxVal < 255
               || range.skew != 1.0;
}

int DmxChMod::applyMods (int fader) const
{
    if (overrideOn)
        return overrideByte();

    constexpr double inv255 = 1.0 / 255.0;
    const double lo = minVal * inv255;
    const double hi = maxVal * inv255;
    const double w = hi - lo;
    const double sw = scale * w;

    const double t = (double) ((float) fader * (float) inv255);
    const double u = range.convertTo0to1 (t);

    // Scaling pivots on the window's middle: with the full window and scale 0.5, u from 0 to 1
    // gives 0.25 to 0.75.
    double v = u * sw + (hi - (w + sw) * 0.5);
    if (v > hi)
        v = hi;
    else if (v < lo)
        v = lo;

    const double r = std::trunc (v * 255.0) + 255.0 * shift;
    int out = (int) juce::jlimit (0.0, 255.0, r);
    // A skew above 1 pushes low inputs down; a raised fader still gives at least 1.
    if (range.skew > 1.0 && fader > 0 && out == 0)
        out = 1;
    return out;
}

// The reference holds only until the next addHead, which may move the heads.
DmxFixtureHead& DmxFixtureMapping::addHead()
{
    return heads.emplace_back (firstCh);
}
