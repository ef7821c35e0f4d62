/*
 * Checks how a preset is applied to the parameters, texts and modules below a root, and how
 * requests to load one are queued. Tests of the rules call doLoadPreset directly and compare the
 * values afterwards. Tests of the requests go through loadPreset: with false a request waits until
 * backgroundTasks drains the queue, with true it is applied within the call. A log observing the
 * root records what was applied and in which order, and two tests send their requests from a
 * second thread.
 */
#include "support/AllocationCount.h"
#include "support/GraphFakes.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Records which preset was current at each obsPresetLoaded of the root.
struct AppliedLog : Observer
{
    void attach (CompoundModule& c)
    {
        root = &c;
        root->addObs (this);
    }

    // Runs while the root is still applying the preset. With reentrant set it asks for that preset
    // again from inside the notification, after recording the current one, so a request that got
    // through would show as a second entry.
    void changed (Observable*, ObsReason reason) override
    {
        if (reason == obsPresetLoaded)
            applied.push_back (root->currentPreset);
        if (reason == obsPresetLoaded && reentrant != nullptr)
            root->loadPreset (reentrant, true);
    }

    CompoundModule* root = nullptr;
    std::vector<CmPreset*> applied;
    CmPreset* reentrant = nullptr;
};

struct ApplyFixture : ::testing::Test
{
    // The product name decides whether values are applied at all; under another name the
    // parameters keep what they had.
    ApplyFixture() { root.product = "Pellaro"; }

    // Observers outlive what they watch.
    AppliedLog log;
    RecordingObserver selection;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    // Declared after root because its initialiser hands root's address to the new module.
    PresetHostModule* host = new PresetHostModule (&root);
};
} // namespace

TEST_F (ApplyFixture, ApplyRules)
{
    // One parameter of the host module: live is its value before the preset is applied, expected
    // its value afterwards.
    struct Row
    {
        const char* name;
        float min, max, live;
        float expected;
    };
    // Entries of the preset: Grand Master 0.5, MasterTempo 90, Trim 3, Level 0.2 then 0.7, Dup 0.4,
    // Clamped 99, Disabled 1, Ctrl 1.
    const Row rows[] = {
        { "Grand Master", 0, 1, 0.8f, 0.8f },       // exempt, although named
        { "MasterTempo", 60, 300, 140, 140 },       // exempt, although named
        { "Master Speed", 0, 10, 3, 3 },            // exempt, not named
        { "Autoplay Bank", 0, 1, 0.6f, 0.6f },      // exempt from the reset
        { "Tempo", 60, 300, 100, 60 },              // not named: 0, clamped into its range
        { "Trim", 0, 10, 5, 0 },                    // its entry is ignored, so it is reset
        { "Level", 0, 1, 0.5f, 0.7f },              // the second of two entries wins
        { "Dup", 0, 1, 0.9f, 0.4f },                // first of two parameters named Dup
        { "Dup", 0, 1, 0.9f, 0 },                   // the second one counts as missing
        { "Clamped", 0, 10, 1, 10 },                // the parameter clamps the value
        { "Disabled", 0, 1, 0.3f, 0.3f },           // enabled flag clear: value kept
        { "Bank", 0, 1, 0.25f, 0.25f },             // never reset
        { "Preset", 0, 1, 0.25f, 0.25f },           // never reset
    };
    // Runs parallel to rows, so an index means the same parameter in both: live[6] is Level and
    // live[10] is Disabled. A row inserted above those shifts the fixed indices used below.
    std::vector<ADspParam*> live;
    for (auto& r : rows)
        live.push_back (host->add (r.name, r.min, r.max, r.live));
    live[10]->enabled = false;
    // Parameters of a module with this class name are left alone altogether: Ctrl keeps 0.5
    // although the preset names it with 1, and CtrlMissing is not reset to 0.
    auto* controller = new PresetHostModule (&root, "Preset Controller");
    controller->className = "PresetControl";
    auto* ctrl = controller->add ("Ctrl", 0, 1, 0.5f);
    auto* ctrlMissing = controller->add ("CtrlMissing", 0, 1, 0.5f);
    // Two texts share one name on purpose. Unlike the parameters named Dup, where only the first
    // takes the entry, both texts receive the new value.
    auto* label = host->addText ("Label", "old");
    auto* label2 = host->addText ("Label", "old");
    live[6]->selected = true;
    live[6]->addObs (&selection);
    host->customValue = "x";

    CmPreset preset ("P");
    // The three numbers after the value are MIDI channel, controller and NRPN. Unknown matches no
    // parameter and must not disturb the others.
    for (auto [n, v] : std::vector<std::pair<const char*, float>> { { "Grand Master", 0.5f }, { "MasterTempo", 90 }, { "Trim", 3 },
                                                                    { "Level", 0.2f }, { "Level", 0.7f }, { "Dup", 0.4f },
                                                                    { "Clamped", 99 }, { "Disabled", 1 }, { "Ctrl", 1 },
                                                                    { "Unknown", 1 } })
        preset.addCmPresetParam (n, v, -1, -1, -1);
    preset.textParams.emplace_back ("Label", "new");
    preset.customData = "<HarnwickPreset><FakeData v=\"custom\"/></HarnwickPreset>";

    root.doLoadPreset (&preset);

    for (size_t i = 0; i < live.size(); ++i)
        EXPECT_FLOAT_EQ (live[i]->getUnmodulatedVal(), rows[i].expected) << rows[i].name << " #" << i;
    EXPECT_FLOAT_EQ (ctrl->getUnmodulatedVal(), 0.5f);
    EXPECT_FLOAT_EQ (ctrlMissing->getUnmodulatedVal(), 0.5f);
    EXPECT_EQ (label->text, "new");
    EXPECT_EQ (label2->text, "new");
    EXPECT_FALSE (live[6]->selected);
    // Level loses its selection before it reports any other change.
    EXPECT_EQ (selection.reasons().front(), obsSelectionChanged);
    // Custom data arrives before any value is set.
    EXPECT_EQ (host->receivedValue, "custom");
    EXPECT_FLOAT_EQ (host->paramValueAtCustomData, 0.8f);
    EXPECT_TRUE (preset.loaded);
    EXPECT_EQ (root.currentPreset, &preset);
    EXPECT_FALSE (root.applyingPreset);
}

// The modules get the document element; a leading "Params" element (a preset file's values) is left
// out, anything else reaches them as written.
TEST_F (ApplyFixture, CustomDataReachesTheModules)
{
    struct Case
    {
        const char* text;
        const char* children; // what the module received; "-" when it was not called
    };
    // Each child is written as its name with the number of its own children. In the third case the
    // nested Params stays, hence FakeData(1); in the fourth Params is not the first child and
    // stays too. In the sixth the document element has another name, so even a leading Params is
    // kept.
    const Case cases[] = {
        { "<?xml version=\"1.0\"?>\r\n\r\n<HarnwickPreset name=\"a\">\r\n  <Params>\r\n    <Param nm=\"L\" v=\"1\"/>\r\n  </Params>\r\n"
          "  <FakeData v=\"x\"/>\r\n</HarnwickPreset>\r\n", "FakeData(0)" },
        { "<HarnwickPreset><Params n=\"1\"/><FakeData v=\"x\"/></HarnwickPreset>", "FakeData(0)" },
        { "<HarnwickPreset><FakeData v=\"x\"><Params/></FakeData></HarnwickPreset>", "FakeData(1)" },
        { "<HarnwickPreset><Other/><Params/><FakeData/></HarnwickPreset>", "Other(0) Params(0) FakeData(0)" },
        { "<HarnwickPreset><Params><Param/></Params></HarnwickPreset>", "" },
        { "<Other><Params/><FakeData/></Other>", "Params(0) FakeData(0)" },
        { "not xml", "-" },
        { "", "-" },
    };
    for (auto& c : cases)
    {
        // Reset for each case, so that a result left by the one before cannot pass for a call. An
        // empty list differs from this mark: the module was called, but nothing remained after
        // Params was taken out.
        host->receivedChildren = { "-" };
        CmPreset preset ("P");
        preset.customData = c.text;
        root.doLoadPreset (&preset);
        EXPECT_EQ (host->receivedChildren.joinIntoString (" "), c.children) << c.text;
    }
}

TEST_F (ApplyFixture, MidiAssignmentsFollowPresetMidiEnabled)
{
    auto* named = host->add ("Named", 0, 1, 0);
    auto* missing = host->add ("Missing", 0, 1, 0);
    named->setMidiCC (1, 10);
    missing->setMidiCC (2, 20);
    CmPreset preset ("P");
    preset.addCmPresetParam ("Named", 0.5f, 5, 50, 500);

    // With the flag off both assignments survive, the one the preset names and the one it does
    // not.
    root.presetMidiEnabled = false;
    root.doLoadPreset (&preset);
    EXPECT_EQ (named->midiController, 10);
    EXPECT_EQ (missing->midiController, 20);

    root.presetMidiEnabled = true;
    // The same preset applied a second time takes full effect, now with its MIDI numbers. A
    // parameter without an entry loses its assignment: channel 0, controller and NRPN -1.
    root.doLoadPreset (&preset);
    EXPECT_EQ (named->midiChannel, 5);
    EXPECT_EQ (named->midiController, 50);
    EXPECT_EQ (named->nrpn, 500);
    EXPECT_EQ (missing->midiChannel, 0);
    EXPECT_EQ (missing->midiController, -1);
    EXPECT_EQ (missing->nrpn, -1);
}

TEST_F (ApplyFixture, OtherProductsOnlyMarkEntriesFound)
{
    auto* named = host->add ("Named", 0, 1, 0.3f);
    auto* missing = host->add ("Missing", 0, 1, 0.3f);
    CmPreset preset ("P");
    preset.addCmPresetParam ("Named", 0.9f, -1, -1, -1);
    root.product = "Something";
    root.doLoadPreset (&preset);
    // Neither the entry's 0.9 nor the reset to 0 that a missing parameter would get has reached
    // the values.
    EXPECT_FLOAT_EQ (named->getUnmodulatedVal(), 0.3f);
    EXPECT_FLOAT_EQ (missing->getUnmodulatedVal(), 0.3f);
}

TEST_F (ApplyFixture, LoadedFlagMarksOnlyTheLastAppliedPreset)
{
    auto* a = new CmPreset ("A");
    auto* b = new CmPreset ("B");
    root.addFactoryPreset (a);
    root.addFactoryPreset (b);
    root.doLoadPreset (a);
    // Applying B must also clear the flag on A, which was current until then.
    root.doLoadPreset (b);
    EXPECT_FALSE (a->loaded);
    EXPECT_TRUE (b->loaded);
    EXPECT_EQ (root.currentPreset, b);
}

TEST_F (ApplyFixture, QueueDropsRepeatsOnlyWhenConsecutive)
{
    log.attach (root);
    CmPreset a ("A"), b ("B");

    root.loadPreset (&a, false);
    // Equal to the request queued just before it, so it adds nothing and the drain applies A once.
    root.loadPreset (&a, false);
    EXPECT_TRUE (log.applied.empty());
    root.backgroundTasks();
    EXPECT_EQ (log.applied, (std::vector<CmPreset*> { &a }));

    log.applied.clear();
    // A is already the current preset here, which does not stop the request. The later A stays as
    // well, because B stands between the two, and so all three are applied in order.
    root.loadPreset (&a, false);
    root.loadPreset (&b, false);
    root.loadPreset (&a, false);
    root.backgroundTasks();
    EXPECT_EQ (log.applied, (std::vector<CmPreset*> { &a, &b, &a }));
    EXPECT_TRUE (root.pendingPresets.empty());
}

TEST_F (ApplyFixture, RequestForThePresetBeingAppliedIsDropped)
{
    log.attach (root);
    CmPreset a ("A");
    // Makes the log request A again while A is being applied. That request is neither run nor left
    // waiting, so one application is recorded and the queue ends empty.
    log.reentrant = &a;
    root.loadPreset (&a, true);
    EXPECT_EQ (log.applied.size(), 1u);
    EXPECT_TRUE (root.pendingPresets.empty());
    EXPECT_EQ (root.requestedPreset, nullptr);
}

// A request from the audio thread (a host's program change) finds room in the queue, also after
// a drain has taken the queue's storage.
TEST_F (ApplyFixture, RequestsFromAnotherThreadDoNotAllocate)
{
    CmPreset a ("A"), b ("B");
    for (int round = 0; round < 2; ++round)
    {
        // Starts at -1 so that only a count really taken in the thread can pass as 0.
        int allocations = -1;
        std::thread ([&] {
            // Made inside the thread, so that what starting the thread allocates beforehand is not
            // counted.
            allocation::Counter counter;
            root.loadPreset (&a, false);
            root.loadPreset (&b, false);
            allocations = counter.allocations();
        }).join();
        EXPECT_EQ (allocations, 0) << "round " << round;
        // Takes the queued requests, so the second round meets the queue as a drain leaves it. B
        // was requested last and ends up current.
        root.backgroundTasks();
        EXPECT_EQ (root.currentPreset, &b);
    }
}

// Requests from another thread while the message thread drains (run under ThreadSanitizer with
// PELLARO_TSAN to check the locking).
TEST_F (ApplyFixture, RequestsFromAnotherThreadDuringDrains)
{
    host->add ("Level", 0, 1, 0);
    CmPreset a ("A"), b ("B");
    a.addCmPresetParam ("Level", 0.25f, -1, -1, -1);
    b.addCmPresetParam ("Level", 0.75f, -1, -1, -1);
    log.attach (root);
    std::atomic<bool> done { false };
    constexpr int kRequests = 2000;

    std::thread requester ([&] {
        // Presets alternate so that no request equals the one before it and none is dropped as a
        // repeat: all 2000 must be applied. The last index, 1999, is odd, so B comes last.
        for (int i = 0; i < kRequests; ++i)
            root.loadPreset (i % 2 == 0 ? &a : &b, false);
        done = true;
    });
    // Only this thread applies presets and writes the log; the other one merely queues.
    while (! done)
        root.backgroundTasks();
    requester.join();
    // The loop can end with requests still queued, when the last ones arrive after its final drain
    // and before it reads done. Once the thread has joined no more can come, so this drain takes
    // the rest.
    root.backgroundTasks();

    EXPECT_EQ (log.applied.size(), (size_t) kRequests);
    EXPECT_EQ (root.currentPreset, &b);
}
