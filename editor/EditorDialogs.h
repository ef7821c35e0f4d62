#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Every box, prompt and menu of the editor goes through this interface, and none of them runs a
// modal loop: each returns at once and hands its answer to the callback later. The editor installs
// the one that shows JUCE's asynchronous windows; tests install a fake that answers from a queue.
class EditorDialogs
{
public:
    virtual ~EditorDialogs() = default;

    // A box with a warning icon, the title, the text and one "OK" button.
    virtual void showMessage (const juce::String& title, const juce::String& text, juce::Component* parent) = 0;
    // A question with "Yes" and "No"; the answer arrives true for "Yes".
    virtual void askYesNo (const juce::String& title, const juce::String& text, juce::Component* parent,
                           std::function<void (bool)> answer) = 0;

    // A prompt with one text field "Name" holding the initial text, "OK" (Return) and "Cancel"
    // (Escape); the answer arrives with ok false after Cancel.
    virtual void askText (const juce::String& title, const juce::String& initialText, juce::Component* parent,
                          std::function<void (bool ok, const juce::String& text)> answer) = 0;
    // A pop-up menu at the mouse; the chosen item's number arrives, 0 when it was dismissed.
    virtual void showMenu (const juce::PopupMenu& menu, juce::Component* parent, std::function<void (int)> chosen) = 0;

    // The installed dialogs, or JUCE's asynchronous ones.
    static EditorDialogs& current();
    // Installs dialogs (not owned); null restores JUCE's.
    static void install (EditorDialogs* dialogs);
};
