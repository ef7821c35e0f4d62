/*
 * Checks what a host gets to see of the parameters: the order of the table, values scaled to 0..1,
 * the saved state text, and DMX entries on their way to the Art-Net frame. The small tests build
 * their table from a root whose published list the fixture fills by hand. The last test loads a
 * whole engine instead and follows a value from the host's 0..1 number through the parameter to
 * the frame that is sent.
 */
#include "framework/graph/ADspParam.h"
#include "framework/presets/CmPreset.h"
#include "framework/presets/PresetFile.h"
#include "framework/graph/TypedParams.h"
#include "lighting/DmxUniverse.h"
#include "services/HostParams.h"
#include "support/ArtNetWire.h"
#include "support/EngineHost.h"
#include "support/GraphFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
struct Published : ::testing::Test
{
    // The parameter goes both into the module and into root.params, so the order of the add calls
    // is the published order the tests index into.
    ADspParam* add (const char* name, float lo = 0.0f, float hi = 1.0f, float value = 0.0f)
    {
        auto* p = new ADspParam (&module, name, lo, hi, value, true, false);
        module.addParam (p);
        root.params.push_back (p);
        return p;
    }

    std::vector<juce::String> hostNames (const HostParamTable& table)
    {
        std::vector<juce::String> names;
        for (int i = 0; i < table.size(); ++i)
            names.push_back (table.param (i)->name);
        return names;
    }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    FakeModule module { &root, "Knobs" };
};
} // namespace

TEST_F (Published, OrderListFirstThenTheRestWithoutHiddenOrdersOrMeters)
{
    add ("A");
    add ("Hidden");
    add ("Second");
    add ("B");
    add ("First");
    add ("Meter")->className = "VuParam";
    add ("Hidden First");
    add ("Second");
    HostParamTable table;
    // "not used 1" matches no parameter and takes no slot, while "Second" brings in both
    // parameters of that name. "Meter" and "Hidden First" stay out although the order list names
    // them. Hiding "b" leaves "B" in, so case counts.
    table.build (root.params, { "First", "not used 1", "Second", "Meter", "Hidden First" }, { "Hidden", "Hidden First", "b" });
    EXPECT_EQ (hostNames (table), (std::vector<juce::String> { "First", "Second", "Second", "A", "B" }));
    // "A" was published first but comes after First and the two Seconds, hence slot 3.
    EXPECT_EQ (table.indexOf (root.params[0]), 3);
    EXPECT_EQ (table.indexOf (root.params[1]), -1);
    EXPECT_EQ (table.param (-1), nullptr);
    EXPECT_EQ (table.param (5), nullptr);

    // Entries follow the parameters, not their positions in a rebuilt published list.
    auto* first = table.param (0);
    std::reverse (root.params.begin(), root.params.end());
    EXPECT_EQ (table.param (0), first);
    EXPECT_EQ (table.indexOf (first), 0);
}

TEST_F (Published, LinearNormalisationBothWays)
{
    auto* p = add ("Master Speed", 60.0f, 300.0f, 120.0f);
    // 60 + 0.5 * (300 - 60) = 180, and back (180 - 60) / 240 = 0.5.
    p->setVal (HostParamTable::fromNormalised (*p, 0.5f), obsValueChanged);
    EXPECT_FLOAT_EQ (p->getUnmodulatedVal(), 180.0f);
    EXPECT_FLOAT_EQ (HostParamTable::toNormalised (*p), 0.5f);

    auto* flat = add ("Flat", 3.0f, 4.0f, 3.0f);
    // Value, min and max are now all 3, so dividing by the range would be 0 / 0.
    flat->min = flat->max = 3.0f;
    EXPECT_EQ (HostParamTable::toNormalised (*flat), 0.0f) << "an empty range reads 0, not NaN";
}

TEST_F (Published, StateChunkFollowsExistingBytesAndHoldsTheLiveValues)
{
    add ("Gain", 0.0f, 10.0f, 2.5f);
    add ("Pan", -1.0f, 1.0f, -0.25f);
    juce::MemoryBlock block ("host", 4);
    const size_t appended = appendStateChunk (root, block);
    ASSERT_GT (appended, 0u);
    ASSERT_EQ (block.getSize(), 4 + appended);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4), "host");
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0) << "terminating zero included";

    // Skips the four bytes that were there before and leaves out the terminating zero, which the
    // appended size counts.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 4, (int) appended - 1);
    std::unique_ptr<CmPreset> read (readPresetText (text, 13));
    ASSERT_NE (read, nullptr) << text;
    ASSERT_NE (read->findParam ("Gain"), nullptr);
    EXPECT_FLOAT_EQ (read->findParam ("Gain")->value, 2.5f);
    EXPECT_FLOAT_EQ (read->findParam ("Pan")->value, -0.25f);
}

// What a host sends for a DMX channel goes out as the entry the host shows: values recorded from
// every entry and played back, and each entry's label typed into the host.
TEST (HostParamsOnTheWire, RecordedValuesAndTypedLabelsSendTheirEntries)
{
    EngineHost host;
    ASSERT_TRUE (host.load()) << host.error();
    host.prepare (44100.0);
    auto* universe = dynamic_cast<DmxUniverse*> (host.findModule (EngineHost::kUniverseId));
    ASSERT_NE (universe, nullptr);
    HostParamTable table;
    table.build (host.root()->params, {}, {});

    std::vector<ADspParam*> channels;
    std::vector<float> recorded;
    for (int entry = 0; entry < 256; ++entry)
    {
        // Channel names start at 1 and entries at 0: "1" gets entry 0 and "256" gets entry 255, so
        // the channels together cover each byte value once.
        auto* p = host.root()->getNamedParam (juce::String (entry + 1));
        ASSERT_NE (p, nullptr);
        ASSERT_GE (table.indexOf (p), 0);
        static_cast<EnumParam*> (p)->setEnumVal (entry, obsValueChanged);
        recorded.push_back (HostParamTable::toNormalised (*p));
        // Back to 0, so only playing the recorded value back can bring the entry up again.
        p->setVal (0.0f, obsValueChanged);
        channels.push_back (p);
    }

    for (const bool typed : { false, true })
    {
        SCOPED_TRACE (typed ? "typed labels" : "recorded values");
        for (int entry = 0; entry < 256; ++entry)
        {
            auto& p = *channels[(size_t) entry];
            const float h = typed ? HostParamTable::normalisedForText (p, juce::String (entry)) : recorded[(size_t) entry];
            p.setVal (HostParamTable::fromNormalised (p, h), obsValueChanged);
            ASSERT_EQ (p.getDispVal (false), juce::String (entry));
        }
        // 64 * 40 = 2560 samples, about 58 ms at 44100 Hz, pass before the frame is read.
        host.runSilence (64 * 40);
        host.advanceMessageTime (40);
        const auto frame = ArtNetWire (*universe->arrays).pass();
        ASSERT_EQ (frame.size(), 512u);
        for (int entry = 0; entry < 256; ++entry)
            ASSERT_EQ (frame[(size_t) entry], entry) << entry;
        // Without this reset the second round could pass on values left over from the first.
        for (auto* p : channels)
            p->setVal (0.0f, obsValueChanged);
    }
}
