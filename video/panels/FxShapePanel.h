#pragma once

// The editor panel of a shape: the shape's own controls in a titled section beside the general
// panel (mix, lights, video, colours, rotation, scrolling) and the sound-trigger and oscillator
// panel; and the holder the Effects tab shows it in.

#include "video/FxCircle.h"
#include "video/FxMainPanel.h"
#include "video/panels/FxModifierPanels.h"
#include "video/panels/FxSaPanel.h"

class FxGeneralPanel : public juce::Component
{
public:
    explicit FxGeneralPanel (FxShape* shape);
    void resized() override;

    std::unique_ptr<FxColourPanel> colourPanel;
    std::unique_ptr<FxScrollerPanel> scrollerPanel;
    std::unique_ptr<FxRotatorPanel> rotatorPanel;
    std::unique_ptr<FxSlider> mix;
    std::unique_ptr<FxEnumSlider> videoSwitch, lightsSwitch;
};

class FxShapePanel : public juce::Component
{
public:
    // withCommonPanels: the general and sound-trigger panels beside the shape's own (all shapes but
    // the projected-area marker).
    FxShapePanel (const juce::String& title, FxShape* shape, bool withCommonPanels);
    void resized() override;

    FxPanel ownPanel;
    std::unique_ptr<FxGeneralPanel> generalPanel;
    std::unique_ptr<FxSaPanel> saPanel;
};

class FxCirclePanel : public FxShapePanel
{
public:
    explicit FxCirclePanel (FxCircle* circle);
    void resized() override;

    std::unique_ptr<FxSlider> shapeSlider, sizeSlider;
};

// Makes FxShape::createPanel build these panels. Called once where the effect editor is built.
void installShapePanels();
