/*
 * Checks the controls that turn a note, a tempo or a frequency into values sent from their
 * outputs. Each case builds a module in a fresh Root, sets its parameters, ticks the parameter
 * clock and reads what arrived, either from a log of every block sent or from a sink on the
 * output. Whether a tick runs the slow list depends on the clock's count, so the table test sets
 * it before ticking.
 */
#include "ControlFixtures.h"

#include "framework/graph/HostInfo.h"
#include "framework/graph/TypedParams.h"
#include "modules/MusicalControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace ctltest;

namespace
{
EnumParam* enumOf (ADspModule* m, const char* name)
{
    return dynamic_cast<EnumParam*> (m->getParamByName (name));
}

// Chooses the entry by its text, so the rows do not depend on the order of the list. The parameter
// must be an EnumParam, because the cast result is used directly.
void setEntry (ADspModule* m, const char* name, const char* entry)
{
    auto* e = enumOf (m, name);
    e->setEnumVal (e->entries.indexOf (entry), obsValueChanged);
}
} // namespace

namespace
{
// One tick of the parameter clock that runs its slow list.
void slowPass (Root& r)
{
    // A count of 1000 makes the next tick run the slow list; the table test below sets 0 to get a
    // tick that does not.
    r.root.paramClock->count = 1000;
    r.tick();
}
} // namespace

// Each row builds a module, sets it up, runs a slow pass of the parameter clock and checks the
// blocks it sent, in order.
TEST (MusicalControlsTest, ControlValues)
{
    struct Row
    {
        const char* name;
        DspId id;
        std::function<void (ADspModule*, Root&)> setUp;
        std::vector<std::pair<const char*, float>> sent; // of the last pass
        float tolerance;
    };
    auto note = [] (const char* n, float octave) {
        // Captured by value, because the row calls this long after note has returned.
        return [=] (ADspModule* m, Root&) {
            setEntry (m, "Note", n);
            m->getParamByName ("Octave")->setVal (octave, obsValueChanged);
        };
    };
    auto tempo = [] (const char* unit, float length) {
        return [=] (ADspModule* m, Root&) {
            setEntry (m, "Unit", unit);
            m->getParamByName ("Length")->setVal (length, obsValueChanged);
        };
    };
    // A length is 60000 / (unit x tempo) x Length: "1/4" at 120 gives 60000 / 480 = 125 ms, and
    // "1/8" times 3 gives 187.5. The note rows send the period before the frequency, for instance
    // 1000 / 110 = 9.0909 ms and then 110 Hz.
    const Row rows[] = {
        { "A3", 96, note ("A", 3), { { "msec", 9.0909f }, { "Hz", 110.0f } }, 1e-3f },
        { "C4", 96, note ("C", 4), { { "msec", 7.6445f }, { "Hz", 130.81f } }, 1e-2f },
        { "C0", 96, note ("C", 0), { { "msec", 122.31f }, { "Hz", 8.1758f } }, 1e-2f },
        { "B9", 96, note ("B", 9), { { "msec", 0.12655f }, { "Hz", 7902.1f } }, 0.1f },
        { "1/4 x 1 at 120", 94, tempo ("1/4", 1), { { "msec", 125.0f } }, 1e-4f },
        { "1/16 x 4 at 120", 94, tempo ("1/16", 4), { { "msec", 125.0f } }, 1e-4f },
        { "1/2 x 1 at 120", 94, tempo ("1/2", 1), { { "msec", 250.0f } }, 1e-4f },
        { "1/8 x 1 at 120", 94, tempo ("1/8", 1), { { "msec", 62.5f } }, 1e-4f },
        { "then 3 at the next slow pass", 94,
          [] (ADspModule* m, Root& r) {
              setEntry (m, "Unit", "1/8");
              slowPass (r);
              m->getParamByName ("Length")->setVal (3, obsValueChanged);
          },
          { { "msec", 187.5f } }, 1e-4f },
        { "Freq 10", 95, [] (ADspModule*, Root&) {}, { { "msec", 100.0f } }, 1e-4f },
        { "Freq 0.01 (its bottom)", 95, [] (ADspModule* m, Root&) { m->getParamByName ("Freq")->setVal (0, obsValueChanged); },
          { { "msec", 100000.0f } }, 1.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Root r;
        auto* m = r.make (row.id);
        ASSERT_NE (m, nullptr);
        std::vector<Sent> log;
        tapOutputs (r.root, m, log);
        row.setUp (m, r);
        // Setting up may already send blocks, as the row with its own slow pass does; only those
        // of the final pass count.
        log.clear();
        r.root.paramClock->count = 0;
        r.tick(); // not a slow pass: nothing is sent
        EXPECT_TRUE (log.empty());
        slowPass (r);
        ASSERT_EQ (log.size(), row.sent.size());
        for (size_t i = 0; i < log.size(); ++i)
        {
            EXPECT_EQ (log[i].label, row.sent[i].first);
            EXPECT_NEAR (log[i].value, row.sent[i].second, row.tolerance);
            EXPECT_EQ (log[i].n, kBlock);
        }
    }
}

// A modulated octave counts by its whole part: 3.9 is octave 3.
TEST (MusicalControlsTest, ModulatedOctaveCountsWhole)
{
    Root r;
    auto* m = r.make<NoteControl> (96);
    setEntry (m, "Note", "A");
    m->octave->setVal (0.0f, obsValueChanged); // the modulation adds to the value
    std::vector<Sent> log;
    tapOutputs (r.root, m, log);
    OutputPinM source (m, "Mod", false);
    source.connectTo (m->octave);
    std::vector<float> b ((size_t) kBlock, 3.9f);
    source.push (b.data(), kBlock, 0, false);
    r.tick();
    ASSERT_EQ (log.size(), 2u);
    // Entry 1 is the frequency, after the period. With the octave cut to 3, A gives the same 110
    // Hz as the "A3" row.
    EXPECT_NEAR (log[1].value, 110.0f, 1e-3f);
    // source is a local destroyed before the Root and its module, so it must let go of the
    // parameter first.
    source.disconnectFrom (m->octave);
}

TEST (MusicalControlsTest, HostTempo)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        double host;
        float shown;   // "Tempo" afterwards
        float msec;    // "1/4" x 1
    };
    // A host tempo above zero overrides "Tempo". At 300 the parameter shows 250, yet the length
    // still follows the host: 60000 / (4 x 300) = 50 ms. Zero, negative and NaN tempos are
    // ignored, leaving 60000 / (4 x 100) = 150 ms.
    const Row rows[] = {
        { 140.0, 140.0f, 60000.0f / (4 * 140.0f) },
        { 300.0, 250.0f, 50.0f },
        { 0.0, 100.0f, 150.0f }, // "Tempo" (100) in charge
        { -20.0, 100.0f, 150.0f },
        { kNaN, 100.0f, 150.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.host);
        Root r;
        auto* m = r.make<TempoControl> (94);
        auto* sink = r.sinkOf (m);
        setEntry (m, "Unit", "1/4");
        // 100 differs from the valid host tempos in the rows, so the result tells which of the two
        // was used.
        m->tempo->setVal (100.0f, obsValueChanged);
        r.root.hostInfo->tempo = row.host;
        r.tick();
        EXPECT_EQ (m->tempo->getUnmodulatedVal(), row.shown);
        EXPECT_NEAR (sink->back(), row.msec, 1e-3f);
    }
}
