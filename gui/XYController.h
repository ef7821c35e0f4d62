#pragma once

#include "gui/PluginController.h"
#include "gui/XYView.h"

#include <memory>

class CompoundModule;
class PluginViewContainer;
class XYControl;

// Writes the X-Y pad's position into the X-Y control's "X Value" and "Y Value", X first, at every
// drag step. It never follows the parameters back, and no gesture reaches the editor's listener.
// The view belongs to its panel: whoever builds the controller keeps it until the panel is gone.
class XYController : public PluginController, public PluginObjectListener
{
public:
    XYController (XYControl* xy, CompoundModule* compound);

    void refreshGraphics() override {}

    void valueChanged (const PluginObject*) override;
    void wantsNewPosition (const PluginObject*, int x, int y) override;

    XYControl* xyControl;     // not owned
    CompoundModule* compound; // not owned; not used
    XYView* view = nullptr;   // owned by the panel
};

// The pad of the fader panel: a 92 x 92 view at (0, 100) in the panel, bound to xy, whose targets
// then follow the panel's selection. Null without an X-Y control. The caller keeps the controller
// until the panel is gone.
std::unique_ptr<XYController> buildXYPad (PluginViewContainer& panel, XYControl* xy, CompoundModule* root,
                                          ADspParamListener* listener);
