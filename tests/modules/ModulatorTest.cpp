/*
 * Checks the two table oscillators, Modulator2 with float tables and Modulator with a table of
 * doubles, against values worked out from their formulas. Many tests write fields directly, which
 * changes no table by itself, and then call initLookupTable() or a setter that rebuilds. The
 * Modulator2 tests cover the wave shapes on both kinds of storage, sharing between records, the
 * nine band-limited saw tables, and phase and clock handling. The Modulator tests cover the choice
 * of table length and step, the stepping itself and the shapes.
 */
#include "modules/Modulator.h"

#include "framework/graph/GlobalClock.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <numbers>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
using Storage = Modulator2::Storage;

// Every table test runs on both storages: shared tables and a record's own table must hold the same wave.
class Modulator2Tables : public ::testing::TestWithParam<Storage>
{
protected:
    Modulator2 osc { GetParam() };

    // Writes the fields first and builds once at the end. With the default depth of 1 the wave
    // spans 0 to 1.
    void build (int shape, float width, int64_t length, int32_t offsetMode = 2, float depth = 1.0f)
    {
        osc.shape = shape;
        osc.width = width;
        osc.length = length;
        osc.offsetMode = offsetMode;
        osc.depth = depth;
        osc.initLookupTable();
    }
    // Asks for the table on each read, because a rebuild can move a record to a different table
    // and leave a kept pointer behind.
    float at (int64_t i) const { return osc.tableData()[i]; }
};

TEST_P (Modulator2Tables, StartTableIsOneCosineCycleFromTheTop)
{
    // Entry i is 0.5 + 0.5 * cos(2 * pi * i / 8000): 1 at the start, 0.5 after a quarter and 0
    // half way. The loop checks that the second half mirrors the first.
    build (0, 0.5f, 8000);
    EXPECT_FLOAT_EQ (at (0), 1.0f);
    EXPECT_NEAR (at (4000), 0.0f, 1e-6);
    EXPECT_NEAR (at (2000), 0.5f, 1e-4);
    for (int i = 1; i < 4000; i += 37)
        EXPECT_NEAR (at (i), at (8000 - i), 1e-5) << i;
}

TEST_P (Modulator2Tables, SquareSplitsAtWidthWithoutEdges)
{
    // high is the number of entries at the top level, width times length: 0.5 * 500 = 250. At
    // width 0 no entry is high, at width 1 all are.
    struct Case { float width; int64_t high; };
    for (auto c : { Case { 0.5f, 250 }, Case { 0.0f, 0 }, Case { 1.0f, 500 } })
    {
        // Offset mode 1 centres the range on 0.5, so depth 0.6 leaves (1 - 0.6) / 2 = 0.2 below
        // and above.
        build (1, c.width, 500, 1, 0.6f); // base 0.2, top 0.8
        for (int64_t i = 0; i < 500; ++i)
            ASSERT_FLOAT_EQ (at (i), i < c.high ? 0.8f : 0.2f) << "width " << c.width << " entry " << i;
    }
}

TEST_P (Modulator2Tables, TriangleRisesThenFallsOverLength)
{
    // The rise is i / 250 and the fall (499 - i) / 250, so the peak value 249 / 250 appears twice,
    // at entries 249 and 250, and 1 is never reached.
    build (2, 0.5f, 500, 0, 1.0f);
    EXPECT_FLOAT_EQ (at (0), 0.0f);
    EXPECT_NEAR (at (100), 100.0f / 250.0f, 1e-6);
    EXPECT_NEAR (at (249), 249.0f / 250.0f, 1e-6);
    EXPECT_NEAR (at (250), 249.0f / 250.0f, 1e-6);
    EXPECT_NEAR (at (400), 99.0f / 250.0f, 1e-6);
    EXPECT_FLOAT_EQ (at (499), 0.0f);
}

TEST_P (Modulator2Tables, WidthBendsTheCurveByItsPower)
{
    const int64_t L = 400;
    // Both widths bend with power 4, one below the straight line and one above it. At entry 100, x
    // is 0.25, which gives 0.0039 here and 1 - 0.75^4 = 0.684 for the second curve.
    build (3, 0.25f, L, 0, 1.0f); // x^4
    for (int64_t i : { 0, 100, 200, 399 })
        EXPECT_NEAR (at (i), std::pow ((double) i / L, 4.0), 1e-6) << i;

    build (3, 0.75f, L, 0, 1.0f); // 1 - (1 - x)^4
    for (int64_t i : { 0, 100, 200, 399 })
        EXPECT_NEAR (at (i), 1.0 - std::pow (1.0 - (double) i / L, 4.0), 1e-6) << i;

    build (4, 0.25f, L, 0, 1.0f); // saw down mirrors the rise
    // Entry i of the falling saw is entry 399 - i of the rising one, so it starts at (399 /
    // 400)^4, about 0.990, and ends on 0.
    EXPECT_NEAR (at (0), std::pow (399.0 / L, 4.0), 1e-6);
    EXPECT_FLOAT_EQ (at (L - 1), 0.0f);
}

TEST_P (Modulator2Tables, UnknownShapeKeepsTheTable)
{
    build (1, 0.5f, 500);
    // A copy of the values, since comparing pointers would miss a table that was rewritten in
    // place.
    const std::vector<float> before (osc.tableData(), osc.tableData() + 500);
    osc.setShape (7);
    EXPECT_EQ (std::vector<float> (osc.tableData(), osc.tableData() + 500), before);
}

TEST_P (Modulator2Tables, WidthOrDepthThatIsNotANumberKeepsTheTable)
{
    build (0, 0.3f, 500);
    const std::vector<float> before (osc.tableData(), osc.tableData() + 500);
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        osc.setWidth (bad);
        osc.setDepth (bad);
        // The fields are checked along with the table: a bad value kept in one of them would spoil
        // the next rebuild.
        EXPECT_FLOAT_EQ (osc.width, 0.3f);
        EXPECT_FLOAT_EQ (osc.depth, 1.0f);
        EXPECT_EQ (std::vector<float> (osc.tableData(), osc.tableData() + 500), before);
    }
}

INSTANTIATE_TEST_SUITE_P (BothStorages, Modulator2Tables, ::testing::Values (Storage::shared, Storage::own),
                          [] (const auto& info) { return info.param == Storage::shared ? "Shared" : "Own"; });

TEST (Modulator2Sharing, EqualSettingsShareOneTableAndAChangeLeavesTheOthersAlone)
{
    Modulator2 a, b;
    // Both records take the same two steps, so they must still share after moving from the first
    // table to the one with 500 entries. Depth 0 in offset mode 1 is a flat 0.5.
    for (auto* m : { &a, &b })
    {
        m->offsetMode = 1;
        m->depth = 0.0f;
        m->initLookupTable();
        m->length = 500;
        m->initLookupTable();
    }
    EXPECT_EQ (a.tableData(), b.tableData());
    EXPECT_FLOAT_EQ (a.tableData()[123], 0.5f);

    // The record has to move to another table here. Writing into the shared one would change b's
    // first entry to 1 as well.
    a.setDepth (1.0f);
    EXPECT_NE (a.tableData(), b.tableData());
    EXPECT_FLOAT_EQ (a.tableData()[0], 1.0f);
    EXPECT_FLOAT_EQ (b.tableData()[0], 0.5f);
}

//==============================================================================
// Magnitude of harmonic k of one band table, by a plain DFT over its 1024 entries.
double harmonic (const Modulator2& osc, int band, int k)
{
    // Built on the first call only and then reused, as the band test asks for several hundred
    // harmonics per band.
    static const auto [cosines, sines] = [] {
        std::vector<double> c (1024), s (1024);
        for (int i = 0; i < 1024; ++i)
        {
            c[(size_t) i] = std::cos (2.0 * std::numbers::pi * i / 1024.0);
            s[(size_t) i] = std::sin (2.0 * std::numbers::pi * i / 1024.0);
        }
        return std::pair { c, s };
    }();
    double re = 0, im = 0;
    for (int j = 0; j < 1024; ++j)
    {
        // Cosine and sine repeat after 1024 steps, so the remainder picks the right table entry.
        // The product stays within int: at most 512 * 1023 = 523776.
        const auto step = (size_t) ((k * j) % 1024);
        re += osc.bandValue (band, j) * cosines[step];
        im += osc.bandValue (band, j) * sines[step];
    }
    // Dividing by half the table length makes a sine of amplitude 1 read as 1.
    return std::hypot (re, im) / 512.0;
}

// Each band holds the harmonics that fit it and no others, and rises as the plain "Saw Up" does over
// its range, base to base + depth: through the middle at the start and half way, the two halves of
// the cycle mirrored around the middle.
TEST (Modulator2Bands, SawUpBandTablesAreBandLimitedRisingSawsOverThePlainRange)
{
    Modulator2 osc;
    osc.shape = 3;
    osc.offsetMode = 1;
    osc.depth = 0.8f; // base 0.1, top 0.9
    // Comes after the fields are set, because this call builds the tables from them; it also sets
    // the length to 1024.
    osc.setBandLimited (true);
    ASSERT_EQ (osc.length, 1024);

    const float base = 0.1f, top = 0.9f, middle = 0.5f;
    const int limits[] = { 379, 236, 175, 93, 62, 31, 16, 9, 4 }; // first harmonic each band leaves out
    for (int b = 0; b < 9; ++b)
    {
        // The saw's jump lies at the ends of the table, and a limited set of sines passes through
        // the middle there as well as at entry 512.
        EXPECT_NEAR (osc.bandValue (b, 0), middle, 1e-6) << b;
        EXPECT_NEAR (osc.bandValue (b, 512), middle, 1e-6) << b;
        // Entries j and 1024 - j lie equally far from the middle on opposite sides, for example 1
        // and 1023.
        for (int j = 1; j < 512; j += 17)
            ASSERT_NEAR (osc.bandValue (b, 1024 - j) - middle, middle - osc.bandValue (b, j), 2e-6) << b << " " << j;
        float lo = 1.0f, hi = 0.0f;
        for (int j = 0; j < 1024; ++j)
        {
            lo = std::min (lo, osc.bandValue (b, j));
            hi = std::max (hi, osc.bandValue (b, j));
        }
        // Each band must fill the whole range, however few harmonics it holds.
        EXPECT_NEAR (lo, base, 1e-6) << b;
        EXPECT_NEAR (hi, top, 1e-6) << b;
        // Rising: low in the first quarter, high in the last.
        EXPECT_LT (osc.bandValue (b, 200), middle - 0.1f) << b;
        EXPECT_GT (osc.bandValue (b, 824), middle + 0.1f) << b;
        // The last harmonic that fits must be present and all later ones absent. Band 8 has
        // harmonic 3, but nothing from 4 up to 512, the highest that 1024 entries can hold.
        EXPECT_GT (harmonic (osc, b, limits[b] - 1), 1e-4) << b;
        for (int k = limits[b]; k <= 512; ++k)
            ASSERT_LT (harmonic (osc, b, k), 1e-5) << "band " << b << " harmonic " << k;
    }
    // The widest band follows the plain ramp away from the jump.
    for (int j = 64; j < 960; j += 31)
        EXPECT_NEAR (osc.bandValue (0, j), base + 0.8f * (float) j / 1024.0f, 0.02f) << j;
}

TEST (Modulator2Bands, ReadValueFollowsTheFrequencysBand)
{
    Modulator2 osc;
    osc.shape = 3;
    osc.setBandLimited (true);
    // The bands change by octaves: band 1 starts at 32.703197 Hz, band 2 at twice that, and band 8
    // at 128 times, 4186.0093 Hz. Anything lower than the first edge is band 0, anything above the
    // last stays in band 8.
    struct Case { float hz; int band; };
    for (auto c : { Case { 32.7f, 0 }, Case { 32.703197f, 1 }, Case { 65.406395f, 2 }, Case { 4186.0093f, 8 },
                    Case { 20000.0f, 8 } })
    {
        osc.setFrequency (c.hz);
        EXPECT_EQ (osc.bandIndex, c.band) << c.hz;
    }
    osc.setFrequency (100.0f);
    // Without interpolation the fraction is dropped, so phase 10.7 reads entry 10.
    osc.phase = 10.7f;
    EXPECT_EQ (osc.readValue(), osc.bandValue (osc.bandIndex, 10));
}

TEST (Modulator2Bands, ShortTablesDropTheHarmonicsThatDoNotFit)
{
    Modulator2 osc;
    osc.shape = 3;
    osc.offsetMode = 0;
    osc.depth = 1.0f;
    // Set directly, because setBandLimited() would change the length to 1024 and undo the short
    // table.
    osc.bandLimited = true;
    osc.length = 200;
    osc.initLookupTable();
    for (int j = 0; j < 200; j += 13)
    {
        EXPECT_FLOAT_EQ (osc.bandValue (8, j), 0.5f); // 1/200 is above band 8's limit: flat on the mean
        // At 200 entries the first harmonic has 0.005 cycles per entry and the second 0.01. Band 7
        // ends between 8 / 1024 and 9 / 1024, about 0.0078 and 0.0088, so it keeps only the first.
        const double first = 0.5 - 0.5 * std::sin (2 * std::numbers::pi * j / 200);
        EXPECT_NEAR (osc.bandValue (7, j), first, 1e-6); // only the first harmonic fits band 7
    }
}

TEST (Modulator2Bands, DescriptionHasNineNumberedLines)
{
    Modulator2 osc;
    osc.shape = 3;
    osc.setBandLimited (true);
    std::istringstream lines (osc.describeBandTables());
    std::string line;
    int n = 0;
    // Finding the prefix at position 0 means the line starts with it. n numbers the lines from 0
    // and ends as their count.
    while (std::getline (lines, line))
        EXPECT_EQ (line.rfind ("Wavetable " + std::to_string (n++) + " : ", 0), 0u) << line;
    EXPECT_EQ (n, 9);

    // An empty table is described as the range 0 to 0. The 26 characters reach past the line
    // break, which shows that nothing follows the range.
    osc.length = 0;
    EXPECT_EQ (osc.describeBandTables().substr (0, 26), "Wavetable 0 : 0 --> 0\nWave");
}

//==============================================================================
TEST (Modulator2Phase, OffsetsWrapAndMoveThePhaseByTheirFraction)
{
    // Both offsets wrap to 0.25: 1.25 - 1 and -0.25 + 1.
    for (float offset : { 1.25f, -0.25f })
    {
        Modulator2 osc;
        osc.length = 500;
        osc.phase = 100.0f;
        osc.setPhaseOffset (offset);
        EXPECT_FLOAT_EQ (osc.phaseOffset, 0.25f);
        // The offset is a fraction of the last index, not of the length: 0.25 * 499 = 124.75, so
        // the phase goes to 224.75. Going back to offset 0 takes the same distance off again.
        EXPECT_FLOAT_EQ (osc.phase, 100.0f + 0.25f * 499.0f) << offset;
        osc.setPhaseOffset (0.0f);
        EXPECT_FLOAT_EQ (osc.phase, 100.0f);
    }
}

TEST (Modulator2Phase, ClockSyncAdvanceAndReset)
{
    Modulator2 osc;
    osc.length = 500;
    // The default frequency is already 2, and the setter ignores an unchanged value, so without
    // this line the increment and period would not be worked out for 500 entries.
    osc.frequency = 0.0f;
    osc.setFrequency (2.0f); // period 22050 samples
    osc.setPhaseOffset (0.5f);
    osc.syncToClock (0, 1.0f);
    // Clock position 0 gives the offset alone, 0.5 * 499 = 249.5.
    EXPECT_FLOAT_EQ (osc.phase, 249.5f);

    // One whole period later the clock lands on the same place; at double speed the period halves.
    osc.syncToClock (22050 * 3 + 441, 1.0f);
    const float p = osc.phase;
    // The three whole periods drop out, and the 441 samples left move 441 * 500 * 2 / 44100 = 10
    // entries, to 259.5.
    EXPECT_NEAR (p, 249.5f + 441 * osc.increment, 1e-3);
    // At double speed a period lasts 11025 samples, and the remaining 441 move 20 entries instead
    // of 10.
    osc.syncToClock (11025 + 441, 2.0f);
    EXPECT_NEAR (osc.phase, std::fmod (249.5f + 441 * 2 * osc.increment, 500.0f), 1e-3);

    osc.phase = p;
    osc.advance (osc.period);
    EXPECT_NEAR (osc.phase, p, 1e-2);
    // Each step moves about 2.2 entries, so 1000 of them wrap round the table about four times.
    for (int i = 0; i < 1000; ++i)
    {
        osc.advance (97.0f);
        ASSERT_GE (osc.phase, 0.0f);
        ASSERT_LT (osc.phase, 500.0f);
    }
    osc.advance (1e30f); // a wild step must not hang or leave the table
    EXPECT_GE (osc.phase, 0.0f);
    EXPECT_LT (osc.phase, 500.0f);

    osc.resetPhase();
    // A reset returns to the phase offset, not to entry 0.
    EXPECT_FLOAT_EQ (osc.phase, 249.5f);

    // The clock is a global object, so its position is kept and put back for the tests that run
    // later.
    const auto saved = clockInst->samplePosition;
    clockInst->samplePosition = 22050 * 7 + 1000;
    osc.syncToGlobalClock (1.0f);
    // Seven whole periods drop out, and 1000 samples move about 22.7 entries on from the offset.
    EXPECT_NEAR (osc.phase, 249.5f + 1000 * osc.increment, 1e-3);
    clockInst->samplePosition = saved;
}

TEST (Modulator2Phase, InterpolationWrapsToTheFirstEntry)
{
    Modulator2 osc;
    osc.shape = 3;
    osc.offsetMode = 0;
    osc.length = 100;
    osc.initLookupTable();
    osc.setInterpolate (true);
    // Half way between the last entry and the first, so the interpolation needs entry 0 as its
    // second neighbour, not an entry 100 beyond the table.
    osc.phase = 99.5f;
    EXPECT_NEAR (osc.readValue(), 0.5f * (osc.tableData()[99] + osc.tableData()[0]), 1e-6);
    osc.setInterpolate (false);
    EXPECT_EQ (osc.readValue(), osc.tableData()[99]);
}

TEST (Modulator2Phase, SettersOnlyActOnChange)
{
    Modulator2 osc;
    osc.length = 500; // as the lighting engine leaves it: increment still for 8000 entries
    const float before = osc.increment;
    // The same frequency as before, so nothing is recomputed, not even for the changed length; the
    // next call, with a new value, catches up.
    osc.setFrequency (2.0f);
    EXPECT_EQ (osc.increment, before);
    osc.setFrequency (4.0f);
    EXPECT_FLOAT_EQ (osc.increment, 500.0f * 4.0f / 44100.0f);
    osc.setSampleRate (48000.0f);
    EXPECT_FLOAT_EQ (osc.increment, 500.0f * 4.0f / 48000.0f);
    // 48000 / 4 = 12000 samples, so a new sample rate refreshes the period along with the
    // increment.
    EXPECT_FLOAT_EQ (osc.period, 12000.0f);

    // A finite width above 1 is limited to 1, whereas one that is not a number is refused.
    osc.setWidth (1.5f);
    EXPECT_EQ (osc.width, 1.0f);
}

//==============================================================================
TEST (ModulatorTest, FrequencyChoosesLengthAndStep)
{
    Modulator m;
    // Makes the next call count as a change, as 2 is the default here too.
    m.frequency = 0.0f;
    m.setFrequency (2.0f);
    EXPECT_EQ (m.length, 8000);
    // A period has 44100 / 2 = 22050 samples, spread over 8000 entries.
    EXPECT_DOUBLE_EQ (m.samplesPerStep, 2.75625);
    // A period of 2.205 samples is too short for 8000 entries, so the table shrinks to 2 and the
    // index moves on with every sample.
    m.setFrequency (20000.0f);
    EXPECT_EQ (m.length, 2);
    EXPECT_DOUBLE_EQ (m.samplesPerStep, 1.0);
}

TEST (ModulatorTest, NextValueKeepsTheFractionOfAStep)
{
    Modulator m;
    m.initLookupTable();
    std::vector<int> stepsAt;
    for (int sample = 1; sample <= 14; ++sample)
    {
        const auto before = m.index;
        m.nextValue();
        if (m.index != before)
            stepsAt.push_back (sample);
    }
    // Steps fall due at multiples of 2.75625: 2.76, 5.51, 8.27, 11.03 and 13.78, each taken at the
    // next whole sample. Dropping the fraction at each step would put the fifth at 15 instead of
    // 14.
    EXPECT_EQ (stepsAt, (std::vector<int> { 3, 6, 9, 12, 14 }));
}

TEST (ModulatorTest, ShapesWithEdgesAndOffsets)
{
    Modulator m; // depth 1, offset mode 2
    m.initLookupTable();
    EXPECT_DOUBLE_EQ (m.table[0], 1.0);
    EXPECT_NEAR (m.table[4000], 0.0, 1e-12);
    EXPECT_NEAR (m.table[2000], 0.5, 1e-12);

    // Takes effect with the rebuild in setShape(). With an edge of one entry, the values on both
    // sides of the split and at both ends keep their full level.
    m.edgeRamp = 1;
    m.setShape (1);
    for (int i : { 0, 3999 })
        EXPECT_DOUBLE_EQ (m.table[(size_t) i], 1.0);
    for (int i : { 4000, 7999 })
        EXPECT_DOUBLE_EQ (m.table[(size_t) i], 0.0);

    m.offsetMode = 1;
    // With offset mode 1 this gives the range 0.25 to 0.75.
    m.depth = 0.5;
    m.length = 10;
    m.setShape (2); // falls from 0.75 to 0.25, then rises
    EXPECT_DOUBLE_EQ (m.table[0], 0.75);
    // Each half has 5 entries, so a step is 0.5 / 5 = 0.1: the fall ends at 0.35, entry 5 starts
    // again at 0.25 and the rise ends at 0.65.
    EXPECT_DOUBLE_EQ (m.table[4], 0.75 - 4 * 0.1);
    EXPECT_DOUBLE_EQ (m.table[5], 0.25);
    EXPECT_DOUBLE_EQ (m.table[9], 0.25 + 4 * 0.1);

    m.setShape (3); // rises over 9 entries, falls back in one
    EXPECT_DOUBLE_EQ (m.table[0], 0.25);
    // Steps of 0.5 / 9 lead to about 0.694 here and to the top, 0.75, at the last entry.
    EXPECT_DOUBLE_EQ (m.table[8], 0.25 + 8 * 0.5 / 9);
    EXPECT_DOUBLE_EQ (m.table[9], 0.75);

    m.setPhase (0.5);
    // Entry 4 and not 5, which fits half of the last index, 4.5, cut to a whole number.
    EXPECT_EQ (m.index, 4);
    // 40 samples are enough for all 10 entries, at 4 samples each. The 6 samples below are not, so
    // the table shortens to keep at least one sample per entry.
    m.setPeriodSamples (40.0);
    EXPECT_EQ (m.length, 10);
    EXPECT_DOUBLE_EQ (m.samplesPerStep, 4.0);
    m.setPeriodSamples (6.0);
    EXPECT_EQ (m.length, 6);
    EXPECT_DOUBLE_EQ (m.samplesPerStep, 1.0);
}

TEST (ModulatorTest, DepthThatIsNotANumberKeepsTheTable)
{
    Modulator m;
    m.length = 500;
    // Also rebuilds the table at the length of 500 written just above, so the copy below holds the
    // final state.
    m.setDepth (0.5);
    const auto before = m.table;
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity() })
    {
        m.setDepth (bad);
        EXPECT_DOUBLE_EQ (m.depth, 0.5);
        EXPECT_EQ (m.table, before);
    }
}
} // namespace
