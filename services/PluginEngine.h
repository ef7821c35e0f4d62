#pragma once

#include "framework/threads/PublishedText.h"
#include "services/StartupServices.h"
#include "services/UserSettings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

class ADspParam;
class CompoundModule;
class DmxUniverse;
class PublicFolderHold;

// Process-wide state of the bundle that the working instance sets up.
extern MidiSettings midiSettings;
extern PublishedText<> mediaFolder;     // always ends in "/"; set at each start, read by workers
extern juce::String prefsFile;          // the GUI preferences text
extern juce::String prefsPath;          // when set, panel designs re-read prefsFile from this packed file
extern CompoundModule* theCM;           // the root while the working instance runs, else null
extern DmxUniverse* theDU;              // the root's first universe module while the working instance runs
extern CompoundModule* vstApiTopModule; // the working instance's root, null without one
extern ADspParam* vstVolParam;          // the root's "Volume" parameter, or null
extern int fxEngineRefresh;             // most render passes per second of the effects renderer
extern bool vis3D;
extern bool visSmIcons;

// The engine of the working instance: start() builds it (DMX driver with its output held, the root
// compound from the embedded algorithm, the current show, the effects renderer), releaseOutput()
// ends the start-up hold, and the destructor shuts it all down again.
class PluginEngine
{
public:
    static constexpr const char* kProductName = "Pellaro";
    static constexpr int kVersionMajor = 2, kVersionMinor = 3, kVersionPatch = 1;
    static constexpr const char* kStatusStarting = "Flash:Offline - unknown box connected!";
    static constexpr const char* kStatusStarted = "Timeout:USB connected!";

    // folderHold: the working instance's hold on its public folder (not owned; it outlives the
    // engine), null where nothing holds it (tests, tools).
    explicit PluginEngine (StartupServices services, PublicFolderHold* folderHold = nullptr);
    ~PluginEngine();

    // Runs the start-up up to the host parameters. Never fails: a failed algorithm load leaves the
    // engine without a root (root() is null), and loadError() says why.
    void start();
    // Lets the lighting engine hand channel values to the driver again.
    void releaseOutput();
    // The controlling host's waiting calls and its snapshot (services/ControllerHostApi.h; loadDone
    // after each show or preset load of those), then the root's deferred work and queued presets;
    // the processor's 20 ms timer calls it. Every kFolderCheckPasses passes it also compares the
    // public folder with the folder at its path (as every file opened below it does), and tells the
    // user when the folder was replaced.
    void backgroundTasks (const std::function<void()>& loadDone = {});
    static constexpr int kFolderCheckPasses = 25;
    // Runs a script the user chose from the Macros menu (message thread).
    void runScript (const juce::String& path) { services.scripts->runScript (path); }

    CompoundModule* root() const noexcept { return rootModule; }
    const std::string& loadError() const noexcept { return error; }
    const juce::StringArray& hiddenParamNames() const noexcept { return hiddenNames; }
    const juce::StringArray& paramOrderNames() const noexcept { return orderNames; }
    // What the start-up found wrong with the user settings, as the status line told it, and why the
    // latest save of the settings did not go through. Asked for to be shown: the notice on a
    // settings file set aside counts as seen (user_settings::fileNoticeShown).
    juce::StringArray settingsWarnings() const;

    // The resource names of the product: the name + suffix with blanks made "_" and "-" removed.
    static juce::String resourceName (const juce::String& product, const juce::String& suffix);
    // The names of the PARAM children (attribute "name", empty when absent) of the document
    // element's first child with that tag (tags compared ignoring case); empty when the text does
    // not parse or has no such section.
    static juce::StringArray prefsNameList (const juce::String& prefsText, const juce::String& section);

private:
    void resetSingletons();
    void applyStartupSettings (const StartupSettings& settings);
    void holdOutput();
    bool buildRoot();
    void loadShow();
    void followPublicFolder();
    void tell (const juce::String& text);

    StartupServices services;
    PublicFolderHold* folderHold;
    int passesSinceFolderCheck = 0;
    CompoundModule* rootModule = nullptr;
    bool holdsDriver = false;
    std::string error;
    juce::StringArray hiddenNames, orderNames, warnings;

    JUCE_DECLARE_NON_COPYABLE (PluginEngine)
};
