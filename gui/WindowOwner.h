#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Which window a new window of ours belongs to, and the window manager told so. A window that
// belongs to another (X's WM_TRANSIENT_FOR) is kept above it by the window manager: opened while the
// other was being brought to the front, or after a click into the other window, it stays in front.
// And a window that keeps itself in front of our other windows while it shows.

// The window a window opened now belongs to: the modal window of ours in front (the media window
// behind its import), else the window that holds the keyboard (the editor's, in its host's window),
// else null. Message thread.
juce::Component* currentOwnerWindow();

// Names the desktop window that holds owner's (the owner's own window, or a host's window around
// it) as the window the window belongs to. Message thread; nothing happens where either has no
// window on an X display or no window manager manages the owner's.
void belongTo (juce::Component& window, juce::Component& owner);

// While it lives, keeps the window in front of every other window of ours on the desktop (and of a
// host's window holding one of ours): now and then it reads the stacking order from the X server
// and asks the window manager to bring the window to the front when one of those stands above it.
// The window manager may stack a new window below the one it has just activated (the media window,
// its file chooser closing as the import's progress window opens), and a click into a window below
// raises that one. A modal window of ours opened after this one (a message its job shows) stays in
// front of it, and windows of other programs are left alone. Message thread; nothing happens where
// there is no X display or no window manager manages the window.
class KeepInFront : private juce::Timer
{
public:
    explicit KeepInFront (juce::Component& window);
    ~KeepInFront() override;

    // One look now, as the timer takes it: whether the window was brought to the front.
    bool bringToFrontIfCovered();

private:
    void timerCallback() override { bringToFrontIfCovered(); }

    juce::Component::SafePointer<juce::Component> window;
};
