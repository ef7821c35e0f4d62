#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FaderRack;
class FaderScroller;

// A text button that draws in its "on" colour while its toggle state is on.
class LumorButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// The column right of the fader rack: which universe the rack shows, the hiding of unused channels
// and the buttons of the output configuration and the channel modification window.
class UniverseSelector : public juce::Component, private juce::Button::Listener
{
public:
    static constexpr int kMenuColumn = 8;
    static constexpr int kHiddenItem = 1000; // the count of hidden fixtures: shown, never chosen

    UniverseSelector (FaderRack& rack, FaderScroller& scroller);
    ~UniverseSelector() override;

    // The hide toggle from the "hideUnused" setting, acting on the rack when it is on.
    void applyStoredHideUnused();
    // Shows universe r (1-based) in the rack and the scroller.
    void chooseUniverse (int r);

    void resized() override;
    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;

    int selectedUniverse = 0;
    juce::TextButton hideButton { "Hide unused\nchannels" };
    LumorButton configureButton { "Configure\nuniverses" };
    juce::TextButton universeButton { "Select\n universe: 1" };
    juce::TextButton modifyButton { "Modify\nchannels" };
    FaderRack& rack;
    FaderScroller& scroller;

private:
    void showUniverseMenu();
    void applyHideUnused();
    void openOutputs();
};
