/*
 * Builds the list view for one parameter, passes the user's edits on and then settles the
 * exclusive group. The view calls in with itself as the argument: begin and end go to
 * paramListener, while an edit goes through takeEdit first and applyExclusiveGroup second, because
 * the group rule has the last word on the value. Until the creator sets paramListener, gestures
 * are not announced.
 */
#include "gui/PluginEnumController.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "gui/PluginViewContainer.h"
#include "services/PluginEngine.h"

#include <algorithm>

PluginEnumController::PluginEnumController (PluginViewContainer* owner, CompoundModule* c, EnumParam* p, int, int,
                                            ADspParamListener*)
    : PublishedParamController (c, p, nullptr), container (owner), enumParam (p)
{
    const auto look = ControlLook::read (prefsFile, param->name, 0.0f);
    auto* list = new PluginEnumView (owner, this, enumParam, graphicFileOf (look), 0, 0, viewValueOf (*param),
                                     enumParam->entries.size(), (VectorDrawStyle) look.draw, look.w, look.h,
                                     juce::Colour (look.colour));
    addViewAndLabels (owner, list, look, false, false);
}

void PluginEnumController::forgetParam()
{
    // The view keeps its own copies of the parameter pointer, so it has to drop them too. The cast
    // gives null when the view has gone.
    if (auto* list = dynamic_cast<PluginEnumView*> (view.getComponent()))
        list->forgetEnumParam();
    PublishedParamController::forgetParam();
    enumParam = nullptr;
}

void PluginEnumController::beginValueChanged (const PluginObject* o)
{
    if (o != nullptr && o == view.getComponent() && paramListener != nullptr && param != nullptr)
        paramListener->beginValueChanged (param);
}

void PluginEnumController::endValueChanged (const PluginObject* o)
{
    if (o != nullptr && o == view.getComponent() && paramListener != nullptr && param != nullptr)
        paramListener->endValueChanged (param);
}

void PluginEnumController::valueChanged (const PluginObject* o)
{
    if (param == nullptr || o == nullptr)
        return;
    takeEdit (o);
    applyExclusiveGroup();
}

void PluginEnumController::applyExclusiveGroup()
{
    auto* root = param->owner != nullptr ? param->owner->getRoot() : nullptr;
    if (root == nullptr || root->getPluginControlBehaviour (param) != ctlExclusive)
        return;

    // The group is the module whose own list holds the parameter; if several do, the last one
    // counts.
    ADspModule* owner = nullptr;
    for (auto* m : root->modules)
        if (std::find (m->params.begin(), m->params.end(), param) != m->params.end())
            owner = m;
    if (owner == nullptr || container == nullptr)
        return;

    // Resets only siblings that have a list view in this container. With A, B and C exclusive, a
    // change to B puts A and C at their minimum, then B at its maximum.
    for (auto* p : owner->params)
        for (auto& v : container->views)
            if (auto* list = dynamic_cast<PluginEnumView*> (v.get());
                list != nullptr && list->param == p && p != param && root->getPluginControlBehaviour (p) == ctlExclusive)
                p->setVal (p->min, obsValueChanged);
    param->setVal (param->max, obsValueChanged);
}
