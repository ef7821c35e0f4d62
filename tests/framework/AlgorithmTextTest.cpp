/*
 * Checks the helpers that take algorithm text apart, on literal inputs: scanning fields by a
 * scanf-like pattern, reading numbers leniently, recognising the version header and splitting
 * lines. The tests share no state, and the table rows print their own text on failure, so a
 * failing row can be read by itself.
 */
#include "framework/algorithms/AlgorithmText.h"

#include <cfloat>
#include <gtest/gtest.h>

using namespace algorithm_text;

TEST (AlgorithmText, ScanStopsAtTheFirstFieldThatDoesNotMatch)
{
    struct Case
    {
        const char* line;
        const char* pattern;
        // Fields converted before the first mismatch; literal characters don't count, so "IM|4"
        // gives 1.
        int count;
    };
    const Case cases[] = {
        { "12|-3|name", "%d|%d|%[^|\n]", 3 },
        { "12| 7|x", "%d|%d|%[^|\n]", 3 },  // %d skips blanks
        { "12||x", "%d|%d|%[^|\n]", 1 },    // an empty field matches nothing
        { "12|a|x", "%d|%d|%[^|\n]", 1 },
        { "0.5|1e3|.25|-2.", "%f|%f|%f|%f", 4 },
        { "nan|1", "%f|%d", 0 },            // decimal numbers only
        { "name|1|2|", "%[^|\n]|%d|%d\n", 3 },
        { "IM|4", "IM|%d", 1 },
        { "IS|4", "IM|%d", 0 },
        { "a|b", "%[^|\n]|%c", 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (scan (c.line, c.pattern).count, c.count) << c.line;

    // Fields are numbered from 1 in pattern order.
    const auto f = scan ("-7|2.5|x y|\xFF", "%d|%f|%[^|\n]|%c");
    EXPECT_EQ (f.i (1), -7);
    EXPECT_FLOAT_EQ (f.f (2), 2.5f);
    EXPECT_EQ (f.text (3), "x y");
    EXPECT_EQ (f.i (4), -1); // the character's byte as a signed number
}

TEST (AlgorithmText, NumbersOfBothForms)
{
    EXPECT_EQ (toInt (" 42abc"), 42);
    EXPECT_EQ (toInt ("10.0"), 10);
    EXPECT_EQ (toInt ("x1"), 0);
    // Out-of-range integers saturate at the int32 limits instead of wrapping.
    EXPECT_EQ (toInt ("99999999999"), INT32_MAX);
    EXPECT_EQ (toInt ("-99999999999"), INT32_MIN);
    EXPECT_FLOAT_EQ (toFloat ("1.0416699647903442383"), 1.0416699647903442383f);
    EXPECT_FLOAT_EQ (toFloat ("9.5367431640625e-07"), 9.5367431640625e-07f);
    // Overflow gives the largest finite float, so no infinity comes out; the word "inf" is not a
    // number here and reads 0.
    EXPECT_EQ (toFloat ("1e999"), FLT_MAX);
    EXPECT_EQ (toFloat ("-1e999"), -FLT_MAX);
    EXPECT_EQ (toFloat ("1e-999"), 0.0f);
    EXPECT_EQ (toFloat ("inf"), 0.0f);
    EXPECT_EQ (toFloat (""), 0.0f);
}

TEST (AlgorithmText, HeaderLine)
{
    struct Case
    {
        const char* text;
        bool valid;
        int version;
    };
    const Case cases[] = {
        { "V|13\n<Oru4/>", true, 13 }, { "V|7\r\nN|x", true, 7 }, { "V|-2", true, -2 },
        { "v|13", false, 0 },          { "V 13", false, 0 },      { "V|", false, 0 },
        { "", false, 0 },              { "VV|13", false, 0 },
    };
    for (const auto& c : cases)
    {
        const auto h = readHeader (c.text);
        EXPECT_EQ (h.valid, c.valid) << c.text;
        // The version is compared for valid headers only; the 0 in the other rows is a filler.
        if (c.valid)
            EXPECT_EQ (h.version, c.version) << c.text;
    }
}

TEST (AlgorithmText, LinesDropOneTrailingCarriageReturn)
{
    // "b\r\r" keeps one of its two carriage returns, the empty line is delivered, and "last"
    // counts without a newline.
    Lines lines ("a\r\nb\r\r\n\nlast");
    std::vector<std::string> read;
    std::string_view line;
    while (lines.next (line))
        read.emplace_back (line);
    EXPECT_EQ (read, (std::vector<std::string> { "a", "b\r", "", "last" }));
}
