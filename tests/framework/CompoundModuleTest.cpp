/*
 * Exercises how a compound tracks the modules inside it: which parameters and pins it publishes,
 * when it notifies observers, and which modules get load, tick, sample rate and MIDI registration
 * calls. Small fake modules are built with the compound as parent and then registered with it; the
 * tests then change layout records and compare the published lists, the change counter and the
 * calls an observer recorded. Order matters in several tests: recorded calls add up over a test,
 * and a module's wish for ticks has to be set before it is registered.
 */
#include "framework/graph/DspModuleFactory.h"
#include "support/GraphFakes.h"

#include <gtest/gtest.h>

namespace
{
// A module with named parameters, registered with a compound the way addModule does.
class ParamModule : public FakeModule
{
public:
    // The parameters are added during construction, so the module has its full set by the time
    // registerModule sees it. The lifecycle test passes id 162 to get the treatment of a range
    // display.
    ParamModule (CompoundModule* parent, const juce::String& name, std::initializer_list<const char*> paramNames,
                 int32_t id = 9999, bool visibleParams = false)
        : FakeModule (parent, name, id)
    {
        for (auto* n : paramNames)
            addParam (new ADspParam (this, n, 0, 1, 0, visibleParams, false));
    }

    // Counters rather than flags, so that a test can tell one call from two: a range display
    // expects two postLoad calls.
    void postCreate() override { ++postCreates; }
    void postLoad() override { ++postLoads; }
    void tick (int) override { ++ticks; }
    bool needsTick() override { return wantsTicks; }

    // Indexes follow the order of the names given to the constructor. There is no range check, so
    // i must stay below the number of names.
    ADspParam* param (int i) const { return params[(size_t) i]; }

    // Has an effect on the tick list if set before registerModule, which is when the compound asks
    // needsTick; a later change leaves the list as it was.
    bool wantsTicks = false;
    int postCreates = 0, postLoads = 0, ticks = 0;
};

// A DMX channel parameter as the lighting engine makes it: recognised by its class name.
class ChannelParam : public ADspParam
{
public:
    ChannelParam (ADspModule* owner, const juce::String& name) : ADspParam (owner, name, 0, 1, 0, false, false)
    {
        className = "DmxChannelParam";
    }
};

// Names its channels by number from 1 while the list counts from 0: with a count of 4, params[1]
// is the channel named "2" and params[3] the one named "4".
class ChannelModule : public FakeModule
{
public:
    ChannelModule (CompoundModule* parent, int count) : FakeModule (parent, "Channels")
    {
        for (int i = 1; i <= count; ++i)
            addParam (new ChannelParam (this, juce::String (i)));
    }
};

// A module that takes MIDI and joins the slow clock list, as real modules do in their constructors.
class MidiModule : public FakeModule, public MidiReceiver
{
public:
    explicit MidiModule (CompoundModule* parent) : FakeModule (parent, "Midi")
    {
        // The clock and the root are looked up from the module itself, not taken from the parent
        // passed in, so a module built inside a nested compound still ends up in the root's lists.
        getParamClock()->addObserver (this);
        getRoot()->addMidiReceiveModule (this);
    }
    // Takes back the clock entry made in the constructor, so the observer list keeps no pointer to
    // a destroyed module. The clock therefore has to be alive when the module is destroyed.
    ~MidiModule() override { getParamClock()->removeObserver (this); }

    bool canDoNotes() override { return true; }
    bool canDoControllers() override { return false; }
    bool canDoProgramChange() override { return false; }
    bool processMidiMessage (uint8_t, uint8_t, uint8_t, uint32_t, bool) override { return false; }
};

// Builds the module with the compound as parent and registers it at once. A test that has to
// change the module between these two steps, as the lifecycle test does with wantsTicks, must do
// both by hand.
template <class M, class... Args>
M* add (CompoundModule& c, Args&&... args)
{
    auto* m = new M (&c, std::forward<Args> (args)...);
    c.registerModule (m);
    return m;
}

// Keeps the order of the list, so comparing the result checks the sequence of the parameters as
// well as which ones are there.
std::vector<juce::String> names (const std::vector<ADspParam*>& list)
{
    std::vector<juce::String> n;
    for (auto* p : list)
        n.push_back (p->name);
    return n;
}

struct CompoundTest : testing::Test
{
    // Members are destroyed in reverse order of declaration, so this one has to stay above root:
    // whatever the root sends while it is torn down then still reaches a live observer.
    RecordingObserver watcher; // outlives the root it watches
    CompoundModule root { "Pellaro", 44100, nullptr, true };
};
} // namespace

// The records are switched on in the order b1, a2, a1, yet the list reads a1, a2, b1: it follows
// module order and then parameter order, not the order of the calls.
TEST_F (CompoundTest, PublishedParametersFollowTheLayoutRecords)
{
    auto* a = add<ParamModule> (root, "A", std::initializer_list<const char*> { "a1", "a2" });
    auto* b = add<ParamModule> (root, "B", std::initializer_list<const char*> { "b1" });
    EXPECT_EQ (a->postCreates, 1);
    // Two parameters of A and one of B: a record exists for each of them while the published list
    // is still empty.
    ASSERT_EQ (root.paramTweaks.size(), 3u);
    EXPECT_TRUE (root.params.empty());
    // Attached after the modules were added, so the counts below start from zero and cover
    // visibility changes alone.
    root.addObs (&watcher);

    root.paramTweaks[b->param (0)]->setVisible (true);
    root.paramTweaks[a->param (1)]->setVisible (true);
    root.paramTweaks[a->param (0)]->setVisible (true);
    EXPECT_EQ (names (root.params), (std::vector<juce::String> { "a1", "a2", "b1" }));
    EXPECT_EQ (root.monoInputsAndParams.size(), 3u);
    EXPECT_EQ (watcher.reasons(), (std::vector<ObsReason> (3, obsLayoutChanged)));

    root.paramTweaks[a->param (0)]->setVisible (true); // no change: nothing sent
    root.paramTweaks[a->param (1)]->setVisible (false);
    EXPECT_EQ (names (root.params), (std::vector<juce::String> { "a1", "b1" }));
    // Three calls from publishing and one from hiding a2; the repeated setVisible in between added
    // none.
    EXPECT_EQ (watcher.calls.size(), 4u);

    // Holding delays the notification, not the rebuild: the list is already up to date before the
    // release. The two changes made while held arrive as one call, which takes the total from 4 to
    // 5.
    root.holdNotifications(); // held: remembered, then delivered once
    root.paramTweaks[a->param (1)]->setVisible (true);
    root.paramTweaks[b->param (0)]->setVisible (false);
    EXPECT_EQ (names (root.params), (std::vector<juce::String> { "a1", "a2" }));
    root.releaseNotifications();
    EXPECT_EQ (watcher.calls.size(), 5u);
}

// A loader publishing many parameters defers the rebuilds: the notifications still go out one by
// one, and the list is rebuilt once, in module order, when the outermost scope ends.
TEST_F (CompoundTest, DeferredRebuildPublishesOnceAtTheEndOfTheOutermostScope)
{
    auto* a = add<ParamModule> (root, "A", std::initializer_list<const char*> { "a1", "a2" });
    root.addObs (&watcher);
    {
        const CompoundModule::DeferredRebuild outer (root);
        auto* b = add<ParamModule> (root, "B", std::initializer_list<const char*> { "b1" });
        {
            const CompoundModule::DeferredRebuild inner (root);
            // Published in the order b1, a2, so that the result a2, b1 shows that the rebuild
            // sorts by module.
            root.paramTweaks[b->param (0)]->setVisible (true);
            root.paramTweaks[a->param (1)]->setVisible (true);
        }
        // The inner scope has ended here, but the outer one is still open, so the list must still
        // be empty although both notifications have gone out.
        EXPECT_TRUE (root.params.empty());
        EXPECT_EQ (watcher.reasons(), (std::vector<ObsReason> (2, obsLayoutChanged)));
        // Registration itself is not deferred: postCreate has already run for a module added
        // within the scope.
        EXPECT_EQ (b->postCreates, 1);
    }
    EXPECT_EQ (names (root.params), (std::vector<juce::String> { "a2", "b1" }));
    EXPECT_EQ (root.monoInputsAndParams.size(), 2u);

    // An explicit rebuild inside the scope leaves nothing for its end; without changes, none is made.
    auto count = root.changeCount;
    {
        const CompoundModule::DeferredRebuild scope (root);
        root.paramTweaks[a->param (0)]->setVisible (true);
        root.initPinsAndParams();
        EXPECT_EQ (names (root.params), (std::vector<juce::String> { "a1", "a2", "b1" }));
        // Taken after the explicit rebuild but before the scope ends, so the comparison below
        // would show a second rebuild made by the scope's end.
        count = root.changeCount;
    }
    EXPECT_EQ (root.changeCount, count);
    {
        const CompoundModule::DeferredRebuild idle (root);
    }
    EXPECT_EQ (root.changeCount, count);
}

TEST_F (CompoundTest, NestedCompoundPublishesEndPointsAndVisibleParameters)
{
    // The module is made from its id and comes back as a general module pointer, so the cast
    // relies on the id requested. The assertion stops the test before a null is used.
    auto* nested = static_cast<CompoundModule*> (root.addModule (CompoundModule::kModuleId));
    ASSERT_NE (nested, nullptr);
    EXPECT_EQ (nested->name, "Compound module");
    EXPECT_FALSE (nested->additiveModulation);

    // Ids 25 and 26 give the mono input and output end points and id 0 the stereo input; each cast
    // has to match its id.
    auto* in = static_cast<Terminator*> (nested->addModule (25));
    auto* out = static_cast<Terminator*> (nested->addModule (26));
    auto* sin = static_cast<TerminatorS*> (nested->addModule (0));
    // Both parameters carry their own visible flag, yet nested publishes y alone, because inside
    // the compound the layout record decides and x's is not switched on.
    auto* inner = add<ParamModule> (*nested, "Inner", std::initializer_list<const char*> { "x", "y" }, 9999, true);
    nested->setPinVisible (inner->monoOut, true);
    nested->paramTweaks[inner->param (1)]->setVisible (true);

    EXPECT_EQ (nested->monoInputs, (std::vector<InputPinM*> { in->inPin }));
    // Published pins come from two sources: the pin of the output end point, and inner's pin,
    // which was listed through setPinVisible.
    EXPECT_EQ (nested->monoOutputs, (std::vector<OutputPinM*> { out->outPin, inner->monoOut }));
    EXPECT_EQ (nested->stereoInputs, (std::vector<InputPinS*> { sin->inPin }));
    EXPECT_TRUE (nested->stereoOutputs.empty());
    EXPECT_EQ (names (nested->params), (std::vector<juce::String> { "y" }));
    EXPECT_TRUE (inner->param (1)->additiveModulation); // the top compound's mode

    // One level up: the nested compound's parameter counts as visible by its own flag; its pins
    // are not published by that flag, and the root clears it once it has looked at them.
    root.initPinsAndParams();
    EXPECT_EQ (names (root.params), (std::vector<juce::String> { "y" }));
    EXPECT_TRUE (root.monoInputs.empty());
    EXPECT_FALSE (in->inPin->visible);
    EXPECT_FALSE (out->outPin->visible);

    // A pin that is both an end point and listed visible is published once.
    nested->setPinVisible (in->inPin, true);
    nested->initPinsAndParams();
    EXPECT_EQ (nested->monoInputs.size(), 1u);
}

// A change to a channel the user is dragging is copied by the root to the selected channels.
// Channel 1 is dragged, and 2 and 4 are selected, so these follow to 0.7 while 3 stays at 0. The
// dragged channel need not be selected itself.
TEST_F (CompoundTest, GroupEditMovesEverySelectedChannelOnce)
{
    auto* channels = add<ChannelModule> (root, 4);
    for (auto* p : channels->params)
    {
        root.paramTweaks[p]->setVisible (true);
        // The root is attached before the watcher, so it passes the drag on first; that is why the
        // selected channels are recorded ahead of the dragged one.
        p->addObs (&root);
        p->addObs (&watcher);
    }
    auto* dragged = channels->params[0];
    channels->params[1]->selected = true;
    channels->params[3]->selected = true;
    EXPECT_EQ (names (root.getSelectedDmxChannels()), (std::vector<juce::String> { "2", "4" }));

    dragged->userEditing = true;
    dragged->setVal (0.7f, obsValueChanged);
    EXPECT_EQ (channels->params[1]->value, 0.7f);
    EXPECT_EQ (channels->params[2]->value, 0.0f);
    EXPECT_EQ (channels->params[3]->value, 0.7f);
    // Each selected one once (while the root handles the drag), then the dragged one itself once.
    ASSERT_EQ (watcher.calls.size(), 3u);
    EXPECT_EQ (watcher.calls[0].source, static_cast<Observable*> (channels->params[1]));
    EXPECT_EQ (watcher.calls[1].source, static_cast<Observable*> (channels->params[3]));
    EXPECT_EQ (watcher.calls[2].source, static_cast<Observable*> (dragged));
    EXPECT_FALSE (inCmChanged);

    dragged->userEditing = false; // a change that is not a drag moves nothing else
    dragged->setVal (0.2f, obsValueChanged);
    EXPECT_EQ (channels->params[1]->value, 0.7f);
}

TEST_F (CompoundTest, LifecycleCallsReachTheRightModules)
{
    auto* plain = add<ParamModule> (root, "Plain", std::initializer_list<const char*> { "Level" });
    auto* range = add<ParamModule> (root, "Range", std::initializer_list<const char*> { "Level" }, 162);
    range->wantsTicks = true; // asked when added: too late for the tick list
    // Built by hand rather than with add, because wantsTicks must be true before registerModule
    // asks for it.
    auto* ticking = new ParamModule (&root, "Ticking", {});
    ticking->wantsTicks = true;
    root.registerModule (ticking);

    root.postLoad();
    EXPECT_EQ (plain->postLoads, 1);
    EXPECT_EQ (range->postLoads, 2); // a range display is loaded twice
    root.tick (64);
    EXPECT_EQ (ticking->ticks, 1);
    EXPECT_EQ (range->ticks, 0);
    EXPECT_EQ (root.tickModules, (std::vector<ADspModule*> { ticking }));

    // Plain and Range both have a parameter named "Level"; the search returns that of the module
    // added first.
    EXPECT_EQ (root.getNamedParam ("Level"), plain->param (0));
    EXPECT_EQ (root.getNamedParam ("Missing"), nullptr);

    root.setSampleRate (48000);
    EXPECT_EQ (plain->sampleRate, 48000.0);
    EXPECT_EQ (plain->resets, 1);

    // A null pointer will do, since this checks the list's bookkeeping alone: the same receiver
    // added twice gives two entries, so repeats are not filtered out.
    MidiReceiver* r = nullptr;
    root.addMidiReceiveModule (r);
    root.addMidiReceiveModule (r);
    EXPECT_EQ (root.midiReceivers.list().size(), 2u);

    // Treat plain, range and ticking as dead after this call; checks that read them belong above
    // it.
    root.deleteAllModules();
    EXPECT_TRUE (root.modules.empty());
    EXPECT_TRUE (root.tickModules.empty());
    EXPECT_TRUE (root.paramTweaks.empty());
}

TEST_F (CompoundTest, ModulesInANestedCompoundRegisterWithTheRoot)
{
    auto* nested = static_cast<CompoundModule*> (root.addModule (CompoundModule::kModuleId));
    auto* midi = add<MidiModule> (*nested);
    // The clock's list is compared whole, so this also shows that neither compound added itself or
    // a second entry.
    EXPECT_EQ (root.paramClock->slowObservers, (std::vector<ADspModule*> { midi }));
    EXPECT_EQ (root.midiReceivers.list(), (std::vector<MidiReceiver*> { midi }));
    EXPECT_TRUE (nested->midiReceivers.list().empty());
    EXPECT_EQ (midi->getRoot(), &root);
}

TEST_F (CompoundTest, UnknownOrUnbuiltIdAddsNothing)
{
    add<ParamModule> (root, "A", std::initializer_list<const char*> { "a" });
    // These are copies, not references, so the comparisons at the end hold the state before the
    // failed calls against the state after them.
    const auto modulesBefore = root.modules;
    const auto tweaksBefore = root.paramTweaks.size();
    const auto changesBefore = root.changeCount;

    juce::String error;
    EXPECT_EQ (root.addModule (29, &error), nullptr);
    EXPECT_TRUE (error.contains ("29")) << error;
    EXPECT_EQ (root.addModule (-5, &error), nullptr);
    EXPECT_TRUE (error.contains ("-5")) << error;
    // The error text is optional: with a null pointer the call still fails by returning null.
    EXPECT_EQ (root.addModule (12, nullptr), nullptr);

    // Tries the first row whose module is not built, then stops. For such a row the message has to
    // name the class as well as the id. If every row is built, the loop checks nothing.
    for (const auto& row : DspModuleFactory::table())
    {
        if (DspModuleFactory::isBuilt (row.id))
            continue;
        EXPECT_EQ (root.addModule (row.id, &error), nullptr);
        EXPECT_TRUE (error.contains (juce::String (row.id)) && error.contains (row.className)) << error;
        break;
    }
    EXPECT_EQ (root.modules, modulesBefore);
    EXPECT_EQ (root.paramTweaks.size(), tweaksBefore);
    EXPECT_EQ (root.changeCount, changesBefore);
}

TEST_F (CompoundTest, LayoutRecordsAndTheirDefaults)
{
    auto* m = add<ParamModule> (root, "M", std::initializer_list<const char*> { "p" });
    auto* p = m->param (0);
    // Refers to the record itself, so changes made through the setters show up here without
    // another lookup.
    ParamTweaks& t = *root.paramTweaks[p];
    // A new record is on page 0 and not on page 1. Connecting or disconnecting page 1 leaves the
    // flag of page 0 alone.
    EXPECT_EQ (t.pageFlags, (std::vector<bool> { true, false }));
    root.setPluginViewConnection (p, 1, false);
    EXPECT_EQ (t.pageFlags, (std::vector<bool> { true, false }));
    root.setPluginViewConnection (p, 1, true);
    EXPECT_EQ (t.pageFlags, (std::vector<bool> { true, true }));
    root.setPluginX (p, 12);
    root.setPluginY (p, 34);
    root.setPluginGraphicFile (p, "knob-075.png");
    root.setPluginShowName (p, false);
    root.setPluginControlBehaviour (p, 4);
    EXPECT_EQ (t.x, 12);
    EXPECT_EQ (t.y, 34);
    EXPECT_EQ (root.getPluginGraphicFile (p), "knob-075.png");
    EXPECT_FALSE (root.getPluginShowName (p));
    EXPECT_TRUE (root.getPluginShowValue (p));
    EXPECT_EQ (root.getPluginControlBehaviour (p), 4);

    // Never handed to the module's parameter list, so the root has no layout record for it; the
    // setter and getters must cope with that.
    ADspParam stranger (m, "stranger", 0, 1, 0, false, false);
    root.setPluginX (&stranger, 5);
    EXPECT_EQ (root.getPluginGraphicFile (&stranger), "");
    EXPECT_FALSE (root.getPluginShowName (&stranger));
    // A missing record reads as false here, whereas a real one starts with its value shown, as
    // checked for p above.
    EXPECT_FALSE (root.getPluginShowValue (&stranger));
    EXPECT_EQ (root.getPluginControlBehaviour (&stranger), 0);
    // The count is checked first because operator[] would itself create the entry it is meant to
    // find.
    ASSERT_EQ (root.paramTweaks.count (&stranger), 1u);
    EXPECT_EQ (root.paramTweaks[&stranger], nullptr);
    root.initPinsAndParams(); // a null record is not dereferenced
    // The key is the address of a local that dies before the root does, so the entry has to go
    // while the parameter still exists.
    root.paramTweaks.erase (&stranger);

    root.setPinVisible (m->monoOut, true);
    // Listing the same pin again adds no second entry, so a single call with false is enough to
    // remove it.
    root.setPinVisible (m->monoOut, true);
    EXPECT_EQ (root.visiblePins.size(), 1u);
    root.setPinVisible (m->monoOut, false);
    EXPECT_TRUE (root.visiblePins.empty());

    EXPECT_EQ (root.textView->graphicFile, "empty");
    EXPECT_EQ (root.textView->pageFlags, (std::vector<bool> { false, false }));
    root.textView->addParam (p);
    // Unlike the visible pins, the text view keeps repeats: the same parameter counts twice.
    root.textView->addParam (p);
    EXPECT_EQ (root.textView->params.size(), 2u);
}

TEST (ParamTweaks, DestroyingAPublishedRecordNotifiesOnce)
{
    RecordingObserver watcher;
    auto* published = new ParamTweaks (nullptr);
    auto* hidden = new ParamTweaks (nullptr);
    // Made visible before the watcher is attached, so the one call recorded later comes from the
    // destruction and not from this change.
    published->setVisible (true);
    published->addObs (&watcher);
    hidden->addObs (&watcher);
    delete hidden;
    EXPECT_TRUE (watcher.calls.empty());
    delete published;
    EXPECT_EQ (watcher.reasons(), (std::vector<ObsReason> { obsLayoutChanged }));
}

TEST (CompoundModule, RootAndNestedFields)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    EXPECT_EQ (root.id, 20002);
    EXPECT_EQ (root.className, "CompoundModule");
    EXPECT_EQ (root.errorParam->name, "Error");
    EXPECT_EQ (root.errorParam->text, "");
    // The error parameter exists from construction on, but it is hidden and does not appear among
    // the published parameters.
    EXPECT_FALSE (root.errorParam->visible);
    EXPECT_TRUE (root.params.empty());
    EXPECT_NE (root.filePool, nullptr);
    EXPECT_EQ (root.algorithmVersion, 13);
    EXPECT_EQ (root.bgWidth, 500);
    EXPECT_EQ (root.bgHeight, 200);

    // A compound without modules: nothing to publish, tick or load.
    root.initPinsAndParams();
    root.tick (64);
    root.postLoad();
    root.backgroundTasks();
    EXPECT_TRUE (root.monoInputs.empty() && root.params.empty());
}
