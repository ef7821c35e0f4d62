#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Gives the keyboard back to a home component (the editor's main view) when what held it goes: a
// window of ours that closes (a message box, a prompt, a dialog, a file chooser), or an edit box in
// the home's window that closes (a typed value taken). Without this the keyboard stays with no
// component (keys reach none of the home's shortcuts) or, once a window closed, goes to the window
// the window manager picks (the host's), until the user clicks into the editor. The home takes the
// keyboard while the closing window still shows, so the window manager has nothing to hand on. A
// window of the host or of another program taking the keyboard is left alone, and while a modal
// window of ours stays open (the library behind its file chooser) that window gets it back.
// Message thread.
class KeyboardHome : private juce::FocusChangeListener, private juce::ComponentListener
{
public:
    // home wants the keyboard from here on.
    explicit KeyboardHome (juce::Component& home);
    ~KeyboardHome() override;

    KeyboardHome (const KeyboardHome&) = delete;
    KeyboardHome& operator= (const KeyboardHome&) = delete;

private:
    void globalFocusChanged (juce::Component* focused) override;
    void componentVisibilityChanged (juce::Component& c) override;
    void componentBeingDeleted (juce::Component& c) override;

    // The window of ours that holds the keyboard now (null: none).
    void watch (juce::Component* window);
    // The watched window is closing: the keyboard comes home unless a modal window of ours is open.
    void awayWindowCloses();
    void takeHome();

    juce::Component& home;
    juce::Component::SafePointer<juce::Component> awayWindow;
    // Whether the keyboard was in the home's window last.
    bool inHome = false;
};
