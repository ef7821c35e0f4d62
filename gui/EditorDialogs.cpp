/*
 * Turns each request of the editor for a box, prompt, form, menu or window into an asynchronous
 * JUCE window, and its numeric result into the answer the caller's callback takes. Message boxes
 * and two-button questions end in plugin_windows::showBox; the prompt, the form and the question
 * with a list of buttons build an AlertWindow here and pass it to plugin_windows::showModal.
 * Callers get their object from current(), which prefers the installed one and falls back on the
 * file's own. Callbacks run after the asking method has returned, so they hold copies of what they
 * need, and an empty one is skipped.
 */
#include "gui/EditorDialogs.h"

#include "gui/PluginWindows.h"
#include "gui/WindowAtItsSize.h"

namespace
{
// Supplies what the base class leaves pure, plus the two notices, whose base versions would show
// another icon. Prompts, forms, menus and windows come from the base class unchanged.
class AsyncDialogs : public EditorDialogs
{
public:
    void showMessage (const juce::String& title, const juce::String& text, juce::Component* parent) override
    {
        // The last argument is where askTwo passes its callback; left empty, nobody hears when the
        // box closes.
        plugin_windows::showBox (juce::MessageBoxIconType::WarningIcon, title, text, { "OK" }, parent, {});
    }

    void showNotice (const juce::String& title, const juce::String& text, juce::Component* parent) override
    {
        plugin_windows::showBox (juce::MessageBoxIconType::InfoIcon, title, text, { "OK" }, parent, {});
    }

    void askYesNo (const juce::String& title, const juce::String& text, juce::Component* parent,
                   std::function<void (bool)> answer) override
    {
        askTwo (juce::MessageBoxIconType::QuestionIcon, title, text, "Yes", "No", parent, std::move (answer));
    }

    // Goes to askTwo directly, because the base version runs through askChoice and would show the
    // question icon.
    void askNoticeChoice (const juce::String& title, const juce::String& text, const juce::String& first,
                          const juce::String& second, juce::Component* parent, std::function<void (bool)> answer) override
    {
        askTwo (juce::MessageBoxIconType::InfoIcon, title, text, first, second, parent, std::move (answer));
    }
};

// The fallback of current() while installed is null, so dialogs work without any call to install.
AsyncDialogs asyncDialogs;
EditorDialogs* installed = nullptr;
} // namespace

void EditorDialogs::askChoice (const juce::String& title, const juce::String& text, const juce::String& first,
                               const juce::String& second, juce::Component* parent, std::function<void (bool)> answer)
{
    askTwo (juce::MessageBoxIconType::QuestionIcon, title, text, first, second, parent, std::move (answer));
}

// Any result but 0 counts as the first button and 0 as the second, so the order in the button list
// must stay first, second. A caller should therefore put the harmless choice second.
void EditorDialogs::askTwo (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                            const juce::String& first, const juce::String& second, juce::Component* parent,
                            std::function<void (bool)> answer)
{
    plugin_windows::showBox (icon, title, text, { first, second }, parent, [answer = std::move (answer)] (int result) {
        if (answer)
            answer (result != 0);
    });
}

void EditorDialogs::askButtons (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
                                juce::Component* parent, std::function<void (int)> answer)
{
    auto* w = new juce::AlertWindow (title, text, juce::MessageBoxIconType::QuestionIcon, parent);
    // Ids start at 1 to keep 0 free for a box closed without a button. The callback takes the 1
    // off again: the third button has id 3 and answers 2, while a result of 0 would give -1 and is
    // raised to 0, the same answer as the first button.
    for (int i = 0; i < buttons.size(); ++i)
        w->addButton (buttons[i], i + 1);
    // Comes after the last button, since adding buttons lays the window out again, and before the
    // window is shown.
    window_at_its_size::renewNativeWindow (*w);
    plugin_windows::showModal (*w, [answer = std::move (answer)] (int result) {
        if (answer)
            answer (std::max (0, result - 1));
    }, parent);
}

void EditorDialogs::askText (const juce::String& title, const juce::String& initialText, juce::Component* parent,
                             std::function<void (std::optional<juce::String>)> answer)
{
    auto* w = new juce::AlertWindow (title, {}, juce::MessageBoxIconType::NoIcon, parent);
    w->addTextEditor ("Name", initialText);
    w->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    w->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // First in the focus order, ahead of the buttons, so that the user can type at once.
    if (auto* field = w->getTextEditor ("Name"))
        field->setExplicitFocusOrder (1);
    window_at_its_size::renewNativeWindow (*w);
    // The text is read from the window itself, so the window must still exist when this callback
    // runs.
    plugin_windows::showModal (*w, [w, answer = std::move (answer)] (int result) {
        const auto text = w->getTextEditorContents ("Name");
        // Only "OK" gives a text. An emptied field answers an empty string, which the caller can
        // tell from the nothing of "Cancel".
        if (answer)
            answer (result == 1 ? std::optional<juce::String> (text) : std::nullopt);
    }, parent);
}

// A field's name both finds its control in the window and keys its value in the answer, so names
// must differ within a form, and by more than case: StringPairArray ignores case in its keys by
// default, and a later field would overwrite an earlier one.
void EditorDialogs::askForm (const juce::String& title, const std::vector<FormField>& fields, juce::Component* parent,
                             std::function<void (std::optional<juce::StringPairArray>)> answer, FormCheck check)
{
    auto* w = new juce::AlertWindow (title, {}, juce::MessageBoxIconType::NoIcon, parent);
    for (const auto& f : fields)
    {
        if (f.choices.isEmpty())
        {
            w->addTextEditor (f.name, f.initial, f.label);
            continue;
        }
        w->addComboBox (f.name, f.choices, f.label);
        // The initial text is an index from 0: "2" selects the third item, and an empty text reads
        // as 0, the first. An index past the end leaves nothing selected, which valuesOf reports
        // as "-1".
        if (auto* box = w->getComboBoxComponent (f.name))
            box->setSelectedItemIndex (f.initial.getIntValue(), juce::dontSendNotification);
    }
    // The check below finds this button by its caption, so the two must be changed together.
    w->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    w->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Copies the fields, as the caller's vector may be gone by the time the form is answered. The
    // controls are read anew at each call, so the check and the final answer both see what the
    // form holds at that moment.
    const auto valuesOf = [w, fields] {
        juce::StringPairArray values;
        for (const auto& f : fields)
        {
            if (f.choices.isEmpty())
                values.set (f.name, w->getTextEditorContents (f.name));
            else if (auto* box = w->getComboBoxComponent (f.name))
                values.set (f.name, juce::String (box->getSelectedItemIndex()));
        }
        return values;
    };
    // "OK" (its click or Return) ends the form only once the check lets the values pass.
    if (check)
        for (auto* child : w->getChildren())
            if (auto* ok = dynamic_cast<juce::TextButton*> (child); ok != nullptr && ok->getButtonText() == "OK")
                ok->onClick = [this, w, valuesOf, check] {
                    // Replaces the handler AlertWindow gave the button, which would close the form
                    // at once. Passing values end it with 1, the id "OK" was added with, so the
                    // callback below treats both ways alike. The handler holds this object, which
                    // must outlive the open form.
                    if (const auto refusal = check (valuesOf()))
                        showMessage (refusal->title, refusal->text, w);
                    else
                        w->exitModalState (1);
                };
    window_at_its_size::renewNativeWindow (*w);
    plugin_windows::showModal (*w, [valuesOf, answer = std::move (answer)] (int result) {
        if (answer)
            answer (result == 1 ? std::optional<juce::StringPairArray> (valuesOf()) : std::nullopt);
    }, parent);
}

void EditorDialogs::showMenu (const juce::PopupMenu& menu, juce::Component* target, std::function<void (int)> answer)
{
    // A copy, because showMenuAsync is not const and the caller's menu is.
    juce::PopupMenu shown (menu);
    // Its top-left corner at the pointer, where the click that asked for the menu was (or above the
    // pointer when there is no room below); the target still owns the menu (a click on it dismisses
    // it, its scale applies). A point (an empty area) would centre the menu's height on the screen's
    // half that holds it.
    const juce::Rectangle<int> pointer (juce::Desktop::getMousePosition(), juce::Desktop::getMousePosition() + juce::Point<int> (1, 1));
    // A menu dismissed with the editor answers nothing: its callback runs after the editor went.
    shown.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target).withTargetScreenArea (pointer),
                        [open = plugin_windows::answerable (target), answer = std::move (answer)] (int id)
                        {
                            // The id 0 of a dismissed menu is passed on too, as long as the editor
                            // is open.
                            if (open.stillOpen() && answer)
                                answer (id);
                        });
}

juce::Component* EditorDialogs::showWindow (const juce::String& title, std::unique_ptr<juce::Component> content,
                                            juce::Component* centreAround)
{
    juce::DialogWindow::LaunchOptions options;
    // Ownership leaves the unique_ptr here and goes with the options to the window, so content
    // must not be used after this line.
    options.content.setOwned (content.release());
    options.dialogTitle = title;
    options.dialogBackgroundColour = juce::Colours::grey;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    options.componentToCentreAround = centreAround;
    auto* window = window_at_its_size::launchAsync (options);
    // Without a window there is nothing to register, and the caller gets null.
    if (window != nullptr)
        plugin_windows::add (*window, {}, centreAround);
    return window;
}

// Looks at the installed pointer at each call, so a change by install takes effect with the next
// request.
EditorDialogs& EditorDialogs::current()
{
    return installed != nullptr ? *installed : asyncDialogs;
}

// Only the pointer is kept: whoever installs an object must install null, or another one, before
// deleting it.
void EditorDialogs::install (EditorDialogs* dialogs)
{
    installed = dialogs;
}
