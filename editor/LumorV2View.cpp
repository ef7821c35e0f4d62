#include "editor/LumorV2View.h"

#include "editor/ChannelsWindow.h"
#include "editor/CommonControls.h"
#include "editor/DevicePanel.h"
#include "editor/EditorGlobals.h"
#include "editor/FxDisplay.h"
#include "editor/MacroMenu.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/ParamTweaks.h"
#include "framework/presets/PresetControl.h"
#include "framework/presets/ShowManager.h"
#include "framework/graph/TypedParams.h"
#include "gui/EditorDialogs.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxHandler.h"
#include "lighting/DmxUniverse.h"
#include "modules/XYControl.h"
#include "services/EditorServices.h"
#include "services/UserSettings.h"
#include "video/SpaceFx.h"
#include "video/VideoOutput.h"
#include "video/X11Desktop.h"

namespace
{
bool isMacrosTrigger (ADspParam* p)
{
    return dynamic_cast<IntegerParam*> (p) != nullptr && p->name == "Macros"
           && dynamic_cast<DmxUniverse*> (p->owner) != nullptr && std::lround (p->value) == 1;
}

// The driver of the working instance, never created here.
DmxHandler* runningDriver()
{
    return DmxHandler::referenceCount() > 0 ? DmxHandler::instance() : nullptr;
}

// The stage plot's effect overlay and projector toggle, served by the effects side.
void connectStagePlotToEffects()
{
    DevicePanel::makeFxDisplay = [] (DevicePanel& plot) -> std::unique_ptr<juce::Component> {
        return std::make_unique<FxDisplay> (spaceFxInstance(),
                                            FxDisplay::Owner { [&plot] { return plot.isLiveView(); },
                                                               [] { return VideoOutput::isOpen(); } });
    };
    DevicePanel::projectorIsOpen = [] { return VideoOutput::isOpen(); };
    DevicePanel::showProjector = [] (DevicePanel& plot, bool open) {
        if (open)
            VideoOutput::open (&plot);
        else
            VideoOutput::close();
    };
}

} // namespace

LumorV2View::LumorV2View (EditorServices& p)
    : processor (p), rootModule (p.isWorkingInstance() ? p.getRootModule() : nullptr)
{
    if (p.isWorkingInstance())
    {
        // Where the display draws no OpenGL (a server without GLX), JUCE's own renderer draws.
        if (viewOglEnabled && displayOffersOpenGL())
        {
            viewOgl.attachTo (*this);
            oglAttached = true;
        }
        addKeyListener (this);
        keyboardHome = std::make_unique<KeyboardHome> (*this);
        setBounds (0, 0, 800, 600);
        presetControl = PresetControl::lastOf (rootModule);
        visOn = user_settings::readNonZero (settings_keys::visOn, true);
        learnedKeys.loadFromEngine();
        startTimer (kTimerMs);
    }
    else
    {
        // Another instance of this bundle works, or another instance elsewhere drives the show.
        const auto notice = p.instanceNotice();
        busyLabel = std::make_unique<juce::Label> (juce::String(), notice.isNotEmpty() ? busyTextFor (notice) : juce::String (kBusyText));
        busyLabel->setFont (juce::Font (30.0f, juce::Font::bold));
        busyLabel->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*busyLabel);
    }
}

LumorV2View::~LumorV2View()
{
    if (isWorking())
    {
        // The projector window goes with the editor.
        VideoOutput::close();
        if (oglAttached)
            viewOgl.detach();
        if (statusSink != nullptr)
            if (auto* driver = runningDriver())
                driver->setStatusListener (nullptr);
        if (statusParam != nullptr)
            statusParam->removeObs (this);
        removeKeyListener (this);
        keyboardHome.reset();
        if (showinst != nullptr)
        {
            showinst->showReplacing = nullptr;
            showinst->showReplaced = nullptr;
        }
        ChannelsWindow::closeWithoutAsking();
    }
    busyLabel.reset();
    vertPanel.reset();
    cancelPendingUpdate();
    stopTimer();
    statusSink.reset();
}

void LumorV2View::update()
{
    if (! isWorking())
        return;

    if (rootModule != nullptr)
        statusParam = rootModule->errorParam;
    if (statusParam != nullptr)
    {
        statusParam->addObs (this);
        statusSink = std::make_unique<DmxStatusParamSink> (*statusParam);
        // The driver's last status, in the place it took when it was sent: it replaces only what is
        // older than it.
        connectDriverStatus();
    }

    onMacros = [this] { macro_menu::showAndRun (processor, this); };
    connectStagePlotToEffects();
    vertPanel = std::make_unique<VertPanel> (processor, this);
    addAndMakeVisible (*vertPanel);
    // The controls of the two pages and the strip, in the order of the refresh.
    auto& tabs = *vertPanel->upperRow->settingsColumn->prefsPanel;
    tabs.controlsPage->createControls (this, controllerRefresh);
    tabs.presetPage->createControls (this, controllerRefresh);
    onNewPreset = [&tabs] { tabs.presetPage->doNew(); };
    onSavePreset = [&tabs] { tabs.presetPage->doSave(); };
    auto& strip = *vertPanel->upperRow->controlStrip;
    strip.createKnobs (this, controllerRefresh);
    strip.createControls();

    // The faders, refreshed before every other control. The root's X-Y control follows the selected
    // channels; no pad is shown for it.
    auto* rack = faderRack();
    XYControl* xy = nullptr;
    if (rootModule != nullptr)
        for (auto* m : rootModule->modules)
            if ((xy = dynamic_cast<XYControl*> (m)) != nullptr)
                break;
    rack->createFaders (this, xy);
    vertPanel->bottomArea->faderPanel->scroller->resized();

    // The remote display: a banner for the driver's status texts and the controls being moved.
    if (rootModule != nullptr && rootModule->textView != nullptr && rootModule->textView->visible)
    {
        auto* display = new PluginRemoteDisplayView (rootModule);
        if (rootModule->textView->graphicFile.isNotEmpty())
            display->image = display->loadImage (rootModule->textView->graphicFile);
        vertPanel->upperRow->settingsColumn->addView (display);
        remoteDisplay = display;
    }
    showWhatWaitedForTheEditor();
    controllerRefresh.leading = [this] (const ControllerRefresh::Visit& visit) {
        if (auto* r = faderRack())
            for (size_t i = 0; i < r->controllers.size(); ++i)
                visit (*r->controllers[i]);
    };
    // The stage plot lays the faders out again after its clicks, and rebuilds with the reload (and
    // places the icons on the automatic grid).
    auto* plot = vertPanel->upperRow->devicePanel;
    plot->setFaderViews (rack, vertPanel->bottomArea->faderPanel->scroller.get());
    reloadSteps.push_back ([plot] (bool autoGrid) { plot->reload (autoGrid); });
    auto* shows = ShowManager::getInstance();
    shows->showReplacing = [this] { showSwitching(); };
    shows->showReplaced = [this] (bool failed) { showSwitched (failed); };
    resized();
}

juce::String LumorV2View::busyTextFor (const juce::String& notice)
{
    // The first sentence as the heading, what to do below it.
    const auto heading = notice.upToFirstOccurrenceOf (". ", false, false);
    const auto rest = notice.fromFirstOccurrenceOf (". ", false, false);
    return rest.isEmpty() ? notice : heading + "\n\n" + rest;
}

juce::String LumorV2View::standingNotice() const
{
    // Settings the engine runs without (the defaults or the nearest allowed value apply).
    auto notices = processor.settingsWarnings();
    // Files of the show that were refused or set aside.
    if (rootModule != nullptr)
        notices.addArray (rootModule->filesNotRead.texts());
    // Fixtures the universe count keeps out of reach.
    if (theDU != nullptr)
        notices.add (theDU->hiddenFixturesText());
    // Where the working instance's hold on the show is weaker than it should be.
    notices.add (processor.instanceNotice());
    notices.removeEmptyStrings();
    return notices.joinIntoString (". ");
}

void LumorV2View::showWhatWaitedForTheEditor()
{
    if (statusParam == nullptr)
        return;
    {
        const juce::ScopedLock sl (lumorViewCritSect);
        // The newest banner sent before the editor opened, whoever sent it (the driver's replay
        // included); a notification of a banner still pending is covered by it.
        const bool boxPending = pendingParam == statusParam && statusText.isNotEmpty()
                                && ! StatusParam::isForStatusLine (statusText);
        pendingParam = nullptr;
        showOnStatusLine (statusParam->newestForStatusLine().text);
        // A box text pending here is the newest of its kind (the driver's last text, replayed, or one
        // sent since the editor connected); one that came while no editor was open opens its box now,
        // as it would have then.
        const auto unseen = statusParam->unseenBox();
        if (unseen.text.isNotEmpty() && (! boxPending || unseen.stamp > statusStamp))
        {
            statusText = unseen.text;
            statusStamp = unseen.stamp;
            pendingParam = statusParam;
        }
        else if (boxPending)
            pendingParam = statusParam;
        if (pendingParam != nullptr)
            triggerAsyncUpdate();
    }
    // The notices that stand while the engine runs are shown whenever the editor opens and stay
    // until something newer replaces them.
    if (remoteDisplay != nullptr)
        if (const auto standing = standingNotice(); standing.isNotEmpty())
            remoteDisplay->setFlashText (standing);
}

bool LumorV2View::showOnStatusLine (const juce::String& text)
{
    // The remote display shows "Flash:" and "Timeout:" texts; without one they are dropped.
    if (text.startsWith ("Flash:"))
    {
        if (remoteDisplay != nullptr)
            remoteDisplay->setFlashText (text.fromFirstOccurrenceOf ("Flash:", false, false));
        return true;
    }
    if (text.startsWith ("Timeout:"))
    {
        if (remoteDisplay != nullptr)
            remoteDisplay->setTimeoutText (text.fromFirstOccurrenceOf ("Timeout:", false, false));
        return true;
    }
    return false;
}

void LumorV2View::showSwitching()
{
    auto& faders = *vertPanel->bottomArea->faderPanel;
    vertPanel->upperRow->devicePanel->releaseIcons();
    faders.rack->deleteFaders();
    faders.scroller->resized();
    faders.scroller->repaint();
    faders.rack->resized();
    faders.rack->repaint();
}

void LumorV2View::showSwitched (bool failed)
{
    forceReload (failed);
    resized();
}

void LumorV2View::connectDriverStatus()
{
    if (statusSink != nullptr)
        if (auto* driver = runningDriver())
            driver->setStatusListener (statusSink.get());
}

FaderRack* LumorV2View::faderRack() const
{
    return vertPanel != nullptr ? vertPanel->bottomArea->faderPanel->rack.get() : nullptr;
}

void LumorV2View::changed (Observable* source, ObsReason)
{
    const juce::ScopedLock sl (lumorViewCritSect);
    auto* param = dynamic_cast<ADspParam*> (source);
    if (param != nullptr && param == statusParam)
    {
        // Read under the parameter's own lock: another thread may be setting it.
        const auto sent = statusParam->current();
        statusText = sent.text;
        statusStamp = sent.stamp;
    }
    else if (auto* text = dynamic_cast<StringParam*> (source))
    {
        statusText = text->text;
        statusStamp = 0;
    }
    pendingParam = param;
    triggerAsyncUpdate();
}

void LumorV2View::handleAsyncUpdate()
{
    juce::String message;
    {
        const juce::ScopedLock sl (lumorViewCritSect);
        auto* p = pendingParam;
        pendingParam = nullptr;
        if (dynamic_cast<StringParam*> (p) != nullptr)
        {
            if (! showOnStatusLine (statusText))
            {
                message = statusText.substring (0, kMaxMessageLength);
                // Shown: the next editor need not open it again.
                if (p == statusParam && message.isNotEmpty())
                    statusParam->markSeen (statusStamp);
            }
        }
        else if (p != nullptr)
        {
            valueChanged (p);
        }
    }
    if (message.isNotEmpty())
        EditorDialogs::current().showMessage ("Message", message, this);
}

void LumorV2View::beginValueChanged (ADspParam* p)
{
    processor.beginValueChanged (p);
}

void LumorV2View::valueChanged (ADspParam* p)
{
    if (isMacrosTrigger (p))
    {
        if (onMacros)
            onMacros();
        return;
    }
    processor.valueChanged (p);
}

void LumorV2View::endValueChanged (ADspParam* p)
{
    processor.endValueChanged (p);
}

void LumorV2View::paint (juce::Graphics& g)
{
    g.fillAll (mainColour);
}

void LumorV2View::resized()
{
    if (busyLabel != nullptr)
        busyLabel->setBounds (getLocalBounds());
    if (vertPanel != nullptr)
    {
        vertPanel->setBounds (getLocalBounds());
        // The banner along the bottom of the settings column, following its splits.
        if (remoteDisplay != nullptr)
        {
            const auto& column = *vertPanel->upperRow->settingsColumn;
            remoteDisplay->setBounds (0, column.getHeight() - kRemoteDisplayHeight, column.getWidth(), kRemoteDisplayHeight);
        }
    }
}

void LumorV2View::timerCallback()
{
    if (vertPanel != nullptr)
        controllerRefresh.tick();
    if (reloadRequested)
    {
        reloadRequested = false;
        forceReload (false);
        resized();
    }
}

void LumorV2View::forceReload (bool autoGrid)
{
    ++reloads;
    // The faders and the performance pads rebuild here; the stage plot and the automatic grid add
    // their steps with their panel.
    if (vertPanel != nullptr)
    {
        auto& faders = *vertPanel->bottomArea->faderPanel;
        faders.rack->createFaders (this, nullptr);
        vertPanel->bottomArea->performancePanel->loadButtonPanel();
        faders.scroller->resized();
        faders.scroller->repaint();
        faders.rack->resized();
        faders.rack->repaint();
    }
    for (auto& step : reloadSteps)
        step (autoGrid);
}

bool LumorV2View::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! isWorking())
        return false;
    const int code = key.getKeyCode();
    const bool control = key.getModifiers().isCtrlDown();
    // X delivers a letter's key code in lower case unless Shift is held (Control+N arrives as 'n').
    const int letter = code < 128 ? (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code) : code;
    if ((letter == 'N' || letter == 'S') && control)
    {
        if (auto& action = letter == 'N' ? onNewPreset : onSavePreset)
            action();
        return true;
    }
    if (code != juce::KeyPress::upKey && code != juce::KeyPress::downKey)
        return false;
    // Up and Down step the selected faders, by 10 with Shift.
    if (auto* rack = faderRack())
    {
        const int step = key.getModifiers().isShiftDown() ? 10 : 1;
        rack->stepSelected (code == juce::KeyPress::upKey ? step : -step);
    }
    return true;
}

bool LumorV2View::keyStateChanged (bool, juce::Component*)
{
    return learnedKeyStateChanged ([] (const juce::KeyPress& k) { return k.isCurrentlyDown(); });
}

bool LumorV2View::learnedKeyStateChanged (const LearnedKeys::IsDown& isDown)
{
    if (! isWorking())
        return false;
    const int action = learnedKeys.keyStateChanged (isDown);
    if (action < 0)
        return false;
    auto* strip = vertPanel != nullptr ? vertPanel->upperRow->controlStrip.get() : nullptr;
    switch (action)
    {
        case LearnedKeys::tapTempo:
            if (strip != nullptr)
                strip->doTap();
            break;
        case LearnedKeys::fadeOverride:
            if (strip != nullptr)
                strip->toggleOverride();
            else
                dmxGlobals.dmxCrossFadeOverrideOn = ! dmxGlobals.dmxCrossFadeOverrideOn;
            break;
        case LearnedKeys::nextBank:
            if (presetControl != nullptr)
                presetControl->nextBank();
            break;
        case LearnedKeys::prevBank:
            if (presetControl != nullptr)
                presetControl->prevBank();
            break;
        case LearnedKeys::nextPreset:
            if (presetControl != nullptr)
                presetControl->nextPreset();
            break;
        case LearnedKeys::prevPreset:
            if (presetControl != nullptr)
                presetControl->prevPreset();
            break;
        default:
            break;
    }
    return true;
}

