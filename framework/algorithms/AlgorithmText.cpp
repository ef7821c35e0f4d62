/*
 * Splits algorithm texts into lines, fields and numbers, and starts the loader that matches the
 * text's version. loadAlgorithm empties the root, has readHeader scan the first line, picks the
 * loader and finishes a successful load with postLoad and a notification. Lines holds views into
 * the text it was given, so that text must outlive it and its copies, whereas the text fields of a
 * Scan are copies. The number readers move the caller's position only on success; scan stops at
 * the first mismatch, and toInt and toFloat turn a failure into 0.
 */
#include "framework/algorithms/AlgorithmText.h"

#include "framework/graph/CompoundModule.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>

namespace algorithm_text
{
namespace
{
bool isBlank (char c)
{
    // Spelling the characters out keeps the test independent of the locale and valid for negative
    // char values, which std::isspace does not accept.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

size_t skipBlanks (std::string_view s, size_t at)
{
    while (at < s.size() && isBlank (s[at]))
        ++at;
    return at;
}

// Reads an optionally signed run of digits at `at`; false when there is no digit.
bool readInt (std::string_view s, size_t& at, int32_t& out)
{
    // Work goes on in a copy of the position, so a failed read leaves `at` where it was.
    size_t p = at;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-'))
        negative = s[p++] == '-';
    if (p >= s.size() || ! isDigit (s[p]))
        return false;
    int64_t v = 0;
    // Capping at 2147483648 after each digit keeps v * 10 within 64 bits however long the run is.
    // The cap is one above INT32_MAX so that -2147483648 can still be reached; the clamp below
    // brings a positive 2147483648 down to 2147483647.
    for (; p < s.size() && isDigit (s[p]); ++p)
        v = std::min<int64_t> (v * 10 + (s[p] - '0'), (int64_t) INT32_MAX + 1);
    v = negative ? -v : v;
    out = (int32_t) std::clamp<int64_t> (v, INT32_MIN, INT32_MAX);
    at = p;
    return true;
}

// Reads a decimal number at `at`: sign, digits with an optional fraction (at least one digit),
// optional exponent. False when there is no number.
bool readFloat (std::string_view s, size_t& at, float& out)
{
    size_t p = at;
    const size_t start = p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-'))
        ++p;
    const size_t mantissa = p;
    // Digits on both sides of the point count together, so "5." and ".5" are numbers but "." is
    // not.
    size_t digits = 0;
    for (; p < s.size() && isDigit (s[p]); ++p)
        ++digits;
    if (p < s.size() && s[p] == '.')
        for (++p; p < s.size() && isDigit (s[p]); ++p)
            ++digits;
    if (digits == 0)
        return false;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E'))
    {
        // The exponent is taken only if a digit follows: "2e+" reads as 2 and leaves the position
        // at the "e".
        size_t e = p + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-'))
            ++e;
        if (e < s.size() && isDigit (s[e]))
        {
            for (; e < s.size() && isDigit (s[e]); ++e) {}
            p = e;
        }
    }

    double v = 0.0;
    // std::from_chars does not accept a leading plus, so the range starts after the sign, which is
    // applied further down.
    const auto result = std::from_chars (s.data() + mantissa, s.data() + p, v);
    // On a range error from_chars leaves v unchanged, so a value has to be chosen: "1e-999"
    // becomes 0 and "1e999" becomes DBL_MAX, later clamped to FLT_MAX.
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large or too small: which one shows in the exponent's sign.
        const auto exponentAt = s.substr (mantissa, p - mantissa).find_first_of ("eE");
        const bool tiny = exponentAt != std::string_view::npos && s[mantissa + exponentAt + 1] == '-';
        v = tiny ? 0.0 : DBL_MAX;
    }
    if (s[start] == '-')
        v = -v;
    // Clamping comes before the cast because converting a double outside the float range is
    // undefined.
    out = (float) std::clamp (v, (double) -FLT_MAX, (double) FLT_MAX);
    at = p;
    return true;
}
} // namespace

juce::String fromLatin1 (std::string_view bytes)
{
    std::string utf8;
    utf8.reserve (bytes.size());
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and pass
    // the ASCII test.
    for (unsigned char c : bytes)
    {
        if (c < 0x80)
        {
            utf8 += (char) c;
        }
        else
        {
            // The top two bits go into the lead byte and the lower six into the second: 0xE9
            // becomes 0xC3 0xA9.
            utf8 += (char) (0xC0 | (c >> 6));
            utf8 += (char) (0x80 | (c & 0x3F));
        }
    }
    return juce::String::fromUTF8 (utf8.data(), (int) std::min<size_t> (utf8.size(), INT_MAX));
}

int32_t toInt (std::string_view s)
{
    size_t at = skipBlanks (s, 0);
    int32_t v = 0;
    // Whatever follows the digits is ignored, so " 12abc" gives 12.
    return readInt (s, at, v) ? v : 0;
}

float toFloat (std::string_view s)
{
    size_t at = skipBlanks (s, 0);
    float v = 0.0f;
    return readFloat (s, at, v) ? v : 0.0f;
}

Lines::Lines (std::string_view text)
{
    auto split = std::make_shared<std::vector<std::string_view>>();
    size_t start = 0;
    // A final line feed adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
    // "a", "" and "b".
    while (start < text.size())
    {
        auto end = text.find ('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr (start, end - start);
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);
        split->push_back (line);
        start = end + 1;
    }
    lines = std::move (split);
}

bool Lines::next (std::string_view& line)
{
    if (pos >= lines->size())
        return false;
    line = (*lines)[pos++];
    return true;
}

Lines Lines::from (size_t index) const
{
    Lines copy = *this;
    // An index past the end is allowed; next then returns false straight away.
    copy.pos = index;
    return copy;
}

// Walks the pattern and the line side by side. With the header pattern, "V|13" gives the fields
// "V" and 13 and a count of 2, while "V|x" stops with a count of 1. A mismatch in literal
// characters after the last field does not show in the count.
Scan scan (std::string_view line, std::string_view pattern)
{
    Scan out;
    size_t at = 0;
    // Each branch advances p by the length of what it handled. The limit on count keeps the index
    // count + 1 within the array.
    for (size_t p = 0; p < pattern.size() && out.count < Scan::kMaxFields;)
    {
        const char c = pattern[p];
        if (isBlank (c))
        {
            at = skipBlanks (line, at);
            ++p;
            continue;
        }
        if (c != '%')
        {
            if (at >= line.size() || line[at] != c)
                break;
            ++at;
            ++p;
            continue;
        }

        auto& field = out.fields[(size_t) out.count + 1];
        const std::string_view conversion = pattern.substr (p + 1);
        if (conversion.starts_with ("d"))
        {
            // Numbers skip leading blanks by themselves; %c and the text field take blanks as
            // content.
            at = skipBlanks (line, at);
            if (! readInt (line, at, field.i))
                break;
            p += 2;
        }
        else if (conversion.starts_with ("f"))
        {
            at = skipBlanks (line, at);
            if (! readFloat (line, at, field.f))
                break;
            p += 2;
        }
        else if (conversion.starts_with ("c"))
        {
            if (at >= line.size())
                break;
            // The cast to int8_t makes bytes from 0x80 up negative: 0xE9 gives -23.
            field.i = (int8_t) line[at++];
            p += 2;
        }
        else if (constexpr std::string_view textField = "[^|\n]"; conversion.starts_with (textField))
        {
            // When no delimiter is left, npos is cut down to the line's end. An empty field ends
            // the scan, so in "a||3" nothing after the first bar is read as a field.
            const size_t end = std::min (line.find_first_of ("|\n", at), line.size());
            if (end == at)
                break;
            field.text.assign (line.substr (at, end - at));
            at = end;
            p += 1 + textField.size();
        }
        else
        {
            jassertfalse; // a pattern of this file uses an unknown conversion
            break;
        }
        ++out.count;
    }
    return out;
}

Header readHeader (std::string_view text)
{
    constexpr size_t kMaxLine = 9999;
    // Without a line feed, find returns npos and the minimum picks the length limit.
    auto line = text.substr (0, std::min (text.find ('\n'), kMaxLine));
    if (! line.empty() && line.back() == '\r')
        line.remove_suffix (1);
    const auto fields = scan (line, "%[^|\n]|%d");
    return { fields.has (2) && fields.fields[1].text == "V", fields.i (2) };
}
} // namespace algorithm_text

bool loadAlgorithm (CompoundModule& root, const std::string& text, std::string& error)
{
    // The root is emptied before the header is checked, so even a bad header leaves it without its
    // former modules.
    root.deleteAllModules();
    const auto header = algorithm_text::readHeader (text);
    if (! header.valid)
    {
        error = "The algorithm text does not start with a line \"V|\" and a version.";
        return false;
    }
    root.algorithmVersion = header.version;

    // The loaders up to version 12 work on this copy, which keeps the caller's text unchanged
    // whatever they do to it.
    std::string textCopy = text;
    const std::string name = root.name.toStdString();
    bool loaded = false;
    switch (header.version)
    {
        case 3: loaded = root.loadV3 (textCopy, name, error); break;
        case 4: case 5: case 6: case 7: loaded = root.loadV4 (textCopy, name, error); break;
        case 8: loaded = root.loadV8 (textCopy, name, error); break;
        case 9: case 10: case 11: case 12: loaded = root.loadV10 (textCopy, name, error); break;
        case 13: loaded = root.loadV13 (text, name, error); break;
        default:
            error = "Algorithm version " + std::to_string (header.version) + " is not supported.";
            return false;
    }
    if (! loaded)
        return false;
    root.postLoad();
    root.notify (obsGraphLoaded);
    return true;
}
