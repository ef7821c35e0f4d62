#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CompoundModule;

// Reading algorithm texts: the header line, the lines and fields of the pipe-separated versions,
// and the numbers of both forms.
namespace algorithm_text
{
// Each byte is one character (ISO 8859-1).
juce::String fromLatin1 (std::string_view bytes);

// C atoi: leading blanks, an optional sign, digits; anything else gives 0. Saturates at the int range.
int32_t toInt (std::string_view s);
// A decimal number (optional sign, fraction and exponent) at the start of s, else 0. The result is
// always finite: magnitudes beyond the float range become the largest float.
float toFloat (std::string_view s);

// The lines of a text, split at line feeds, each without a trailing carriage return, read from a
// position. Copies share the split text and keep their own position.
class Lines
{
public:
    explicit Lines (std::string_view text);

    // The next line, or false at the end of the text.
    bool next (std::string_view& line);
    // A copy that reads on from line index (0 = the first line).
    Lines from (size_t index) const;
    size_t size() const { return lines->size(); }
    std::string_view operator[] (size_t index) const { return (*lines)[index]; }

private:
    std::shared_ptr<const std::vector<std::string_view>> lines;
    size_t pos = 0;
};

// One field read by a scan pattern.
struct Field
{
    int32_t i = 0;
    float f = 0.0f;
    std::string text;
};

// The fields of one line read with a scanf-like pattern of %d, %f, %c, %[^|\n] and literal
// characters (a blank in the pattern skips any blanks). Reading stops at the first field that does
// not match; count is the number of fields read. Fields are numbered from 1.
struct Scan
{
    static constexpr int kMaxFields = 16;

    int count = 0;
    std::array<Field, kMaxFields + 1> fields {};

    bool has (int n) const { return count >= n; }
    int32_t i (int n) const { return fields[(size_t) n].i; }
    float f (int n) const { return fields[(size_t) n].f; }
    juce::String text (int n) const { return fromLatin1 (fields[(size_t) n].text); }
};

Scan scan (std::string_view line, std::string_view pattern);

// The first line "V|" and a version.
struct Header
{
    bool valid = false;
    int32_t version = 0;
};

// Reads the first line (at most 9999 characters, one trailing carriage return dropped) with
// "%[^|\n]|%d"; valid when both fields are read and the first is exactly "V".
Header readHeader (std::string_view text);
} // namespace algorithm_text

// Builds the root compound from an algorithm text: empties it, reads the header, stores the version
// as algorithmVersion and runs the loader of that version (3: loadV3; 4 to 7: loadV4; 8: loadV8;
// 9 to 12: loadV10; 13: loadV13) with the root's own name. On success the root gets postLoad and
// notifies obsGraphLoaded. A bad header, any other version (0 to 2 included) or a failed loader
// returns false with a text in error; the caller then discards the root.
bool loadAlgorithm (CompoundModule& root, const std::string& text, std::string& error);
