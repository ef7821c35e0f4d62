/*
 * Checks a parameter display that maps a value from an output range to a display range, shows it
 * as text in a chosen unit, reads typed text back and sends the value on. The tests set the unit
 * and ranges first, then the value or a typed text, and compare the text or the stored value.
 * Sending is seen only after a tick of the root, which hands the latest value to the sink. With
 * "Time" synced to the host, texts and sent values become note lengths at the host's tempo. That
 * sync flag, rdSyncToHost, is shared by all displays.
 */
#include "ControlFixtures.h"

#include "framework/graph/HostInfo.h"
#include "framework/graph/TypedParams.h"
#include "modules/RangeDisplay.h"
#include "support/AllocationCount.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using namespace ctltest;

namespace
{
struct RangeTest : ::testing::Test
{
    // The order of these members matters: the display is made in the root, and the sink is
    // attached to the display.
    Root r;
    RangeDisplay* d = r.make<RangeDisplay> (RangeDisplay::kModuleId);
    LastBlock* sink = r.sinkOf (d);

    RangeTest()
    {
        rdSyncToHost = false;
        d->postLoad(); // as after loading a graph
    }
    // The flag outlives the fixture, so it is cleared here as well; otherwise a test that ends
    // synced would change the texts of later ones.
    ~RangeTest() override { rdSyncToHost = false; }

    // Takes the module as an argument because one test sets up two displays.
    static void setUnit (RangeDisplay* m, const char* unit)
    {
        m->units->setEnumVal (m->units->entries.indexOf (unit), obsValueChanged);
    }
    void ranges (float outLo, float outHi, float dispLo, float dispHi)
    {
        d->outMinParam->setVal (outLo, obsValueChanged);
        d->outMaxParam->setVal (outHi, obsValueChanged);
        d->dispMinParam->setVal (dispLo, obsValueChanged);
        d->dispMaxParam->setVal (dispHi, obsValueChanged);
    }
    void sync (bool on) { d->hostSync->setEnumVal (on ? 1 : 0, obsValueChanged); }
    juce::String text() { return d->value->getDispVal (false); }
};
} // namespace

TEST_F (RangeTest, Texts)
{
    struct Row
    {
        const char* unit;
        float outLo, outHi, dispLo, dispHi;
        float value;
        const char* text;
    };
    // The value is mapped first, then formatted. "Int" cuts toward zero: 57 on -10..0 is -4.3 and
    // shows "-4", and -0.01 shows "0" without a sign. "Time" and plain "Hertz" cut too, so 999.6
    // shows "999ms". 9998.5 Hz still has two decimals and rounds up to "10.00 kHz", while 9999 has
    // one. "Percent" is the share of the output range, 50 of 200, and ignores the display range.
    const Row rows[] = {
        { "Float", 0, 100, 0, 1, 50, "0.500" },
        { "Float", 0, 100, 0, 20, 50, "10.0" },
        { "Float", 0, 100, 0, 10, 50, "5.00" },
        { "Float", 0, 100, -2, 0, 50, "-1.000" },
        { "Int", 0, 100, 0, 10, 57, "5" },
        { "Int", 0, 100, -10, 0, 57, "-4" },
        { "Int", 0, 100, -1, 0, 99, "0" },
        { "Time", 0, 20000, 0, 20000, 999.6f, "999ms" },
        { "Time", 0, 20000, 0, 20000, 1500, "1.50s" },
        { "Time", 0, 20000, 0, 20000, 12000, "12.0s" },
        { "Decibels", 0, 1, -60, 0, 0.5f, "-30.0 dB" },
        { "Hertz", 0, 20000, 0, 20000, 9998.5f, "10.00 kHz" },
        { "Hertz", 0, 20000, 0, 20000, 9999, "10.0 kHz" },
        { "Hertz", 0, 20000, 0, 20000, 440.7f, "440 Hz" },
        { "Percent", 0, 200, 5, 7, 50, "25%" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.unit << " " << row.value);
        setUnit (d, row.unit);
        ranges (row.outLo, row.outHi, row.dispLo, row.dispHi);
        d->value->setVal (row.value, obsValueChanged);
        EXPECT_EQ (text(), row.text);
    }
    // Set on the value itself, past the units parameter, to reach a unit number that has no
    // format.
    d->value->unit = 6;
    EXPECT_EQ (text(), "---");
}

TEST_F (RangeTest, PercentFollowsTheCurveOnlyWhenShown)
{
    setUnit (d, "Percent");
    ranges (0, 100, 0, 1);
    // With this curve 25 of 100 shows as 63%, but a typed 25 is stored as 25: the curve is not
    // undone on entry.
    d->value->curve = 1;
    d->value->setVal (25, obsValueChanged);
    EXPECT_EQ (text(), "63%");
    d->value->setDispVal ("25");
    EXPECT_EQ (d->value->getUnmodulatedVal(), 25.0f);
}

// Typed text: the first number, read in the C locale whatever the process uses; no finite number
// counts as 0; with no display range to map from the value stays.
TEST_F (RangeTest, TextEntry)
{
    struct Row
    {
        const char* unit;
        float dispLo, dispHi;
        const char* typed;
        float value;
    };
    // The number is mapped back from the display range to 0..100. An empty text counts as 0, which
    // on -1..1 lies in the middle and gives 50. "Int" cuts before mapping, so "7.9" becomes 7 and
    // then 70, and a number too large for an integer counts as 0. "Percent" needs no display
    // range, so 5..5 does not stop it.
    const Row rows[] = {
        { "Float", 0, 1, "0.25", 25 },
        { "Float", 0, 1, "  +0.5 units", 50 },
        { "Float", 0, 10, "2.5e0", 25 },
        { "Float", 0, 1, "nan", 0 },
        { "Float", 0, 1, "inf", 0 },
        { "Float", 0, 1, "1e999", 0 },
        { "Float", 0, 1, "", 0 },
        { "Float", 0, 1, "-", 0 },
        { "Float", -1, 1, "", 50 },
        { "Int", 0, 10, "7.9", 70 },
        { "Int", 0, 10, "99999999999999999999", 0 },
        { "Time", 0, 1000, "1e3", 100 },
        { "Percent", 5, 5, "75", 75 },
        { "Float", 3, 3, "2", 33 }, // no display range: unchanged
    };
    ranges (0, 100, 0, 1);
    for (const char* locale : { "C", "de_DE.UTF-8" })
    {
        // Copied into a string because a later setlocale call may overwrite the text the pointer
        // refers to.
        const std::string before = std::setlocale (LC_ALL, nullptr);
        // German writes a decimal comma, so a reader that followed the process locale would stop
        // at the point in "0.25" and get 0.
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue; // that locale is not installed here
        for (const auto& row : rows)
        {
            SCOPED_TRACE (testing::Message() << locale << " " << row.unit << " '" << row.typed << "'");
            setUnit (d, row.unit);
            d->dispMinParam->setVal (row.dispLo, obsValueChanged);
            d->dispMaxParam->setVal (row.dispHi, obsValueChanged);
            // 33 is the expected result of the last row only, so in the other rows a text that was
            // ignored shows up as a failure.
            d->value->setVal (33, obsValueChanged);
            d->value->setDispVal (row.typed);
            EXPECT_FLOAT_EQ (d->value->getUnmodulatedVal(), row.value);
        }
        std::setlocale (LC_ALL, before.c_str());
    }
}

// A shown text typed back gives the value it shows, within the text's last digit, and shows the
// same text again: units included ("1.50s" is not 1.5 ms, "10.0 kHz" not 10 Hz), through a display
// range, and note values while "Time" is synced to the host's tempo.
TEST_F (RangeTest, ShownTextsReadBackAsTheirValues)
{
    struct Row
    {
        const char* unit;
        float outLo, outHi, dispLo, dispHi;
        float value;
        const char* text;
        float within;
    };
    // The tolerance is what the text's rounding loses: 9999 Hz shows "10.0 kHz", which reads back
    // as 10000, off by 1. The row with 0.075 maps to 1500 of 20000 and allows only for float
    // error.
    const Row rows[] = {
        { "Time", 0, 20000, 0, 20000, 999, "999ms", 0 },
        { "Time", 0, 20000, 0, 20000, 1500, "1.50s", 0 },
        { "Time", 0, 20000, 0, 20000, 12000, "12.0s", 0 },
        { "Time", 0, 1, 0, 20000, 0.075f, "1.50s", 1e-6f },
        { "Hertz", 0, 20000, 0, 20000, 440, "440 Hz", 0 },
        { "Hertz", 0, 20000, 0, 20000, 1500, "1.50 kHz", 0 },
        { "Hertz", 0, 20000, 0, 20000, 9999, "10.0 kHz", 1 },
        { "Hertz", 0, 20000, 0, 20000, 15000, "15.0 kHz", 0 },
        { "Decibels", 0, 1, -60, 0, 0.5f, "-30.0 dB", 0 },
        { "Percent", 0, 200, 5, 7, 50, "25%", 0 },
        { "Float", 0, 100, 0, 10, 50, "5.00", 0 },
        { "Int", 0, 100, 0, 10, 50, "5", 0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.unit << " " << row.text);
        setUnit (d, row.unit);
        ranges (row.outLo, row.outHi, row.dispLo, row.dispHi);
        d->value->setVal (row.value, obsValueChanged);
        ASSERT_EQ (text(), row.text);
        // Moves the value away first, so that the typed text has to bring it back.
        d->value->setVal (row.outHi, obsValueChanged);
        d->value->setDispVal (row.text);
        EXPECT_NEAR (d->value->getUnmodulatedVal(), row.value, row.within);
        EXPECT_EQ (text(), row.text);
    }

    r.root.hostInfo->tempo = 150.0;
    // Setting the tempo field alone tells nobody; the notification passes it on to the observers.
    r.root.hostInfo->notify (obsGeneric);
    setUnit (d, "Time");
    ranges (0, 20000, 0, 20000);
    sync (true);
    for (const auto& note : noteValues)
    {
        SCOPED_TRACE (note.label);
        d->value->setDispVal (note.label);
        // k is the note's length in ms times the tempo. A quarter has 60000, so 400 ms at 150.
        // Output and display range are equal here, so the stored value is the time itself.
        EXPECT_FLOAT_EQ (d->value->getUnmodulatedVal(), note.k / 150.0f);
        EXPECT_EQ (text(), note.label);
    }
}

TEST_F (RangeTest, OutputRangeBoundsTheValue)
{
    d->value->setVal (50, obsValueChanged);
    d->outMinParam->setVal (5, obsValueChanged);
    d->outMaxParam->setVal (5, obsValueChanged);
    EXPECT_EQ (d->value->min, 5.0f);
    // Equal bounds are widened to 5..6, so the range is never empty; the old value of 50 ends at
    // 5, not at the widened end.
    EXPECT_EQ (d->value->max, 6.0f);
    EXPECT_EQ (d->value->getUnmodulatedVal(), 5.0f);
}

// A change sends nothing on its own thread: the latest value goes out at the next sub-block.
TEST_F (RangeTest, ChangesAreSentAtTheNextTick)
{
    ranges (0, 100, 0, 1);
    // Sends what the setup left pending, so that the count taken next starts from rest.
    r.root.tick (kBlock);
    const int before = sink->calls;
    d->value->setVal (10, obsValueChanged);
    d->value->setVal (20, obsValueChanged);
    EXPECT_EQ (sink->calls, before);
    r.root.tick (kBlock);
    // Two changes between ticks make one call, with the later value filling the whole block. The
    // tick after it has nothing new and sends nothing.
    EXPECT_EQ (sink->calls, before + 1);
    EXPECT_EQ (sink->block(), std::vector<float> ((size_t) kBlock, 20.0f));
    r.root.tick (kBlock);
    EXPECT_EQ (sink->calls, before + 1);
}

TEST_F (RangeTest, SyncedTimeShowsAndSendsNoteValues)
{
    r.root.hostInfo->tempo = 120.0;
    setUnit (d, "Time");
    ranges (0, 20000, 0, 20000);
    sync (true);
    struct Row
    {
        float value;
        const char* label;
        float sent;
    };
    // At 120 a quarter lasts 500 ms. A value between two note lengths takes the longer one, and
    // one below the shortest takes 1/32. 0 is the exception and gives a bar, as does anything
    // longer than a bar.
    const Row rows[] = {
        { 400, "1/4", 500 },   // between 375 (3/16) and 500 (1/4)
        { 0, "1 bar", 2000 },
        { 62.5f, "1/32", 62.5f }, // exactly a note length: that note value
        { 30, "1/32", 62.5f },
        { 375, "3/16", 375 },
        { 5000, "1 bar", 2000 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        d->value->setVal (row.value, obsValueChanged);
        r.root.tick (kBlock);
        EXPECT_EQ (text(), row.label);
        EXPECT_FLOAT_EQ (sink->back(), row.sent);
    }

    // A new host tempo rescales the value so the note value stays. It arrives on the audio thread,
    // which allocates nothing for it.
    d->value->setVal (400, obsValueChanged);
    {
        // The braces limit the count to the tempo change and the tick that sends its result.
        allocation::Counter counter;
        r.root.hostInfo->tempo = 150.0;
        r.root.hostInfo->notify (obsGeneric);
        r.root.tick (kBlock);
        EXPECT_EQ (counter.allocations(), 0);
    }
    // 400 * 120 / 150 = 320. At 150 the neighbours 3/16 and 1/4 last 300 and 400 ms, so the label
    // stays "1/4" and 400 is sent.
    EXPECT_FLOAT_EQ (d->value->getUnmodulatedVal(), 320.0f);
    EXPECT_EQ (text(), "1/4");
    EXPECT_FLOAT_EQ (sink->back(), 400.0f);

    // A tempo of 0 or less, or NaN, is no tempo.
    for (double t : { 0.0, -60.0, std::numeric_limits<double>::quiet_NaN() })
    {
        r.root.hostInfo->tempo = t;
        r.root.hostInfo->notify (obsGeneric);
        r.root.tick (kBlock);
        // The last good tempo, 150, stays in force, so neither the stored value nor the sent one
        // moves.
        EXPECT_FLOAT_EQ (d->value->getUnmodulatedVal(), 320.0f);
        EXPECT_FLOAT_EQ (sink->back(), 400.0f);
    }

    sync (false);
    // Sync never replaced the stored value by the note length, so the plain time is back as soon
    // as it is off.
    EXPECT_EQ (text(), "320ms");
}

TEST_F (RangeTest, HostSyncOfOneDisplayChangesTheTextsOfAll)
{
    auto* other = r.make<RangeDisplay> (RangeDisplay::kModuleId);
    other->postLoad();
    for (auto* m : { d, other })
    {
        setUnit (m, "Time");
        m->outMaxParam->setVal (20000, obsValueChanged);
        m->dispMaxParam->setVal (20000, obsValueChanged);
        m->value->setVal (400, obsValueChanged);
    }
    // Taken before the switch as the reference; afterwards only d's switch is moved, while the
    // texts read are the other display's.
    EXPECT_EQ (other->value->getDispVal (false), "400ms");
    sync (true);
    EXPECT_EQ (other->value->getDispVal (false), "1/4");
    EXPECT_EQ (other->hostSync->getModulatedVal (0), 0.0f); // its own switch stays
    sync (false);
    EXPECT_EQ (other->value->getDispVal (false), "400ms");
}
