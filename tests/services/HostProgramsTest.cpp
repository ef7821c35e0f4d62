#include "framework/presets/CmPreset.h"
#include "services/HostParams.h"
#include "services/HostPrograms.h"
#include "services/HostStateCopies.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
// Two shows on disk whose presets set "Level": show A holds three, show B one.
struct Programs : ::testing::Test
{
    Programs()
    {
        root.product = "Pellaro";
        level = host->add ("Level", 0, 100, 0);
        write (showA, { { "A0", 10 }, { "A1", 11 }, { "A2", 12 } });
        write (showB, { { "B0", 20 } });
    }

    void write (const TempFolder& show, std::initializer_list<std::pair<const char*, float>> presets)
    {
        show.dir.getChildFile ("Bank").createDirectory();
        root.presetsFolder = show.path();
        for (auto& [name, value] : presets)
        {
            level->setVal (value, obsSilent);
            auto* p = root.getCurrentPreset();
            p->name = name;
            ASSERT_TRUE (root.savePreset (p, show.path ("Bank/" + juce::String (name) + ".prt")));
            delete p;
        }
    }

    // What the processor's timer does.
    void pass()
    {
        root.backgroundTasks();
        copies.publishIfChanged (root, noParameters);
    }

    bool isListed (const CmPreset* p) const
    {
        return std::find (root.allPresets.begin(), root.allPresets.end(), p) != root.allPresets.end();
    }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    PresetHostModule* host = new PresetHostModule (&root);
    ADspParam* level = nullptr;
    TempFolder showA, showB;
    HostPrograms programs;
    HostStateCopies copies;
    const HostParamTable noParameters;
};
} // namespace

TEST_F (Programs, ASetProgramIsLoadedByTheNextPassOutOfRangeOnlyRemembered)
{
    root.loadBanksAndPresets (showA.path());
    copies.publish (root, noParameters);
    ASSERT_EQ (copies.programCount(), 3);
    EXPECT_EQ (copies.programName (2), "A2");
    EXPECT_EQ (copies.programName (3), "");

    programs.select (root, 0);
    EXPECT_EQ (programs.current(), 0);
    pass();
    EXPECT_EQ (root.currentPreset, nullptr) << "0 was already the current number";

    programs.select (root, 2);
    EXPECT_EQ (programs.current(), 2);
    EXPECT_EQ (root.currentPreset, nullptr) << "nothing happens before the pass";
    pass();
    ASSERT_NE (root.currentPreset, nullptr);
    EXPECT_EQ (root.currentPreset->name, "A2");
    EXPECT_FLOAT_EQ (level->value, 12.0f);

    // Out of range: remembered, nothing loaded.
    for (int n : { 3, -1 })
    {
        programs.select (root, n);
        EXPECT_EQ (programs.current(), n);
        pass();
        EXPECT_EQ (root.currentPreset->name, "A2");
    }

    // A number set before a show load is looked up in the new show.
    programs.select (root, 0);
    root.loadBanksAndPresets (showB.path());
    pass();
    ASSERT_NE (root.currentPreset, nullptr);
    EXPECT_EQ (root.currentPreset->name, "B0");
    EXPECT_FLOAT_EQ (level->value, 20.0f);
}

// The host sets and reads programs on a second thread while the own thread loads show A and B in
// turn: every pass loads a preset of the show then loaded or nothing, the other thread sees whole
// name lists of one show, and nobody touches a destroyed preset (run under the address or thread
// sanitizer to see the latter).
TEST_F (Programs, ProgramsSetOnAnotherThreadDuringShowLoads)
{
    root.loadBanksAndPresets (showA.path());
    copies.publish (root, noParameters);

    std::atomic<bool> stop { false };
    std::atomic<int> badNames { 0 };
    std::thread hostThread ([&] {
        for (int n = 0; ! stop.load(); n = (n + 1) % 4)
        {
            programs.select (root, n);
            const int count = copies.programCount();
            const auto first = copies.programName (0);
            if (! (count == 0 || first == "A0" || first == "B0" || first.isEmpty()))
                ++badNames;
        }
    });
    for (int round = 0; round < 100; ++round)
    {
        root.loadBanksAndPresets ((round & 1) != 0 ? showA.path() : showB.path());
        pass();
        EXPECT_TRUE (root.currentPreset == nullptr || isListed (root.currentPreset)) << round;
    }
    stop = true;
    hostThread.join();
    EXPECT_EQ (badNames.load(), 0);

    // The show now is A; a number set on another thread loads its preset at the next pass.
    const int next = programs.current() == 1 ? 2 : 1;
    std::thread ([&] { programs.select (root, next); }).join();
    pass();
    ASSERT_NE (root.currentPreset, nullptr);
    EXPECT_EQ (root.currentPreset->name, next == 1 ? "A1" : "A2");
    EXPECT_EQ (copies.programCount(), 3);
}
