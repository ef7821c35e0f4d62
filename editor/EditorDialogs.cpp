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

juce::Component* EditorDialogs::showWindow (const juce::String& title, std::unique_ptr<juce::Component> content,
                                            juce::Component* centreAround)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content.release());
    options.dialogTitle = title;
    options.dialogBackgroundColour = juce::Colours::grey;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    options.componentToCentreAround = centreAround;
    return options.launchAsync();
}

EditorDialogs& EditorDialogs::current()
{
    return installed != nullptr ? *installed : asyncDialogs;
}

void EditorDialogs::install (EditorDialogs* dialogs)
{
    installed = dialogs;
}
