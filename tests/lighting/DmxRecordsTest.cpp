/*
 * Checks the channel modification record, both the bytes applyMods() yields and the flag that says
 * whether a record changes its channel, and the defaults of an output record. Each mapping case
 * starts from a fresh record, changes a few settings and compares chosen inputs with worked
 * results. The flag has to agree with the mapping, because the output pipeline applies modified
 * records alone.
 */
#include "lighting/DmxRecords.h"

#include <gtest/gtest.h>

#include <functional>

TEST (DmxChMod, ApplyModsMapsBytesThroughWindowScaleCurveAndShift)
{
    struct Case
    {
        const char* name;
        std::function<void (DmxChMod&)> set;
        std::vector<std::pair<int, int>> results;
    };
    // Results are cut to whole bytes. Scale turns around the middle: at 0.5, input 0 becomes (0 -
    // 0.5) * 0.5 + 0.5 = 0.25, or 63. The curve comes before the window: with skew 0.5 and min
    // 100, input 1 gives sqrt (1 / 255) = 0.063, and 100 + 155 * 0.063 = 109.7 goes out as 109.
    // The huge shifts need limiting before the conversion to an integer, which C++ leaves
    // undefined for values out of range.
    const std::vector<Case> cases {
        { "defaults", [] (DmxChMod&) {}, { { 0, 0 }, { 1, 1 }, { 127, 127 }, { 128, 128 }, { 254, 254 }, { 255, 255 } } },
        { "min 10", [] (DmxChMod& m) { m.minVal = 10; }, { { 0, 10 }, { 1, 10 }, { 128, 132 }, { 255, 255 } } },
        { "max 200", [] (DmxChMod& m) { m.maxVal = 200; }, { { 0, 0 }, { 128, 100 }, { 255, 200 } } },
        { "min 10 max 200", [] (DmxChMod& m) { m.minVal = 10; m.maxVal = 200; }, { { 0, 10 }, { 128, 105 }, { 255, 200 } } },
        { "scale 0.5", [] (DmxChMod& m) { m.scale = 0.5; }, { { 0, 63 }, { 128, 127 }, { 255, 191 } } },
        { "scale 2", [] (DmxChMod& m) { m.scale = 2.0; }, { { 0, 0 }, { 64, 0 }, { 128, 128 }, { 192, 255 }, { 255, 255 } } },
        { "shift 0.1", [] (DmxChMod& m) { m.shift = 0.1; }, { { 0, 25 }, { 128, 153 }, { 255, 255 } } },
        { "shift -0.1", [] (DmxChMod& m) { m.shift = -0.1; }, { { 0, 0 }, { 10, 0 }, { 128, 102 }, { 255, 229 } } },
        { "skew 2", [] (DmxChMod& m) { m.range.skew = 2.0; }, { { 0, 0 }, { 1, 1 }, { 16, 1 }, { 17, 1 }, { 128, 64 }, { 255, 255 } } },
        { "skew 0.5", [] (DmxChMod& m) { m.range.skew = 0.5; }, { { 0, 0 }, { 1, 15 }, { 64, 127 }, { 128, 180 }, { 255, 255 } } },
        { "skew 2 symmetric", [] (DmxChMod& m) { m.range.skew = 2.0; m.range.symmetricSkew = true; },
          { { 0, 0 }, { 1, 1 }, { 64, 95 }, { 128, 127 }, { 192, 160 }, { 255, 255 } } },
        { "skew 0.5 min 100", [] (DmxChMod& m) { m.range.skew = 0.5; m.minVal = 100; }, { { 0, 100 }, { 1, 109 }, { 255, 255 } } },
        { "override 42", [] (DmxChMod& m) { m.overrideOn = true; m.overrideVal = 42; }, { { 0, 42 }, { 255, 42 } } },
        { "override 300 stays a byte", [] (DmxChMod& m) { m.overrideOn = true; m.overrideVal = 300; }, { { 0, 255 }, { 128, 255 } } },
        { "override -5 stays a byte", [] (DmxChMod& m) { m.overrideOn = true; m.overrideVal = -5; }, { { 0, 0 }, { 255, 0 } } },
        { "huge shift stays a byte", [] (DmxChMod& m) { m.shift = 1.0e12; }, { { 0, 255 }, { 255, 255 } } },
        { "huge negative shift stays a byte", [] (DmxChMod& m) { m.shift = -1.0e12; }, { { 0, 0 }, { 255, 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DmxChMod m;
        c.set (m);
        for (auto [in, out] : c.results)
            EXPECT_EQ (m.applyMods (in), out) << "input " << in;
    }
}

TEST (DmxChMod, ModifiedFollowsTheSettingsThatChangeTheOutput)
{
    DmxChMod m;
    // An override value without the override switched on, and symmetry without a skew, leave the
    // output as it is, so neither may raise the flag.
    m.overrideVal = 128;
    m.range.symmetricSkew = true;
    m.updateModified();
    EXPECT_FALSE (m.modified);

    const std::vector<std::function<void (DmxChMod&)>> changes {
        [] (DmxChMod& x) { x.overrideOn = true; }, [] (DmxChMod& x) { x.scale = 0.9; },
        [] (DmxChMod& x) { x.shift = -0.1; },      [] (DmxChMod& x) { x.minVal = 1; },
        [] (DmxChMod& x) { x.maxVal = 254; },      [] (DmxChMod& x) { x.range.skew = 1.5; },
    };
    for (const auto& change : changes)
    {
        // A fresh record for each change, so that one setting alone must raise the flag.
        DmxChMod x;
        change (x);
        x.updateModified();
        EXPECT_TRUE (x.modified);
    }
}

TEST (DmxOut, DefaultsToAUsbProBoxSendingUniverseOneToAnyInterface)
{
    const DmxOut o;
    EXPECT_FALSE (o.isArtnet);
    EXPECT_FALSE (o.isOpenBox);
    EXPECT_EQ (o.universeMask, 1);
    EXPECT_TRUE (o.hwSerial.isEmpty());
    EXPECT_TRUE (o.broadcast);
    EXPECT_EQ (o.ipAddress, "192.168.0.100");
    EXPECT_EQ (o.net + o.subnet + o.universe, 0);
}
