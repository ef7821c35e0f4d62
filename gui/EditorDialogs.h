#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Every box, prompt and menu of the editor goes through this interface, and none of them runs a
// modal loop: each returns at once and hands its answer to the callback later. The editor installs
// the one that shows JUCE's asynchronous windows; tests install a fake that answers from a queue.
// Every window shown belongs to the editor and ends with it, unanswered (gui/PluginWindows.h).
class EditorDialogs
{
public:
    virtual ~EditorDialogs() = default;

    // A box with a warning icon, the title, the text and one "OK" button.
    virtual void showMessage (const juce::String& title, const juce::String& text, juce::Component* parent) = 0;
    // A notice: as showMessage, with the information icon.
    virtual void showNotice (const juce::String& title, const juce::String& text, juce::Component* parent)
    {
        showMessage (title, text, parent);
    }
    // A question with "Yes" and "No"; the answer arrives true for "Yes".
    virtual void askYesNo (const juce::String& title, const juce::String& text, juce::Component* parent,
                           std::function<void (bool)> answer) = 0;
    // A question with two named buttons; the answer arrives true for the first.
    virtual void askChoice (const juce::String& title, const juce::String& text, const juce::String& first,
                            const juce::String& second, juce::Component* parent, std::function<void (bool)> answer);
    // A notice with two named buttons (as askChoice, with the information icon); the answer arrives
    // true for the first.
    virtual void askNoticeChoice (const juce::String& title, const juce::String& text, const juce::String& first,
                                  const juce::String& second, juce::Component* parent, std::function<void (bool)> answer)
    {
        askChoice (title, text, first, second, parent, std::move (answer));
    }
    // A question with named buttons in this order; the answer is the index of the one pressed (0
    // too when the box is dismissed).
    virtual void askButtons (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
                             juce::Component* parent, std::function<void (int)> answer);
    // A prompt titled so with one text field "Name" holding the initial text, "OK" (Return) and
    // "Cancel" (Escape), centred on the parent; the answer is the text, or nothing for "Cancel".
    virtual void askText (const juce::String& title, const juce::String& initialText, juce::Component* parent,
                          std::function<void (std::optional<juce::String>)> answer);
    // A form titled so with the fields in order: a field with choices is a combo box, the others
    // text fields; "OK" (Return) and "Cancel" (Escape). The answer maps each field's name to its
    // text (a combo box's: the index of the chosen item), or is nothing for "Cancel".
    struct FormField
    {
        juce::String name, label, initial;   // a combo box's initial text: the index of its item
        juce::StringArray choices;
    };
    // With a check, "OK" first hands it the values: a refusal it gives is shown as a warning box
    // over the form, which stays open with what was typed; the answer comes only once the check
    // lets the values pass (or "Cancel").
    struct FormRefusal
    {
        juce::String title, text;
    };
    using FormCheck = std::function<std::optional<FormRefusal> (const juce::StringPairArray&)>;
    virtual void askForm (const juce::String& title, const std::vector<FormField>& fields, juce::Component* parent,
                          std::function<void (std::optional<juce::StringPairArray>)> answer, FormCheck check = {});
    // A pop-up menu at the pointer (the click on the target that asked for it); the answer is the
    // chosen item's id, 0 when dismissed.
    virtual void showMenu (const juce::PopupMenu& menu, juce::Component* target, std::function<void (int)> answer);
    // Whether windows of the editor go on the screen (a fake keeps them off).
    virtual bool windowsOnScreen() const { return true; }

    // A modal window with the title around the content: grey, closed by Escape, resizable without a
    // corner resizer, centred on centreAround. The window owns the content and deletes itself and
    // the content when closed; deleting the window closes it too, as does the editor's end. Returns
    // the window.
    virtual juce::Component* showWindow (const juce::String& title, std::unique_ptr<juce::Component> content,
                                         juce::Component* centreAround);

    // JUCE's asynchronous box with the icon and two buttons; the answer arrives true for the first.
    static void askTwo (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                        const juce::String& first, const juce::String& second, juce::Component* parent,
                        std::function<void (bool)> answer);

    // The installed dialogs, or JUCE's asynchronous ones.
    static EditorDialogs& current();
    // Installs dialogs (not owned); null restores JUCE's.
    static void install (EditorDialogs* dialogs);
};
