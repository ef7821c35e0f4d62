#include "modules/XYControl.h"

#include <algorithm>
#include <limits>

XYParam::XYParam (ADspModule* owner, const juce::String& paramName)
    : ADspParam (owner, paramName, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max(), 0.0f,
                 false, false)
{
    className = "XYParam";
}

XYControl::XYControl (const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (kModuleId, moduleName, rate, p)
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
    unlink (xTargets);
    unlink (yTargets);
}

void XYControl::unlink (std::vector<ADspParam*>& targets)
{
    for (auto* t : targets)
        t->removeObs (this);
    targets.clear();
}

void XYControl::link (const std::vector<ADspParam*>& newTargets, std::vector<ADspParam*>& targets)
{
    for (auto* p : newTargets)
    {
        p->addObs (this);
        targets.push_back (p);
        changed (p, obsGeneric);
    }
}

void XYControl::setTargets (const std::vector<ADspParam*>& newX, const std::vector<ADspParam*>& newY)
{
    unlink (xTargets);
    unlink (yTargets);
    link (newX, xTargets);
    link (newY, yTargets);
}

// A target that is being destroyed leaves both lists, so it is never touched again.
void XYControl::forget (Observable* deleted)
{
    auto isDeleted = [deleted] (ADspParam* t) { return static_cast<Observable*> (t) == deleted; };
    std::erase_if (xTargets, isDeleted);
    std::erase_if (yTargets, isDeleted);
}

void XYControl::changed (Observable* source, ObsReason reason)
{
    if (reason == obsDisplayRefresh)
        return;
    if (reason == obsDeleted)
    {
        forget (source);
        return;
    }
    if (isChanging.exchange (true))
        return;
    struct Release
    {
        ~Release() { isChanging = false; }
    } release;

    auto relay = [] (XYParam* from, std::vector<ADspParam*>& targets) {
        const float v = from->getModulatedVal (0);
        for (size_t i = 0; i < targets.size(); ++i) // the list is read afresh after every write
            if (targets[i]->enabled)
                targets[i]->setVal (v, obsValueChanged);
    };
    if (source == static_cast<Observable*> (xParam))
        relay (xParam, xTargets);
    else if (source == static_cast<Observable*> (yParam))
        relay (yParam, yTargets);

    auto find = [source] (const std::vector<ADspParam*>& targets) {
        return std::find_if (targets.begin(), targets.end(),
                             [source] (ADspParam* t) { return static_cast<Observable*> (t) == source; });
    };
    if (auto x = find (xTargets); x != xTargets.end())
        xParam->setVal ((*x)->getModulatedVal (0), obsValueChanged);
    else if (auto y = find (yTargets); y != yTargets.end())
        yParam->setVal ((*y)->getModulatedVal (0), obsValueChanged);
}
