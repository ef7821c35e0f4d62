// The multitrack strip over a small graph of channel controls, meters and meter outputs, and the
// label and time texts it shows.
#include "framework/graph/DspModuleFactory.h"
#include "modules/GraphicalModule.h"
#include "modules/Multitracker.h"
#include "modules/RecorderLabels.h"
#include "support/GraphFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
constexpr unsigned kRate = 44100;

// Channel controls and meter outputs of a desk, named as a multitrack graph names them.
class Desk : public ADspModule
{
public:
    explicit Desk (CompoundModule* parent) : ADspModule (9990, "Desk", kRate, parent) {}

    // The name is what ties the control to a strip, so it must follow the graph's spelling, as in
    // "L-3" or "Solo 1".
    ADspParam* control (const char* name, float lo, float hi, float v)
    {
        auto* p = new ADspParam (this, name, lo, hi, v, false, false);
        addParam (p);
        return p;
    }

    OutputPinM* meterOut (const char* name)
    {
        auto* out = new OutputPinM (this, name, false);
        addOutput (out);
        return out;
    }

    void reset() override {}
    void updateParams (int) override {}
};

// Builds the graph by hand: modules go into root.modules in the order they are added, and a test
// calls postLoad on the strip once the modules it should find are in place.
struct TrackerRig
{
    template <class M>
    M* add (DspId id)
    {
        // The id must make an M, since any other class casts to null.
        auto* m = dynamic_cast<M*> (DspModuleFactory::createModule (&root, id, kRate));
        root.modules.push_back (m);
        return m;
    }

    Desk* desk()
    {
        auto* d = new Desk (&root);
        root.modules.push_back (d);
        return d;
    }

    // Down and up again, so the button is ready for another press. Both changes reach the
    // observers, yet one press moves the offset by one step only.
    static void press (ADspParam* button)
    {
        button->setVal (1.0f, obsValueChanged);
        button->setVal (0.0f, obsValueChanged);
    }

    CompoundModule root { "Pellaro", (int) kRate, nullptr, true };
};

// Control rows, passed first to strip() and mirrored(); the second argument is the strip counted
// from 0, so (kLevel, 2) is "Level3".
constexpr int kLevel = 0, kSolo = 3, kEq = 4;
} // namespace

// Strip n shows channel n + offset. "VU-2" therefore looks for "VuOut2" at offset 0 and for
// "VuOut3" after one press to the right.
TEST (QrMultitracker, StripMeterFollowsTheScrollAndMissingMetersAreSkipped)
{
    TrackerRig rig;
    auto* meter = rig.add<VuMeter> (97);
    meter->params.front()->name = "VU-2";
    auto* desk = rig.desk();
    auto* three = desk->meterOut ("VuOut3");
    auto* strip = rig.add<QrMultitracker> (12004);
    strip->postLoad(); // strip 2 shows channel 2, which has no meter output
    EXPECT_TRUE (three->params.empty());

    TrackerRig::press (strip->scrollRight);
    EXPECT_EQ (strip->offset(), 1);
    EXPECT_EQ (three->params, (std::vector<ADspParam*> { meter->params.front() })) << "strip 2 shows channel 3";
    TrackerRig::press (strip->scrollLeft);
    TrackerRig::press (strip->scrollRight);
    // Going back to offset 0 and on to 1 connects the meter again. One entry shows that the old
    // link was dropped first instead of a second being added.
    EXPECT_EQ (three->params.size(), 1u) << "a meter has one source";

    // A press from another thread (the audio thread, which holds the graph mutex) waits for the
    // background pass.
    std::thread ([&] { TrackerRig::press (strip->scrollRight); }).join();
    // The thread has been joined, so its press is over; the offset is still 1 because the move was
    // put off, not because it is late.
    EXPECT_EQ (strip->offset(), 1);
    strip->backgroundTasks();
    EXPECT_EQ (strip->offset(), 2);

    TrackerRig alone;
    // With no desk or meter in the graph, postLoad has nothing to connect and must simply return.
    alone.add<QrMultitracker> (12004)->postLoad();
}

TEST (QrMultitracker, StripsMirrorTheirChannelsControls)
{
    TrackerRig rig;
    auto* desk = rig.desk();
    auto* level3 = desk->control ("L-3", 0.0f, 2.0f, 1.5f);
    auto* solo1 = desk->control ("Solo 1", 0.0f, 1.0f, 1.0f);
    desk->control ("Solo-1", 0.0f, 1.0f, 0.0f);
    auto* eq2 = desk->control ("Eq-2", 0.0f, 1.0f, 1.0f);
    struct Values : Observer
    {
        void changed (Observable* s, ObsReason) override { seen.push_back (static_cast<ADspParam*> (s)->getUnmodulatedVal()); }
        std::vector<float> seen;
    } eqValues;
    // Attached before postLoad so that it records what the first refresh writes: the control
    // starts at 1, goes to 0 and returns to 1.
    eq2->addObs (&eqValues);
    auto* strip = rig.add<QrMultitracker> (12004);
    strip->postLoad();

    auto* shown = strip->strip (kLevel, 2);
    EXPECT_EQ (shown->name, "Level3");
    EXPECT_EQ (strip->mirrored (kLevel, 2), level3);
    // The strip's control takes over the range as well as the value of the control it mirrors,
    // here 0 to 2.
    EXPECT_EQ (shown->min, 0.0f);
    EXPECT_EQ (shown->max, 2.0f);
    EXPECT_EQ (shown->getUnmodulatedVal(), 1.5f);
    // The two directions differ: an edit on the strip reaches the graph at once, while a change in
    // the graph waits for the next refresh.
    shown->setVal (0.5f, obsValueChanged);
    EXPECT_EQ (level3->getUnmodulatedVal(), 0.5f) << "edits write through";
    level3->setVal (1.0f, obsValueChanged);
    EXPECT_EQ (shown->getUnmodulatedVal(), 0.5f) << "the graph is read again only at a refresh";

    EXPECT_EQ (strip->mirrored (kSolo, 0), solo1) << "\"Solo 1\" with a space, not \"Solo-1\"";
    EXPECT_EQ (strip->strip (kSolo, 0)->getUnmodulatedVal(), 1.0f);
    EXPECT_EQ (strip->mirrored (kEq, 1), eq2);
    EXPECT_EQ (eqValues.seen, (std::vector<float> { 0.0f, 1.0f })) << "the equaliser is switched over and back";
    // eqValues is destroyed before the rig, so the control must not keep a pointer to it.
    eq2->removeObs (&eqValues);

    // The offset is already 0 and cannot go lower, but the press still triggers a refresh.
    TrackerRig::press (strip->scrollLeft);
    EXPECT_EQ (strip->offset(), 0);
    EXPECT_EQ (shown->getUnmodulatedVal(), 1.0f) << "a refresh at the same offset reads the graph";

    // Channel 4 has no level control: strip 3 then writes to nothing, not to channel 3's.
    TrackerRig::press (strip->scrollRight);
    EXPECT_EQ (strip->mirrored (kLevel, 2), nullptr);
    shown->setVal (0.25f, obsValueChanged);
    // Still the 1.0 set above: the 0.25 went nowhere.
    EXPECT_EQ (level3->getUnmodulatedVal(), 1.0f);

    // Twelve more presses from offset 1 ask for 13, and the offset must end at kMaxOffset.
    for (int i = 0; i < 12; ++i)
        TrackerRig::press (strip->scrollRight);
    EXPECT_EQ (strip->offset(), QrMultitracker::kMaxOffset);
}

TEST (QrMultitracker, LabelsComeFromTheDeskLabels)
{
    TrackerRig rig;
    auto* labels = rig.add<QrLabels> (12005);
    auto* strip = rig.add<QrMultitracker> (12004);
    EXPECT_EQ (strip->topLabel (0)->getDispVal (false), "Top1") << "its own name before a refresh";
    strip->postLoad();
    EXPECT_EQ (strip->topLabel (0)->getDispVal (false), "1");
    EXPECT_EQ (strip->bottomLabel (5)->getDispVal (false), "Ch 6");

    const std::pair<const char*, const char*> shown[] { { "Top-18", "Subgroup 3-4" }, { "Bottom-20", "7-8" },
                                                        { "Bottom-1", "Ch 1" }, { "Top-16", "16" } };
    for (const auto& [name, text] : shown)
        EXPECT_EQ (labels->getParamByName (name)->getDispVal (false), text) << name;
    EXPECT_EQ (labels->params.size(), 40u);

    auto* label = strip->topLabel (2);
    // Text and value are independent: moving the value does not touch the label, and setting the
    // label leaves the value at 0.75.
    label->setVal (0.75f, obsValueChanged);
    label->label = "Drums";
    EXPECT_EQ (label->getDispVal (false), "Drums");
    EXPECT_EQ (label->getUnmodulatedVal(), 0.75f);
}

TEST (QrTimeParam, MinutesSecondsAndTenthsTruncated)
{
    CompoundModule root ("Pellaro", (int) kRate, nullptr, true);
    FakeModule owner (&root);
    QrTimeParam time (&owner, "Position", 600000.0f);
    // Seconds are not padded and tenths are cut off. 125.37 gives 2 minutes, 5 seconds and 3
    // tenths; 59.99 stays at 59 . 9, where rounding would carry it into the next minute.
    const std::pair<float, const char*> texts[] { { 0.0f, "0 : 0 . 0" }, { 59.99f, "0 : 59 . 9" }, { 125.37f, "2 : 5 . 3" },
                                                  { 600.0f, "10 : 0 . 0" } };
    for (const auto& [seconds, text] : texts)
        EXPECT_EQ (time.convertNormValToDispVal (seconds, false), text) << seconds;
    // Typed text is read as plain seconds, so "90" means 90 and not a minutes form.
    EXPECT_EQ (time.convertDispValToNormVal ("90"), 90.0f);
}
