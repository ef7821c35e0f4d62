/*
 * Carries a drag of the pad into two parameters. buildXYPad ties the parts together: the view gets
 * the controller as its listener, the controller keeps a pointer to the view, and the panel takes
 * the view in. After that each drag step reaches valueChanged, which ignores other sources and
 * stores both axes.
 */
#include "gui/XYController.h"

#include "gui/PluginViewContainer.h"
#include "modules/XYControl.h"

XYController::XYController (XYControl* xy, CompoundModule* root)
    : PluginController (nullptr, nullptr), xyControl (xy), compound (root)
{
}

void XYController::valueChanged (const PluginObject* o)
{
    if (xyControl == nullptr || view == nullptr || o != view)
        return;
    xyControl->xParam->setVal (view->x, obsValueChanged);
    xyControl->yParam->setVal (view->y, obsValueChanged);
}

void XYController::wantsNewPosition (const PluginObject* o, int x, int y)
{
    if (view != nullptr && o == view)
        view->setTopLeftPosition (x, y);
}

std::unique_ptr<XYController> buildXYPad (PluginViewContainer& panel, XYControl* xy, CompoundModule* root,
                                          ADspParamListener* listener)
{
    if (xy == nullptr)
        return nullptr;
    auto controller = std::make_unique<XYController> (xy, root);
    controller->view = new XYView (controller.get());
    controller->view->setBounds (0, 100, 92, 92);
    panel.addView (controller->view);
    controller->paramListener = listener;
    panel.secondaryXY = xy;
    return controller;
}
