/*
 * Checks how the typed parameters turn values into text and back, keep to their ranges and notify
 * observers. Tables of cases build a fresh parameter per row through small factory functions,
 * convert one value or text and compare the result. The later tests follow StatusParam, which
 * keeps the newest banner and the newest message box apart, each text ordered by a stamp taken
 * before it is delivered. The last one delivers texts from several threads and checks that order
 * of stamps, not of arrival, decides.
 */
#include "support/GraphFakes.h"

#include <array>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace
{
// RootFixture is a base class, so root already exists when the member owner is built from it.
struct TypedParamTest : RootFixture, testing::Test
{
    RecordingObserver watcher; // outlives the parameters it watches
    FakeModule owner { &root };
};

using Make = std::function<ADspParam*(ADspModule*)>;

const char* fourLabels[] = { "Off", "Slow", "Fast", "Max" };

// Each call returns a new parameter that the caller must delete; the loops below hold it in a
// unique_ptr.
Make timeParam = [] (ADspModule* o) { return new TimeParam (o, "T", 0, 20000, 10, false); };
Make intParam = [] (ADspModule* o) { return new IntegerParam (o, "I", -10, 10, 0, false); };
Make percentParam = [] (ADspModule* o) { return new PercentParam (o, "P", 0.5f); };
Make freqParam = [] (ADspModule* o) { return new FreqParam (o, "F", 1, 1000, false); };
Make volParam = [] (ADspModule* o) { return new VolParam (o, "V", -60, 30, 0, false); };
Make ratioParam = [] (ADspModule* o) { return new RatioParam (o, "R", 0.05f, 1); };
Make enumParam = [] (ADspModule* o) { return new EnumParam (o, "E", fourLabels, 4); };
Make fixedEnumParam = [] (ADspModule* o)
{
    // A fixed count of 100 makes the entries 0.01 apart however many there are, while a plain enum
    // spreads its entries over the whole range from 0 to 1.
    auto* e = new EnumParam (o, "E", fourLabels, 4);
    e->fixedCount = 100;
    return e;
};
Make emptyEnumParam = [] (ADspModule* o) { return new EnumParam (o, "E", juce::StringArray()); };
Make stringParam = [] (ADspModule* o) { return new StringParam (o, "S", "x", false); };

// One value and the text it should show as. The flag goes to the conversion as its second
// argument; the rows where it is true expect the raw number form.
struct ShowCase
{
    const char* what;
    Make make;
    float value;
    bool flag;
    const char* shown;
};

// The opposite direction: a typed text and the value it should be read as.
struct ReadCase
{
    const char* what;
    Make make;
    const char* text;
    float value;
};
} // namespace

TEST_F (TypedParamTest, DisplayAndParseForms)
{
    // Times and frequencies keep about three digits: 5.00, 50.0, 500, then 1.50 in the next unit.
    // 44.25 shows as 44.2 because it lies exactly halfway and goes to the even digit. A ratio
    // shows its reciprocal, 1 / 0.25 = 4.0. In the fixed enum 0.5 is slot 50, far past the four
    // entries, so the last one is shown.
    const ShowCase shows[] = {
        { "time below 10", timeParam, 5, false, "5.00ms" },
        { "time below 100", timeParam, 50, false, "50.0ms" },
        { "time below 1000", timeParam, 500, false, "500ms" },
        { "time in seconds", timeParam, 1500, false, "1.50s" },
        { "time from 10 s", timeParam, 15000, false, "15.0s" },
        { "time raw", timeParam, 1500, true, "1500.000000" },
        { "integer", intParam, 3, false, "3" },
        { "percent", percentParam, 0.5f, false, "50.0 %" },
        { "freq below 10", freqParam, 9.5f, false, "9.50Hz" },
        { "freq below 100", freqParam, 44.25f, false, "44.2Hz" },
        { "freq", freqParam, 440, false, "440Hz" },
        { "freq in kHz", freqParam, 2500, false, "2.50k" },
        { "freq from 10 kHz", freqParam, 12000, false, "12.0k" },
        { "freq raw", freqParam, 440, true, "440.00Hz" },
        { "dB far", volParam, -40, false, "-40" },
        { "dB mid", volParam, -12.5f, false, "-12.5" },
        { "dB near", volParam, 3, false, "3.00" },
        { "ratio", ratioParam, 0.25f, false, "4.0:1" },
        { "enum first", enumParam, 0, false, "Off" },
        { "enum middle", enumParam, 0.375f, false, "Slow" },
        { "enum last", enumParam, 1, false, "Max" },
        { "fixed enum", fixedEnumParam, 0.0225f, false, "Fast" },
        { "fixed enum past the entries", fixedEnumParam, 0.5f, false, "Max" },
        { "empty enum", emptyEnumParam, 0, false, "" },
        { "string number", stringParam, 0.5f, false, "" },
    };
    for (const auto& c : shows)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<ADspParam> p (c.make (&owner));
        EXPECT_EQ (p->convertNormValToDispVal (c.value, c.flag), juce::String (c.shown));
    }

    // Units after the number are ignored, and text without a number reads as 0. Typed integers go
    // down, so -2.1 becomes -3, unlike setVal, which rounds to the nearest. A ratio of 0.5 would
    // be 1 / 0.5 = 2 and is limited to 1. "Fast" is entry 2 of 4, so (2 + 0.5) / 4 = 0.625.
    const ReadCase reads[] = {
        { "time", timeParam, "250ms", 250 },
        { "not a number", timeParam, "fast", 0 },
        { "integer rounds down", intParam, "2.9", 2 },
        { "negative integer rounds down", intParam, "-2.1", -3 },
        { "percent", percentParam, "25", 0.25f },
        { "freq", freqParam, "440Hz", 440 },
        { "dB", volParam, "-6.5", -6.5f },
        { "ratio", ratioParam, "4", 0.25f },
        { "ratio below 1", ratioParam, "0.5", 1 },
        { "enum", enumParam, "Fast", 0.625f },
        { "enum is case-sensitive", enumParam, "fast", 0 },
        { "fixed enum", fixedEnumParam, "Slow", 0.0125f },
    };
    for (const auto& c : reads)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<ADspParam> p (c.make (&owner));
        EXPECT_FLOAT_EQ (p->convertDispValToNormVal (c.text), c.value);
    }

    // The expected texts are the part after the last slash or backslash, less its last four
    // characters, whether or not these are an extension: "kick.wav" gives "kick" and "noext" gives
    // "n". "abc" is too short to cut and stays whole.
    const std::pair<const char*, const char*> strings[] = {
        { "abc", "abc" },
        { "C:\\audio\\kick.wav", "kick" },
        { "/x/y/song.wav", "song" },
        { "noext", "n" },
        { "", "" },
    };
    StringParam s (&owner, "S", "", false);
    for (const auto& [stored, shown] : strings)
    {
        s.setValueX (stored, false);
        EXPECT_EQ (s.getDispVal (false), juce::String (shown)) << stored;
        EXPECT_EQ (s.getDispModVal (false), juce::String (shown)) << stored;
    }
}

TEST_F (TypedParamTest, ClassRangesAndNames)
{
    FreqParam f (&owner, "F", 20, 1000, false);
    // The upper end comes from the class; the 1000 given to the constructor does not limit it.
    EXPECT_EQ (f.max, 20000.0f);
    EXPECT_EQ (f.curve, 1);
    EXPECT_EQ (f.helpKey, "FreqParam");
    PercentParam p (&owner, "P", 0.3f);
    EXPECT_EQ (p.min, 0.0f);
    EXPECT_EQ (p.max, 1.0f);
    RatioParam r (&owner, "R", 0.05f, 1);
    // The starting value is the class's own, as neither constructor number is 0.5.
    EXPECT_EQ (r.value, 0.5f);
    EXPECT_EQ (r.className, "RatioParam");
    EXPECT_EQ (r.helpKey, "nohelp");
    StringParam s (&owner, "S", "t", true);
    // The last constructor argument decides visibility, here true for the string and false for the
    // frequency.
    EXPECT_TRUE (s.visible);
    EXPECT_FALSE (f.visible);
}

TEST_F (TypedParamTest, IntegerRoundsHalfAwayFromZero)
{
    IntegerParam p (&owner, "I", -10, 10, 0, false);
    const std::pair<float, float> cases[] = { { 2.5f, 3 }, { -2.5f, -3 }, { 0.4f, 0 }, { 9.6f, 10 }, { 20, 10 }, { 0, 0 }, { -0.4f, 0 } };
    for (auto [given, stored] : cases)
    {
        p.setVal (given, obsValueChanged);
        EXPECT_EQ (p.value, stored) << given;
        // -0 equals 0 in a comparison, so the sign bit is looked at separately; a stored -0 could
        // otherwise show as "-0".
        if (stored == 0)
            EXPECT_FALSE (std::signbit (p.value)) << given << " is stored as -0";
    }
    // Zero reads "0" whichever side it came from.
    for (float v : { 0.0f, -0.0f, -0.3f })
        EXPECT_EQ (p.convertNormValToDispVal (v, false), "0") << v;

    IntegerParam fractional (&owner, "F", 0.5f, 3.5f, 1, false);
    fractional.setVal (3.4f, obsValueChanged); // 3 stays; 3.5 upper bound is cut to a whole number
    EXPECT_EQ (fractional.value, 3.0f);
    // 9 is limited to the whole bound 3. Limiting to 3.5 first and rounding afterwards would give
    // 4, outside the range.
    fractional.setVal (9, obsValueChanged);
    EXPECT_EQ (fractional.value, 3.0f);
}

TEST_F (TypedParamTest, EnumValuesAndSelection)
{
    EnumParam e (&owner, "E", fourLabels, 4);
    EnumParam fixed (&owner, "F", fourLabels, 4);
    fixed.fixedCount = 100;
    // The first and last entries sit at the ends, the others in the middle of their quarter: (1 +
    // 0.5) / 4 = 0.375 and (2 + 0.5) / 4 = 0.625.
    const float plain[] = { 0, 0.375f, 0.625f, 1 };
    // The slots start at 0.0025 and are 0.01 apart, so a value keeps its entry when more entries
    // are added.
    const float slotted[] = { 0.0025f, 0.0125f, 0.0225f, 0.0325f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (e.valueOfIndex (i), plain[i]);
        EXPECT_FLOAT_EQ (fixed.valueOfIndex (i), slotted[i]);
        EXPECT_EQ (e.indexOfValue (plain[i]), i);
        EXPECT_EQ (fixed.indexOfValue (slotted[i]), i);
    }
    EXPECT_EQ (e.valueOfIndex (9), 1.0f); // limited to the entries

    e.addObs (&watcher);
    e.setEnumVal (2, obsValueChanged);
    EXPECT_FLOAT_EQ (e.value, 0.625f);
    e.setEnumVal (2, obsValueChanged); // already selected
    // Selecting the entry that is already selected tells nobody, so two calls leave one
    // notification.
    EXPECT_EQ (watcher.reasons(), (std::vector<ObsReason> { obsValueChanged }));

    e.setVals (juce::StringArray ("A", "B"));
    EXPECT_FLOAT_EQ (e.value, 0.625f); // the position stays; it now names another entry
    // With two entries, 0.625 * 2 = 1.25 falls in entry 1, which is "B".
    EXPECT_EQ (e.getDispVal (false), "B");
    EXPECT_EQ (watcher.reasons().back(), obsEntriesChanged);
}

TEST_F (TypedParamTest, StringParamNotifiesOnChangeOnly)
{
    StringParam s (&owner, "Error", "", false);
    s.addObs (&watcher);
    // The second argument forces a notification. Without it the same text again is silent, and so
    // is setDispVal with that text.
    s.setValueX ("Flash:Offline", false);
    s.setValueX ("Flash:Offline", false);
    s.setDispVal ("Flash:Offline");
    EXPECT_EQ (watcher.calls.size(), 1u);
    s.setValueX ("Flash:Offline", true);
    EXPECT_EQ (watcher.calls.size(), 2u);
    // The text is kept apart from the number, which stays 0.
    EXPECT_EQ (s.value, 0.0f);
    EXPECT_EQ (s.text, "Flash:Offline");
}

// The root's status text: a text handed over late (the driver's last status, replayed with the
// place it took when it was sent) gives way to a newer text of its kind, banner or message box.
TEST_F (TypedParamTest, StatusParamKeepsTheNewestTextOfEachKind)
{
    StatusParam s (&owner, "Error");
    s.addObs (&watcher);
    // The place is taken before the two texts below are set, so this one counts as older than both
    // although it is delivered last.
    const auto driverSent = StatusParam::nextStamp();
    // The "Flash:" prefix makes a text a banner; a text without such a prefix, like the next one,
    // is for the message box.
    s.setValueX ("Flash:Preset 'Intro': the picture logo.png is missing", true);
    s.setValueX ("A file was refused", true);
    EXPECT_EQ (watcher.calls.size(), 2u);

    // Late and older than both: the banner stays, and so does the box.
    s.setSent ("Flash:Offline - unknown box connected!", true, driverSent);
    // The forced flag does not help a text that is older than the one kept: age is checked first.
    EXPECT_EQ (watcher.calls.size(), 2u);
    EXPECT_EQ (s.newestForStatusLine().text, "Flash:Preset 'Intro': the picture logo.png is missing");
    EXPECT_EQ (s.current().text, "A file was refused");

    // Newer: it replaces the banner and leaves the box waiting; the same text again, when forced,
    // shows again (a replay to the next editor).
    const auto later = StatusParam::nextStamp();
    // The first call notifies because the text is new, the second, with the same stamp, only
    // because it is forced: 2 + 2 = 4 calls. An equal stamp does not count as late.
    s.setSent ("Timeout:USB connected!", false, later);
    s.setSent ("Timeout:USB connected!", true, later);
    EXPECT_EQ (watcher.calls.size(), 4u);
    EXPECT_EQ (s.newestForStatusLine().text, "Timeout:USB connected!");
    EXPECT_EQ (s.newestForStatusLine().stamp, later);
    EXPECT_EQ (s.current().text, "Timeout:USB connected!");
    EXPECT_EQ (s.unseenBox().text, "A file was refused");

    // A box shown is no longer waiting; a newer one is. An empty text clears neither.
    s.markSeen (s.unseenBox().stamp);
    EXPECT_TRUE (s.unseenBox().text.isEmpty());
    s.setValueX ("Another file was refused", true);
    // The empty text becomes the current one, as the last check shows, but takes the place of
    // neither the kept banner nor the waiting box.
    s.setValueX ({}, true);
    EXPECT_EQ (s.unseenBox().text, "Another file was refused");
    EXPECT_EQ (s.newestForStatusLine().text, "Timeout:USB connected!");
    EXPECT_TRUE (s.text.isEmpty());
}

// Messages kept for the next editor: each joins the box texts still waiting rather than replacing
// them; a box an editor showed, and texts that together would pass what an editor shows, do not.
TEST_F (TypedParamTest, StatusParamJoinsAMessageToTheBoxStillWaiting)
{
    // Joined with the blank line and "B" this makes (kMostWaiting - 2) + 2 + 1 characters, one
    // more than the limit, so the new message has to stand alone.
    const juce::String longText = juce::String::repeatedString ("x", StatusParam::kMostWaiting - 2);
    const struct
    {
        const char* name;
        juce::String before;
        bool seen;
        juce::String expected;
    } cases[] = {
        { "nothing waiting", {}, false, "B" },
        { "a box waiting", "A", false, "A\n\nB" },
        { "the box shown", "A", true, "B" },
        { "too long together", longText, false, "B" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StatusParam s (&owner, "Error");
        s.addObs (&watcher);
        if (c.before.isNotEmpty())
            s.setValueX (c.before, true);
        if (c.seen)
            s.markSeen (s.unseenBox().stamp);
        // With a banner as the newest text, the message must join the waiting box and not simply
        // the current text.
        s.setValueX ("Flash:a banner", true);
        // The watcher serves every pass and keeps its calls, so the test counts from here. A
        // joined message is still a single notification.
        const auto calls = watcher.calls.size();
        s.sendAfterUnseen ("B");
        EXPECT_EQ (watcher.calls.size(), calls + 1);
        EXPECT_EQ (s.unseenBox().text, c.expected);
        EXPECT_EQ (s.current().text, c.expected);
        EXPECT_EQ (s.newestForStatusLine().text, "Flash:a banner");
        // The parameter ends with this pass while the watcher lives on, so the link is cut first.
        s.removeObs (&watcher);
    }
}

// Senders on several threads, each text arriving some time after it took its place: whatever the
// order of arrival, the newest banner and the newest box are the ones kept, and an observer reading
// the current text while others set it reads a whole text.
TEST (StatusParamThreads, TheNewestOfEachKindStaysWhateverTheOrderOfArrival)
{
    RootFixture fixture;
    FakeModule owner { &fixture.root };
    StatusParam s (&owner, "Error");
    // changed can run on several sender threads at once, hence the atomic counters. Each text ends
    // with its own stamp, so a text read together with the stamp of another would not be counted
    // as whole.
    struct Reader : Observer
    {
        StatusParam* param = nullptr;
        std::atomic<int> calls { 0 }, wholeTexts { 0 };
        void changed (Observable*, ObsReason) override
        {
            ++calls;
            const auto sent = param->current();
            if (sent.text.isEmpty() || sent.text.endsWith (" #" + juce::String ((juce::int64) sent.stamp)))
                ++wholeTexts;
        }
    } reader;
    reader.param = &s;
    s.addObs (&reader);

    constexpr int senders = 4, textsEach = 200;
    // Each thread writes to its own vector and the array never changes size, so no lock is needed;
    // the main thread reads the vectors after the joins.
    std::array<std::vector<StatusParam::Sent>, senders> sent;
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t)
        threads.emplace_back ([&s, &sent, t] {
            // Each sender takes its places first and delivers them in reverse: late on purpose.
            for (int i = 0; i < textsEach; ++i)
            {
                const auto stamp = StatusParam::nextStamp();
                // Kinds alternate within a sender, and odd senders start with the other kind, so
                // banners and boxes are mixed throughout the stamps.
                const juce::String kind = (i + t) % 2 == 0 ? "Flash:" : "";
                sent[(size_t) t].push_back ({ kind + "sender " + juce::String (t) + " #" + juce::String ((juce::int64) stamp), stamp });
            }
            for (auto it = sent[(size_t) t].rbegin(); it != sent[(size_t) t].rend(); ++it)
                s.setSent (it->text, false, it->stamp);
        });
    for (auto& thread : threads)
        thread.join();
    // The reader is declared after the parameter and so destroyed before it; it has to be removed
    // while both exist.
    s.removeObs (&reader);

    StatusParam::Sent newestLine, newestBox;
    for (const auto& texts : sent)
        for (const auto& text : texts)
        {
            // The expected winners are worked out from the stamps alone, one for each kind,
            // without regard to when a text arrived.
            auto& newest = StatusParam::isForStatusLine (text.text) ? newestLine : newestBox;
            if (text.stamp > newest.stamp)
                newest = text;
        }
    EXPECT_EQ (s.newestForStatusLine().text, newestLine.text);
    EXPECT_EQ (s.unseenBox().text, newestBox.text);
    // How many texts arrive too late depends on how the threads run, so no exact number of
    // notifications can be expected, only that there were some.
    EXPECT_GT (reader.calls.load(), 0);
    EXPECT_EQ (reader.wholeTexts.load(), reader.calls.load());
}
