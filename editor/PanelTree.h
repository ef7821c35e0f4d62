#pragma once

#include "editor/ColouredBox.h"
#include "editor/ControlsPanel.h"
#include "editor/FaderRack.h"
#include "editor/PerformancePanel.h"
#include "editor/PresetPanel.h"
#include "gui/PluginViewContainer.h"

#include <array>
#include <memory>

class CommonControls;
class DevicePanel;
class EditorServices;

// The bottom area: the fader panel, the effects editor panel and the performance page, each over
// the whole area; the selected settings tab decides which one shows.
class BottomPanel : public ColouredBox
{
public:
    // The fader panel shows the root's channels; mainView parents its message boxes.
    BottomPanel (CompoundModule* root, juce::Component* mainView);
    ~BottomPanel() override;

    // Shows the panel of the tab "Controls", "Effects" or "Perform" and sets fxMode; other names
    // change nothing.
    void showPanelOfTab (const juce::String& tabName);

    void resized() override;
    void lookAndFeelChanged() override;

    std::unique_ptr<FaderPanel> faderPanel;
    std::unique_ptr<ColouredBox> fxEditorPanel; // an FxEditorPanel with effects
    std::unique_ptr<PerformancePanel> performancePanel;

private:
    std::array<juce::Component*, 3> pages() const { return { faderPanel.get(), fxEditorPanel.get(), performancePanel.get() }; }
};

// The settings tabs "Controls", "Effects" and "Perform"; switching a tab switches the bottom area.
class PrefsPanel : public juce::TabbedComponent, public juce::DragAndDropContainer
{
public:
    static constexpr int kTabBarDepth = 34;

    PrefsPanel (juce::Component* mainView, EditorServices& processor, BottomPanel& bottom);
    ~PrefsPanel() override;

    void currentTabChanged (int newIndex, const juce::String& newName) override;
    void lookAndFeelChanged() override;

    std::unique_ptr<PresetPanel> presetPage;
    std::unique_ptr<ControlsPanel> controlsPage;
    std::unique_ptr<ColouredBox> effectsPage; // the Effects tab (FxEditor), a plain box without effects
    BottomPanel& bottomPanel;
};

// The settings column: the tabs over a 40-pixel status strip along the bottom, which the main view
// shares with the remote display.
class PrefsAndStatusPanel : public PluginViewContainer
{
public:
    static constexpr int kStatusStripHeight = 40;

    PrefsAndStatusPanel (juce::Component* mainView, EditorServices& processor, BottomPanel& bottom);
    ~PrefsAndStatusPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<PrefsPanel> prefsPanel;
};

// The upper row: settings column, a draggable bar, the stage plot, a fixed 6-pixel gap and the
// 200-pixel control strip.
class HorPanel : public ColouredBox
{
public:
    HorPanel (EditorServices& processor, juce::Component* mainView, BottomPanel& bottom);
    ~HorPanel() override;

    void resized() override;
    void lookAndFeelChanged() override;

    std::unique_ptr<ColouredBox> stagePlot;
    DevicePanel* devicePanel = nullptr;   // fills stagePlot, which owns it
    std::unique_ptr<PrefsAndStatusPanel> settingsColumn;
    std::unique_ptr<CommonControls> controlStrip;

private:
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> columnBar, spacer;
    double preferredColumn, preferredPlot;
    int laidOutWidth = -1;
};

// The root of the panel tree: the upper row over the bottom area, with a draggable bar between.
class VertPanel : public ColouredBox
{
public:
    VertPanel (EditorServices& processor, juce::Component* mainView);
    ~VertPanel() override;

    void resized() override;
    void lookAndFeelChanged() override;

    std::unique_ptr<BottomPanel> bottomArea;
    std::unique_ptr<HorPanel> upperRow;

private:
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> splitBar;
    double vsplit;
    int laidOutHeight = -1;
};

// The minimums of the stretchable items of a layout, shrunk in proportion when the fixed items and
// the minimums do not fit into the size: fixed items always keep their size.
struct ShrunkMinimums
{
    double first, second;
};
ShrunkMinimums shrinkMinimums (double size, double fixed, double firstMin, double secondMin);
