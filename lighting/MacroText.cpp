/*
 * Turns macro text into commands that are ready to play: parseMacroText cuts the text into lines,
 * splitMacroLine cuts a line into six words, and the command word decides which reader each
 * argument goes through. Times keep their written form, because bars depend on the tempo;
 * TimeText::samples converts them later. Sums that could leave the int range end in saturatedInt.
 * Nothing here keeps state between calls, so the functions can be called in any order.
 */
#include "lighting/MacroText.h"

#include "framework/algorithms/AlgorithmText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int32_t intMax = std::numeric_limits<int32_t>::max();
constexpr int32_t intMin = std::numeric_limits<int32_t>::min();

// White space as the C library's isspace tells it in the "C" locale.
bool isBlank (char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The caller must test known before using the result: an unknown word also returns zone, which is
// a real command.
MacroCode codeOf (std::string_view word, bool& known) noexcept
{
    // In the order of MacroCode's values, because the index of the match is cast to the code.
    static constexpr std::string_view words[] = { "run", "zone", "fade", "pan", "tilt", "colour", "gobo", "wait", "osc" };
    known = false;
    // "colour" and "square"-length words of six letters are the longest that can match; leaving
    // here also keeps the copy below inside its eight bytes.
    if (word.size() > 6)
        return MacroCode::zone;
    char lower[8] = {};
    for (size_t i = 0; i < word.size(); ++i)
        lower[i] = (word[i] >= 'A' && word[i] <= 'Z') ? (char) (word[i] - 'A' + 'a') : word[i];
    const std::string_view w (lower, word.size());
    for (size_t i = 0; i < std::size (words); ++i)
        if (w == words[i])
        {
            known = true;
            return (MacroCode) i;
        }
    return MacroCode::zone;
}

// Shapes are compared as written, so "Square" gives 0, as do "off" and a missing word; oscOn is
// what tells "off" apart.
int32_t waveOf (std::string_view shape) noexcept
{
    if (shape == "square")
        return 1;
    if (shape == "triangle")
        return 2;
    if (shape == "sawup" || shape == "sawdown")
        return 3;
    return 0;
}
} // namespace

//==============================================================================
TimeText TimeText::parse (std::string_view text)
{
    using algorithm_text::scan;
    TimeText t;
    // The longest form goes first, since "1:30:15" also begins like "m:s" and like a plain number.
    // The exact count sends "1:30" on to the next pattern.
    if (const auto f = scan (text, "%d:%d:%d"); f.count == 3)
        t = { Form::minutesSecondsFrames, f.i (1), f.i (2), f.i (3) };
    else if (const auto g = scan (text, "%d:%d"); g.count == 2)
        t = { Form::minutesSeconds, g.i (1), g.i (2) };
    else if (const auto h = scan (text, "%d/%d"); h.count == 2)
        t = { Form::barsSixteenths, h.i (1), h.i (2) };
    else if (const auto k = scan (text, "%f"); k.count == 1)
        t.form = Form::seconds, t.secondsValue = k.f (1);
    return t;
}

int TimeText::samples (float tempo, int sampleRate) const noexcept
{
    const double rate = (double) sampleRate;
    switch (form)
    {
        case Form::minutesSecondsFrames:
        {
            // The frame part is cut to whole samples before it is added. "1:30:15" at 48000 gives
            // 90 * 48000 + 24000 = 4344000.
            const float frames = std::trunc ((float) sampleRate * 0.033333335f * (float) third);
            return saturatedInt (rate * ((double) first * 60.0 + (double) second) + (double) frames);
        }
        case Form::minutesSeconds:
            return saturatedInt (rate * ((double) first * 60.0 + (double) second));
        case Form::barsSixteenths:
        {
            // Samples in a quarter note, so a sixteenth is a quarter of it. At 120 beats per
            // minute and 48000 a beat is 24000, and "2/3" gives 18000 + 192000 = 210000.
            const float beat = (float) sampleRate * 60.0f / tempo;
            return saturatedInt ((double) second * (double) beat * 0.25 + 4.0 * (double) first * (double) beat);
        }
        case Form::seconds:
            // The product is formed in float and only then widened, so very long times are rounded
            // to float precision. "1.5" at 48000 gives 72000.
            return saturatedInt ((double) ((float) sampleRate * secondsValue));
        case Form::none:
            break;
    }
    return 0;
}

int STR2SAMPLES (float tempo, int sampleRate, const std::string& text)
{
    return TimeText::parse (text).samples (tempo, sampleRate);
}

int32_t readMacroInt (std::string_view text)
{
    return algorithm_text::toInt (text);
}

float readMacroFloat (std::string_view text)
{
    return algorithm_text::toFloat (text);
}

int32_t saturatedInt (double v) noexcept
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it. The
    // limits are tested first for the same reason: a double outside the int range must not be
    // cast.
    if (std::isnan (v))
        return 0;
    if (v >= (double) intMax)
        return intMax;
    if (v <= (double) intMin)
        return intMin;
    return (int32_t) v;
}

//==============================================================================
std::array<std::string_view, 6> splitMacroLine (std::string_view line) noexcept
{
    std::array<std::string_view, 6> words {};
    // Without a NUL, find gives npos and substr keeps the whole line.
    line = line.substr (0, line.find ('\0'));
    size_t pos = 0;
    for (size_t w = 0; w < words.size(); ++w)
    {
        // Blanks are not skipped before the first word, so " fade 10" has an empty command word
        // and no arguments.
        if (w > 0)
            while (pos < line.size() && isBlank (line[pos]))
                ++pos;
        // Only a space ends a word, although other white space is skipped before one: "fade\t10"
        // with a tab is a single word and matches no command.
        const size_t end = std::min (line.find (' ', pos), line.size());
        if (end == pos)
            break;
        words[w] = line.substr (pos, end - pos);
        pos = end;
    }
    return words;
}

ParsedMacroText parseMacroText (std::string_view text)
{
    ParsedMacroText parsed;
    size_t pos = 0;
    while (pos < text.size())
    {
        // A last line without a line feed ends at the end of the text; pos then passes the size
        // and the loop stops.
        const size_t end = std::min (text.find ('\n', pos), text.size());
        // The words are views into text. The command copies those it keeps into its own strings,
        // so the result may outlive the text.
        const auto words = splitMacroLine (text.substr (pos, end - pos));
        pos = end + 1;

        bool known = false;
        DmxCommand c;
        c.code = codeOf (words[0], known);
        if (! known)
            continue;
        // A missing parameter and a written "Value" end up the same: "fade 128" and "fade 128
        // Value" give equal commands. The comparison minds the case.
        const auto target = [&c] (std::string_view given) {
            c.target = given.empty() ? std::string ("Value") : std::string (given);
            c.targetIsValue = c.target == "Value";
        };
        switch (c.code)
        {
            case MacroCode::fade:
            case MacroCode::pan:
            case MacroCode::tilt:
                c.value = readMacroInt (words[1]);
                target (words[2]);
                break;
            case MacroCode::colour:
            case MacroCode::gobo:
                c.label = words[1];
                target (words[2]);
                break;
            case MacroCode::wait:
                c.time = TimeText::parse (words[1]);
                // Set even when the time cannot be read and the wait lasts 0 samples.
                parsed.hasWait = true;
                break;
            case MacroCode::osc:
                c.label = words[1];
                // Anything but "off" switches the oscillator on, a missing shape included, which
                // then gets wave 0.
                c.oscOn = words[2] != "off";
                c.oscWave = waveOf (words[2]);
                c.level = readMacroFloat (words[3]);
                c.time = TimeText::parse (words[4]);
                c.phase = readMacroFloat (words[5]);
                break;
            case MacroCode::run:
            case MacroCode::zone:
                c.label = words[1];
                break;
        }
        parsed.commands.push_back (std::move (c));
    }
    return parsed;
}
