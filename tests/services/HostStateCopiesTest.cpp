#include "framework/presets/CmPreset.h"
#include "framework/graph/TypedParams.h"
#include "services/HostParams.h"
#include "services/HostStateCopies.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace
{
std::string chunkOf (const HostStateCopies& copies)
{
    juce::MemoryBlock block;
    copies.appendChunk (block);
    return block.toString().toStdString();
}

std::string liveChunk (CompoundModule& root)
{
    juce::MemoryBlock block;
    appendStateChunk (root, block);
    return block.toString().toStdString();
}
} // namespace

// What the host's calls answer from before the engine starts to after it has gone: nothing, then
// the show as the last completed change left it, then nothing again.
TEST (HostStateCopies, EmptyUntilPublishedThenEachCompletedChangeThenEmptyAgain)
{
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    root.product = "Pellaro";
    auto* host = new PresetHostModule (&root);
    auto* level = host->add ("Level", 0, 100, 10);
    auto* label = host->addText ("Label", "A");
    root.addFactoryPreset (new CmPreset ("One"));
    root.addFactoryPreset (new CmPreset ("Two"));
    root.allPresets[1]->addCmPresetParam ("Level", 80.0f, -1, -1, -1);
    HostParamTable table;
    table.build (root.params, {}, {});
    const int levelIndex = table.indexOf (level), labelIndex = table.indexOf (label);
    ASSERT_TRUE (levelIndex >= 0 && labelIndex >= 0);

    HostStateCopies copies;
    copies.setParameterCount (table.size());
    const auto expectEmpty = [&] (const char* when)
    {
        juce::MemoryBlock block ("host", 4);
        EXPECT_EQ (copies.appendChunk (block), 0u) << when;
        EXPECT_EQ (block.getSize(), 4u) << when;
        EXPECT_EQ (copies.programCount(), 0) << when;
        EXPECT_EQ (copies.programName (0), "") << when;
        EXPECT_EQ (copies.parameterValue (levelIndex), 0.0f) << when;
        EXPECT_EQ (copies.parameterText (labelIndex), "") << when;
    };
    expectEmpty ("before the first copy");

    copies.publish (root, table);
    EXPECT_EQ (chunkOf (copies), liveChunk (root));
    EXPECT_EQ (copies.programCount(), 2);
    EXPECT_EQ (copies.programName (1), "Two");
    EXPECT_EQ (copies.programName (2), "");
    EXPECT_FLOAT_EQ (copies.parameterValue (levelIndex), 0.1f);
    EXPECT_EQ (copies.parameterText (labelIndex), "A");
    EXPECT_EQ (copies.parameterValue (-1), 0.0f);
    EXPECT_EQ (copies.parameterText (table.size()), "");

    // A preset applied shows at the end of the next pass.
    const auto before = chunkOf (copies);
    root.doLoadPreset (root.allPresets[1]);
    EXPECT_EQ (chunkOf (copies), before) << "not before the pass";
    copies.publishIfChanged (root, table);
    EXPECT_EQ (chunkOf (copies), liveChunk (root));
    EXPECT_FLOAT_EQ (copies.parameterValue (levelIndex), 0.8f);

    // Values and texts changed by the editor, MIDI or automation show within a few passes.
    level->setVal (30.0f, obsValueChanged);
    label->setValueX ("B", false);
    for (int pass = 0; pass < HostStateCopies::kFullCheckPasses; ++pass)
        copies.publishIfChanged (root, table);
    EXPECT_EQ (chunkOf (copies), liveChunk (root));
    EXPECT_EQ (copies.parameterText (labelIndex), "B");

    // A value the host sets reads back at once, until the next copy says what the show made of it.
    copies.noteParameterSet (levelIndex, 0.5f, 50.0f);
    EXPECT_FLOAT_EQ (copies.parameterValue (levelIndex), 0.5f);
    EXPECT_TRUE (copies.setByHostSinceCopy (levelIndex));
    copies.publish (root, table);
    EXPECT_FALSE (copies.setByHostSinceCopy (levelIndex));
    EXPECT_FLOAT_EQ (copies.parameterValue (levelIndex), 0.3f);

    copies.clear();
    expectEmpty ("once cleared");
}

namespace
{
// A parameter that, once given a call, makes it while the next copy reads its text: a set that
// lands in the middle of a copy's making.
struct TextReadHook : ADspParam
{
    explicit TextReadHook (ADspModule* owner) : ADspParam (owner, "Hook", 0, 1, 0, true, false) {}

    juce::String getDispVal (bool flag) override
    {
        if (auto call = std::exchange (duringRead, nullptr))
            call();
        return ADspParam::getDispVal (flag);
    }

    std::function<void()> duringRead;
};
} // namespace

// A value the host sets while a copy is being made stays what the host reads back, value and text,
// and what the next save holds, at once and in the copy of the next pass; so does one set after the
// copy was published.
TEST (HostStateCopies, ASetThatRacesACopyIsKeptAndReachesTheSave)
{
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    root.product = "Pellaro";
    auto* host = new PresetHostModule (&root);
    auto* level = host->add ("Level", 0, 100, 10);
    auto* hook = new TextReadHook (host);
    host->addParam (hook);
    root.addParamTweaks (hook)->visible = true;
    root.initPinsAndParams();
    HostParamTable table;
    table.build (root.params, {}, {});
    const int levelIndex = table.indexOf (level);
    ASSERT_TRUE (levelIndex >= 0 && table.indexOf (hook) > levelIndex);

    HostStateCopies copies;
    copies.setParameterCount (table.size());
    copies.publish (root, table);
    const auto hostSets = [&] (float value)
    {
        level->setVal (value, obsValueChanged);
        copies.noteParameterSet (levelIndex, HostParamTable::toNormalised (*level, value), level->getUnmodulatedVal());
    };

    hook->duringRead = [&] { hostSets (80.0f); };
    copies.publish (root, table);
    EXPECT_FLOAT_EQ (copies.parameterValue (levelIndex), 0.8f) << "the copy made meanwhile did not undo the set";
    EXPECT_EQ (copies.parameterText (levelIndex), "80.00");
    EXPECT_EQ (chunkOf (copies), liveChunk (root)) << "the save holds the set at once";
    copies.publishIfChanged (root, table);
    EXPECT_EQ (chunkOf (copies), liveChunk (root)) << "and the copy after one pass";
    EXPECT_FLOAT_EQ (copies.parameterValue (levelIndex), 0.8f);

    hostSets (40.0f);
    EXPECT_EQ (copies.parameterText (levelIndex), "40.00") << "at once";
    EXPECT_EQ (chunkOf (copies), liveChunk (root)) << "at once";
    EXPECT_FLOAT_EQ (copies.parameterValueForText (levelIndex, "25"), 0.25f);
    copies.publishIfChanged (root, table);
    EXPECT_EQ (chunkOf (copies), liveChunk (root));
    EXPECT_FALSE (copies.setByHostSinceCopy (levelIndex));
    EXPECT_FLOAT_EQ (copies.parameterValue (levelIndex), 0.4f);
}
