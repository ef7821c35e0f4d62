/*
 * Checks control boxes that turn a parameter into a constant block on their output: which value
 * they push, when they push it, and that a deleted box leaves the clock. Setting or modulating the
 * parameter pushes nothing by itself; a tick of the root makes the box update and send its block
 * to the sink. Giving the parameter a source moves the box from the clock's slow observer list to
 * the fast one.
 */
#include "ControlFixtures.h"

#include "modules/UserControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace ctltest;

namespace
{
// Drives a parameter's modulation block from a test output.
class Driver : public ADspModule
{
public:
    explicit Driver (CompoundModule* parent) : ADspModule (9996, "Driver", kRate, parent)
    {
        out = new OutputPinM (this, "Out", false);
        addOutput (out);
    }
    void reset() override {}
    void updateParams (int) override {}

    // Fills the whole block with one value, so the result does not depend on which sample the
    // parameter reads.
    void send (float v)
    {
        std::vector<float> block ((size_t) kBlock, v);
        out->push (block.data(), kBlock, 0, false);
    }

    OutputPinM* out;
};
} // namespace

TEST (UserControlTest, PushedValues)
{
    struct Case
    {
        DspId id;
        const char* param;
        std::optional<float> set;       // setVal before the tick; none: fresh
        std::optional<float> modulated; // the parameter's modulation source sends this
        float expected, tolerance;
    };
    // Settings outside the range are clamped: 5000 becomes 1000 for 10002, and 0 becomes 20 for
    // 9002. 10006 turns decibels into gain, 10^(dB / 20), so 30 gives 31.623 and the fresh 1.1220
    // matches 1 dB. 10005 cuts a modulated fraction toward zero, 3.9 to 3 and -3.9 to -3, yet
    // passes 2147483648, one above the largest 32-bit int, unchanged. A tolerance of 0 demands
    // equality.
    const Case cases[] = {
        { 10002, "Val", {}, {}, 2.0f, 0.0f },
        { 10002, "Val", 5000.0f, {}, 1000.0f, 0.0f },
        { 10004, "Value", -1.0f, {}, 0.0f, 0.0f },
        { 10004, "Value", 12345.5f, {}, 12345.5f, 0.0f },
        { 10006, "Value", {}, {}, 1.1220f, 1e-4f },
        { 10006, "Value", -30.0f, {}, 0.031623f, 1e-6f },
        { 10006, "Value", 30.0f, {}, 31.623f, 1e-3f },
        { 10005, "Value", {}, 3.9f, 3.0f, 0.0f },
        { 10005, "Value", {}, -3.9f, -3.0f, 0.0f },
        { 10005, "Value", 2147483648.0f, {}, 2147483648.0f, 0.0f },
        { 10005, "Value", -2147483648.0f, {}, -2147483648.0f, 0.0f },
        { 9002, "Value", 0.0f, {}, 20.0f, 0.0f },
        { 9002, "Value", {}, {}, 200.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "id " << c.id << " set " << c.set.value_or (NAN) << " modulated "
                                         << c.modulated.value_or (NAN));
        Root r;
        auto* box = r.make<UserControlBase> (c.id);
        ASSERT_NE (box, nullptr);
        ASSERT_EQ (box->value, box->getParamByName (c.param));
        auto* sink = r.sinkOf (box);
        if (c.set)
            box->value->setVal (*c.set, obsValueChanged);
        // Declared after r, so it is destroyed before the root it was given as parent.
        Driver driver (&r.root);
        if (c.modulated)
        {
            driver.out->connectTo (box->value);
            driver.send (*c.modulated);
        }
        EXPECT_EQ (sink->calls, 0);
        r.tick();
        // An assert, because the lines below read the last sample and need a filled block.
        ASSERT_EQ (sink->count, kBlock);
        EXPECT_EQ (sink->block(), std::vector<float> ((size_t) kBlock, sink->back()));
        EXPECT_NEAR (sink->back(), c.expected, c.tolerance);
    }
}

// Without modulation the box pushes on the slow list's ticks only; once modulated, at every tick.
TEST (UserControlTest, PushesAtEveryUpdateOfItsClockList)
{
    Root r;
    auto* box = r.make<UserControlBase> (10002);
    auto* sink = r.sinkOf (box);
    for (int i = 0; i < 32; ++i)
        r.tick();
    EXPECT_EQ (sink->calls, 2); // the first tick, then after more than 1000 samples
    Driver driver (&r.root);
    driver.out->connectTo (box->value);
    for (int i = 0; i < 10; ++i)
        r.tick();
    // The 2 slow pushes from before plus one for each of the 10 modulated ticks.
    EXPECT_EQ (sink->calls, 12);
}

TEST (UserControlTest, ADeletedBoxIsNeverReachedByLaterTicks)
{
    Root r;
    for (DspId id : { 10002, 10004, 10005, 10006, 9002 })
    {
        SCOPED_TRACE (id);
        for (bool modulated : { false, true })
        {
            // The test deletes this box itself, while the root and its clock live on.
            auto* box = DspModuleFactory::createModule (&r.root, id, (unsigned) kRate);
            if (modulated)
                box->params[0]->setSource (nullptr); // a source moves the box to the fast list
            r.tick();
            delete box;
            const auto& clock = *r.root.paramClock;
            // box dangles here and serves as an address to compare, not to dereference. An entry
            // left in either list would be called by a later tick.
            EXPECT_EQ (std::count (clock.slowObservers.begin(), clock.slowObservers.end(), box), 0);
            EXPECT_EQ (std::count (clock.fastObservers.begin(), clock.fastObservers.end(), box), 0);
            for (int i = 0; i < 20; ++i)
                r.tick(); // AddressSanitizer reports a call into the deleted box
        }
    }
}
