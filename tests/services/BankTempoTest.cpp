// A bank's tempo stays as its file has it until the user changes it: the start-up's own tempo
// (the algorithm's value, handled by the universe's timer after the show has loaded) is none of
// the user's.
#include "ControllerHostFixture.h"

namespace controller_host_test
{
TEST_F (ControllerHostApi, ABankKeepsItsFilesTempoThroughTheStartUntilTheUserChangesIt)
{
    const auto show = publicDir.getChildFile ("Presets");
    writeBank (show, "Live", 0, { { "One", 0.5f } });
    const auto bankFile = show.getChildFile ("Live/bank.xml");
    ASSERT_TRUE (bankFile.replaceWithText (bankFile.loadFileAsString().replace ("<Tempo val=\"120.0\"/>", "<Tempo val=\"99.0\"/>")));
    const auto fileTempo = [&bankFile] { return readBankFileText (bankFile.loadFileAsString()).tempo; };

    start();
    engine->backgroundTasks();
    runTimerPasses (*theDU, DmxUniverse::bankTempoQuietPasses + 1);
    ASSERT_EQ (engine->root()->presetBanks.size(), 1u);
    EXPECT_EQ (engine->root()->presetBanks[0]->bankTempo, 99.0);
    EXPECT_EQ (fileTempo(), 99.0);

    // The first preset of the bank brings its tempo on stage; the user's change then reaches the file.
    presetControl()->loadPreset (0);
    engine->backgroundTasks();
    runTimerPasses (*theDU, DmxUniverse::bankTempoQuietPasses + 1);
    EXPECT_EQ (theDU->tempoParam->value, 99.0f);
    EXPECT_EQ (fileTempo(), 99.0);
    theDU->tempoParam->setVal (104.0f, obsValueChanged);
    runTimerPasses (*theDU, DmxUniverse::bankTempoQuietPasses + 1);
    EXPECT_EQ (fileTempo(), 104.0);
}
} // namespace controller_host_test
