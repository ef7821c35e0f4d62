#include "gui/UserNotificationWindows.h"

UserNotificationWindows::UserNotificationWindows() = default;

UserNotificationWindows::~UserNotificationWindows() = default;

void UserNotificationWindows::showInformation (const juce::String& title, const juce::String& text)
{
    auto show = [title, text] {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, text, "OK");
    };
    if (juce::MessageManager::existsAndIsCurrentThread())
        show();
    else
        juce::MessageManager::callAsync (show);
}

void UserNotificationWindows::chooseSampleFiles (const juce::String& title, std::function<void (juce::StringArray)> answer)
{
    std::weak_ptr<bool> living = alive;
    auto open = [this, living, title, answer = std::move (answer)]() mutable {
        if (living.expired())
            return;
        chooser = std::make_unique<juce::FileChooser> (title, juce::File(), "*.wav;*.WAV;*.aif;*.AIF;*.aiff;*.AIFF");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectMultipleItems,
                              [answer = std::move (answer)] (const juce::FileChooser& fc) {
                                  juce::StringArray paths;
                                  for (const auto& file : fc.getResults())
                                      paths.add (file.getFullPathName());
                                  if (answer)
                                      answer (paths);
                              });
    };
    if (juce::MessageManager::existsAndIsCurrentThread())
        open();
    else
        juce::MessageManager::callAsync (std::move (open));
}
