/*
 * Turns parameter values into display text and typed text back into values, for times, whole
 * numbers, percentages, frequencies, volumes, ratios and list entries, and holds text parameters.
 * The conversions are free functions, used both by the member overrides and by the ValueTexts
 * objects that valueTexts hands out, so the two routes agree. Text parameters bypass the numeric
 * value: they store a string and notify. StatusParam adds stamps and a lock, so that messages sent
 * from several threads keep their order and wait until they are marked as seen.
 */
#include "framework/graph/TypedParams.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace
{
template <typename... Args>
juce::String format (const char* pattern, Args... args)
{
    // snprintf cuts longer results to 127 characters and the terminating null. The arguments must
    // match the pattern's types, which is why callers widen float to double.
    char text[128];
    std::snprintf (text, sizeof (text), pattern, args...);
    return text;
}

// Fewer decimals as the value grows; from 1000 on in the unit a thousand times larger.
juce::String formatScaled (double d, const char* unit, const char* thousandUnit)
{
    // The limits are tested on the unrounded value: 1234 with units ms and s becomes "1.23s",
    // 12345 becomes "12.3s". Negative values take this first branch whatever their size.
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

juce::String timeText (float v)
{
    return formatScaled (v, "ms", "s");
}

juce::String integerText (float v)
{
    // A value just below 0 (a ramp or modulation arriving there) shows as 0, not "-0".
    const auto text = format ("%.0f", (double) v);
    return text == "-0" ? juce::String ("0") : text;
}

float integerValue (const juce::String& text)
{
    // Rounds down, unlike IntegerParam::setVal, which rounds to the nearest: a parsed 2.7 gives 2,
    // and -2.5 gives -3.
    return std::floor (ADspParam::plainValue (text));
}

juce::String percentText (float v, float lo, float hi)
{
    // The position within lo to hi, so 0.25 in a range of 0 to 1 reads "25.0 %". The two limits
    // must differ, as their distance is the divisor.
    return format ("%.1f %%", ((double) v - lo) * 100.0 / ((double) hi - lo));
}

juce::String frequencyText (float v)
{
    return formatScaled (v, "Hz", "k");
}

juce::String volumeText (float v)
{
    // The limits themselves belong to the finer format: 10 shows as "10.00", 10.5 as "10.5" and 30
    // as "30.0".
    if (v < -30 || v > 30)
        return format ("%.0f", (double) v);
    if (v < -10 || v > 10)
        return format ("%.1f", (double) v);
    return format ("%.2f", (double) v);
}

juce::String ratioText (float v)
{
    // The value is the inverse of the ratio shown: 0.25 reads "4.0:1".
    return format ("%.1f:1", 1.0 / (double) v);
}

// Entries and slots of a list of n entries (fixed: the fixed slot count, 0 for none).
int indexOfValueIn (float v, int n, int fixed)
{
    // With fixed slots the divisor stays the same while the list is shorter than the slot count,
    // so a stored value keeps its entry as the list grows up to that count.
    if (fixed != 0)
        return (int) std::trunc (v * (float) std::max (n, fixed));
    if (v <= 0)
        return 0;
    if (v >= 1)
        return n - 1;
    return (int) std::trunc (v * (float) n);
}

float valueOfIndexIn (int i, int n, int fixed)
{
    // Aims a quarter into the slot, so that float rounding cannot tip the truncation into a
    // neighbour: entry 2 of 8 slots is 0.28125, which times 8 is 2.25 and reads back as 2.
    if (fixed != 0)
        return (float) ((i + 0.25) / std::max (n, fixed));
    // Without fixed slots the first and last entries sit exactly on 0 and 1 and the others in the
    // middle of their share: entry 1 of 4 is 0.375, which reads back as 1. An empty or one-entry
    // list gives 0.
    const int k = std::max (0, std::min (i, n - 1));
    if (k == 0)
        return 0.0f;
    if (k == n - 1)
        return 1.0f;
    return (float) ((k + 0.5) / n);
}

juce::String entryText (const juce::StringArray& entries, int fixed, float v)
{
    if (entries.isEmpty())
        return {};
    // The clamp is needed with fixed slots, where the index can lie past the list: 5 entries in 8
    // slots at 0.9 give index 7, shown as entry 4.
    return entries[std::clamp (indexOfValueIn (v, entries.size(), fixed), 0, entries.size() - 1)];
}

float entryValue (const juce::StringArray& entries, int fixed, const juce::String& text)
{
    // indexOf gives -1 for an unknown text, which then selects the first entry.
    return valueOfIndexIn (std::max (0, entries.indexOf (text)), entries.size(), fixed);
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
    if (flag)
        return format ("%f", (double) v);
    return timeText (v);
}

std::shared_ptr<const ValueTexts> TimeParam::valueTexts()
{
    // The shared functions cover only the scaled form, not the plain number that the flag asks
    // for. Where isExactly fails, the caller gets null and no conversions.
    return isExactly<TimeParam>() ? valueTextsOf<timeText, plainValue>() : nullptr;
}

//==============================================================================
IntegerParam::IntegerParam (ADspModule* o, const juce::String& n, float lo, float hi, float def, bool canSmooth)
    : ADspParam (o, n, lo, hi, def, false, canSmooth)
{
    className = helpKey = "IntegerParam";
}

// Rounds halves away from zero, 2.5 to 3 and -2.5 to -3, before the base class sees the value.
// What the base call leaves in value is then cut to a whole number again.
void IntegerParam::setVal (float v, ObsReason reason)
{
    // Adding 0 turns a negative zero (0 rounded from below) into 0, so it never shows as "-0".
    ADspParam::setVal ((v > 0 ? std::trunc (v + 0.5f) : std::trunc (v - 0.5f)) + 0.0f, reason);
    value = std::trunc (value) + 0.0f;
}

float IntegerParam::convertDispValToNormVal (const juce::String& text)
{
    return integerValue (text);
}

juce::String IntegerParam::convertNormValToDispVal (float v, bool)
{
    return integerText (v);
}

std::shared_ptr<const ValueTexts> IntegerParam::valueTexts()
{
    return isExactly<IntegerParam>() ? valueTextsOf<integerText, integerValue>() : nullptr;
}

//==============================================================================
PercentParam::PercentParam (ADspModule* o, const juce::String& n, float def)
    : ADspParam (o, n, 0.0f, 1.0f, def, false, true)
{
    className = helpKey = "PercentParam";
}

namespace
{
float percentValue (const juce::String& text, float lo, float hi)
{
    // The inverse of percentText: 25 in a range of 0 to 1 gives 0.25. Nothing is clamped here, so
    // 150 gives 1.5.
    const double x = ADspParam::plainValue (text);
    return (float) (lo + x * 0.01 * ((double) hi - (double) lo));
}
} // namespace

float PercentParam::convertDispValToNormVal (const juce::String& text)
{
    return percentValue (text, min, max);
}

juce::String PercentParam::convertNormValToDispVal (float v, bool)
{
    return percentText (v, min, max);
}

std::shared_ptr<const ValueTexts> PercentParam::valueTexts()
{
    if (! isExactly<PercentParam>())
        return nullptr;
    // The limits are copied into the functions, so an object handed out earlier keeps the range it
    // was made with if min or max changes.
    return makeValueTexts ([lo = min, hi = max] (float v) { return percentText (v, lo, hi); },
                           [lo = min, hi = max] (const juce::String& t) { return percentValue (t, lo, hi); });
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
    // The flag asks for plain hertz: 2500 reads "2500.00Hz" with it and "2.50k" without.
    if (flag)
        return format ("%.2fHz", (double) v);
    return frequencyText (v);
}

std::shared_ptr<const ValueTexts> FreqParam::valueTexts()
{
    return isExactly<FreqParam>() ? valueTextsOf<frequencyText, plainValue>() : nullptr;
}

//==============================================================================
VolParam::VolParam (ADspModule* o, const juce::String& n, float lo, float hi, float def, bool canSmooth)
    : ADspParam (o, n, lo, hi, def, false, canSmooth)
{
    className = helpKey = "VolParam";
}

juce::String VolParam::convertNormValToDispVal (float v, bool)
{
    return volumeText (v);
}

std::shared_ptr<const ValueTexts> VolParam::valueTexts()
{
    return isExactly<VolParam>() ? valueTextsOf<volumeText, plainValue>() : nullptr;
}

//==============================================================================
RatioParam::RatioParam (ADspModule* o, const juce::String& n, float lo, float hi)
    : ADspParam (o, n, lo, hi, 0.5f, false, false)
{
    className = "RatioParam";
}

namespace
{
float ratioValue (const juce::String& text)
{
    // Ratios below 1 count as 1, which also keeps the divisor away from zero; the result never
    // exceeds 1.
    return 1.0f / std::max (ADspParam::plainValue (text), 1.0f);
}
} // namespace

float RatioParam::convertDispValToNormVal (const juce::String& text)
{
    return ratioValue (text);
}

juce::String RatioParam::convertNormValToDispVal (float v, bool)
{
    return ratioText (v);
}

std::shared_ptr<const ValueTexts> RatioParam::valueTexts()
{
    return isExactly<RatioParam>() ? valueTextsOf<ratioText, ratioValue>() : nullptr;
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

int EnumParam::indexOfValue (float v) const
{
    return indexOfValueIn (v, entries.size(), fixedCount);
}

float EnumParam::valueOfIndex (int i) const
{
    return valueOfIndexIn (i, entries.size(), fixedCount);
}

float EnumParam::convertDispValToNormVal (const juce::String& text)
{
    return entryValue (entries, fixedCount, text);
}

juce::String EnumParam::convertNormValToDispVal (float v, bool)
{
    return entryText (entries, fixedCount, v);
}

std::shared_ptr<const ValueTexts> EnumParam::valueTexts()
{
    return isExactly<EnumParam>() ? entryTexts() : nullptr;
}

std::shared_ptr<const ValueTexts> EnumParam::entryTexts()
{
    // Entries change only by setVals or by being emptied: thousands of channels are checked at once.
    if (entryTextsMade == nullptr || entriesSetMade != entriesSet || entryCountMade != entries.size()
        || fixedCountMade != fixedCount)
    {
        // Both functions share this one constant copy of the entries. A rebuild makes a new copy,
        // so ValueTexts objects already handed out go on working with their old list.
        auto list = std::make_shared<const juce::StringArray> (entries);
        entriesSetMade = entriesSet;
        entryCountMade = entries.size();
        fixedCountMade = fixedCount;
        entryTextsMade = makeValueTexts ([list, f = (int) fixedCount] (float v) { return entryText (*list, f, v); },
                                         [list, f = (int) fixedCount] (const juce::String& t) { return entryValue (*list, f, t); });
    }
    return entryTextsMade;
}

void EnumParam::setEnumVal (int i, ObsReason reason)
{
    // The comparison uses the entry that the modulated value falls on; if that is already i,
    // nothing is set and nobody is notified.
    if (indexOfValue (getModulatedVal (0)) == i)
        return;
    setVal (valueOfIndex (i), reason);
}

void EnumParam::setVals (const juce::StringArray& labels)
{
    entries = labels;
    // Must be raised before the notification, so that an observer asking for entryTexts gets the
    // new labels. The value stays as it is and may now mean another entry: 0.375 is entry 1 of 4
    // but entry 3 of 8.
    ++entriesSet;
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
    // Stored before notifying, so that observers read the new text.
    text = t;
    notify (obsValueChanged);
}

void StringParam::setDispVal (const juce::String& s)
{
    setValueX (s, false);
}

juce::String StringParam::displayForm (const juce::String& t)
{
    // Texts of more than three characters lose their last four, meant for a file extension but not
    // checked, and then everything up to the last slash of either kind: "kits/Snare.wav" shows as
    // "Snare". Without a slash the index is -1 and the whole stem remains.
    const auto copy = t.substring (0, 9999);
    if (copy.length() <= 3)
        return copy;
    const auto stem = copy.dropLastCharacters (4);
    const int slash = std::max (stem.lastIndexOfChar ('/'), stem.lastIndexOfChar ('\\'));
    return stem.substring (slash + 1);
}

//==============================================================================
StatusParam::StatusParam (ADspModule* o, const juce::String& n) : StringParam (o, n, {}, false) {}

StatusParam::Stamp StatusParam::nextStamp() noexcept
{
    // One counter serves all StatusParam objects, and the first stamp given is 1. Relaxed order is
    // enough, as only the counter's own sequence matters.
    static std::atomic<Stamp> sent { 0 };
    return sent.fetch_add (1, std::memory_order_relaxed) + 1;
}

bool StatusParam::isForStatusLine (const juce::String& t)
{
    return t.startsWith ("Flash:") || t.startsWith ("Timeout:");
}

void StatusParam::setValueX (const juce::String& t, bool force)
{
    // The stamp is taken before the lock, so a later sender may get the lock first; setSent sorts
    // that out by comparing stamps.
    setSent (t, force, nextStamp());
}

void StatusParam::setSent (const juce::String& t, bool force, Stamp stamp)
{
    {
        const std::lock_guard hold (sentLock);
        // An empty text shows nothing and leaves what waits for an editor.
        auto* kind = t.isEmpty() ? nullptr : isForStatusLine (t) ? &line : &box;
        // A message older than the stored one of its kind is dropped even when forced. Without
        // force, so is a repeat of the current text.
        if ((kind != nullptr && stamp < kind->stamp) || (! force && t == text))
            return;
        // The two kinds are stored apart, so a status line message does not replace a box text
        // still waiting to be seen.
        if (kind != nullptr)
            *kind = { t, stamp };
        text = t;
        textStamp = stamp;
    }
    // Sent after the lock is released, because an observer may call current() or markSeen(), which
    // take it too.
    notify (obsValueChanged);
}

void StatusParam::sendAfterUnseen (const juce::String& t)
{
    if (t.isEmpty() || isForStatusLine (t))
        return;
    {
        const std::lock_guard hold (sentLock);
        const auto stamp = nextStamp();
        // An unseen box text is kept and the new one added after a blank line: "A" waiting and "B"
        // sent give both under a new stamp, so marking the old stamp as seen leaves them waiting.
        const bool waiting = box.stamp > seenUpTo && box.text.isNotEmpty();
        const auto joined = waiting ? box.text + "\n\n" + t : t;
        // If the joined text grows beyond kMostWaiting, the older part is given up and only the
        // new text waits.
        box = { joined.length() <= kMostWaiting ? joined : t, stamp };
        text = box.text;
        textStamp = stamp;
    }
    notify (obsValueChanged);
}

StatusParam::Sent StatusParam::current() const
{
    // Text and stamp are copied under one lock, so they belong to the same message.
    const std::lock_guard hold (sentLock);
    return { text, textStamp };
}

StatusParam::Sent StatusParam::newestForStatusLine() const
{
    const std::lock_guard hold (sentLock);
    return line;
}

StatusParam::Sent StatusParam::unseenBox() const
{
    const std::lock_guard hold (sentLock);
    // Gives a default Sent once the box has been marked as seen; the status line message, by
    // contrast, is returned whether seen or not.
    return box.stamp > seenUpTo ? box : Sent();
}

void StatusParam::markSeen (Stamp stamp)
{
    const std::lock_guard hold (sentLock);
    // The mark only moves forward: with 7 already seen, a late call with 5 leaves it at 7 and does
    // not bring an old text back.
    seenUpTo = std::max (seenUpTo, stamp);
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
    // The numeric value says nothing about the text, so there is nothing to convert; getDispVal
    // supplies the display form.
    return {};
}
