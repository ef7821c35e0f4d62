/*
 * Builds every module of the mixing family through DspModuleFactory and compares it with a table
 * of expected names, pin counts, parameter counts and clock registration. A second test takes the
 * largest mono mixer and uses latency probes to show that its pins are wired to separate inputs. A
 * new or changed module of the family needs its row in the table to match.
 */
#include "MixingFixtures.h"

#include "framework/graph/DspModuleFactory.h"

#include <algorithm>

using namespace mixtest;

namespace
{
// One expected module. The same name can stand for several ids, such as the mono and stereo "Mixer
// 2x", so the id and the pin counts tell the rows apart.
struct Row
{
    int32_t id;
    const char* name;
    size_t monoIn, stereoIn, monoOut, stereoOut, params;
    // True if the module must be listed among the clock's slow observers; in this table that goes
    // with having at least one parameter.
    bool slowClock;
};

// Every id of the mixing family with its default name, pin and parameter counts and clock list.
const Row kRows[] = {
    { 2, "Vol Mono", 1, 0, 1, 0, 1, true },        { 3, "Vol Stereo", 0, 1, 0, 1, 1, true },
    { 11, "Panner", 1, 0, 0, 1, 1, true },         { 139, "Panner", 0, 1, 0, 1, 1, true },
    { 49, "Phase Invert", 1, 0, 1, 0, 0, false },  { 50, "Phase Invert", 0, 1, 0, 1, 1, true },
    { 47, "Converter", 0, 1, 1, 0, 0, false },     { 48, "Converter", 1, 0, 0, 1, 0, false },
    { 31, "Converter", 0, 1, 2, 0, 0, false },     { 32, "Converter", 2, 0, 0, 1, 0, false },
    { 98, "M-S Encoder", 0, 1, 2, 0, 0, false },   { 99, "M-S Decoder", 2, 0, 0, 1, 0, false },
    { 6, "Crossfader", 2, 0, 1, 0, 1, true },      { 21, "Crossfader", 0, 2, 0, 1, 1, true },
    { 4, "Mixer 2x", 2, 0, 1, 0, 0, false },       { 14, "Mixer 3x", 3, 0, 1, 0, 0, false },
    { 15, "Mixer 4x", 4, 0, 1, 0, 0, false },      { 86, "Mixer 5x", 5, 0, 1, 0, 0, false },
    { 16, "Mixer 6x", 6, 0, 1, 0, 0, false },      { 17, "Mixer 8x", 8, 0, 1, 0, 0, false },
    { 166, "Mixer 16x", 16, 0, 1, 0, 0, false },   { 164, "Mixer 20x", 20, 0, 1, 0, 0, false },
    { 41, "Mixer 2x", 0, 2, 0, 1, 0, false },      { 30, "Mixer 3x", 0, 3, 0, 1, 0, false },
    { 42, "Mixer 4x", 0, 4, 0, 1, 0, false },      { 87, "Mixer 5x", 0, 5, 0, 1, 0, false },
    { 43, "Mixer 6x", 0, 6, 0, 1, 0, false },      { 44, "Mixer 8x", 0, 8, 0, 1, 0, false },
    { 167, "Mixer 16x", 0, 16, 0, 1, 0, false },   { 165, "Mixer 20x", 0, 20, 0, 1, 0, false },
    { 71, "Mixer 2x", 2, 0, 1, 0, 2, true },       { 72, "Mixer 3x", 3, 0, 1, 0, 3, true },
    { 73, "Mixer 4x", 4, 0, 1, 0, 4, true },       { 88, "Mixer 5x", 5, 0, 1, 0, 5, true },
    { 74, "Mixer 6x", 6, 0, 1, 0, 6, true },       { 75, "Mixer 8x", 8, 0, 1, 0, 8, true },
    { 76, "Mixer 2x", 0, 2, 0, 1, 2, true },       { 77, "Mixer 3x", 0, 3, 0, 1, 3, true },
    { 78, "Mixer 4x", 0, 4, 0, 1, 4, true },       { 89, "Mixer 5x", 0, 5, 0, 1, 5, true },
    { 79, "Mixer 6x", 0, 6, 0, 1, 6, true },       { 80, "Mixer 8x", 0, 8, 0, 1, 8, true },
};
} // namespace

TEST (MixingModulesTest, FactoryBuildsEveryIdOfTheFamily)
{
    for (const auto& row : kRows)
    {
        // A new root for each row keeps the observer lists free of other modules, which the checks
        // for empty lists depend on. It is declared before the module, so it is also destroyed
        // after it.
        CompoundModule root ("Pellaro", 48000, nullptr, true);
        std::unique_ptr<ADspModule> m (DspModuleFactory::createModule (&root, row.id, 48000));
        // Stops the test on an id the factory does not build, before the pointer is used below.
        ASSERT_NE (m, nullptr) << row.id;
        EXPECT_EQ (m->id, row.id);
        EXPECT_EQ (m->name, row.name) << row.id;
        EXPECT_EQ (m->sampleRate, 48000.0);
        EXPECT_EQ (m->monoInputs.size(), row.monoIn) << row.id;
        EXPECT_EQ (m->stereoInputs.size(), row.stereoIn) << row.id;
        EXPECT_EQ (m->monoOutputs.size(), row.monoOut) << row.id;
        EXPECT_EQ (m->stereoOutputs.size(), row.stereoOut) << row.id;
        EXPECT_EQ (m->params.size(), row.params) << row.id;
        const auto& slow = root.paramClock->slowObservers;
        // A count of 1, rather than mere presence, also catches a module that registered twice.
        EXPECT_EQ (std::count (slow.begin(), slow.end(), m.get()), row.slowClock ? 1 : 0) << row.id;
        EXPECT_TRUE (root.paramClock->fastObservers.empty());

        // Leaving takes the module off the clock.
        m.reset();
        // Rows without a slow clock pass this as well, as their list was empty to begin with.
        EXPECT_TRUE (root.paramClock->slowObservers.empty()) << row.id;
    }
}

TEST (MixingModulesTest, MixerInputsAreBoundInOrder)
{
    Graph g;
    // Id 164 is the mono mixer with 20 inputs and no parameters.
    std::unique_ptr<ADspModule> m (DspModuleFactory::createModule (&g.root, 164, 48000));
    m->monoOutputs[0]->connectTo (g.sink.mono);
    // Each pin has its own input: its first probe is forwarded, its second is not.
    for (size_t k = 0; k < m->monoInputs.size(); ++k)
    {
        feed (m->monoInputs[k], nullptr, 0);
        feed (m->monoInputs[k], nullptr, 0);
        // The count grows by one per pin, from 1 at k = 0 to 20 at k = 19. If two pins were bound
        // to the same input, the second would find its probe already spent and the count would
        // fall behind.
        EXPECT_EQ (g.sink.probes(), (int) k + 1);
    }
    EXPECT_EQ (m->monoInputs.front()->name, "In 1");
    EXPECT_EQ (m->monoInputs.back()->name, "In 20");
}
