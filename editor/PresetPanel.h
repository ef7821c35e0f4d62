#pragma once

#include "editor/IcButton.h"
#include "editor/PresetLists.h"
#include "framework/graph/QObject.h"
#include "gui/PluginEnumController.h"
#include "gui/PluginKnobController.h"
#include "gui/PluginViewContainer.h"
#include "video/panels/FxWidgets.h"

#include <functional>
#include <memory>
#include <vector>

class CmPreset;
class CmPresetBank;
class EditorServices;
class PresetControl;

// The "Perform" page of the settings tabs: the banks and presets of the current show with their
// step arrows, the buttons that create, rename, save, delete and sort them, and the bank's
// autoplay, tempo and crossfade controls. Prompts and boxes go through the editor's dialogs; the
// files change through the preset controller, which keeps memory and disk together.
class PresetPanel : public PluginViewContainer,
                    public Observer,
                    private juce::Button::Listener
{
public:
    PresetPanel (juce::Component* mainView, EditorServices& processor);
    ~PresetPanel() override;

    // Empty when the name may name a bank or preset file, else the text of the refusal.
    static juce::String nameRefusal (const juce::String& name);
    // Shows the refusal in an "Error" box; true when the name is fine.
    bool isValidFilename (const juce::String& name);

    // The new-preset prompt (Control+N) and the overwrite question (Control+S).
    void doNew();
    void doSave();

    // The bank's controls, added by the main view ("Autoplay Bank", "MasterTempo", "Crossfade").
    void createControls (ADspParamListener* listener, ControllerRefresh& refresh);

    void changed (Observable* source, ObsReason reason) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // One pass of the container's 250 ms timer (tests call it without a message loop).
    void timerPass() { timerCallback(); }
    // Both lists follow the controller again, then the two knobs.
    void refreshPage();

    PresetControl* presetControl = nullptr;
    std::unique_ptr<FxTitle> banksTitle, presetsTitle;
    std::unique_ptr<IcButton> nextBankButton, prevBankButton, nextPresetButton, prevPresetButton;
    std::unique_ptr<juce::TextButton> newBankButton, nameBankButton, deleteBankButton, newPresetButton,
        namePresetButton, savePresetButton, deletePresetButton, sortButton;
    std::unique_ptr<LumorPresetsList> presetsList;
    std::unique_ptr<LumorBanksList> banksList;
    bool controlsReady = false;
    PluginEnumController* autoplayControl = nullptr;
    PluginKnobController* bankTempoKnob = nullptr;
    PluginKnobController* fadeKnob = nullptr;
    bool refreshPending = false;
    // "Fade" is the crossfade of the change from the loaded preset to the next: its tip says so.
    static constexpr const char* kFadeTip = "Crossfade time of the change from this preset to the next";
    juce::TooltipWindow tooltips { this };

private:
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    // A name prompt: a valid name is handed to act; the page is refreshed unless the name was refused.
    void askName (const juce::String& title, const juce::String& initial, std::function<void (const juce::String&)> act);
    // A Yes/No question; act runs on Yes; the page is refreshed either way.
    void confirm (const juce::String& question, std::function<void()> act);
    void showError (const juce::String& text);
    bool bankFolderExists (const juce::String& name);
    bool presetFileExists (CmPresetBank& bank, const juce::String& name);
    void newBank();
    void renameBank();
    void deleteBank();
    void renamePreset();
    void deletePreset();
    // The loaded preset while it is still the one a prompt was opened for.
    bool stillLoaded (CmPreset* preset);
    bool stillCurrent (CmPresetBank* bank) const;
    juce::Component* dialogParent();

    EditorServices& processor;
    std::vector<std::unique_ptr<PublishedParamController>> owned;
    // Tells answers that arrive after the page is gone that nothing is left to act on.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
