#include "framework/graph/TypedEntry.h"

#include "framework/text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// A label or a typed text taken apart: the name before a trailing number, and the number.
struct NamedNumber
{
    juce::String name;
    std::optional<double> number;
};

NamedNumber splitTrailingNumber (const juce::String& text)
{
    auto s = text.trim();
    if (s.endsWithChar ('%'))
        s = s.dropLastCharacters (1).trimEnd();
    int start = s.length(), dots = 0;
    while (start > 0 && (juce::CharacterFunctions::isDigit (s[start - 1]) || s[start - 1] == '.'))
        dots += s[--start] == '.' ? 1 : 0;
    if (start == s.length() || dots > 1)
        return { s, std::nullopt };
    // A sign belongs to the number where it stands alone before it ("-5", "Tilt -5", not "A-5").
    if (start > 0 && (s[start - 1] == '-' || s[start - 1] == '+')
        && (start == 1 || juce::CharacterFunctions::isWhitespace (s[start - 2])))
        --start;
    const auto number = leadingReal (s.substring (start).toRawUTF8());
    if (! number.has_value())
        return { s, std::nullopt };
    return { s.substring (0, start).trim(), number };
}
} // namespace

std::optional<int> entryForTypedText (const juce::StringArray& labels, int currentEntry, const juce::String& typed)
{
    const auto text = typed.trim();
    if (text.isEmpty())
        return std::nullopt;

    std::vector<NamedNumber> parts;
    parts.reserve ((size_t) labels.size());
    for (const auto& label : labels)
        parts.push_back (splitTrailingNumber (label));

    // A label without a number, by its own text.
    for (int i = 0; i < labels.size(); ++i)
        if (! parts[(size_t) i].number.has_value() && labels[i].trim().equalsIgnoreCase (text))
            return i;

    const auto wanted = splitTrailingNumber (text);
    if (! wanted.number.has_value())
        return std::nullopt;

    // The labels the number is read against: of the typed name, else of the current entry's.
    auto name = wanted.name;
    bool byName = name.isNotEmpty();
    if (! byName && currentEntry >= 0 && currentEntry < labels.size() && parts[(size_t) currentEntry].number.has_value())
    {
        name = parts[(size_t) currentEntry].name;
        byName = true;
    }
    std::vector<int> candidates;
    bool anyNumbered = false;
    for (int i = 0; i < labels.size(); ++i)
    {
        const auto& p = parts[(size_t) i];
        if (! p.number.has_value())
            continue;
        anyNumbered = true;
        if (! byName || p.name.equalsIgnoreCase (name))
            candidates.push_back (i);
    }

    const double x = *wanted.number;
    if (candidates.empty())
    {
        // Labels without numbers: a whole number is the entry's index.
        const bool whole = x == std::floor (x) && x >= 0.0 && x < (double) labels.size();
        if (! anyNumbered && wanted.name.isEmpty() && whole)
            return (int) x;
        return std::nullopt;
    }

    double lowest = *parts[(size_t) candidates.front()].number, highest = lowest;
    for (int i : candidates)
    {
        lowest = std::min (lowest, *parts[(size_t) i].number);
        highest = std::max (highest, *parts[(size_t) i].number);
    }
    if (x >= highest)
    {
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
            if (*parts[(size_t) *it].number == highest)
                return *it;
    }
    const double target = std::max (x, lowest);
    int best = candidates.front();
    double bestDistance = std::abs (*parts[(size_t) best].number - target);
    for (int i : candidates)
        if (const double d = std::abs (*parts[(size_t) i].number - target); d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    return best;
}
