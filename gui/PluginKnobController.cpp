/*
 * Connects a knob view to its parameter and keeps the two from disturbing each other during a
 * drag. The constructor reads the look, creates the view and adds its labels. After that the view
 * reports each gesture here: begin raises dragging, valueChanged takes the edit and applies the
 * side-chain rule, end lowers dragging. marksDirty reads that flag, possibly on another thread,
 * which is why it is atomic.
 */
#include "gui/PluginKnobController.h"

#include "framework/graph/CompoundModule.h"
#include "gui/PluginViewContainer.h"
#include "lighting/DmxChannelParam.h"
#include "services/PluginEngine.h"

PluginKnobController::PluginKnobController (PluginViewContainer* container, CompoundModule* c, ADspParam* p, int,
                                            int, ADspParamListener* l)
    : PublishedParamController (c, p, l)
{
    const auto look = ControlLook::read (prefsFile, param->name, 12.0f);
    auto* knob = new PluginKnobView (container, this, param, graphicFileOf (look), 0, 0, viewValueOf (*param),
                                     (VectorDrawStyle) look.draw, look.w, look.h, look.m, juce::Colour (look.colour));
    drawStyle = (VectorDrawStyle) look.draw;

    if (compound->getPluginShowValue (param) && dynamic_cast<DmxChannelParam*> (param) != nullptr)
    {
        // The channel label sits above the value label, which addViewAndLabels places below.
        const int valueX = look.valOffsetX, valueY = look.valOffsetY != 0 ? look.valOffsetY : knob->getHeight();
        // An offset of 0 stands for the knob's height: with a knob 40 high the value sits at y =
        // 40 and this label at 28. It reaches 3 pixels left of valueX and is 6 wider than the
        // knob.
        auto* channel = new PluginLabelView (this, valueX - 3, valueY - 12, knob->getWidth() + 6, 15,
                                             param->getDispModVal (false).toStdString(), true,
                                             juce::Colour (look.valueColour), look.fontSize, false);
        channelLabel = channel;
        addViewAndLabels (container, knob, look, look.draw != drawFilmStrip, true);
        container->addView (channel);
        return;
    }
    addViewAndLabels (container, knob, look, look.draw != drawFilmStrip, true);
}

void PluginKnobController::beginValueChanged (const PluginObject* o)
{
    if (o == nullptr || o != view.getComponent())
        return;
    dragging = true;
    if (paramListener != nullptr && param != nullptr)
        paramListener->beginValueChanged (param);
}

void PluginKnobController::endValueChanged (const PluginObject* o)
{
    if (o == nullptr || o != view.getComponent())
        return;
    // The listener hears the end while dragging is still set, so a notification raised inside this
    // call does not mark the controller dirty.
    if (paramListener != nullptr && param != nullptr)
        paramListener->endValueChanged (param);
    dragging = false;
}

void PluginKnobController::valueChanged (const PluginObject* o)
{
    if (param == nullptr || o == nullptr)
        return;
    takeEdit (o);
    applySidechainRule();
}

ADspParam* PluginKnobController::rootParam (const char* name) const
{
    for (auto* p : compound->params)
        if (p != nullptr && p->name == name)
            return p;
    return nullptr;
}

void PluginKnobController::applySidechainRule()
{
    // A parameter whose minimum equals its maximum never counts as being at its maximum. Leaving
    // the maximum changes nothing on the other parameter.
    const bool atMaximum = param->max != param->min && viewValueOf (*param) == 1.0f;
    if (! atMaximum)
        return;
    ADspParam* other = nullptr;
    // Compares with the root's own parameter, not just the name, so a parameter called "SChain"
    // inside another module does not trigger the rule.
    if (param == rootParam ("SChain"))
        other = rootParam ("SChain34");
    else if (param == rootParam ("SChain34"))
        other = rootParam ("SChain");
    if (other != nullptr)
        other->setVal (other->min, obsValueChanged);
}
