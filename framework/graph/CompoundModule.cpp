/*
 * Holds a graph of modules and presents it to the outside as one module with its own pins and
 * parameters. Modules enter through addModule and registerModule, which give their parameters
 * layout records and then rebuild the published lists; initPinsAndParams derives those lists from
 * terminators, visible pins and the records. Most other calls are passed on to the modules in the
 * order they were added. Notifications arrive in changed, which moves selected parameters together
 * or starts another rebuild. A compound without a parent is the root and creates the parameter
 * clock and host record.
 */
#include "framework/graph/CompoundModule.h"

#include "framework/graph/DspModuleFactory.h"
#include "framework/graph/FilePool.h"
#include "framework/threads/Fingerprint.h"
#include "framework/graph/HostInfo.h"
#include "framework/threads/Snapshot.h"
#include "framework/graph/Terminator.h"
#include "framework/graph/TypedParams.h"

#include <algorithm>

// One flag shared by all compounds: while one of them is handling a value change, further value
// notifications are ignored, whichever compound they reach.
std::atomic<bool> inCmChanged { false };

namespace
{
// The module id of RangeDisplay, which takes postLoad twice.
constexpr DspId kRangeDisplayId = 162;

bool contains (const std::vector<ADspConnectable*>& pins, const ADspConnectable* pin)
{
    return std::find (pins.begin(), pins.end(), pin) != pins.end();
}

// An end point of this compound: a terminator (of the given class) whose parent is the compound
// and whose "IsInput" reads exactly 1 (input end) or anything else (output end).
template <class TerminatorClass>
bool isEndPoint (const ADspModule* owner, const CompoundModule* compound, bool inputEnd)
{
    auto* t = dynamic_cast<const TerminatorClass*> (owner);
    if (t == nullptr || t->parent != compound)
        return false;
    // The comparison with 1.0f is exact, so a reading of 0.99 makes the terminator an output end.
    return (t->isInput->getModulatedVal (0) == 1.0f) == inputEnd;
}
} // namespace

CompoundModule::CompoundModule (const juce::String& moduleName, int rate, CompoundModule* p, bool additive)
    : ADspModule (kModuleId, moduleName, (double) rate, p),
      textView (new TextViewTweak()),
      additiveModulation (additive),
      filePool (new FilePool())
{
    className = "CompoundModule";
    // Nested compounds get neither object here; parameters reach the clock through their root.
    if (p == nullptr)
    {
        paramClock = new ParamClock();
        hostInfo = new HostInfo (this);
    }
    errorParam = new StatusParam (this, "Error");
    // Reserved now, so that queueing up to presetQueueRoom entries does not allocate.
    pendingPresets.reserve (presetQueueRoom);
    spareQueue.reserve (presetQueueRoom);
}

CompoundModule::~CompoundModule()
{
    // Held until the end of this body, so whoever else takes graphMutex cannot see the graph half
    // taken down.
    std::lock_guard<std::mutex> lock (graphMutex);
    deletePresetsAndBanks();
    delete textView;
    // The modules go before the host record and the status text, which they may watch or use up
    // to their destructors.
    deleteAllModules();
    QObject::release (hostInfo);
    QObject::release (errorParam);
    delete paramClock;
    // The ADspParam destructor tests this pointer through its root before leaving the clock, which
    // is also why the modules are deleted while the clock still exists.
    paramClock = nullptr;
    delete destBus;
    delete filePool;
    // The own lists held the modules' published pins and parameters, which the modules owned.
    monoInputs.clear();
    stereoInputs.clear();
    monoOutputs.clear();
    stereoOutputs.clear();
    params.clear();
    monoInputsAndParams.clear();
}

//==============================================================================
ADspModule* CompoundModule::addModule (DspId id, juce::String* error)
{
    DspModuleFactory::instance();
    auto* module = DspModuleFactory::createModule (this, id, (unsigned) sampleRate);
    if (module == nullptr)
    {
        if (error != nullptr)
        {
            const auto* row = DspModuleFactory::findRow (id);
            *error = row == nullptr ? "Unknown module id " + juce::String (id) + "."
                                    : "Module id " + juce::String (id) + " (" + row->className
                                          + ") is not available in this build.";
        }
        return nullptr;
    }
    registerModule (module);
    return module;
}

// The records must exist before the rebuild, which reads their visible flag to decide which
// parameters to publish. They cover the parameters the module has before postCreate runs.
void CompoundModule::registerModule (ADspModule* module)
{
    modules.push_back (module);
    if (module->needsTick())
        tickModules.push_back (module);
    for (auto* p : module->params)
        addParamTweaks (p);
    module->postCreate();
    rebuildPinsAndParams();
}

ParamTweaks* CompoundModule::addParamTweaks (ADspParam* param)
{
    // A reference into a std::map stays valid when other keys are inserted, so slot can be used
    // across the delete and the construction below.
    auto*& slot = paramTweaks[param];
    if (slot != nullptr)
    {
        auto* old = slot;
        // Emptied before the delete, so a lookup made while the old record is being destroyed
        // finds null instead of a dying object.
        slot = nullptr;
        delete old;
    }
    slot = new ParamTweaks (param);
    // Brings the record's notifications to changed, where a layout change leads to a rebuild.
    slot->addObs (this);
    return slot;
}

void CompoundModule::deleteParamTweaks()
{
    std::map<ADspParam*, ParamTweaks*> records;
    // Swapped out first, so that any lookup during the deletes meets an empty map and not a
    // deleted record.
    records.swap (paramTweaks);
    for (auto& [param, record] : records)
        delete record;
}

// Besides the modules this also drops what referred to them (ticks, visible pins, layout records),
// so nothing stale is ticked or found again by a parameter that reuses an address.
void CompoundModule::deleteAllModules()
{
    // Has to come before the deletes, because it follows each parameter's owner and parent
    // pointers.
    forgetMidiAssignmentsOfModules();
    publishedParams.change ([] (std::vector<ADspParam*>& list) { list.clear(); });
    // The loop shortens modules as it goes, so it walks a copy. Each module leaves the list before
    // its delete, and nothing that walks the list meanwhile can reach it.
    const auto copy = modules;
    for (auto* m : copy)
    {
        modules.erase (std::find (modules.begin(), modules.end(), m));
        delete m;
    }
    tickModules.clear();
    visiblePins.clear();
    sidechainModule = nullptr;
    deleteParamTweaks();
    // Called directly rather than through rebuildPinsAndParams: even inside a DeferredRebuild the
    // lists must drop the deleted pins at once.
    initPinsAndParams();
}

// The root's controller and NRPN lists name parameters of modules anywhere below it; those of the
// modules about to go leave the lists first, so no MIDI event reaches a deleted parameter.
void CompoundModule::forgetMidiAssignmentsOfModules()
{
    auto* root = getRoot();
    if (root == nullptr || modules.empty())
        return;
    const auto goes = [this] (ADspParam* p) {
        // Climbs from the owner towards the root until it meets a direct child of this compound.
        // For a module M in a nested compound D, M's parent is D, then D's parent is this, so the
        // parameter goes. One owned by this compound itself stays.
        for (auto* m = p->owner; m != nullptr; m = m->parent)
            if (m->parent == this)
                return true;
        return false;
    };
    root->ccParams.removeIf (goes);
    root->nrpnParams.removeIf (goes);
}

// Inside a DeferredRebuild scope the request is just noted. Adding 50 modules in such a scope
// costs one rebuild instead of 50.
void CompoundModule::rebuildPinsAndParams()
{
    if (deferredRebuildDepth > 0)
        rebuildPending = true;
    else
        initPinsAndParams();
}

CompoundModule::DeferredRebuild::DeferredRebuild (CompoundModule& c) : compound (c)
{
    ++compound.deferredRebuildDepth;
}

CompoundModule::DeferredRebuild::~DeferredRebuild()
{
    // Scopes may nest; the outermost one does the rebuild, and only if one was asked for.
    if (--compound.deferredRebuildDepth == 0 && compound.rebuildPending)
        compound.initPinsAndParams();
}

void CompoundModule::initPinsAndParams()
{
    rebuildPending = false;
    monoInputs.clear();
    stereoInputs.clear();
    monoOutputs.clear();
    stereoOutputs.clear();
    monoInputsAndParams.clear();
    params.clear();
    // Counted here and again at the end, so a count read while the lists are partly filled differs
    // from the final one.
    ++changeCount;

    for (auto* m : modules)
    {
        const bool nested = dynamic_cast<CompoundModule*> (m) != nullptr;
        // Pins of a nested compound lose their visible flag once looked at, whether or not they
        // were published here. The flag of its parameters is left alone, as the last loop reads
        // it.
        const auto examined = [nested] (ADspConnectable* pin)
        {
            if (nested)
                pin->visible = false;
        };

        for (auto* pin : m->monoInputs)
        {
            if (isEndPoint<Terminator> (pin->owner, this, true) || contains (visiblePins, pin))
                addInput (pin);
            examined (pin);
        }
        for (auto* pin : m->monoOutputs)
        {
            if (isEndPoint<Terminator> (pin->owner, this, false) || contains (visiblePins, pin))
                addOutput (pin);
            examined (pin);
        }
        for (auto* pin : m->stereoInputs)
        {
            if (isEndPoint<TerminatorS> (pin->owner, this, true) || contains (visiblePins, pin))
                addInputS (pin);
            examined (pin);
        }
        for (auto* pin : m->stereoOutputs)
        {
            if (isEndPoint<TerminatorS> (pin->owner, this, false) || contains (visiblePins, pin))
                addOutputS (pin);
            examined (pin);
        }
        for (auto* p : m->params)
        {
            // The lookup inserts a null entry for a parameter without a record, hence the null
            // test. Parameters a nested compound publishes can pass on their own visible flag
            // instead.
            const auto* record = paramTweaks[p];
            if ((record != nullptr && record->visible) || (nested && p->visible))
                addParam (p);
        }
    }
    // Handed over as a finished list, since params itself is empty or partly filled during the
    // loop above.
    publishedParams.change ([this] (std::vector<ADspParam*>& list) { list = params; });
    ++changeCount;
}

void CompoundModule::createDestBus (bool stereo)
{
    // The first call fixes mono or stereo; later calls change nothing, even with the other
    // setting.
    if (destBus == nullptr)
        destBus = new DestBus (stereo);
}

ADspParam* CompoundModule::getNamedParam (const juce::String& paramName) const
{
    // If several modules have a parameter of that name, the module added first wins.
    for (auto* m : modules)
        if (auto* p = m->getParamByName (paramName))
            return p;
    return nullptr;
}

std::vector<ADspParam*> CompoundModule::getSelectedDmxChannels() const
{
    std::vector<ADspParam*> selected;
    // Looks at published parameters, so a selected channel that the compound does not publish is
    // left out.
    for (auto* p : params)
        if (isDmxChannel (p) && p->selected)
            selected.push_back (p);
    return selected;
}

//==============================================================================
ParamTweaks* CompoundModule::tweaksOf (ADspParam* param)
{
    // May insert a null entry, so this cannot be const and callers have to test the result. For a
    // parameter without a record the setters below do nothing and the getters return an empty
    // text, false or 0.
    return paramTweaks[param];
}

// Changes just the list of chosen pins, without duplicates; the published pins follow at the next
// rebuild.
void CompoundModule::setPinVisible (ADspConnectable* pin, bool shouldBeVisible)
{
    auto it = std::find (visiblePins.begin(), visiblePins.end(), pin);
    if (shouldBeVisible && it == visiblePins.end())
        visiblePins.push_back (pin);
    else if (! shouldBeVisible && it != visiblePins.end())
        visiblePins.erase (it);
}

void CompoundModule::setPluginViewConnection (ADspParam* param, int page, bool on)
{
    if (auto* t = tweaksOf (param))
        t->setPageFlag (page, on);
}

void CompoundModule::setPluginX (ADspParam* param, int value)
{
    if (auto* t = tweaksOf (param))
        t->x = value;
}

void CompoundModule::setPluginY (ADspParam* param, int value)
{
    if (auto* t = tweaksOf (param))
        t->y = value;
}

void CompoundModule::setPluginGraphicFile (ADspParam* param, const juce::String& file)
{
    if (auto* t = tweaksOf (param))
        t->graphicFile = file;
}

juce::String CompoundModule::getPluginGraphicFile (ADspParam* param)
{
    auto* t = tweaksOf (param);
    return t != nullptr ? t->graphicFile : juce::String();
}

void CompoundModule::setPluginShowName (ADspParam* param, bool on)
{
    if (auto* t = tweaksOf (param))
        t->showName = on;
}

bool CompoundModule::getPluginShowName (ADspParam* param)
{
    auto* t = tweaksOf (param);
    return t != nullptr && t->showName;
}

void CompoundModule::setPluginShowValue (ADspParam* param, bool on)
{
    if (auto* t = tweaksOf (param))
        t->showValue = on;
}

bool CompoundModule::getPluginShowValue (ADspParam* param)
{
    auto* t = tweaksOf (param);
    return t != nullptr && t->showValue;
}

void CompoundModule::setPluginControlBehaviour (ADspParam* param, ControlBehaviour behaviour)
{
    if (auto* t = tweaksOf (param))
        t->controlBehaviour = behaviour;
}

ControlBehaviour CompoundModule::getPluginControlBehaviour (ADspParam* param)
{
    auto* t = tweaksOf (param);
    return t != nullptr ? t->controlBehaviour : 0;
}

//==============================================================================
void CompoundModule::getCustomData (juce::XmlElement* parentElement)
{
    for (auto* m : modules)
        m->getCustomData (parentElement);
}

std::shared_ptr<const CustomDataCopy> CompoundModule::copyCustomData()
{
    struct Copies final : CustomDataCopy
    {
        void write (juce::XmlElement& parent) const override
        {
            // No null test here, so each module's copyCustomData must return an object even when
            // it has nothing to write.
            for (const auto& c : modules)
                c->write (parent);
        }
        std::vector<std::shared_ptr<const CustomDataCopy>> modules;
    };
    auto copies = std::make_shared<Copies>();
    copies->modules.reserve (modules.size());
    for (auto* m : modules)
        copies->modules.push_back (m->copyCustomData());
    return copies;
}

uint64_t CompoundModule::customDataFingerprint()
{
    // Each result is mixed into the one before, in module order; a compound without modules gives
    // 0.
    uint64_t h = 0;
    for (auto* m : modules)
        h = fingerprintMix (h, m->customDataFingerprint());
    return h;
}

void CompoundModule::setCustomData (juce::XmlElement* element)
{
    // Each module is given the whole element and has to find its own part, just as getCustomData
    // lets them all write into one parent.
    for (auto* m : modules)
        m->setCustomData (element);
}

void CompoundModule::setSampleRate (long rate)
{
    // Stored as well as passed on, because addModule creates later modules with this rate.
    sampleRate = (double) rate;
    for (auto* m : modules)
        m->setSampleRate (rate);
}

void CompoundModule::tick (int n)
{
    // Membership was settled by needsTick at registration; a module whose answer changes later is
    // not added or dropped.
    for (auto* m : tickModules)
        m->tick (n);
}

void CompoundModule::backgroundTasks()
{
    for (auto* m : modules)
        m->backgroundTasks();
    loadPendingPresets();
    // Lists replaced while the audio thread was reading them go once it is between blocks.
    Snapshot::collect();
}

void CompoundModule::postLoad()
{
    for (auto* m : modules)
        m->postLoad();
    // A separate pass, so the second call comes after every module has had its first.
    for (auto* m : modules)
        if (m->id == kRangeDisplayId)
            m->postLoad();
}

void CompoundModule::reset()
{
    for (auto* m : modules)
        m->reset();
}

void CompoundModule::resetLatencyCalc()
{
    for (auto* m : modules)
        m->resetLatencyCalc();
}

// A user dragging one selected channel moves every other selected parameter with it; any other
// notification is passed on to the compound's own observers, and a layout change republishes.
void CompoundModule::changed (Observable* source, ObsReason reason)
{
    if (reason == obsValueChanged)
    {
        // Setting the other parameters below can notify this method again. If A is dragged with B
        // selected, B's notification finds the flag set and returns, so the change does not travel
        // back and forth.
        if (inCmChanged.exchange (true))
            return;
        auto* dragged = dynamic_cast<ADspParam*> (source);
        if (isDmxChannel (dragged) && dragged->userEditing)
        {
            const float v = dragged->getModulatedVal (0);
            // Indexed, with the size read anew each round, so a rebuild of params set off by an
            // observer of setVal leaves no dangling iterator. The value is passed in plain units
            // and each setVal clamps it: 200 reaches a 0 to 100 parameter as 100.
            for (size_t i = 0; i < params.size(); ++i)
                if (params[i] != dragged && params[i]->selected)
                    params[i]->setVal (v, obsValueChanged);
        }
        inCmChanged = false;
        return;
    }
    notify (reason);
    ++changeCount;
    if (reason == obsLayoutChanged)
        rebuildPinsAndParams();
}
