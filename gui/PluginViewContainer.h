#pragma once

#include "gui/PanelServices.h"
#include "gui/PluginObjectView.h"

#include <memory>
#include <vector>

class CompoundModule;
class DmxUniverse;
class GlobalDmx;
class PluginUserMessage;
class XYControl;

// The panel base of the editor: owns the views of one panel (knobs, lists, labels, faders, the X-Y
// pad), draws the panel's picture or generated background behind them, lets the user rearrange the
// views while unlocked (edit mode) and can show the DMX output's status lamp. Controllers hand
// their views over with addView; from then on the panel deletes them.
//
// A press in the top-left corner (x <= 149, y <= 69) clears the fader panel's channel selection and
// greys its secondary controls.
class PluginViewContainer : public juce::DragAndDropContainer,
                            public juce::DragAndDropTarget,
                            public PluginObjectView,
                            public juce::Timer,
                            public juce::KeyListener
{
public:
    static constexpr int kLampWidth = 21, kLampHeight = 23;
    // The 250 ms lamp timer.
    static constexpr int kTimerMs = 250;

    // The main view is the parent of the panel's message boxes. The panel takes the size of its
    // picture, or the fallback size for a side the picture lacks. A picture named ".bmp" is loaded
    // all the same, after a warning to the user.
    PluginViewContainer (juce::Component* mainView, const juce::String& picture, bool presetPage, bool statusLamp,
                         int fallbackWidth, int fallbackHeight);
    ~PluginViewContainer() override;

    // Shows the view as a child and takes ownership of it. A null view is only listed.
    void addView (PluginObjectView* view);
    // Takes the view out of the panel and deletes it; one the panel does not hold is left alone.
    void deleteView (PluginObjectView* view);
    // False enters the edit mode, true leaves it; passed on to every view.
    void setLocked (bool shouldBeLocked) override;

    // Renders the named design section of the GUI preferences at the panel's current size as its
    // background; without that section the panel shows its picture. Resizing keeps the image until
    // the next call.
    void generateBg (const juce::String& section);

    // After a change of the channel selection: the global-fade settings show those of the last
    // selected channel (disabled without one), the chase spans the selection, and the X-Y control
    // moves the pan and tilt channels of the fixtures with a selected channel. Nothing without a
    // universe.
    void updateSecondaryControls();

    // Replaces where the status lamp reads the output's state (tests give a fake).
    void setOutputStatus (std::unique_ptr<DmxOutputStatus> status) { outputStatus = std::move (status); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    // Arrow keys move the picked view by one pixel.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    using juce::Component::keyPressed;
    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    // A dropped view of this panel is centred on the drop point.
    void itemDropped (const SourceDetails&) override;
    // The status lamp: blinks while the output runs, unlit while writes fail or output is held.
    void timerCallback() override;

    // The corner press: the X-Y values and the global-fade settings are disabled, the selected
    // channels of this panel's views deselected.
    void clearSelection();

    static bool isCorner (juce::Point<int> p) { return p.x <= 149 && p.y <= 69; }

    std::vector<std::unique_ptr<PluginObjectView>> views;
    bool presetPage;
    CompoundModule* compound = nullptr;            // not owned
    PluginObjectView* pickedView = nullptr;        // not owned; the view last pressed in edit mode
    std::unique_ptr<juce::Image> generatedBackground;
    juce::Component* mainView;                     // not owned
    XYControl* secondaryXY = nullptr;              // not owned; its targets follow the selection
    std::unique_ptr<PluginUserMessage> messageBox;
    DmxUniverse* universe = nullptr;               // not owned
    GlobalDmx* globalFade = nullptr;               // not owned
    XYControl* cornerXY = nullptr;                 // not owned
    std::unique_ptr<juce::ImageComponent> statusLamp;
    bool lampPhase = false;

private:
    void showLamp (bool lit);

    std::unique_ptr<DmxOutputStatus> outputStatus = DmxOutputStatus::ofRunningDriver();
};
