/*
 * Links controllers to their parameters and drives their repainting. An ObservingController
 * registers with its parameter for its own lifetime, and a notification either marks it dirty or,
 * on deletion, makes it forget the parameter. ControllerRefresh visits the visible controllers on
 * each tick, with a slower second pass on some ticks.
 */
#include "gui/PluginController.h"

#include <algorithm>

// Observers are notified only on a real switch, after the new state is stored. p must not be null.
void setEnabledNotifying (ADspParam* p, bool on)
{
    if (p->enabled != on)
    {
        p->enabled = on;
        p->notify (obsDisplayRefresh);
    }
}

PluginController::PluginController (ADspParam* p, ADspParamListener* l) : param (p), paramListener (l) {}

ObservingController::ObservingController (ADspParam* p, ADspParamListener* l) : PluginController (p, l)
{
    if (param != nullptr)
        param->addObs (this);
}

ObservingController::~ObservingController()
{
    if (param != nullptr)
        param->removeObs (this);
}

void ObservingController::changed (Observable* source, ObsReason reason)
{
    if (param == nullptr || source != static_cast<Observable*> (param))
        return;
    if (reason == obsDeleted)
        forgetParam();
    else if (marksDirty())
        dirty = true;
}

// Not to be called from within a pass: erasing would invalidate the iterators of the loops below.
void ControllerRefresh::remove (PluginController* c)
{
    controllers.erase (std::remove (controllers.begin(), controllers.end(), c), controllers.end());
}

void ControllerRefresh::tick()
{
    const bool slow = ++ticks % kSlowEvery == 0;
    fastPass();
    if (slow)
        slowPass();
}

void ControllerRefresh::fastPass()
{
    const Visit fast = [] (PluginController& c) {
        if (c.visible)
            c.refreshGraphics();
    };
    // The optional leading callback gets the same visit and runs before the listed controllers.
    if (leading)
        leading (fast);
    for (auto* c : controllers)
        fast (*c);
}

void ControllerRefresh::slowPass()
{
    const Visit slower = [] (PluginController& c) {
        if (c.visible)
            c.refreshGraphicsSlower();
    };
    if (leading)
        leading (slower);
    for (auto* c : controllers)
        slower (*c);
}
