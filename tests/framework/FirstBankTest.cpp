// A preset made in a show without banks lands in a bank made for it: "Bank 1", or the first
// "Bank N" with nothing at its path; a show with a current bank keeps using it.
#include "framework/presets/CmPresetBank.h"
#include "framework/presets/PresetControl.h"
#include "support/GraphFakes.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

namespace
{
struct FirstBank : ::testing::Test
{
    FirstBank()
    {
        root.product = "Pellaro";
        host->add ("Level", 0, 1, 0.5f);
        pc = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &root);
        root.registerModule (pc);
    }

    juce::StringArray listedBanks() const
    {
        juce::StringArray names;
        for (auto* b : pc->banks())
            names.add (juce::String::fromUTF8 (b->name.c_str()));
        return names;
    }

    TempFolder show;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    PresetHostModule* host = new PresetHostModule (&root);
    PresetControl* pc = nullptr;
};
} // namespace

TEST_F (FirstBank, APresetMadeWithoutBanksLandsInTheFirstFreeBankName)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> takenPaths; // entries of the show folder that no bank lists
        const char* expected;
    } cases[] = {
        { "an empty show", {}, "Bank 1" },
        { "a file named Bank 1", { "Bank 1" }, "Bank 2" },
        { "files named Bank 1 and Bank 2", { "Bank 1", "Bank 2" }, "Bank 3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder folder;
        for (auto* taken : c.takenPaths)
            ASSERT_TRUE (folder.dir.getChildFile (taken).replaceWithText ("not a bank"));
        root.loadBanksAndPresets (folder.path());
        ASSERT_TRUE (pc->banks().empty());

        auto* bank = pc->selectedOrNewBank();
        ASSERT_NE (bank, nullptr);
        EXPECT_EQ (bank->name, c.expected);
        EXPECT_EQ (pc->selectedBank(), bank);
        EXPECT_TRUE (folder.dir.getChildFile (c.expected).isDirectory());
        EXPECT_EQ (listedBanks(), juce::StringArray (c.expected));

        // The preset made now lands there, with its name, written and loaded.
        pc->createPreset ("Intro");
        EXPECT_TRUE (folder.dir.getChildFile (c.expected).getChildFile ("Intro.prt").existsAsFile());
        ASSERT_EQ (bank->bankPresets.size(), 1u);
        EXPECT_EQ (bank->bankPresets[0]->name, "Intro");
        ASSERT_NE (root.currentPreset, nullptr);
        EXPECT_EQ (root.currentPreset->name, "Intro");
        EXPECT_EQ (pc->presetParam->entries, juce::StringArray ("Intro"));

        // Asked again, the bank is the current one: nothing new is made.
        EXPECT_EQ (pc->selectedOrNewBank(), bank);
        EXPECT_EQ (pc->banks().size(), 1u);
    }
}

TEST_F (FirstBank, AShowWithACurrentBankMakesNone)
{
    ASSERT_TRUE (show.dir.getChildFile ("Songs").createDirectory());
    root.loadBanksAndPresets (show.path());
    pc->loadBank (0, true);
    auto* songs = pc->selectedBank();
    ASSERT_NE (songs, nullptr);
    EXPECT_EQ (pc->selectedOrNewBank(), songs);
    EXPECT_EQ (show.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (FirstBank, AShowFolderThatTakesNoBankGetsNoneAndSaysSo)
{
    // No show folder at all (the root has none): no bank, and the status says why.
    EXPECT_EQ (pc->selectedOrNewBank(), nullptr);
    EXPECT_TRUE (pc->banks().empty());
    EXPECT_TRUE (root.errorParam->text.isNotEmpty());
}
