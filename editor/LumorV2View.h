#pragma once

#include "editor/LearnedKeys.h"
#include "editor/PanelTree.h"
#include "framework/graph/QObject.h"
#include "gui/KeyboardHome.h"
#include "gui/PluginController.h"
#include "gui/PluginRemoteDisplayView.h"
#include "lighting/DmxStatusParamSink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class CompoundModule;
class EditorServices;
class PresetControl;
class StatusParam;

// The one view of the editor window. For the working instance it holds the panel tree, forwards
// every user edit to the processor (so the host sees it), shows the engine's status texts,
// refreshes the registered controllers every 100 ms and handles the keyboard shortcuts and learned
// keys. Any other instance's view shows only a notice.
class LumorV2View : public Observer,
                    public ADspParamListener,
                    public juce::Component,
                    private juce::Timer,
                    private juce::AsyncUpdater,
                    private juce::KeyListener
{
public:
    static constexpr int kTimerMs = ControllerRefresh::kIntervalMs;
    static constexpr const char* kBusyText = "Pellaro is already running!\n\nPlease close this plug-in";
    // Longest status text shown in a message box.
    static constexpr int kMaxMessageLength = 4000;

    explicit LumorV2View (EditorServices& processor);
    ~LumorV2View() override;

    // Builds the panel tree and connects the status path (working instance only).
    void update();

    // The inert view's text for why it does not work: the notice's first sentence, then the rest.
    static juce::String busyTextFor (const juce::String& notice);
    // What the status line shows whenever the editor opens: what the start-up found wrong with the
    // user settings, the files of the show that were refused or set aside, the fixtures the universe
    // count hides, and a working instance's notice about its hold on the show; empty when there is none.
    juce::String standingNotice() const;

    bool isWorking() const noexcept { return busyLabel == nullptr; }

    void changed (Observable* source, ObsReason reason) override;
    void beginValueChanged (ADspParam* p) override;
    void valueChanged (ADspParam* p) override;
    void endValueChanged (ADspParam* p) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Rebuilds the panels that show the show, the patch or the channel profiles; reloadSteps run in
    // order (each panel that shows them adds its step).
    void forceReload (bool autoGrid);
    std::vector<std::function<void (bool)>> reloadSteps;
    // forceReload(false) and a new layout at the next tick: requests made within one tick (a
    // slider dragged over many steps) make one reload.
    void requestReload() noexcept { reloadRequested = true; }
    // Around a show switch (the show manager's loadShow), which replaces the universe's fixtures:
    // before it the stage plot lets go of its icons (they point at the old fixtures' heads) and the
    // rack of its faders; after it forceReload builds them anew, with the automatic grid when the
    // show's configuration could not be read.
    void showSwitching();
    void showSwitched (bool failed);
    int reloadCount() const noexcept { return reloads; }

    // The controllers that panels register for the periodic refresh.
    ControllerRefresh& refresh() noexcept { return controllerRefresh; }
    // Called when the "Macros" parameter is set to 1 (the Macros menu).
    std::function<void()> onMacros;
    // Control+N and Control+S (the preset page's new and overwrite prompts).
    std::function<void()> onNewPreset, onSavePreset;

    // The learned keys read from the engine's globals again (after they were learned).
    void reloadLearnedKeys() { learnedKeys.loadFromEngine(); }
    // One key state change with the given "is down" test (the keyboard's own by default).
    bool learnedKeyStateChanged (const LearnedKeys::IsDown& isDown);

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;

    // Registers the status sink on the driver that runs now (after the driver was made afresh).
    void connectDriverStatus();
    // The fader rack of the bottom area; null before update().
    FaderRack* faderRack() const;

    // Runs the pending status update now (tests; the message loop does it otherwise).
    void flushStatus() { handleUpdateNowIfNeeded(); }
    void timerPass() { timerCallback(); }

    EditorServices& processor;
    CompoundModule* rootModule;
    PresetControl* presetControl = nullptr;
    std::unique_ptr<VertPanel> vertPanel;
    std::unique_ptr<juce::Label> busyLabel;
    // The banner along the bottom of the settings column when the root describes a text view; the
    // column holds it.
    juce::Component::SafePointer<PluginRemoteDisplayView> remoteDisplay;
    static constexpr int kRemoteDisplayHeight = PrefsAndStatusPanel::kStatusStripHeight;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    // When the editor opens: the newest banner, the newest box text when it waits for an editor (or is
    // the driver's last text, given again to every editor), then the standing notices.
    void showWhatWaitedForTheEditor();
    // A "Flash:" or "Timeout:" text on the remote display (dropped without one); false for any other.
    bool showOnStatusLine (const juce::String& text);

    StatusParam* statusParam = nullptr;
    std::unique_ptr<DmxStatusParamSink> statusSink;
    juce::String statusText;           // under lumorViewCritSect
    std::uint64_t statusStamp = 0;     // under lumorViewCritSect: statusText's place in the order sent
    ADspParam* pendingParam = nullptr; // under lumorViewCritSect
    ControllerRefresh controllerRefresh;
    LearnedKeys learnedKeys;
    bool reloadRequested = false;
    int reloads = 0;
    bool oglAttached = false;
    // The keyboard comes back here when a dialog or a typed value closes (working instance only).
    std::unique_ptr<KeyboardHome> keyboardHome;
};
