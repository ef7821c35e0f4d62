/*
 * Shows the editor's boxes, prompts and menus with JUCE's asynchronous windows and chooses which
 * implementation callers get. Callers reach it through current(), which falls back to a static
 * instance when nothing is installed. Each question wraps the caller's function in a JUCE
 * callback, so the call returns before the user has answered.
 */
#include "editor/EditorDialogs.h"

namespace
{
class AsyncDialogs : public EditorDialogs
{
public:
    void showMessage (const juce::String& title, const juce::String& text, juce::Component* parent) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text, "OK", parent);
    }

    void askYesNo (const juce::String& title, const juce::String& text, juce::Component* parent,
                   std::function<void (bool)> answer) override
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, text, "Yes", "No", parent,
                                            juce::ModalCallbackFunction::create (
                                                [answer = std::move (answer)] (int result)
                                                {
                                                    // An empty std::function throws when called, so
                                                    // callers that don't need the answer may pass one.
                                                    if (answer)
                                                        answer (result != 0);
                                                }));
    }

    void askText (const juce::String& title, const juce::String& initialText, juce::Component* parent,
                  std::function<void (bool, const juce::String&)> answer) override
    {
        // The window is on the heap because it outlives this call; the last argument of
        // enterModalState makes JUCE delete it once dismissed.
        auto* window = new juce::AlertWindow (title, {}, juce::MessageBoxIconType::NoIcon, nullptr);
        window->addTextEditor ("Name", initialText);
        window->addButton (TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
        // Centred after the field and buttons are in, as adding them lays the window out again.
        if (parent != nullptr)
            window->centreAroundComponent (parent, window->getWidth(), window->getHeight());
        window->enterModalState (true, juce::ModalCallbackFunction::create (
                                           [window, answer = std::move (answer)] (int result)
                                           {
                                               // JUCE runs the callback before it deletes the
                                               // window, so the text can still be read here, after
                                               // Cancel too.
                                               if (answer)
                                                   answer (result == 1, window->getTextEditorContents ("Name"));
                                           }),
                                 true);
    }

    void showMenu (const juce::PopupMenu& menu, juce::Component*, std::function<void (int)> chosen) override
    {
        // A copy, because menu is const and showMenuAsync is not.
        juce::PopupMenu shown (menu);
        shown.showMenuAsync (juce::PopupMenu::Options().withStandardItemHeight (20),
                            [chosen = std::move (chosen)] (int result)
                            {
                                if (chosen)
                                    chosen (result);
                            });
    }
};

AsyncDialogs asyncDialogs;
// Not owned: whoever installs dialogs must install null or another object before destroying them.
EditorDialogs* installed = nullptr;
} // namespace

EditorDialogs& EditorDialogs::current()
{
    return installed != nullptr ? *installed : asyncDialogs;
}

void EditorDialogs::install (EditorDialogs* dialogs)
{
    installed = dialogs;
}
