#pragma once

#include "editor/ParamsList.h"
#include "editor/TweakEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <memory>
#include <vector>

struct DmxChModPreset;

class DmxChannelParam;

// The content of the "Modify Channels" window: the profile menu with its name prompts, the channel
// list (following the main window's selection), the editor of the selected channels, and Save and
// Discard of the profile's edits. Profiles are written with the universe configuration whenever
// one is loaded, created, duplicated, renamed, deleted or saved.
//
// Questions are asynchronous: while one is open, a close, a menu choice or another question is
// ignored.
class TweakChannelsPanel : public juce::Component, public juce::Button::Listener, private juce::Timer
{
public:
    static constexpr int kTimerMs = 500;
    // Ids of the profile menu's items after the profile names (which count from 1).
    enum MenuItem { renameItem = 10001, newItem, duplicateItem, deleteItem };

    TweakChannelsPanel();
    ~TweakChannelsPanel() override;

    // Settles unsaved edits of the current profile (asks whether to save them), then calls next.
    void saveOrCancel (std::function<void()> next);
    // Makes the profile current and refreshes the list, the buttons, the main view and the file.
    void loadProfile (const juce::String& name, bool force);
    void initTweakList();
    void syncSelectionWithMainWindow (bool force);
    // The list's selection to the editor.
    void channelSelectionChanged();
    // Save and Discard enabled exactly while the profile is edited.
    void updateSaveButtons();
    bool questionOpen() const noexcept { return asking; }
    const juce::String& profileName() const noexcept { return currentName; }

    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerPass() { timerCallback(); }

    bool listNeedsRefresh = false;

    ParamsList list { *this };
    TweakEditor editor { *this };
    juce::Label profileLabel { "Profile", "Profile:" };
    juce::TextButton profileButton, saveButton { "Save changes" }, discardButton { "Discard changes" };
    juce::ToggleButton onlyModified { "Only show modified channels" };
    ParamsListMsg emptyMessage;

private:
    void timerCallback() override;
    void showProfileMenu();
    void menuChosen (int id);
    // The name prompt; next gets a name that is neither blank nor taken.
    void askName (const juce::String& prompt, const juce::String& initial, std::function<void (const juce::String&)> next);
    // Tells the user, and true, when a profile of that name (in place of replaced) could let the
    // show's universe configuration outgrow what its reader takes.
    bool refusedForRoom (const std::string& name, const DmxChModPreset* replaced);
    void renameProfile();
    void newProfile();
    void duplicateProfile();
    void deleteProfile();
    // Runs a question: marks the panel as asking until the answer has been handled.
    std::function<void()> beginQuestion();
    void reloadMainView();

    std::vector<DmxChannelParam*> mainSelection;
    juce::String currentName;
    bool asking = false;
};
