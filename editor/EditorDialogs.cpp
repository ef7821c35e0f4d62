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
                                                    if (answer)
                                                        answer (result != 0);
                                                }));
    }
};

AsyncDialogs asyncDialogs;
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
