/*
 * Keeps a knob view and its labels in step with one parameter, in both directions. User edits
 * reach the parameter through takeEdit; changes of the parameter mark the controller dirty, and
 * refreshGraphics later copies them to the view and labels. addViewAndLabels has to run first,
 * since it sets the view, the draw style and the offsets that the layout methods read. Bars are
 * laid out by setBounds, while other styles move with wantsNewPosition.
 */
#include "gui/PublishedParamController.h"

#include "framework/graph/CompoundModule.h"
#include "gui/PluginViewContainer.h"

PublishedParamController::PublishedParamController (CompoundModule* c, ADspParam* p, ADspParamListener* l)
    : ObservingController (p, l), compound (c)
{
}

PublishedParamController::~PublishedParamController() = default;

float PublishedParamController::viewValueOf (const ADspParam& p)
{
    // With a range of -10 to 10, a value of 5 gives 15 / 20 = 0.75. The unmodulated value is used,
    // so modulation does not move the view; takeEdit does the reverse mapping.
    const float range = p.max - p.min;
    return range != 0.0f ? (p.getUnmodulatedVal() - p.min) / range : 0.0f;
}

juce::String PublishedParamController::graphicFileOf (const ControlLook& look)
{
    return look.icon.isNotEmpty() ? look.icon : compound->getPluginGraphicFile (param);
}

void PublishedParamController::addViewAndLabels (PluginViewContainer* container, PluginKnobView* newView,
                                                 const ControlLook& look, bool valueBox, bool barValueTyped)
{
    view = newView;
    // Set before the labels are made, because isBar() reads it to choose their layout.
    drawStyle = (VectorDrawStyle) look.draw;
    newView->setBehaviourType (compound->getPluginControlBehaviour (param));
    newView->caption = look.label;
    container->addView (newView);

    const int w = newView->getWidth(), h = newView->getHeight();
    // An offset of 0 in the look means unset. For a view 40 wide the name starts at -20 and is 80
    // wide, which centres it over the view; at -15 its 15 pixels end at the view's top edge.
    nameOffsetX = look.nameOffsetX != 0 ? look.nameOffsetX : (int) ((float) w * -0.5f);
    nameOffsetY = look.nameOffsetY != 0 ? look.nameOffsetY : -15;
    valOffsetX = look.valOffsetX;
    valOffsetY = look.valOffsetY != 0 ? look.valOffsetY : h;

    // Beside a view, the labels start at their bare offsets, as if the view stood at 0, 0;
    // wantsNewPosition later adds the view's position.
    auto* name = isBar() ? new PluginLabelView (this, 0, 10, w, h - 10, param->name.toStdString(), false,
                                                juce::Colour (look.nameColour), look.fontSize, false)
                         : new PluginLabelView (this, nameOffsetX, nameOffsetY, 2 * w, 15, param->name.toStdString(),
                                                false, juce::Colour (look.nameColour), look.fontSize, false);
    name->backgroundColour = juce::Colour (0x00000000);
    nameLabel = name;
    container->addView (name);
    if (isBar())
    {
        // The label covers the bar, so its mouse events, and those of its children, are passed on
        // to the view as well.
        name->addMouseListener (newView, true);
        name->label->setJustificationType (juce::Justification::centredTop);
    }

    // Without a value label valueLabel stays null, which showValueText counts as shown.
    if (! compound->getPluginShowValue (param))
        return;
    const auto text = param->getDispModVal (false).toStdString();
    auto* value = isBar() ? new PluginLabelView (this, 0, h / 2, w, h / 2 - 10, text, true,
                                                 juce::Colour (look.valueColour), look.fontSize, valueBox)
                          : new PluginLabelView (this, valOffsetX - 3, valOffsetY, w + 6, 15, text, true,
                                                 juce::Colour (look.valueColour), look.fontSize, valueBox);
    valueLabel = value;
    container->addView (value);
    if (isBar())
    {
        if (! barValueTyped)
            value->label->setEditable (false, false, false);
        value->backgroundColour = juce::Colour (0x00000000);
        value->addMouseListener (newView, true);
        value->label->setJustificationType (juce::Justification::centredBottom);
    }
}

void PublishedParamController::setName (const juce::String& text)
{
    // No notification is sent, so this text does not come back as an edit.
    if (nameLabel != nullptr)
        nameLabel->label->setText (text, juce::dontSendNotification);
    nameOverridden = true;
}

void PublishedParamController::setTooltip (const juce::String& tip)
{
    if (view != nullptr)
        view->setTooltip (tip);
    for (auto* l : { nameLabel.getComponent(), valueLabel.getComponent() })
        if (l != nullptr)
            l->label->setTooltip (tip);
}

void PublishedParamController::setVisible (bool shouldBeVisible)
{
    PluginController::setVisible (shouldBeVisible);
    for (juce::Component* c : { (juce::Component*) view.getComponent(), (juce::Component*) nameLabel.getComponent(),
                                (juce::Component*) valueLabel.getComponent() })
        if (c != nullptr)
            c->setVisible (shouldBeVisible);
}

bool PublishedParamController::showValueText()
{
    // Nothing to show counts as success; otherwise refreshGraphics would mark itself dirty again
    // on every pass.
    return valueLabel == nullptr || param == nullptr || valueLabel->label->showText (param->getDispModVal (false));
}

void PublishedParamController::takeEdit (const PluginObject* o)
{
    if (o == view.getComponent())
    {
        // Maps 0..1 back to the parameter's range: 0.75 in -10 to 10 gives 5.
        param->setVal (param->min + (param->max - param->min) * view->viewValue, obsValueChanged);
        showValueText();
        if (paramListener != nullptr)
            paramListener->valueChanged (param);
    }
    else if (o == valueLabel.getComponent())
    {
        param->setDispVal (valueLabel->label->getText());
        // Replaces the typed text with the parameter's own display of the value it now holds.
        showValueText();
    }
}

void PublishedParamController::refreshGraphics()
{
    // The flag is taken before anything is read, so a change arriving during the refresh marks it
    // again for the next one.
    if (! takeDirty() || param == nullptr)
        return;
    if (view != nullptr)
    {
        view->setViewValue (viewValueOf (*param));
        view->repaint();
    }
    bool shown = showValueText();
    // showText stands before "&& shown" so that the name is still updated when the value label
    // refused its text.
    if (! nameOverridden && nameLabel != nullptr)
        shown = nameLabel->label->showText (param->name) && shown;
    // A label being edited shows the parameter once its box has closed.
    if (! shown)
        dirty.store (true);
    if (valueLabel != nullptr)
        valueLabel->setVisible (param->enabled);
}

void PublishedParamController::setBounds (juce::Rectangle<int> r)
{
    if (! isBar() || view == nullptr)
        return;
    view->setBounds (r);
    const int x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // Sizes are held at 0 or more: a bar 12 high has a half of 6, and 6 - 8 would give the name a
    // height of -2.
    auto place = [] (PluginLabelView* label, juce::Justification j, int lx, int ly, int lw, int lh)
    {
        if (label == nullptr)
            return;
        label->label->setJustificationType (j);
        label->setBounds (lx, ly, std::max (0, lw), std::max (0, lh));
    };
    if (drawStyle == drawBarV)
    {
        // A height of 100 gives each label 42 pixels, at 4 and at 54, so 4 stay free at either end
        // and 8 between them. With an odd height the spare pixel goes to the value.
        const int half = h / 2;
        place (nameLabel, juce::Justification::centredTop, x, y + 4, w, half - 8);
        place (valueLabel, juce::Justification::centredBottom, x, y + half + 4, w, h - half - 8);
    }
    else
    {
        // The same split, taken along the width.
        const int half = w / 2;
        place (nameLabel, juce::Justification::centredLeft, x + 4, y, half - 8, h);
        place (valueLabel, juce::Justification::centredRight, x + half + 4, y, w - half - 8, h);
    }
}

void PublishedParamController::wantsNewPosition (const PluginObject* o, int x, int y)
{
    // Only the view's own moves count; the labels follow it by their offsets. A view at 100, 50
    // with name offsets -20, -15 puts the name at 80, 35.
    if (o == nullptr || o != view.getComponent())
        return;
    view->setTopLeftPosition (x, y);
    if (nameLabel != nullptr)
        nameLabel->setTopLeftPosition (x + nameOffsetX, y + nameOffsetY);
    if (valueLabel != nullptr)
        valueLabel->setTopLeftPosition (x + valOffsetX, y + valOffsetY);
    if (param != nullptr)
    {
        // The compound records the position under the parameter, apart from this controller's own
        // state.
        compound->setPluginX (param, x);
        compound->setPluginY (param, y);
    }
}

void PublishedParamController::behaviourTypeChanged (ControlBehaviour b)
{
    if (param != nullptr)
        compound->setPluginControlBehaviour (param, b);
}

void PublishedParamController::forgetParam()
{
    // The view has its own forgetParam, so it must be told separately; it may already have been
    // deleted by the panel.
    ObservingController::forgetParam();
    if (view != nullptr)
        view->forgetParam();
}
