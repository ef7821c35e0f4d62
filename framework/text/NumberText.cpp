/*
 * Parses numbers by hand or with std::from_chars, so the locale plays no part. The integer and
 * real readers share one step that skips blanks and a sign, then apply the sign themselves. The
 * float and attribute readers build on these two.
 */
#include "framework/text/NumberText.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>

namespace
{
// The position after leading blanks and an optional sign; negative tells the sign.
size_t skipBlanksAndSign (std::string_view s, bool& negative)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v'))
        ++i;
    negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    return i;
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

int textToInt (std::string_view text)
{
    bool negative = false;
    // Capping at INT_MAX + 1 after each digit keeps v * 10 far inside long long, yet leaves room
    // for INT_MIN: "-2147483648" reaches 2147483648 and is then negated.
    long long v = 0;
    for (size_t i = skipBlanksAndSign (text, negative); i < text.size() && isDigit (text[i]); ++i)
        v = std::min (v * 10 + (text[i] - '0'), (long long) INT_MAX + 1);
    return (int) std::clamp (negative ? -v : v, (long long) INT_MIN, (long long) INT_MAX);
}

std::optional<double> leadingReal (std::string_view text)
{
    bool negative = false;
    const size_t i = skipBlanksAndSign (text, negative);
    // from_chars would itself take a minus, "inf" or "nan"; requiring a digit or point here turns
    // down "--5" and "-inf".
    if (i >= text.size() || ! (isDigit (text[i]) || text[i] == '.'))
        return std::nullopt;
    double v = 0.0;
    const auto r = std::from_chars (text.data() + i, text.data() + text.size(), v);
    if (r.ec != std::errc() || ! std::isfinite (v))
        return std::nullopt;
    return negative ? -v : v;
}

double textToReal (std::string_view text)
{
    return leadingReal (text).value_or (0.0);
}

float textToFloat (std::string_view text)
{
    // Clamped while still a double, since converting a value outside the float range is undefined:
    // 1e39 gives FLT_MAX.
    return (float) std::clamp (textToReal (text), (double) -FLT_MAX, (double) FLT_MAX);
}

int intAttribute (const juce::XmlElement& e, const char* name, int fallback)
{
    // The fallback covers absence only: an attribute present without a readable number gives 0.
    return e.hasAttribute (name) ? textToInt (e.getStringAttribute (name).toRawUTF8()) : fallback;
}

double realAttribute (const juce::XmlElement& e, const char* name, double fallback)
{
    return e.hasAttribute (name) ? textToReal (e.getStringAttribute (name).toRawUTF8()) : fallback;
}
