/*
 * Shows one DMX universe as a row of faders, with a strip below that draws its fixtures and
 * scrolls the row. FaderPanel owns the rack, strip, width buttons and universe selector, and the
 * other three work on the rack by reference. createFaders() rebuilds the controllers from the
 * universe's channels, while resized() only places the existing ones again. The global faderW
 * links the parts: the strip and buttons change it, then call for a new layout.
 */
#include "editor/FaderRack.h"

#include "editor/UniverseSelector.h"
#include "framework/graph/CompoundModule.h"
#include "gui/LumorLookAndFeel.h"
#include "gui/PublishedParamController.h"
#include "lighting/DmxModules.h"
#include "lighting/GlobalDmx.h"
#include "modules/XYControl.h"
#include "services/UserSettings.h"

// Current fader width in pixels; createFaders() replaces it with the stored setting.
int faderW = 34;

namespace
{
constexpr int kChannels = DmxChannelArrays::channelsPerUniverse;

// Searches only root's direct children, in list order; null when root is null or no child is a
// Module.
template <class Module>
Module* firstModuleOf (CompoundModule* root)
{
    if (root != nullptr)
        for (auto* m : root->modules)
            if (auto* found = dynamic_cast<Module*> (m))
                return found;
    return nullptr;
}

// Each colour channel taken towards white: 255 - (255 - c) / 1.4.
juce::Colour brighter (juce::Colour c)
{
    // The cast cuts the fraction off the part taken away: 100 gives 255 - 110 = 145, 0 gives 73,
    // and 255 stays 255.
    const auto up = [] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) / 1.4)); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()));
}

// The fixtures drawn in universe u's strip: those that lie wholly inside it.
bool inStrip (const DmxFixtureMapping& f, int u)
{
    // Universes count from 0 and channels from 1, so universe 1 holds 513 to 1024. A fixture that
    // crosses a boundary is in neither strip.
    return f.firstCh >= u * kChannels + 1 && f.lastCh <= u * kChannels + kChannels;
}

// Call only for a fixture that passed inStrip(): the bitset index is unchecked and must stay
// within 0 to 511. In universe 1, channel 515 is bit 2.
int unoverriddenChannels (const DmxFixtureMapping& f, int u, const std::bitset<kChannels>& overridden)
{
    int n = 0;
    for (int ch = f.firstCh; ch <= f.lastCh; ++ch)
        if (! overridden[(size_t) (ch - 1 - u * kChannels)])
            ++n;
    return n;
}
} // namespace

//==============================================================================
ColouredViewport::ColouredViewport() : colour (mainColour) {}

void ColouredViewport::paint (juce::Graphics& g)
{
    g.fillAll (colour);
}

void ColouredViewport::lookAndFeelChanged()
{
    // colour is a copy of mainColour, so it has to be taken again when the theme changes.
    colour = mainColour;
    repaint();
}

//==============================================================================
FaderRack::FaderRack (juce::Component* mainView, CompoundModule* rootModule) : root (rootModule)
{
    container = std::make_unique<PluginViewContainer> (mainView, juce::String(), false, false, 800, 600);
    if (root != nullptr)
    {
        container->setSize (root->bgWidth, root->bgHeight);
        container->compound = root;
        container->generateBg ("DESIGN");
    }
    universeModule = firstModuleOf<DmxUniverse> (root);
    container->universe = universeModule;
    container->globalFade = firstModuleOf<GlobalDmx> (root);
    container->cornerXY = firstModuleOf<XYControl> (root);
    // The viewport does not own the container; the unique_ptr does.
    setViewedComponent (container.get(), false);
    // With scrolling without bars switched off as well, the viewport leaves wheel moves to its
    // parent, where FaderPanel turns them into value steps.
    setScrollBarsShown (false, false, false, false);
}

FaderRack::~FaderRack()
{
    // The controllers were built on the container, so they go first; the viewport then lets go of
    // it before it is deleted.
    deleteFaders();
    setViewedComponent (nullptr, false);
    container.reset();
}

void FaderRack::deleteFaders()
{
    // Last first: the panel's lists of views and children then shrink at their ends.
    while (! controllers.empty())
        controllers.pop_back();
}

int FaderRack::storedFaderWidth()
{
    const double stored = user_settings::readReal (settings_keys::faderw, 34.0);
    // Limited while still a double, so a huge stored value cannot overflow the cast, which drops
    // the fraction.
    return (int) juce::jlimit ((double) kMinWidth, (double) kMaxWidth, stored);
}

// Bit c stands for the universe's channel c + 1. Channels past the end of the arrays stay false,
// as do all of them when there are no arrays.
std::bitset<512> FaderRack::overriddenChannels (const DmxUniverse& u, int universe)
{
    std::bitset<kChannels> overridden;
    if (u.arrays == nullptr)
        return overridden;
    auto& arrays = *u.arrays;
    // Held for the whole loop, so the flags belong to one moment; callers then use the returned
    // copy without the lock.
    const MeteredLock::ScopedHold sl (arrays.engineLock);
    const int first = universe * kChannels;
    for (int c = 0; c < kChannels && first + c < arrays.numChannels(); ++c)
        overridden[(size_t) c] = arrays.chMod (first + c).overrideOn;
    return overridden;
}

// Null arguments keep the listener and XY control of an earlier call, so a plain rebuild can pass
// null for both. Every existing controller is destroyed, so pointers to them must not be kept
// across this call.
void FaderRack::createFaders (ADspParamListener* newListener, XYControl* xy)
{
    if (newListener != nullptr)
        listener = newListener;
    if (xy != nullptr)
        xyControl = xy;
    container->secondaryXY = xyControl;

    deleteFaders();
    faderW = storedFaderWidth();

    auto* u = universeModule;
    if (u == nullptr)
    {
        // Still lays out, so that the container shrinks to its empty width.
        resized();
        return;
    }
    // The engine lock is taken only when the overrides matter for the choice of channels.
    const auto overridden = hideUnused ? overriddenChannels (*u, universe) : std::bitset<kChannels>();
    int x = kFirstX;
    for (int i = 0; i < kChannels; ++i)
    {
        // Numbered from 1 across universes: universe 1 starts at 513, which is channels[512].
        const int c = universe * kChannels + i + 1;
        if (c > u->numChannels())
            break;
        auto* p = u->channels[(size_t) (c - 1)];
        if (p == nullptr)
            continue;
        // When unused channels are hidden, a channel needs a profile path and no override to get a
        // fader.
        if (hideUnused && (p->profilePath.empty() || overridden[(size_t) i]))
            continue;
        auto controller = std::make_unique<DmxChannelController> (container.get(), p, root, xyControl, x, faderW);
        controller->skipHidden = hideUnused;
        controller->paramListener = listener;
        controllers.push_back (std::move (controller));
        // Advances only past faders that were made, so skipped channels leave no hole; resized()
        // computes the same positions from the index.
        x += faderW + kGap;
    }
    resized();
}

int FaderRack::contentWidth() const
{
    return kFirstX + (int) controllers.size() * (faderW + kGap);
}

void FaderRack::resized()
{
    const int h = getHeight();
    // Uses the current faderW, so a width change needs no rebuild.
    for (size_t i = 0; i < controllers.size(); ++i)
        controllers[i]->setBounds ({ kFirstX + (int) i * (faderW + kGap), kTop, faderW, std::max (0, h - kBelow) });
    container->setSize (contentWidth(), h);
    // The visible area follows the new content width.
    const auto at = getViewPosition();
    setViewPosition (at.x + 1, at.y);
    setViewPosition (at);
}

void FaderRack::stepSelected (int step)
{
    // Read afresh: a fader's edit may lead to a rebuild.
    for (size_t i = 0; i < controllers.size(); ++i)
    {
        auto& c = *controllers[i];
        auto* p = c.channelParam;
        if (p == nullptr || c.view == nullptr || ! p->selected)
            continue;
        // Steps count in DMX values: index 250 with a step of 19 stops at 255.
        const int index = juce::jlimit (0, 255, p->indexOfValue (PublishedParamController::viewValueOf (*p)) + step);
        c.view->setViewValue (p->valueOfIndex (index));
        // Begin and end bracket the change, which makes each step a complete edit.
        c.beginValueChanged (c.view);
        c.valueChanged (c.view);
        c.endValueChanged (c.view);
    }
}

//==============================================================================
FaderScroller::FaderScroller (FaderRack& r) : ColouredBox (darkerColour), rack (r) {}

void FaderScroller::updateWindowWidth()
{
    const int content = std::max (1, rack.container->getWidth());
    // The window takes the share of the strip that the view takes of the content: a strip of 1000,
    // a view of 800 and content of 2000 give 400. The product is 64-bit against overflow, and 10
    // pixels is the least width. Content narrower than the view makes the window wider than the
    // strip.
    windowWidth = std::max (10, (int) ((juce::int64) getWidth() * rack.getViewWidth() / content));
}

void FaderScroller::resized()
{
    updateWindowWidth();
}

void FaderScroller::scrollRack()
{
    const int travel = getWidth() - windowWidth;
    const int hidden = rack.container->getWidth() - rack.getViewWidth();
    int x = 0;
    // Everything fits (or the window fills the strip): the rack stays at its start.
    if (travel > 0)
        x = std::max (0, juce::roundToInt ((double) windowX / travel * hidden));
    rack.setViewPosition (x, 0);
    rack.resized();
    repaint();
}

void FaderScroller::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (darkerColour);

    if (auto* u = rack.universeModule)
    {
        const auto overridden = FaderRack::overriddenChannels (*u, universe);
        // Number of channels the strip's width stands for: the whole universe, or only the
        // fixtures' channels without override when unused ones are hidden.
        double count = kChannels;
        if (hideUnused)
        {
            count = 0;
            for (const auto& f : u->fixtures)
                if (inStrip (f, universe))
                    count += unoverriddenChannels (f, universe, overridden);
        }
        // Leaves 2 pixels at each side; the test avoids a division by zero when nothing is left to
        // show.
        const double scale = count > 0 ? (w - 4) / count : 0.0;
        int drawnBefore = 0;
        for (const auto& f : u->fixtures)
        {
            if (! inStrip (f, universe))
                continue;
            const int n = unoverriddenChannels (f, universe, overridden);
            // With unused channels hidden, fixtures are packed in list order: after one with 10
            // free channels the next starts at 10. Otherwise the start channel decides, so channel
            // 513 is at 0.
            const int position = hideUnused ? drawnBefore : (f.firstCh - 1) % kChannels;
            drawnBefore += n;
            auto colour = getDmxCol (f.colour);
            if (! f.heads.empty() && f.heads.front().selected)
                colour = brighter (brighter (colour));
            g.setColour (colour);
            // One pixel is taken off as a gap to the next fixture, but at least 2 remain so that a
            // narrow one stays visible.
            g.fillRoundedRectangle ((float) (position * scale + 2), 3.0f, (float) std::max (2.0, n * scale - 1),
                                    (float) (h - 6), 4.0f);
        }
    }

    g.setColour (juce::Colours::white);
    g.drawRect (windowX + 2, 2, windowWidth - 4, h - 4, 1);
}

void FaderScroller::mouseMove (const juce::MouseEvent& e)
{
    const int x = e.x;
    // The edges are tested before the inside, in the same order as in mouseDown(), so the cursor
    // shows which drag a press would start.
    if (nearLeftEdge (x))
        setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor);
    else if (nearRightEdge (x))
        setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor);
    else if (inside (x))
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void FaderScroller::mouseDown (const juce::MouseEvent& e)
{
    const int x = e.x, w = getWidth();
    dragMode = none;
    downX = x;
    windowXAtDown = windowX;
    if (nearLeftEdge (x))
        dragMode = leftEdge;
    else if (nearRightEdge (x))
        dragMode = rightEdge;
    else if (inside (x))
        dragMode = moveWindow;
    else
    {
        // A press beside the window pages by one window width.
        if (x < windowX)
        {
            // With a window of 200 at 300, a press to its left moves it to 100 and another to 0.
            // To the right it stops where its end meets the strip's end.
            windowX -= windowWidth;
            if (windowX < 0)
                windowX = 0;
            else if (windowX > w)
                windowX = w - windowWidth;
        }
        else
            windowX = std::max (0, std::min (windowX + windowWidth, w - windowWidth));
        scrollRack();
    }
}

void FaderScroller::mouseDrag (const juce::MouseEvent& e)
{
    const int x = e.x;
    if (dragMode == leftEdge || dragMode == rightEdge)
    {
        // Both edges act alike: dragging right narrows the faders and dragging left widens them, a
        // pixel of width per pixel of drag.
        const int d = x - downX;
        const int before = faderW;
        if (d >= 2)
            faderW = std::max (FaderRack::kMinWidth, faderW - d);
        else if (d <= -2)
            faderW = std::min (FaderRack::kMaxWidth, faderW - d);
        if (std::abs (d) >= 2)
        {
            // Restarting from here counts each movement once. Moves under 2 pixels leave downX
            // alone and so add up until they take effect.
            downX = x;
            if (faderW != before && onWidthChanged)
                onWidthChanged();
        }
    }
    else if (dragMode == moveWindow)
    {
        // Measured from the position at the press, so the window returns with the mouse after
        // running into an end.
        windowX = juce::jlimit (0, std::max (0, getWidth() - windowWidth), windowXAtDown + (x - downX));
    }
    scrollRack();
    // Comes after scrollRack(), whose layout of the rack sets the container width that this reads.
    updateWindowWidth();
    repaint();
}

void FaderScroller::mouseUp (const juce::MouseEvent&)
{
    dragMode = none;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    updateWindowWidth();
    repaint();
}

//==============================================================================
FaderButtons::FaderButtons (FaderRack& r) : ColouredBox (mainColour), rack (r)
{
    for (auto* b : { &narrower, &wider })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }
}

FaderButtons::~FaderButtons()
{
    for (auto* b : { &narrower, &wider })
    {
        b->removeListener (this);
        removeChildComponent (b);
    }
}

void FaderButtons::resized()
{
    auto area = getLocalBounds().reduced (4);
    narrower.setBounds (area.removeFromLeft (area.getWidth() / 2));
    wider.setBounds (area);
}

void FaderButtons::lookAndFeelChanged()
{
    setColour (mainColour);
}

void FaderButtons::buttonClicked (juce::Button* b)
{
    // One pixel per click; the faders are then placed again, not rebuilt.
    faderW = juce::jlimit (kMinWidth, kMaxWidth, faderW + (b == &wider ? 1 : -1));
    rack.resized();
}

//==============================================================================
FaderPanel::FaderPanel (juce::Component* mainView, CompoundModule* root) : ColouredBox (mainColour)
{
    // Built first, since the other three keep a reference to it; the selector also needs the
    // scroller.
    rack = std::make_unique<FaderRack> (mainView, root);
    scroller = std::make_unique<FaderScroller> (*rack);
    widthButtons = std::make_unique<FaderButtons> (*rack);
    selector = std::make_unique<UniverseSelector> (*rack, *scroller);
    for (juce::Component* c : { (juce::Component*) rack.get(), (juce::Component*) scroller.get(),
                                (juce::Component*) widthButtons.get(), (juce::Component*) selector.get() })
        addAndMakeVisible (c);
    scroller->onWidthChanged = [this]
    {
        rack->resized();
        // The parent lays itself out again too, as the rack's content width has changed.
        if (auto* parent = getParentComponent())
            parent->resized();
    };
    selector->applyStoredHideUnused();
}

FaderPanel::~FaderPanel()
{
    // Users go before what they refer to, so the rack is last.
    selector.reset();
    widthButtons.reset();
    scroller.reset();
    rack.reset();
}

void FaderPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // A tenth of the height within 30 to 50: a height of 400 gives 40.
    const int strip = juce::jlimit (30, 50, (int) (0.1 * h));
    // Placed before the scroller, whose resized() reads the rack's view width. At a width of 1000
    // the strip ends at 820, the buttons at 880 and the selector at 1000.
    rack->setBounds (0, 0, std::max (0, w - 120), std::max (0, h - strip));
    widthButtons->setBounds (w - 180, h - strip, 60, strip);
    scroller->setBounds (0, h - strip, std::max (0, w - 180), strip);
    selector->setBounds (w - 120, 0, 120, h);
}

void FaderPanel::lookAndFeelChanged()
{
    setColour (mainColour);
    scroller->setColour (darkerColour);
}

void FaderPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A delta of 0.3 gives 19 steps; one too small for a whole step, such as 0.01, still moves the
    // value by one.
    int step = (int) (64.0f * wheel.deltaY);
    if (step == 0)
        step = wheel.deltaY > 0 ? 1 : -1;
    // Undoes the system's reversed scrolling, so the same wheel movement changes values the same
    // way under either setting.
    if (wheel.isReversed)
        step = -step;
    rack->stepSelected (step);
}
