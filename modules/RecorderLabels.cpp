/*
 * Formats parameter values for display: one conversion splits a number of seconds into minutes,
 * seconds and tenths, the other ignores the value and returns a stored string, which the module's
 * constructor fills in for forty labels.
 */
#include "modules/RecorderLabels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

QrTimeParam::QrTimeParam (ADspModule* o, const juce::String& n, float maximum)
    : ADspParam (o, n, 0.0f, maximum, 0.0f, false, true)
{
    className = "QrTimeParam";
    helpKey = "TimeParam";
}

juce::String QrTimeParam::convertNormValToDispVal (float v, bool)
{
    // Has to come before the clamp, which would let a NaN through to the integer conversions
    // below, where it has no defined result.
    if (! std::isfinite (v))
        v = 0.0f;
    const double t = std::clamp ((double) v, 0.0, 1.0e9);
    const auto minutes = (long long) (t / 60.0);
    const auto wholeSeconds = (long long) t;
    const auto seconds = wholeSeconds % 60;
    // What is left after whole minutes and seconds, cut to one digit: 61.96 gives 1 minute, 1
    // second and 0.96, hence 9 tenths.
    const auto tenths = (long long) ((t - 60.0 * (double) minutes - (double) seconds) * 10.0);
    char text[96];
    std::snprintf (text, sizeof (text), "%lld : %lld . %lld", minutes, seconds, tenths);
    return text;
}

QrLabel::QrLabel (ADspModule* o, const juce::String& n, const juce::String& text)
    : ADspParam (o, n, 0.0f, 1.0f, 0.0f, false, false), label (text)
{
    className = "QrLabel";
    helpKey = "TimeParam";
}

juce::String QrLabel::convertNormValToDispVal (float, bool)
{
    return label;
}

QrLabels::QrLabels (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    className = "QrLabels";
    // Names the k-th stereo pair: 17 - 16 = 1 gives "1-2", 20 - 16 = 4 gives "7-8".
    const auto pair = [] (int k) { return juce::String (2 * k - 1) + "-" + juce::String (2 * k); };
    for (int i = 1; i <= 20; ++i)
        addParam (new QrLabel (this, "Top-" + juce::String (i), i <= 16 ? juce::String (i) : "Subgroup " + pair (i - 16)));
    for (int i = 1; i <= 20; ++i)
        addParam (new QrLabel (this, "Bottom-" + juce::String (i), i <= 16 ? "Ch " + juce::String (i) : pair (i - 16)));
}
