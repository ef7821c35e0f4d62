/*
 * Checks the id table behind DspModuleFactory and the modules made from it. Some tests read the
 * table alone: its size, order and uniqueness, its agreement with the registration lists of the
 * areas, and a sample of rows. Others build modules under a fresh RootFixture and compare the live
 * object with its row, using helpers that turn pin lists and clock membership back into the row's
 * own terms. The last test works on the factory's static instance pointer, which outlives a single
 * test.
 */
#include "framework/graph/DspModuleFactory.h"
#include "framework/graph/ModuleRegistry.h"
#include "lighting/EngineModules.h"
#include "modules/registry/ModuleAreas.h"
#include "support/GraphFakes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace
{
// Ids of the table whose classes are built; this number only grows as subsystems land.
constexpr int kBuiltSoFar = 190;

// The kinds are not equally strict. Mono forbids stereo pins, but stereo tolerates mono pins
// beside them, so a module with one mono input and one stereo output passes as stereo,
// monoInStereoOut and monoAndStereo alike.
bool hasPinKinds (const ADspModule& m, PinKinds kinds)
{
    const bool monoIn = ! m.monoInputs.empty(), monoOut = ! m.monoOutputs.empty();
    const bool stereoIn = ! m.stereoInputs.empty(), stereoOut = ! m.stereoOutputs.empty();
    switch (kinds)
    {
        case PinKinds::mono: return (monoIn || monoOut) && ! stereoIn && ! stereoOut;
        case PinKinds::stereo: return stereoIn || stereoOut;
        case PinKinds::stereoInMonoOut: return stereoIn && monoOut;
        case PinKinds::monoInStereoOut: return monoIn && stereoOut;
        case PinKinds::monoAndStereo: return (monoIn || monoOut) && (stereoIn || stereoOut);
        case PinKinds::none: return ! monoIn && ! monoOut && ! stereoIn && ! stereoOut;
    }
    return false;
}

// Reads the membership back from the clock by counting the module's pointer in both observer
// lists; fast or slow needs exactly one entry in that list and none in the other.
ClockList clockListOf (const ParamClock& clock, ADspModule* m)
{
    auto count = [m] (const std::vector<ADspModule*>& list) { return std::count (list.begin(), list.end(), m); };
    if (count (clock.fastObservers) == 1 && count (clock.slowObservers) == 0)
        return ClockList::fast;
    if (count (clock.slowObservers) == 1 && count (clock.fastObservers) == 0)
        return ClockList::slow;
    // A module found twice, or once in each list (a sum of 2), must not pass as none, so it yields
    // ClockList (-1) and the comparison with the row fails.
    return count (clock.slowObservers) + count (clock.fastObservers) == 0 ? ClockList::none : ClockList (-1);
}

// The pin counts the row's arguments fix.
void expectPinCounts (const ADspModule& m, const ModuleIdRow& row)
{
    const juce::String cls (row.className);
    const bool stereo = row.args.flag;
    // The prefix takes in the whole mixer family, and adding both input lists spares asking which
    // width the mixer has. Classes that match no branch are not checked here.
    if (cls.startsWith ("Mixer"))
        EXPECT_EQ ((int) (m.stereoInputs.size() + m.monoInputs.size()), row.args.count);
    else if (cls == "Switch1N") // a mono router's outputs end with "Selected", which is no route
        EXPECT_EQ ((int) (stereo ? m.stereoOutputs.size() : m.monoOutputs.size() - 1), row.args.count);
    else if (cls == "SwitchN1")
        EXPECT_EQ ((int) (stereo ? m.stereoInputs.size() : m.monoInputs.size()), row.args.count);
}
} // namespace

// is_sorted lets equal neighbours through, so adjacent_find completes the check: in a sorted table
// two equal ids must stand side by side.
TEST (ModuleIdTable, HoldsEveryIdOnceInOrder)
{
    const auto table = DspModuleFactory::table();
    ASSERT_EQ (table.size(), 196u);
    EXPECT_TRUE (std::is_sorted (table.begin(), table.end(),
                                 [] (const ModuleIdRow& a, const ModuleIdRow& b) { return a.id < b.id; }));
    EXPECT_EQ (std::adjacent_find (table.begin(), table.end(),
                                   [] (const ModuleIdRow& a, const ModuleIdRow& b) { return a.id == b.id; }),
               table.end());
    // Of the 196 rows, 167 have ids up to 189, which leaves 29 in the higher ranges.
    EXPECT_EQ (std::count_if (table.begin(), table.end(), [] (auto& r) { return r.id <= 189; }), 167);

    // Every registration names an id of the table, and each id is registered by one area only.
    std::multiset<DspId> registered;
    for (auto* list : { &frameworkModules(), &lightingModules(), &mixingModules(), &effectModules(),
                        &controlModules(), &samplerModules() })
        for (const auto& reg : *list)
            registered.insert (reg.id);
    // The multiset keeps repeats that a set would hide. A total of 196 with each of the 196 table
    // ids counted once leaves no room for a registration the table lacks.
    EXPECT_EQ (registered.size(), 196u);
    for (const auto& row : table)
        EXPECT_EQ (registered.count (row.id), 1u) << row.id;
}

TEST (ModuleIdTable, SpotRows)
{
    struct Expected
    {
        DspId id;
        const char* cls;
        const char* name;
        PinKinds pins;
        ClockList clock;
    };
    const Expected rows[] = {
        { 0, "TerminatorS", "Audio In", PinKinds::stereo, ClockList::none },
        { 3, "VolumeSt", "Vol Stereo", PinKinds::stereo, ClockList::slow },
        { 97, "VuMeter", "Meter", PinKinds::none, ClockList::fast },
        { 108, "Switch1N", "Switch", PinKinds::mono, ClockList::slow },
        { 165, "Mixer20S", "Mixer 20x", PinKinds::stereo, ClockList::none },
        { 11006, "DmxUniverse", "DMX Univ", PinKinds::stereo, ClockList::none },
        { 20002, "CompoundModule", "Compound module", PinKinds::none, ClockList::none },
    };
    for (const auto& e : rows)
    {
        // Without a row the comparisons below would dereference null, so a missing id ends the
        // test here.
        const auto* row = DspModuleFactory::findRow (e.id);
        ASSERT_NE (row, nullptr) << e.id;
        EXPECT_STREQ (row->className, e.cls);
        EXPECT_STREQ (row->defaultName, e.name);
        EXPECT_EQ (row->pins, e.pins);
        EXPECT_EQ (row->clock, e.clock);
    }
    // These ids must be in the table, as the result is dereferenced directly. The args fields are
    // shared between classes: flag chooses stereo for the routers, while row 25 has it set and
    // builds the terminator whose isInput is 1.
    EXPECT_EQ (DspModuleFactory::findRow (108)->args.count, 8);
    EXPECT_TRUE (DspModuleFactory::findRow (115)->args.flag);
    EXPECT_EQ (DspModuleFactory::findRow (171)->args.count, 12);
    EXPECT_EQ (DspModuleFactory::findRow (133)->args.count, 8);
    EXPECT_EQ (DspModuleFactory::findRow (167)->args.count, 16);
    EXPECT_TRUE (DspModuleFactory::findRow (78)->args.perInputVolume);
    EXPECT_EQ (DspModuleFactory::findRow (58)->args.eqType, 5);
    EXPECT_TRUE (DspModuleFactory::findRow (25)->args.flag);
    EXPECT_FALSE (DspModuleFactory::findRow (26)->args.flag);
    EXPECT_TRUE (DspModuleFactory::findRow (84)->args.flag);
}

TEST (ModuleFactory, EveryBuiltIdMakesItsRowsModule)
{
    RootFixture f;
    int built = 0;
    for (const auto& row : DspModuleFactory::table())
    {
        // An id can have a row and still no class behind it; creation must then return null
        // instead of a half-made module.
        if (! DspModuleFactory::isBuilt (row.id))
        {
            EXPECT_EQ (DspModuleFactory::createModule (&f.root, row.id, 44100), nullptr) << row.id;
            continue;
        }
        SCOPED_TRACE (row.id);
        ++built;
        // The caller owns the result. It is destroyed at the end of each pass, while the root it
        // points to is still alive.
        std::unique_ptr<ADspModule> m (DspModuleFactory::createModule (&f.root, row.id, 44100));
        ASSERT_NE (m, nullptr);
        EXPECT_EQ (m->id, row.id);
        EXPECT_EQ (m->name, row.defaultName);
        EXPECT_EQ (m->parent, &f.root);
        EXPECT_EQ (m->sampleRate, 44100.0);
        EXPECT_TRUE (hasPinKinds (*m, row.pins));
        expectPinCounts (*m, row);
        // No call comes between creation and this line, so the module must already be on its clock
        // list when the factory returns it.
        EXPECT_EQ (clockListOf (*f.root.paramClock, m.get()), row.clock);
    }
    std::cout << "[ INFO     ] " << built << " of " << DspModuleFactory::table().size()
              << " module ids are built\n";
    // A floor, not an exact count: with 196 rows up to 6 may be unbuilt, and building more needs
    // no edit here.
    EXPECT_GE (built, kBuiltSoFar);
}

TEST (ModuleFactory, IdsOutsideTheTableGiveNothing)
{
    RootFixture f;
    // The ids lie in gaps and just past the ends of runs, such as 190 after 189 and 11007 after
    // 11006. Of the negative ones, -20002 mirrors a valid id, and the smallest int has no positive
    // counterpart, so negating it would overflow.
    for (DspId id : { 12, 29, 190, 8999, 9003, 9099, 9101, 10010, 11007, 12007, 20001, 20003, -1, -20002,
                      std::numeric_limits<DspId>::min() })
    {
        EXPECT_EQ (DspModuleFactory::findRow (id), nullptr) << id;
        EXPECT_EQ (DspModuleFactory::createModule (&f.root, id, 44100), nullptr) << id;
    }
    for (DspId id : { 0, 189, 9000, 9001, 9002, 9100, 10000, 10009, 11000, 11006, 12000, 12006, 20002 })
        EXPECT_NE (DspModuleFactory::findRow (id), nullptr) << id;
}

TEST (ModuleFactory, TerminatorsAndNestedCompound)
{
    RootFixture f;
    std::unique_ptr<ADspModule> in (DspModuleFactory::createModule (&f.root, 25, 48000));
    auto* t = dynamic_cast<Terminator*> (in.get());
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t->isInput->value, 1.0f);
    EXPECT_EQ (t->sampleRate, 48000.0);

    std::unique_ptr<ADspModule> out (DspModuleFactory::createModule (&f.root, 1, 48000));
    auto* ts = dynamic_cast<TerminatorS*> (out.get());
    ASSERT_NE (ts, nullptr);
    EXPECT_EQ (ts->isInput->value, 0.0f);
    EXPECT_EQ (ts->helpKey, "TerminatorSA");

    // A nested compound starts with no clock or host info of its own, unlike the root, whose
    // paramClock the test above reads.
    std::unique_ptr<ADspModule> nested (DspModuleFactory::createModule (&f.root, 20002, 48000));
    auto* c = dynamic_cast<CompoundModule*> (nested.get());
    ASSERT_NE (c, nullptr);
    EXPECT_FALSE (c->additiveModulation);
    EXPECT_EQ (c->paramClock, nullptr);
    EXPECT_EQ (c->hostInfo, nullptr);
}

TEST (ModuleFactory, InstanceCreatesOneFactoryUntilReset)
{
    // Nothing is assumed about the pointer beforehand: a factory left by an earlier test serves as
    // well as a new one.
    DspModuleFactory::instance();
    auto* first = DspModuleFactory::mfinst;
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->className, "DspModuleFactory");
    DspModuleFactory::instance();
    EXPECT_EQ (DspModuleFactory::mfinst, first);

    DspModuleFactory::mfinst = nullptr; // as the first processor does at start-up
    DspModuleFactory::instance();
    EXPECT_NE (DspModuleFactory::mfinst, nullptr);
    // Setting the pointer to null released nothing, so the first factory is deleted by hand. The
    // second stays in mfinst for whatever runs next.
    delete first;
}
