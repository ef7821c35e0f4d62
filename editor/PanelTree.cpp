/*
 * Builds the editor's main panel tree and divides the window among its parts. The root splits its
 * height between an upper row and a bottom area, and the upper row splits its width between the
 * settings tabs, the stage plot and the control strip. Selecting a tab calls straight into the
 * bottom area, which must therefore exist before the tabs are built and outlive them. Both splits
 * set their layout limits only when the divided size changes, so that a dragged bar stays put, and
 * then pass the layout on to their parent.
 */
#include "editor/PanelTree.h"

#include "editor/CommonControls.h"
#include "editor/DevicePanel.h"
#include "editor/EditorGlobals.h"
#include "editor/FxEditor.h"
#include "framework/presets/PresetControl.h"
#include "gui/LumorLookAndFeel.h"
#include "services/EditorServices.h"
#include "services/UserSettings.h"
#include "video/SpaceFx.h"

namespace
{
constexpr int kBar = 6;
constexpr int kStripWidth = 200;
// The full minimums apply from a row width of 1012 (400 + 400 + 2 * 6 + 200) and a height of 656
// (400 + 250 + 6); below that shrinkMinimums scales them down.
constexpr double kColumnMin = 400, kPlotMin = 400, kUpperMin = 400, kBottomMin = 250;

std::unique_ptr<ColouredBox> contentBox()
{
    return std::make_unique<ColouredBox> (mainColour);
}

// Calling up from inside a layout pass re-enters the parent's resized(). That ends because
// setBounds calls resized() only when a component's size really changes.
void callParentResized (juce::Component& c)
{
    if (auto* parent = c.getParentComponent())
        parent->resized();
}
} // namespace

// A row 812 wide with 212 fixed leaves 600 for minimums of 400 and 400, so the scale is 0.75 and
// each becomes 300. With no room both become 0. Two zero minimums take the early return, so the
// division never sees a zero sum.
ShrunkMinimums shrinkMinimums (double size, double fixed, double firstMin, double secondMin)
{
    const double room = std::max (0.0, size - fixed);
    if (room >= firstMin + secondMin)
        return { firstMin, secondMin };
    const double scale = room / (firstMin + secondMin);
    return { firstMin * scale, secondMin * scale };
}

//==============================================================================
BottomPanel::BottomPanel (CompoundModule* root, juce::Component* mainView) : ColouredBox (complementColour)
{
    faderPanel = std::make_unique<FaderPanel> (mainView, root);
    // Without an effects engine a plain box takes the place, so the pointer is set either way and
    // the page switching needs no null test.
    if (auto* engine = spaceFxInstance())
        fxEditorPanel = std::make_unique<FxEditorPanel> (*engine);
    else
        fxEditorPanel = contentBox();
    performancePanel = std::make_unique<PerformancePanel> (PresetControl::lastOf (root));
    // The pages are added hidden; the fader panel is then shown to match "Controls", the tab that
    // is selected first.
    for (auto* p : pages())
        addChildComponent (p);
    faderPanel->setVisible (true);
    fxMode = false;
}

BottomPanel::~BottomPanel()
{
    performancePanel.reset();
    fxEditorPanel.reset();
    faderPanel.reset();
}

void BottomPanel::showPanelOfTab (const juce::String& tabName)
{
    int shown = -1;
    if (tabName == "Controls")
        shown = 0;
    else if (tabName == "Effects")
        shown = 1;
    else if (tabName == "Perform")
        shown = 2;
    else
        return;
    faderPanel->setVisible (shown == 0);
    fxEditorPanel->setVisible (shown == 1);
    performancePanel->setVisible (shown == 2);
    fxMode = shown == 1;
}

void BottomPanel::resized()
{
    for (auto* p : pages())
        p->setBounds (getLocalBounds());
}

void BottomPanel::lookAndFeelChanged()
{
    setColour (complementColour);
}

//==============================================================================
PrefsPanel::PrefsPanel (juce::Component* mainView, EditorServices& processor, BottomPanel& bottom)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), bottomPanel (bottom)
{
    // The tabs are added with false, so they do not delete their pages; the unique_ptrs own them.
    // Adding the first tab already selects it and runs currentTabChanged, which uses bottomPanel
    // during construction.
    controlsPage = std::make_unique<ControlsPanel> (mainView, processor);
    addTab ("Controls", mainColour, controlsPage.get(), false);
    if (auto* engine = spaceFxInstance())
        effectsPage = std::make_unique<FxEditor> (*engine);
    else
        effectsPage = contentBox();
    addTab ("Effects", mainColour, effectsPage.get(), false);
    presetPage = std::make_unique<PresetPanel> (mainView, processor);
    addTab ("Perform", mainColour, presetPage.get(), false);
    setTabBarDepth (kTabBarDepth);
    setOutline (0);
    setIndent (0);
    setCurrentTabIndex (0);
    setVisible (true);
}

PrefsPanel::~PrefsPanel()
{
    // The tabs let go of the pages before these are deleted. Clearing also reports a change to a
    // tab with an empty name, which showPanelOfTab ignores.
    clearTabs();
    effectsPage.reset();
    controlsPage.reset();
    presetPage.reset();
}

void PrefsPanel::currentTabChanged (int, const juce::String& newName)
{
    bottomPanel.showPanelOfTab (newName);
}

void PrefsPanel::lookAndFeelChanged()
{
    juce::TabbedComponent::lookAndFeelChanged();
    // Each tab holds the colour value it was given in addTab, so a new mainColour has to be handed
    // to it again.
    for (int i = 0; i < getNumTabs(); ++i)
        setTabBackgroundColour (i, mainColour);
    // The page is still null while the first tab is being built.
    if (effectsPage != nullptr)
        effectsPage->setColour (mainColour);
}

//==============================================================================
PrefsAndStatusPanel::PrefsAndStatusPanel (juce::Component* mainView, EditorServices& processor, BottomPanel& bottom)
    : PluginViewContainer (mainView, {}, false, true, 1000, 1000)
{
    prefsPanel = std::make_unique<PrefsPanel> (mainView, processor, bottom);
    addAndMakeVisible (*prefsPanel);
}

PrefsAndStatusPanel::~PrefsAndStatusPanel()
{
    prefsPanel.reset();
}

void PrefsAndStatusPanel::paint (juce::Graphics& g)
{
    g.fillAll (darkerColour);
}

void PrefsAndStatusPanel::resized()
{
    // The container's own layout places the status lamp in the strip at the bottom.
    PluginViewContainer::resized();
    prefsPanel->setBounds (0, 0, getWidth(), std::max (0, getHeight() - kStatusStripHeight));
}

//==============================================================================
HorPanel::HorPanel (EditorServices& processor, juce::Component* mainView, BottomPanel& bottom)
    : ColouredBox (complementColour)
{
    preferredColumn = (float) user_settings::readReal (settings_keys::cwidth, 480.0);
    preferredPlot = (float) user_settings::readReal (settings_keys::vwidth, 500.0);

    settingsColumn = std::make_unique<PrefsAndStatusPanel> (mainView, processor, bottom);
    addAndMakeVisible (*settingsColumn);
    controlStrip = std::make_unique<CommonControls> (mainView, processor);
    addAndMakeVisible (*controlStrip);
    stagePlot = contentBox();
    addAndMakeVisible (*stagePlot);
    devicePanel = new DevicePanel();
    stagePlot->addAndMakeVisible (devicePanel);

    // The number is the bar's own place in the layout and must match both setItemLayout and the
    // items array in resized().
    columnBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);
    addAndMakeVisible (*columnBar);
    spacer = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 3, true);
    // Left hidden, this bar cannot be dragged, which keeps the gap before the strip fixed.
    addChildComponent (*spacer);
}

HorPanel::~HorPanel()
{
    spacer.reset();
    columnBar.reset();
    controlStrip.reset();
    settingsColumn.reset();
    stagePlot.reset();
}

void HorPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // A dragged bar calls this method with the width unchanged and skips the block. The start
    // value -1 makes the first layout enter it.
    if (w != laidOutWidth)
    {
        // Set again only when the width changes: a dragged bar keeps its place.
        laidOutWidth = w;
        const auto mins = shrinkMinimums (w, 2 * kBar + kStripWidth, kColumnMin, kPlotMin);
        // Positive sizes are pixels and negative ones a share of the whole, so -1.0 sets no upper
        // limit short of the full width.
        layout.setItemLayout (0, mins.first, -1.0, preferredColumn);
        layout.setItemLayout (1, kBar, kBar, kBar);
        layout.setItemLayout (2, mins.second, -1.0, preferredPlot);
        layout.setItemLayout (3, kBar, kBar, kBar);
        layout.setItemLayout (4, kStripWidth, kStripWidth, kStripWidth);
    }
    juce::Component* items[] = { settingsColumn.get(), columnBar.get(), stagePlot.get(), spacer.get(), controlStrip.get() };
    layout.layOutComponents (items, 5, 0, 0, w, h, false, true);
    // The strip and the gap before it keep their widths whatever the manager's rounding does.
    const int stripX = std::max (0, w - kStripWidth);
    controlStrip->setBounds (stripX, 0, std::min (w, kStripWidth), h);
    spacer->setBounds (std::max (0, stripX - kBar), 0, kBar, h);
    // The plot keeps the left edge the manager gave it and ends where the gap begins: at width
    // 1200 the strip starts at 1000, the gap at 994, and the plot stops there.
    stagePlot->setBounds (stagePlot->getX(), 0, std::max (0, stripX - kBar - stagePlot->getX()), h);
    devicePanel->setBounds (stagePlot->getLocalBounds());
    callParentResized (*this);
}

void HorPanel::lookAndFeelChanged()
{
    setColour (complementColour);
}

//==============================================================================
VertPanel::VertPanel (EditorServices& processor, juce::Component* mainView) : ColouredBox (complementColour)
{
    vsplit = (float) user_settings::readReal (settings_keys::vsplit, 0.5);
    // Written as a negated range test so that a stored NaN also falls back to 0.5.
    if (! (vsplit >= 0.0 && vsplit <= 1.0))
        vsplit = 0.5;
    // Built before the upper row, whose tabs call into it from their constructor.
    bottomArea = std::make_unique<BottomPanel> (processor.getRootModule(), mainView);
    addAndMakeVisible (*bottomArea);
    upperRow = std::make_unique<HorPanel> (processor, mainView, *bottomArea);
    addAndMakeVisible (*upperRow);
    splitBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, false);
    addAndMakeVisible (*splitBar);
}

VertPanel::~VertPanel()
{
    // The upper row's tabs switch the bottom area, also while they go: it goes first.
    splitBar.reset();
    upperRow.reset();
    bottomArea.reset();
}

void VertPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    if (h != laidOutHeight)
    {
        // Stored before the layout runs, because the upper row calls back into this method while
        // it is being resized.
        laidOutHeight = h;
        const auto mins = shrinkMinimums (h, kBar, kUpperMin, kBottomMin);
        // The negative values are shares of the height: a vsplit of 0.6 prefers 60% for the upper
        // row and 40% for the bottom area, within the minimums.
        layout.setItemLayout (0, mins.first, -1.0, -vsplit);
        layout.setItemLayout (1, kBar, kBar, kBar);
        layout.setItemLayout (2, mins.second, -1.0, -(1.0 - vsplit));
    }
    juce::Component* items[] = { upperRow.get(), splitBar.get(), bottomArea.get() };
    layout.layOutComponents (items, 3, 0, 0, w, h, true, true);
    // Stretches the bottom area from its top edge to the panel's lower edge, so rounding in the
    // manager leaves no uncovered line.
    bottomArea->setBounds (0, bottomArea->getY(), w, std::max (0, h - bottomArea->getY()));
    callParentResized (*this);
}

void VertPanel::lookAndFeelChanged()
{
    setColour (complementColour);
}
