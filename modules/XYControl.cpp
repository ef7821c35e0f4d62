/*
 * Keeps two parameters and two lists of linked parameters in step by observing all of them. A
 * notification is either a deletion, which rebuilds the lists, or a value change, which is relayed
 * from X or Y to its targets or from a target back to X or Y. Lists are replaced whole through
 * publish and not edited in place.
 */
#include "modules/XYControl.h"

#include <algorithm>
#include <limits>

XYParam::XYParam (ADspModule* owner, const juce::String& paramName)
    : ADspParam (owner, paramName, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max(), 0.0f,
                 false, false)
{
    className = "XYParam";
}

// live starts with an empty Targets, so loading it gives a valid object from the outset.
XYControl::XYControl (const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (kModuleId, moduleName, rate, p), live (new Targets())
{
    className = "XYControl";
    xParam = new XYParam (this, "X Value");
    addParam (xParam);
    yParam = new XYParam (this, "Y Value");
    addParam (yParam);
    xParam->addObs (this);
    yParam->addObs (this);
}

XYControl::~XYControl()
{
    xParam->removeObs (this);
    yParam->removeObs (this);
    const std::unique_ptr<Targets> last (live.load());
    for (auto* list : { &last->x, &last->y })
        for (auto* t : *list)
            t->removeObs (this);
}

void XYControl::publish (std::vector<ADspParam*> x, std::vector<ADspParam*> y)
{
    // A reader that announces itself after this point loads the new lists.
    Snapshot::retire (live.exchange (new Targets (std::move (x), std::move (y))));
}

void XYControl::setTargets (const std::vector<ADspParam*>& newX, const std::vector<ADspParam*>& newY)
{
    // old may be freed by the next publish, so unsubscribing from its targets comes first.
    const Targets* old = live.load();
    for (auto* list : { &old->x, &old->y })
        for (auto* t : *list)
            t->removeObs (this);
    publish (newX, {});
    for (auto* p : newX)
    {
        p->addObs (this);
        // The list is published beforehand so that changed finds p in it. Targets at 10 and 30 set
        // X Value to 10, then 30, and keep their own values.
        changed (p, obsGeneric);
    }
    publish (newX, newY);
    for (auto* p : newY)
    {
        p->addObs (this);
        changed (p, obsGeneric);
    }
}

// A target that is being destroyed leaves both lists, so it is never touched again.
void XYControl::forget (Observable* deleted)
{
    auto isDeleted = [deleted] (ADspParam* t) { return static_cast<Observable*> (t) == deleted; };
    const Targets& now = *live.load();
    // Copies, because a reader may be walking the live lists.
    auto x = now.x, y = now.y;
    std::erase_if (x, isDeleted);
    std::erase_if (y, isDeleted);
    publish (std::move (x), std::move (y));
}

void XYControl::changed (Observable* source, ObsReason reason)
{
    if (reason == obsDisplayRefresh)
        return;
    // Handled before the guard: a deletion dropped during another relay would leave a dangling
    // pointer in the lists.
    if (reason == obsDeleted)
    {
        forget (source);
        return;
    }
    if (isChanging.exchange (true))
        return;
    // Created once the guard is won, so the early return above does not clear a flag held by
    // another call.
    struct Release
    {
        ~Release() { isChanging = false; }
    } release;
    // Must exist before the loads of live below, or the lists could be freed while in use.
    const SnapshotReading reading;

    auto relay = [this] (XYParam* from, std::vector<ADspParam*> Targets::*list) {
        const float v = from->getModulatedVal (0);
        for (size_t i = 0;; ++i)
        {
            const auto& targets = live.load()->*list; // read afresh after every write
            if (i >= targets.size())
                break;
            if (targets[i]->enabled)
                targets[i]->setVal (v, obsValueChanged);
        }
    };
    if (source == static_cast<Observable*> (xParam))
        relay (xParam, &Targets::x);
    else if (source == static_cast<Observable*> (yParam))
        relay (yParam, &Targets::y);

    const Targets& now = *live.load();
    auto find = [source] (const std::vector<ADspParam*>& targets) {
        return std::find_if (targets.begin(), targets.end(),
                             [source] (ADspParam* t) { return static_cast<Observable*> (t) == source; });
    };
    // X is searched first, so a parameter in both lists moves X Value alone.
    if (auto x = find (now.x); x != now.x.end())
        xParam->setVal ((*x)->getModulatedVal (0), obsValueChanged);
    else if (auto y = find (now.y); y != now.y.end())
        yParam->setVal ((*y)->getModulatedVal (0), obsValueChanged);
}
