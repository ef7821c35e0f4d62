/*
 * Four stacked buttons steer a fader rack and its scroller, both held by reference, so they must
 * outlive the selector. Each click arrives in buttonClicked and goes on to a menu, a toggle
 * handler or a window. A new universe or hide setting is written into the rack and the scroller,
 * which are then laid out again. Universe numbers are 1-based in the menu and captions but 0-based
 * in the fields.
 */
#include "editor/UniverseSelector.h"

#include "editor/ChannelsWindow.h"
#include "editor/FaderRack.h"
#include "editor/OutputsDialog.h"
#include "gui/EditorDialogs.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxUniverse.h"
#include "services/UserSettings.h"

namespace
{
// Fixtures with their first or last channel in universe u (0-based).
int fixturesTouching (const DmxUniverse& du, int u)
{
    // Channels count from 1 across all universes: with 512 per universe, u = 1 covers 513 to 1024.
    const int from = u * DmxChannelArrays::channelsPerUniverse + 1, to = from + DmxChannelArrays::channelsPerUniverse - 1;
    const auto within = [from, to] (int ch) { return ch >= from && ch <= to; };
    int n = 0;
    // A fixture straddling a boundary counts in both universes, while one with both ends inside
    // counts once.
    for (const auto& f : du.fixtures)
        if (within (f.firstCh) || within (f.lastCh))
            ++n;
    return n;
}
} // namespace

void LumorButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground (g, *this, findColour (getToggleState() ? buttonOnColourId : buttonColourId),
                             highlighted, down);
    lf.drawButtonText (g, *this, highlighted, down);
}

//==============================================================================
UniverseSelector::UniverseSelector (FaderRack& r, FaderScroller& s) : rack (r), scroller (s)
{
    // The toggle flips before the click is reported, so applyHideUnused reads the new state.
    hideButton.setClickingTogglesState (true);
    for (auto* b : { (juce::Button*) &universeButton, (juce::Button*) &hideButton, (juce::Button*) &configureButton,
                     (juce::Button*) &modifyButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }
}

UniverseSelector::~UniverseSelector()
{
    for (auto* b : { (juce::Button*) &universeButton, (juce::Button*) &hideButton, (juce::Button*) &configureButton,
                     (juce::Button*) &modifyButton })
    {
        b->removeListener (this);
        removeChildComponent (b);
    }
}

void UniverseSelector::applyStoredHideUnused()
{
    // Only a change of state notifies: a stored true runs applyHideUnused through buttonClicked,
    // while false on a button still off does nothing.
    hideButton.setToggleState (user_settings::readOnlyOne (settings_keys::hideUnused, false), juce::sendNotification);
}

void UniverseSelector::resized()
{
    auto area = getLocalBounds().reduced (10);
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
    // The 40 is the sum of the gaps below (10 + 20 + 10). A height of 200 leaves 180 after the
    // border, so each button gets 35.
    const int h = std::max (0, (area.getHeight() - 40) / 4);
    // Cuts from what is left of the area, so the calls must run from top to bottom. In a column
    // too short for them, the last pieces shrink to nothing.
    const auto take = [&area] (int height) { return area.removeFromTop (std::min (height, area.getHeight())); };
    universeButton.setBounds (take (h));
    take (10);
    hideButton.setBounds (take (h));
    take (20);
    configureButton.setBounds (take (h));
    take (10);
    modifyButton.setBounds (take (h));
}

void UniverseSelector::paint (juce::Graphics& g)
{
    // The fraction is cut off: 140 becomes 100 and 255 becomes 182.
    const auto darker = [] (juce::uint8 v) { return (juce::uint8) (v / 1.4); };
    g.fillAll (juce::Colour (darker (mainColour.getRed()), darker (mainColour.getGreen()), darker (mainColour.getBlue())));
}

void UniverseSelector::buttonClicked (juce::Button* b)
{
    if (b == &universeButton)
        showUniverseMenu();
    else if (b == &hideButton)
        applyHideUnused();
    else if (b == &configureButton)
        openOutputs();
    else if (b == &modifyButton)
        ChannelsWindow::open (this);
}

void UniverseSelector::showUniverseMenu()
{
    const auto* du = rack.universeModule;
    if (du == nullptr)
        return;
    juce::PopupMenu menu;
    for (int i = 0; i < du->numUniverses(); ++i)
    {
        // Item ids start at 1 because a popup menu returns 0 when it is dismissed.
        juce::String text = "Universe " + juce::String (i + 1);
        if (const int n = fixturesTouching (*du, i); n != 0)
            text << " (" << n << ")";
        menu.addItem (i + 1, text, true, i == selectedUniverse);
        if (i + 1 == kMenuColumn)
            menu.addColumnBreak();
    }
    // Fixtures the universe count keeps out of reach are counted where universes are chosen.
    if (const int hidden = du->hiddenFixtureCount(); hidden > 0)
    {
        menu.addSeparator();
        // The final false disables the entry, so its id never reaches chooseUniverse.
        menu.addItem (kHiddenItem, juce::String (hidden) + (hidden == 1 ? " fixture" : " fixtures") + " on universes above "
                                       + juce::String (du->numUniverses()) + " (setting numUniverses)", false);
    }
    // The selector may be deleted while the menu is open; the pointer then turns null and the
    // answer is dropped.
    juce::Component::SafePointer<UniverseSelector> self (this);
    EditorDialogs::current().showMenu (menu, &universeButton, [self] (int r) {
        if (self != nullptr && r > 0)
            self->chooseUniverse (r);
    });
}

void UniverseSelector::chooseUniverse (int r)
{
    selectedUniverse = r - 1;
    // Rack and scroller each keep their own universe, so each is compared and rebuilt separately.
    // Choosing the one already shown costs only the caption.
    if (rack.universe != selectedUniverse)
    {
        rack.universe = selectedUniverse;
        rack.createFaders (nullptr, nullptr);
        rack.resized();
    }
    if (scroller.universe != selectedUniverse)
    {
        scroller.universe = selectedUniverse;
        scroller.resized();
        scroller.repaint();
    }
    universeButton.setButtonText ("Universe: " + juce::String (r));
}

void UniverseSelector::applyHideUnused()
{
    const bool hide = hideButton.getToggleState();
    rack.hideUnused = hide;
    rack.createFaders (nullptr, nullptr);
    rack.resized();
    scroller.hideUnused = hide;
    scroller.resized();
    scroller.repaint();
}

void UniverseSelector::openOutputs()
{
    auto* du = rack.universeModule;
    if (du == nullptr)
        return;
    // The window takes ownership of the content, so its size is set before the move.
    auto content = std::make_unique<AllOutputs> (*du);
    content->setSize (AllOutputs::kWidth, AllOutputs::kHeight);
    EditorDialogs::current().showWindow ("Configure Universes", std::move (content), getTopLevelComponent());
}
