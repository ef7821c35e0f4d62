#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// The plug-in's own windows: message and question boxes, prompts and forms, dialogs, file browsers
// and progress windows. Each is listed here while it shows, and each belongs to the editor: when
// the editor closes, when a host is about to close it, and when the working instance ends, every
// one ends with it, newest first, and no answer comes from it any more (an unanswered question
// counts as never asked). Popup menus are dismissed with them.
//
// Why: JUCE's VST2 client does not delete an editor while any modal component exists; it keeps the
// editor, and with it the host's idle calls as the only message loop, until a later idle call. A
// host that stops idling once it has closed the editor would then wait for good in the client's
// close. With every window of ours ended first, no modal component is left when the client looks.
//
// Message thread.
namespace plugin_windows
{
// Lists the window; close ends it as the editor's end does (default: deletes it). A window deleted
// otherwise leaves the list by itself.
void add (juce::Component& window, std::function<void()> close = {});

// Whether windows opened until now are still open: an answer checks it before it is given, as a
// window ended with the editor answers nothing (its callback may still run once JUCE lets it go).
class Answerable
{
public:
    bool stillOpen() const;

private:
    friend Answerable answerable();
    uint64_t generation = 0;
};
Answerable answerable();

// A modal box built by the caller (its buttons, fields), centred as JUCE centres it; listed. answer
// hears the return value of the button pressed (0 as well for Escape), once, unless the box ends
// with the editor first.
void showModal (juce::AlertWindow& box, std::function<void (int)> answer);

// A box of the look-and-feel (the parent's, or the default one) with the icon and the buttons
// (one to three, as JUCE's own boxes: with one, "OK" answers 0; with two, the first answers 1 and
// the second 0 (Escape); with three, 1, 2 and 0). Shown as showModal shows it.
void showBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
              const juce::StringArray& buttons, juce::Component* parent, std::function<void (int)> answer);

// Ends every window of ours, newest first (also those an ending window opens), and dismisses every
// popup menu. A window's own contents keep what its own close keeps.
void closeAll();

// How many windows of ours are open.
int openCount();
} // namespace plugin_windows
