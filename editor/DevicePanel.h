#pragma once

#include "editor/DeviceIcon.h"
#include "gui/DmxChannelController.h"
#include "gui/EditorDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BeamWindow;
class DmxUniverse;

// Set when the stage plot must rebuild its icons; its timer does so once no mouse button is down.
extern bool needDevicePanelRefresh;

// The floating toolbar of the stage plot: its buttons in a row on a dark rounded plate.
class FloatingToolbar : public juce::Component
{
public:
    static constexpr int kButtonSize = 20;

    // The button shows the picture at half opacity under a light-yellow overlay in every state.
    void addButton (juce::ImageButton& button, const juce::Image& image);
    // Puts the top-left corner there, at the size the buttons take.
    void placeAt (int x, int y);

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::vector<juce::ImageButton*> buttons;
};

// The stage plot: one icon per fixture head at its stored place. Clicks and rubber bands select
// heads; in edit mode the selection is dragged, rotated and spread, and the toolbar's commands
// patch, rename, resize, label, colour, lay out, align and delete fixtures. While the Effects tab
// shows, the same surface moves and sizes the current effect shape. Layout changes are saved by
// the timer within about five seconds, and when the plot closes. The plot made last hears of the
// fader rack's fixture-label clicks.
class DevicePanel : public juce::Component,
                    public juce::Button::Listener,
                    public FixtureSelectionListener,
                    private juce::Timer
{
public:
    enum LayoutStyle
    {
        horizontalLayout = 0,
        verticalLayout,
        gridLayout,
        circleLayout
    };
    static constexpr int kTimerMs = 100;
    static constexpr int kSaveTicks = 50;      // the 51st tick saves
    static constexpr int kSelectionTicks = 6;  // every 6th tick takes the heads' selection again
    static constexpr int kBeamLayerDivisor = 6; // the beams' layer is this many times smaller

    // The fader rack and scroller are laid out again after every mouse release (either may be null).
    explicit DevicePanel (juce::Component* faderRack = nullptr, juce::Component* faderScroller = nullptr);
    ~DevicePanel() override;
    void setFaderViews (juce::Component* rack, juce::Component* scroller);

    // The hooks the video side fills: the overlay child over the whole plot that shows the rendered
    // effects (made at construction; a plain transparent child when unset), and the projector
    // window (whether it is open; open it over this plot, or close it).
    static std::function<std::unique_ptr<juce::Component> (DevicePanel&)> makeFxDisplay;
    static std::function<bool()> projectorIsOpen;
    static std::function<void (DevicePanel& plot, bool open)> showProjector;

    // Rebuilds every icon from the universe's fixtures and redraws the static layer.
    void doRefresh();
    // Lets go of every icon (each points at its fixture's head) and redraws the static layer empty:
    // before something replaces the universe's fixtures, with doRefresh or reload after it.
    void releaseIcons();
    // The main view's reload: rebuild, redraw and, with autoGrid, every icon selected and (from
    // three icons on) placed on an even grid, then all deselected.
    void reload (bool autoGrid);
    // Clears the selection of every head and of every channel fader.
    void deselectAll();
    // Redraws the static layer (icons and labels) and the cached picture.
    void updateOverlay();
    // A click on a fader's fixture label changed the heads' selection (the timer takes the list).
    void fixtureSelectionChanged() override { updateOverlay(); }
    void layoutSelectedIcons (LayoutStyle style);
    void buttonClicked (juce::Button* button) override;

    void toggleEditBeamMode();
    // Closes the beam window when it is open (beam editing ends); its editor's end and its host
    // hiding it close it so.
    void closeBeamWindow();
    void updateBeamWindow();
    void beamSettingsChanged();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // One timer tick (tests).
    void timerPass() { timerCallback(); }
    // The two halves of paint: the cached picture redrawn when it is stale or old, then drawn.
    void redrawCacheIfDue();
    void blitCache (juce::Graphics& g) const { g.drawImageAt (cacheImage, 0, 0); }
    void markCacheStale() { cacheStale = true; }
    // How often the cached picture (ground, overlay, icons) was drawn so far; paint may run on the
    // editor's OpenGL thread.
    int cacheRedraws() const { return redraws.load(); }

    bool isEditMode() const { return editMode; }
    bool isLiveView() const { return liveView; }
    bool hasUnsavedLayout() const { return layoutChanged; }
    void markLayoutChanged() { layoutChanged = true; }
    BeamWindow* getBeamWindow() const { return beamWindow.get(); }
    juce::Component* getFxDisplay() const { return fxDisplay.get(); }
    const stage_layout::Bounds& selectionBounds() const { return selBounds; }
    // The frame's handles as last painted: rotate (circle), spread (square).
    juce::Rectangle<float> rotateHandleArea() const { return rotateHandle; }
    juce::Rectangle<float> spreadHandleArea() const { return spreadHandle; }

    std::vector<DeviceIcon*> selectedIcons;
    std::vector<std::unique_ptr<DeviceIcon>> icons;

    // The buttons: the column, then the toolbar's in order.
    juce::ImageButton liveViewButton, projectorButton, editButton, newFixtureButton;
    juce::ImageButton renameButton, smallerButton, biggerButton, labelButton, beamsButton, colourButton,
        layoutButton, alignButton, deleteButton;
    FloatingToolbar toolbar;

    // The pieces of the new-fixture command (DevicePanelCommands.cpp).
    struct NewFixtureRequest
    {
        juce::String profilePath, iconName;
        int universe = 1, channel = 1, count = 1, layout = 0;
    };
    // Patches count fixtures of the profile from the request's start, names them, selects them and
    // lays them out; refuses (with a warning) a block that does not fit or meets a fixture.
    void patchNewFixtures (const NewFixtureRequest& request);
    // Why the request's block cannot be patched where it asks (outside the universes, or meeting a
    // fixture: then the first place with room for it is named); nothing when it can, or when the
    // profile is missing (the patching reports that).
    std::optional<EditorDialogs::FormRefusal> newFixtureRefusal (const NewFixtureRequest& request);

private:
    void timerCallback() override;

    float fractionX (float px) const { return px / (float) std::max (1, getWidth()); }
    float fractionY (float py) const { return py / (float) std::max (1, getHeight()); }
    bool handlesShown() const { return editMode && ! selectedIcons.empty(); }
    void updateHover (juce::Point<float> p);
    bool overShapeGrip() const;
    void recomputeSelectionBounds();
    void placeToolbar();
    // Lists the icons whose heads are selected, and places the toolbar by them.
    void takeSelectionFromHeads();
    std::vector<stage_layout::IconBox> selectedBoxes (const std::vector<DeviceIcon*>& list) const;
    void moveIcons (const std::vector<DeviceIcon*>& list, const stage_layout::Positions& to);
    void redrawCache (juce::Graphics& g);
    void drawFrame (juce::Graphics& g);
    void saveLayout();

    // Commands (DevicePanelCommands.cpp).
    void setEditMode (bool on);
    void startNewFixture();
    void askNewFixtureDetails (const juce::String& profilePath);
    void renameSelected();
    void resizeSelected (bool bigger);
    void nextLabelMode();
    void chooseColour();
    void chooseLayout();
    void chooseAlignment();
    void deleteSelected();
    void askGridLayout (std::vector<DeviceIcon*> list);

    juce::Component* faderRack;
    juce::Component* faderScroller;
    int dragIcon = -1;
    bool rubberBand = false;
    juce::Rectangle<float> pressBox;
    juce::Point<float> pressPos, rotateCentre;
    float rotateStartAngle = 0.0f;
    stage_layout::Bounds selBounds;
    juce::Rectangle<float> rotateHandle, spreadHandle;
    bool overRotateHandle = false, overSpreadHandle = false;
    bool editMode = false, liveView = false;
    int shiftAnchor = -1;
    juce::Image cacheImage;   // opaque: the ground is always filled, so drawing it is a copy
    bool cacheStale = true;
    std::atomic<int> redraws { 0 };
    juce::Image overlayImage;
    juce::Image beamLayer;
    std::unique_ptr<BeamWindow> beamWindow;
    bool layoutChanged = false, saveFailed = false;
    int saveTicks = 0, toolbarTicks = 0;
    bool mouseIsDown = false;
    std::unique_ptr<juce::Component> fxDisplay;
    bool overShapeTopLeft = false, overShapeTopRight = false, overShapeBottomLeft = false,
         overShapeBottomRight = false, overShape = false;
    int dashSize = 4;
    int refreshes = 0;   // counts the rebuilds: icons a dialog was opened for may be gone

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicePanel)
};

// The plot's geometry and patching helpers shared with its commands.
namespace stage_plot
{
// The universe module the plot shows (null without an engine).
DmxUniverse* universe();
} // namespace stage_plot
