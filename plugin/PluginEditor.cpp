#include "plugin/PluginEditor.h"

#include "editor/EditorGlobals.h"
#include "editor/LumorV2View.h"
#include "gui/DesktopWindows.h"
#include "gui/EditorDialogs.h"
#include "gui/HostHidesWindow.h"
#include "gui/PluginWindows.h"
#include "lighting/DmxUserInterface.h"
#include "lighting/RemoteInputs.h"
#include "plugin/PluginProcessor.h"
#include "services/UserSettings.h"

// While the working instance's editor is open, the engine's warnings become message boxes and its
// remote control reads the Alt key; clock and random numbers stay those of the inputs replaced.
struct PluginAudioProcessorEditor::Services : DmxUserInterface, RemoteInputs
{
    explicit Services (juce::Component& parent) : owner (parent), replaced (RemoteInputs::current())
    {
        setDmxUserInterface (this);
        RemoteInputs::install (this);
    }

    ~Services() override
    {
        setDmxUserInterface (nullptr);
        RemoteInputs::install (&replaced == this ? nullptr : &replaced);
    }

    void showWarning (const juce::String& title, const juce::String& text) override
    {
        EditorDialogs::current().showMessage (title, text, &owner);
    }
    bool isMouseButtonDown() override { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); }

    uint32_t millisecondCounter() override { return replaced.millisecondCounter(); }
    int randomNumber() override { return replaced.randomNumber(); }
    bool altKeyDown() override { return juce::ModifierKeys::currentModifiers.isAltDown(); }

    juce::Component& owner;
    RemoteInputs& replaced;
};

PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& p) : juce::AudioProcessorEditor (p), owner (p)
{
    // The host puts this editor in a window of its own once it is made; on an X server without a
    // window manager that window must not end the host. The look-and-feel goes on the desktop now.
    readyDesktopForWindows();
    mainView = std::make_unique<LumorV2View> (p);
    windows = std::make_unique<plugin_windows::Owner> (*this, mainView->isWorking());
    if (mainView->isWorking())
    {
        lumorView = mainView.get();
        services = std::make_unique<Services> (*mainView);
        p.workingEditorOpened();
        startTimer (kShownLookMs);
    }
    mainView->update();
    addAndMakeVisible (*mainView);

    const int w = sideFromSetting (user_settings::readInt (settings_keys::width, 1200), kMinWidth);
    const int h = sideFromSetting (user_settings::readInt (settings_keys::height, 700), kMinHeight);
    setBounds (getX(), getY(), w, h);
}

PluginAudioProcessorEditor::~PluginAudioProcessorEditor()
{
    stopTimer();
    const bool working = mainView->isWorking();
    // The plug-in's windows (this editor's) go first, while what they show still lives; none opens
    // from now on.
    if (working && shown != Shown::hidden)
        owner.workingEditorClosed();
    windows.reset();
    services.reset();
    mainView.reset();
    if (working)
        lumorView = nullptr;
}

void PluginAudioProcessorEditor::lookWhetherShown()
{
    const auto hidden = hostHidesWindowOf (*this);
    if (! hidden.has_value())
        return;
    // Hidden only once it has been shown: the host maps its window after the editor is made.
    if (! *hidden && shown != Shown::shown)
        hostShows (true);
    else if (*hidden && shown != Shown::notYet)
        hostShows (false);
}

void PluginAudioProcessorEditor::hostShows (bool nowShown)
{
    const auto was = shown;
    shown = nowShown ? Shown::shown : Shown::hidden;
    if (nowShown)
    {
        if (was == Shown::hidden)
        {
            services = std::make_unique<Services> (*mainView);
            owner.workingEditorOpened();
        }
        return;
    }
    if (was == Shown::shown)
    {
        owner.workingEditorClosed();
        services.reset();
    }
    // Also a window opened meanwhile (late, or by a click on its way): none stays while nobody sees
    // the editor.
    if (was == Shown::shown || windows->openCount() > 0)
        windows->closeAll();
}

int PluginAudioProcessorEditor::sideFromSetting (int stored, int minimum)
{
    return stored <= minimum ? minimum : std::min (stored, kMaxSide);
}

void PluginAudioProcessorEditor::resized()
{
    // Only the working instance writes the settings: an inert one (maybe in another host) holds a
    // copy of them that may be older than the file, and a save writes the whole copy.
    if (mainView != nullptr && mainView->isWorking())
    {
        auto& settings = user_settings::open();
        settings.setValue (settings_keys::width, getWidth());
        settings.setValue (settings_keys::height, getHeight());
    }
    if (mainView != nullptr)
        mainView->setBounds (getLocalBounds());
}

juce::AudioProcessorEditor* PluginAudioProcessor::createEditor()
{
    return new PluginAudioProcessorEditor (*this);
}
