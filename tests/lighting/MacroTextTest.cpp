/*
 * Pins down how macro text is split into words, turned into commands and timed. Text is read line
 * by line: the first word picks the command and the words after it fill that command's fields. A
 * time is kept as read and becomes samples only once a tempo and a sample rate are supplied, so
 * parsing needs neither. Bad input ends in zeros, empty words or skipped lines, and the cases fix
 * which of these applies where.
 */
#include "lighting/MacroText.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>

TEST (MacroTimeText, FormsInSamples)
{
    struct Case
    {
        const char* text;
        float tempo;
        int rate;
        int samples;
    };
    // A third clock field counts thirtieths of a second: 0:01:15 is 1 + 15/30 = 1.5 s, or 72000
    // samples at 48000. The slash form follows the tempo: 2/2 is 8.5 beats, two bars of four plus
    // half a beat, so going from 120 to 60 doubles 204000 to 408000. "1:" lacks its second number
    // and falls back to plain seconds.
    const Case cases[] = {
        { "1:30", 120, 48000, 4320000 },
        { "0:01:15", 120, 48000, 72000 },
        { "2/2", 120, 48000, 204000 },
        { "2/2", 60, 48000, 408000 },
        { "0.5", 120, 48000, 24000 },
        { "abc", 120, 48000, 0 },
        { "", 120, 48000, 0 },
        // The first form whose numbers all read wins; what follows them is ignored.
        { "1:30:x", 120, 48000, 4320000 },
        { "1:", 120, 48000, 48000 },
        { "3s", 120, 44100, 132300 },
        { " 0:2", 120, 44100, 88200 },
        { "2.5\r", 120, 48000, 120000 },
        { "1e-3", 120, 48000, 48 },
        { "-0.5", 120, 48000, -24000 },
        // Overflowing numbers stop at the largest int instead of wrapping.
        { "99999999999:0", 120, 48000, INT_MAX },
        { "0:0:99999999999", 120, 48000, INT_MAX },
        { "1e30", 120, 48000, INT_MAX },
        { "1e999", 120, 48000, INT_MAX },
        { "-1e999", 120, 48000, INT_MIN },
        { "inf", 120, 48000, 0 },
        { "nan", 120, 48000, 0 },
        { "5000/0", 1, 48000, INT_MAX },
    };
    for (const auto& c : cases)
        EXPECT_EQ (STR2SAMPLES (c.tempo, c.rate, c.text), c.samples) << '"' << c.text << "\" at " << c.tempo;
}

TEST (MacroTimeText, NumbersReadTheSameInAnyLocale)
{
    // A later setlocale call may overwrite the string returned here, so the name is copied before
    // the locale changes.
    const std::string saved = std::setlocale (LC_NUMERIC, nullptr);
    // A locale with a decimal comma, where the machine has one; the C locale otherwise.
    std::setlocale (LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ (STR2SAMPLES (120, 48000, "0.5"), 24000);
    EXPECT_FLOAT_EQ (readMacroFloat ("0.25"), 0.25f);
    // The locale belongs to the whole process and would leak into later tests. The checks above
    // use EXPECT, so a failed one still reaches this line.
    std::setlocale (LC_NUMERIC, saved.c_str());
}

TEST (MacroText, LinesWordsAndCodes)
{
    const auto parsed = parseMacroText ("fade 128 Intensity\n"
                                        "FADE   255\n"          // command words in any case, runs of spaces
                                        "\n"                    // empty lines and unknown words are skipped
                                        "color Red\n"
                                        " fade 10\n"            // a leading space: no command word
                                        "colour Red\r\n"        // the carriage return stays in the label
                                        "gobo Star Wheel\n"
                                        "wait 2/2\n"
                                        "zone Stage Left\n"
                                        "run sub.txt\n"
                                        "osc Ch1 triangle 0.5 1:00 0.25\n"
                                        "osc Ch2 off\n"
                                        "pan abc\n"
                                        "tilt 64");             // no final line feed
    // Fourteen lines less the empty one, "color" and the indented one leave eleven. ASSERT ends
    // the test on a mismatch, because the checks below index up to c[10].
    ASSERT_EQ (parsed.commands.size(), 11u);
    EXPECT_TRUE (parsed.hasWait);
    const auto& c = parsed.commands;

    EXPECT_EQ (c[0].code, MacroCode::fade);
    EXPECT_EQ (c[0].value, 128);
    EXPECT_EQ (c[0].target, "Intensity");
    EXPECT_FALSE (c[0].targetIsValue);
    EXPECT_EQ (c[1].value, 255);
    // Without a third word the target becomes "Value", and the flag tells this case from a fade
    // that names its target.
    EXPECT_EQ (c[1].target, "Value");
    EXPECT_TRUE (c[1].targetIsValue);
    EXPECT_EQ (c[2].code, MacroCode::colour);
    EXPECT_EQ (c[2].label, "Red\r");
    EXPECT_EQ (c[3].code, MacroCode::gobo);
    EXPECT_EQ (c[3].label, "Star");
    EXPECT_EQ (c[3].target, "Wheel");
    EXPECT_EQ (c[4].code, MacroCode::wait);
    EXPECT_EQ (c[4].time.samples (120, 48000), 204000);
    EXPECT_EQ (c[5].code, MacroCode::zone);
    EXPECT_EQ (c[5].label, "Stage");
    EXPECT_EQ (c[6].code, MacroCode::run);
    EXPECT_EQ (c[6].label, "sub.txt");
    EXPECT_EQ (c[7].code, MacroCode::osc);
    EXPECT_EQ (c[7].label, "Ch1");
    EXPECT_TRUE (c[7].oscOn);
    EXPECT_EQ (c[7].oscWave, 2);
    EXPECT_FLOAT_EQ (c[7].level, 0.5f);
    EXPECT_EQ (c[7].time.samples (120, 48000), 60 * 48000);
    EXPECT_FLOAT_EQ (c[7].phase, 0.25f);
    EXPECT_FALSE (c[8].oscOn);
    EXPECT_EQ (c[9].code, MacroCode::pan);
    // A word that is no number reads as 0, and the command stays in the list.
    EXPECT_EQ (c[9].value, 0);
    EXPECT_EQ (c[10].code, MacroCode::tilt);
    EXPECT_EQ (c[10].value, 64);
}

TEST (MacroText, WordSplittingEdges)
{
    struct Case
    {
        std::string line;
        // Slots a case leaves out are empty strings. The loop compares all six, so a surplus word
        // fails too.
        std::array<std::string, 6> words;
    };
    // A seventh word is dropped. The explicit length of 10 keeps the text behind the zero byte in
    // the string, which shows that splitting stops at that byte.
    const Case cases[] = {
        { "a b c d e f g", { "a", "b", "c", "d", "e", "f" } },
        { "a\tb c", { "a\tb", "c" } },            // only a space ends a word
        { "a \t b", { "a", "b" } },               // any white space separates
        { "a b\r", { "a", "b\r" } },
        { " a b", {} },
        { "", {} },
        { std::string ("fade 2\0 55", 10), { "fade", "2" } },
    };
    for (const auto& c : cases)
    {
        const auto words = splitMacroLine (c.line);
        for (size_t i = 0; i < words.size(); ++i)
            EXPECT_EQ (std::string (words[i]), c.words[i]) << '"' << c.line << "\" word " << i;
    }
}

TEST (MacroText, WaitsForEveryWaitAndOnlyThen)
{
    EXPECT_FALSE (parseMacroText ("fade 1\nrun x\n").hasWait);
    // The command word alone sets the flag, even though "x" is no time.
    EXPECT_TRUE (parseMacroText ("WAIT x").hasWait);
    EXPECT_TRUE (parseMacroText ("").commands.empty());
    EXPECT_TRUE (parseMacroText ("\n\n\r\n").commands.empty());
}
