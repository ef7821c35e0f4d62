#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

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
    // A modal window with the title around the content: grey, closed by Escape, resizable without a
    // corner resizer, centred on centreAround. The window owns the content and deletes itself and
    // the content when closed; deleting the window closes it too. Returns the window.
    virtual juce::Component* showWindow (const juce::String& title, std::unique_ptr<juce::Component> content,
                                         juce::Component* centreAround);

    // The installed dialogs, or JUCE's asynchronous ones.
    static EditorDialogs& current();
    // Installs dialogs (not owned); null restores JUCE's.
    static void install (EditorDialogs* dialogs);
};
