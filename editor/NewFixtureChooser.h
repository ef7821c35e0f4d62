#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class NewFixtureChooser;

// The button of the new-fixture window: it pops up the fixture library and, once a profile is
// chosen, names it and hands the chooser the profile's path.
class FixButton : public juce::TextButton, private juce::Button::Listener
{
public:
    static constexpr int kFirstItemId = 1000;

    explicit FixButton (NewFixtureChooser& owner);
    ~FixButton() override;

    // The library menu's answer: an item id (0 = dismissed, which leaves the window open).
    void profileChosen (int id);

    juce::String profilePath;

private:
    void buttonClicked (juce::Button*) override;

    NewFixtureChooser& chooser;
    std::map<int, juce::String> paths;
    std::vector<std::unique_ptr<juce::PopupMenu>> subMenus;
    std::shared_ptr<void> menuLook;
};

// The content of the "Creating new fixture" window: the profile button and "Cancel" (also Escape).
// Choosing a profile closes the window and calls onChosen with its path.
class NewFixtureChooser : public juce::Component
{
public:
    NewFixtureChooser();
    ~NewFixtureChooser() override;

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    // Closes the window holding the chooser, once the current call has returned.
    void close();

    FixButton fixButton { *this };
    juce::TextButton cancelButton { "Cancel" };
    std::function<void (const juce::String& path)> onChosen;
    juce::Component::SafePointer<juce::Component> window;
};
