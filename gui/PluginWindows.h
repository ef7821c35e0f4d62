#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// The plug-in's own windows: message and question boxes, prompts and forms, dialogs, file browsers,
// progress windows, and the windows the editor keeps beside itself (the projector, "Modify
// Channels", "Beam properties"). Each is listed here while it shows, and each belongs to the editor
// of its own instance: when that editor closes or its host hides it, when a host is about to close
// it, and when the working instance ends, every one of them ends with it, newest first, and no
// answer comes from it any more (an unanswered question counts as never asked). Another instance's
// editor and its windows are left alone.
//
// Why: JUCE's VST2 client does not delete an editor while any modal component exists; it keeps the
// editor, and with it the host's idle calls as the only message loop, until a later idle call. A
// host that stops idling once it has closed the editor would then wait for good in the client's
// close. With every window of ours ended first, no modal component is left when the client looks.
//
// Message thread.
namespace plugin_windows
{
struct OwnerState;

// The windows of one editor. A window goes to the editor whose component holds the component it
// was opened over (its parent, or the window of ours that parent is in); one opened over nothing
// goes to the editor of the modal window of ours in front, else to the editor that takes windows
// (the working instance's). Ending the owner ends its windows.
class Owner
{
public:
    // takesWindows: whether windows opened over nothing go to this editor.
    Owner (juce::Component& editor, bool takesWindows);
    ~Owner();

    // Ends this editor's windows, newest first (also those an ending window opens). A window's own
    // contents keep what its own close keeps.
    void closeAll();
    // How many windows of this editor are open.
    int openCount() const;

private:
    std::shared_ptr<OwnerState> state;
};

// Lists the window; close ends it as the editor's end does (default: deletes it). A window deleted
// otherwise leaves the list by itself. openedOver: the component the window was opened over (null:
// nothing in particular).
void add (juce::Component& window, std::function<void()> close = {}, juce::Component* openedOver = nullptr);

// Whether windows of an editor opened until now are still open: an answer checks it before it is
// given, as a window ended with its editor answers nothing (its callback may still run once JUCE
// lets it go).
class Answerable
{
public:
    bool stillOpen() const;

private:
    friend Answerable answerable (juce::Component*);
    std::weak_ptr<OwnerState> owner; // empty for windows of no editor
    bool owned = false;
    uint64_t generation = 0;
};
// For a window opened over that component (as add picks its editor).
Answerable answerable (juce::Component* openedOver = nullptr);

// A modal box built by the caller (its buttons, fields), centred as JUCE centres it; listed. answer
// hears the return value of the button pressed (0 as well for Escape), once, unless the box ends
// with the editor first.
void showModal (juce::AlertWindow& box, std::function<void (int)> answer, juce::Component* openedOver = nullptr);

// A box of the look-and-feel (the parent's, or the default one) with the icon and the buttons
// (one to three, as JUCE's own boxes: with one, "OK" answers 0; with two, the first answers 1 and
// the second 0 (Escape); with three, 1, 2 and 0). Shown as showModal shows it.
void showBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
              const juce::StringArray& buttons, juce::Component* parent, std::function<void (int)> answer);

// Ends the windows of the editor whose component is that one (nothing when it has none).
void closeAllOf (juce::Component& editor);

// Whether the window is one of ours that belongs to an editor other than that one.
bool ofAnotherEditor (const juce::Component* window, const juce::Component& editor);

// Ends every window of ours, every editor's, newest first, and dismisses every popup menu: the
// working instance's end.
void closeAll();

// How many windows of ours are open, every editor's.
int openCount();
} // namespace plugin_windows
