/*
 * Gives each kind of parameter its own conversion between the stored number and the text a user
 * reads or types. The classes build on ADspParam, whose text parsing several of them call first
 * and then adjust, so a change to one direction of a conversion usually needs the matching change
 * in the other. EnumParam maps the range 0 to 1 onto a list of labels, and StringParam keeps a
 * text of its own beside the number.
 */
#include "framework/TypedParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
template <typename... Args>
juce::String format (const char* pattern, Args... args)
{
    // Longer text is cut at 127 characters, since snprintf() keeps within the size given and ends
    // the text with a zero.
    char text[128];
    std::snprintf (text, sizeof (text), pattern, args...);
    return text;
}

// Fewer decimals as the value grows; from 1000 on in the unit a thousand times larger.
juce::String formatScaled (double d, const char* unit, const char* thousandUnit)
{
    // The limits are tested on the unrounded value: with "ms" and "s", 5 gives "5.00ms", 440 gives
    // "440ms" and 1500 gives "1.50s", while 9.999 still takes this branch and gives "10.00ms".
    if (d < 10)
        return format ("%.2f%s", d, unit);
    if (d < 100)
        return format ("%.1f%s", d, unit);
    if (d < 1000)
        return format ("%.0f%s", d, unit);
    if (d < 10000)
        return format ("%.2f%s", d * 0.001, thousandUnit);
    return format ("%.1f%s", d * 0.001, thousandUnit);
}
} // namespace

//==============================================================================
TimeParam::TimeParam (ADspModule* o, const juce::String& n, float lo, float hi, float def, bool canSmooth)
    : ADspParam (o, n, lo, hi, def, false, canSmooth)
{
    className = helpKey = "TimeParam";
}

juce::String TimeParam::convertNormValToDispVal (float v, bool flag)
{
    // The flag selects the plain number, with six decimals and no unit.
    if (flag)
        return format ("%f", (double) v);
    return formatScaled (v, "ms", "s");
}

//==============================================================================
IntegerParam::IntegerParam (ADspModule* o, const juce::String& n, float lo, float hi, float def, bool canSmooth)
    : ADspParam (o, n, lo, hi, def, false, canSmooth)
{
    className = helpKey = "IntegerParam";
}

// Rounds halves away from zero: 2.5 becomes trunc (3.0) = 3, and -2.5 becomes trunc (-3.0) = -3.
void IntegerParam::setVal (float v, ObsReason reason)
{
    // Adding 0 turns a negative zero (0 rounded from below) into 0, so it never shows as "-0".
    ADspParam::setVal ((v > 0 ? std::trunc (v + 0.5f) : std::trunc (v - 0.5f)) + 0.0f, reason);
    // Truncated again after the base call, so that the stored value is whole even if that call
    // left a fraction.
    value = std::trunc (value) + 0.0f;
}

// Typed text is rounded down, unlike in setVal(): "2.9" gives 2 and "-2.1" gives -3.
float IntegerParam::convertDispValToNormVal (const juce::String& text)
{
    return std::floor (ADspParam::convertDispValToNormVal (text));
}

juce::String IntegerParam::convertNormValToDispVal (float v, bool)
{
    // A value just below 0 (a ramp or modulation arriving there) shows as 0, not "-0".
    const auto text = format ("%.0f", (double) v);
    return text == "-0" ? juce::String ("0") : text;
}

//==============================================================================
PercentParam::PercentParam (ADspModule* o, const juce::String& n, float def)
    : ADspParam (o, n, 0.0f, 1.0f, def, false, true)
{
    className = helpKey = "PercentParam";
}

float PercentParam::convertDispValToNormVal (const juce::String& text)
{
    const double x = ADspParam::convertDispValToNormVal (text);
    // The inverse of the display conversion: in a range of 0 to 1, "25" gives 0.25, which shows as
    // "25.0 %".
    return (float) (min + x * 0.01 * ((double) max - (double) min));
}

juce::String PercentParam::convertNormValToDispVal (float v, bool)
{
    return format ("%.1f %%", ((double) v - min) * 100.0 / ((double) max - min));
}

//==============================================================================
FreqParam::FreqParam (ADspModule* o, const juce::String& n, float lo, float def, bool canSmooth)
    : ADspParam (o, n, lo, kMaxHz, def, false, canSmooth)
{
    className = helpKey = "FreqParam";
    curve = 1;
}

juce::String FreqParam::convertNormValToDispVal (float v, bool flag)
{
    if (flag)
        return format ("%.2fHz", (double) v);
    return formatScaled (v, "Hz", "k");
}

//==============================================================================
VolParam::VolParam (ADspModule* o, const juce::String& n, float lo, float hi, float def, bool canSmooth)
    : ADspParam (o, n, lo, hi, def, false, canSmooth)
{
    className = helpKey = "VolParam";
}

juce::String VolParam::convertNormValToDispVal (float v, bool)
{
    // The limits themselves keep the finer form: 10 shows as "10.00", 10.5 as "10.5" and -42 as
    // "-42".
    if (v < -30 || v > 30)
        return format ("%.0f", (double) v);
    if (v < -10 || v > 10)
        return format ("%.1f", (double) v);
    return format ("%.2f", (double) v);
}

//==============================================================================
RatioParam::RatioParam (ADspModule* o, const juce::String& n, float lo, float hi)
    : ADspParam (o, n, lo, hi, 0.5f, false, false)
{
    className = "RatioParam";
}

// The stored value is the reciprocal of the ratio shown: "4" is stored as 0.25 and shows as
// "4.0:1". Entries below 1, zero among them, count as 1, which keeps the division finite.
float RatioParam::convertDispValToNormVal (const juce::String& text)
{
    return 1.0f / std::max (ADspParam::convertDispValToNormVal (text), 1.0f);
}

juce::String RatioParam::convertNormValToDispVal (float v, bool)
{
    return format ("%.1f:1", 1.0 / (double) v);
}

//==============================================================================
EnumParam::EnumParam (ADspModule* o, const juce::String& n, const char* const* labels, int labelCount)
    : EnumParam (o, n, juce::StringArray (labels, labelCount))
{
}

EnumParam::EnumParam (ADspModule* o, const juce::String& n, const juce::StringArray& labels)
    : ADspParam (o, n, 0.0f, 1.0f, 0.0f, false, false), entries (labels)
{
    className = helpKey = "EnumParam";
}

// With fixedCount set, slots keep their width as labels come and go, until there are more labels
// than that.
int EnumParam::slotCount() const
{
    return std::max (entries.size(), (int) fixedCount);
}

// The result can lie outside the entries: with fixedCount set, a value of 1 gives slotCount(), and
// with neither labels nor fixedCount it gives -1. Clamp it before using it as a position.
int EnumParam::indexOfValue (float v) const
{
    const int n = entries.size();
    if (fixedCount != 0)
        return (int) std::trunc (v * (float) slotCount());
    if (v <= 0)
        return 0;
    if (v >= 1)
        return n - 1;
    return (int) std::trunc (v * (float) n);
}

// Aims inside a slot, not at its edge, so that float rounding does not land in the neighbour. With
// 8 fixed slots, index 2 gives 2.25 / 8 = 0.28125, which indexOfValue() turns back into 2. Without
// fixedCount the first and last entries sit at exactly 0 and 1, and index 1 of four gives 1.5 / 4
// = 0.375.
float EnumParam::valueOfIndex (int i) const
{
    if (fixedCount != 0)
        return (float) ((i + 0.25) / slotCount());
    const int n = entries.size();
    const int k = std::max (0, std::min (i, n - 1));
    // This also catches an empty list, which must not reach the division by n.
    if (k == 0)
        return 0.0f;
    if (k == n - 1)
        return 1.0f;
    return (float) ((k + 0.5) / n);
}

float EnumParam::convertDispValToNormVal (const juce::String& text)
{
    // indexOf() gives -1 for an unknown label, which therefore selects the first entry.
    return valueOfIndex (std::max (0, entries.indexOf (text)));
}

juce::String EnumParam::convertNormValToDispVal (float v, bool)
{
    if (entries.isEmpty())
        return {};
    return entries[std::clamp (indexOfValue (v), 0, entries.size() - 1)];
}

void EnumParam::setEnumVal (int i, ObsReason reason)
{
    // Compares with the modulated value, so setVal() is skipped when that already lies in the
    // wanted slot.
    if (indexOfValue (getModulatedVal (0)) == i)
        return;
    setVal (valueOfIndex (i), reason);
}

// The stored value stays as it is, so without fixedCount it may now mean another label: 0.375 is
// index 1 of four entries but index 3 of eight.
void EnumParam::setVals (const juce::StringArray& labels)
{
    entries = labels;
    notify (obsEntriesChanged);
}

//==============================================================================
StringParam::StringParam (ADspModule* o, const juce::String& n, const juce::String& initialText, bool v)
    : ADspParam (o, n, 0.0f, 1.0f, 0.0f, v, false), text (initialText)
{
    className = "StringParam";
}

void StringParam::setValueX (const juce::String& t, bool force)
{
    if (! force && t == text)
        return;
    text = t;
    notify (obsValueChanged);
}

void StringParam::setDispVal (const juce::String& s)
{
    setValueX (s, false);
}

// Drops the last four characters, the length of an extension such as ".wav", then everything up to
// the last slash: "/kits/Kick.wav" shows as "Kick". Texts of up to three characters stay whole.
juce::String StringParam::displayForm (const juce::String& t)
{
    const auto copy = t.substring (0, 9999);
    if (copy.length() <= 3)
        return copy;
    const auto stem = copy.dropLastCharacters (4);
    const int slash = std::max (stem.lastIndexOfChar ('/'), stem.lastIndexOfChar ('\\'));
    return stem.substring (slash + 1);
}

juce::String StringParam::getDispVal (bool)
{
    return displayForm (text);
}

juce::String StringParam::getDispModVal (bool)
{
    return displayForm (text);
}

juce::String StringParam::convertNormValToDispVal (float, bool)
{
    return {};
}
