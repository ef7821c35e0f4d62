#pragma once

#include "editor/ColouredBox.h"
#include "gui/DmxChannelController.h"
#include "gui/PluginViewContainer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <bitset>
#include <functional>
#include <memory>
#include <vector>

class ADspParamListener;
class CompoundModule;
class DmxUniverse;
class UniverseSelector;
class XYControl;

// The width of every channel fader in pixels: the "faderw" setting at each rebuild of the rack, then
// changed by the width buttons and the edges of the scroller's window until the next rebuild.
extern int faderW;

// A viewport filled with the interface's main colour.
class ColouredViewport : public juce::Viewport
{
public:
    ColouredViewport();

    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

    juce::Colour colour;
};

// The row of channel faders of one universe, scrolled only by the FaderScroller below it.
class FaderRack : public ColouredViewport
{
public:
    static constexpr int kFirstX = 10, kGap = 8, kTop = 44, kBelow = 94;
    static constexpr int kMinWidth = 16, kMaxWidth = 60;

    FaderRack (juce::Component* mainView, CompoundModule* root);
    ~FaderRack() override;

    // Deletes every fader and builds one per shown channel of the universe, the width taken from the
    // settings again. A null listener or X-Y control keeps the one given before.
    void createFaders (ADspParamListener* listener, XYControl* xy);
    // Deletes every fader (createFaders builds them again).
    void deleteFaders();
    // The i-th fader at 10 + i x (faderW + 8), 44, faderW wide and H - 94 high; the content as wide
    // as the faders need.
    void resized() override;

    int contentWidth() const;
    // Moves each selected channel's fader by step entries (kept within 0..255), as a drag of the
    // fader would: the parameter follows and the host is told.
    void stepSelected (int step);
    // The faders' listener and X-Y control, as createFaders remembers them.
    ADspParamListener* editListener() const noexcept { return listener; }

    // Channels of universe u (0-based) whose output is overridden, bit c - 1 for channel c.
    static std::bitset<512> overriddenChannels (const DmxUniverse& u, int universe);
    // The "faderw" setting, limited to the widths an edge drag can reach.
    static int storedFaderWidth();

    std::unique_ptr<PluginViewContainer> container;
    std::vector<std::unique_ptr<DmxChannelController>> controllers;
    CompoundModule* root;
    DmxUniverse* universeModule = nullptr;
    int universe = 0;          // 0-based
    bool hideUnused = false;

private:
    ADspParamListener* listener = nullptr;
    XYControl* xyControl = nullptr;
};

// The overview of the universe's patch under the rack: a block per fixture and a window that
// scrolls the rack; dragging an edge of the window changes the fader width.
class FaderScroller : public ColouredBox
{
public:
    enum DragMode
    {
        none,
        leftEdge,
        rightEdge,
        moveWindow
    };
    static constexpr int kEdge = 10;

    explicit FaderScroller (FaderRack& rack);

    // Recomputes the window width from the part of the rack that is visible.
    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Scrolls the rack to the window's place and lays it out again.
    void scrollRack();
    void updateWindowWidth();

    FaderRack& rack;
    int windowX = 0, windowWidth = 150;
    DragMode dragMode = none;
    int downX = 0, windowXAtDown = 0;
    int universe = 0;
    bool hideUnused = false;
    // Asks the panel around to lay itself out again after a width change.
    std::function<void()> onWidthChanged;

private:
    bool nearLeftEdge (int x) const { return std::abs (x - windowX) < kEdge; }
    bool nearRightEdge (int x) const { return std::abs (x - (windowX + windowWidth)) < kEdge; }
    bool inside (int x) const { return x > windowX && x < windowX + windowWidth; }
};

// "-" and "+": the faders one pixel narrower or wider, within 20..40.
class FaderButtons : public ColouredBox, private juce::Button::Listener
{
public:
    static constexpr int kMinWidth = 20, kMaxWidth = 40;

    explicit FaderButtons (FaderRack& rack);
    ~FaderButtons() override;

    void resized() override;
    void lookAndFeelChanged() override;

    juce::TextButton narrower { "-" }, wider { "+" };

private:
    void buttonClicked (juce::Button*) override;

    FaderRack& rack;
};

// The Controls tab of the bottom area: the rack, its scroller, the width buttons and the universe
// selector. The mouse wheel steps the selected faders.
class FaderPanel : public ColouredBox
{
public:
    FaderPanel (juce::Component* mainView, CompoundModule* root);
    ~FaderPanel() override;

    void resized() override;
    void lookAndFeelChanged() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    std::unique_ptr<FaderRack> rack;
    std::unique_ptr<FaderScroller> scroller;
    std::unique_ptr<FaderButtons> widthButtons;
    std::unique_ptr<UniverseSelector> selector;
};
