#include "services/PluginEngine.h"

#include "framework/algorithms/AlgorithmText.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/FilesNotRead.h"
#include "framework/graph/GlobalClock.h"
#include "framework/presets/PresetControl.h"
#include "framework/files/PublicDir.h"
#include "framework/presets/ShowManager.h"
#include "framework/text/WrappedXml.h"
#include "lighting/DmxHandler.h"
#include "lighting/DmxUniverse.h"
#include "lighting/EngineModules.h"
#include "modules/sampler/MmSampler.h"
#include "services/ControllerHostApi.h"
#include "services/PublicFolderHold.h"
#include "services/PublicFolders.h"
#include "services/UserSettings.h"

#include <cstdio>

MidiSettings midiSettings;
PublishedText<> mediaFolder;
juce::String prefsFile;
juce::String prefsPath;
CompoundModule* theCM = nullptr;
DmxUniverse* theDU = nullptr;
CompoundModule* vstApiTopModule = nullptr;
ADspParam* vstVolParam = nullptr;
int fxEngineRefresh = 20;
bool vis3D = true;
bool visSmIcons = false;

PluginEngine::PluginEngine (StartupServices s, PublicFolderHold* hold) : services (std::move (s)), folderHold (hold) {}

namespace
{
// The engine whose status line hears of the settings' save problems.
const PluginEngine* settingsProblemsTo = nullptr;
} // namespace

juce::StringArray PluginEngine::settingsWarnings() const
{
    // Asked for by the editor to show them: the notice on the settings file has been seen.
    user_settings::fileNoticeShown();
    auto all = warnings;
    if (appProperties != nullptr)
        all.add (appProperties->saveProblem());
    all.removeEmptyStrings();
    return all;
}

PluginEngine::~PluginEngine()
{
    if (settingsProblemsTo == this)
    {
        settingsProblemsTo = nullptr;
        if (appProperties != nullptr)
            appProperties->onSaveProblem = nullptr;
    }
    theCM = nullptr;
    theDU = nullptr;
    // The controller-host functions reach the graph through these; without them they do nothing.
    vstApiTopModule = nullptr;
    vstVolParam = nullptr;
    if (showinst != nullptr)
    {
        // The show manager outlives the graph: it keeps nothing that points into it.
        showinst->rootModule = nullptr;
        showinst->presetControl = nullptr;
        showinst->storeCurrentShow = nullptr;
    }
    controller_host::stopped();
    services.effects->closeProjector();
    // The renderer reads the graph and the effects engine: it stops before either goes.
    services.effects->stopRenderer();
    delete rootModule;
    rootModule = nullptr;
    DmxUniverseServices::setSystemSettings (nullptr);
    MmSampler::setUserSettings (nullptr);
    if (holdsDriver)
        DmxHandler::kill();
    services.effects->deleteEffectsEngine();
}

void PluginEngine::start()
{
    resetSingletons();
    auto settings = readStartupSettings (user_settings::open());
    const auto settingsFileNotice = user_settings::fileNotice();
    // The public folder is used while this instance holds it: its lock follows the folder at the path.
    const auto publicFolder = public_folders::chooseInstallFolder();
    if (publicFolder.refusal.isNotEmpty())
        settings.warnings.add (publicFolder.refusal);
    installDir.set (publicFolder.folder, folderHold != nullptr ? folderHold->claim() : nullptr);
    installDir.folder()->checkAtPath();
    warnings = settings.warnings;
    applyStartupSettings (settings);
    services.scripts->startAndRunStartupScript();
    holdOutput();

    DmxUniverseServices::setSystemSettings (&user_settings::open());
    MmSampler::setUserSettings (&user_settings::open());
    registerEngineModules();
    rootModule = new CompoundModule (kProductName, 44100, nullptr, true);
    rootModule->presetMidiEnabled = false;
    rootModule->product = kProductName;
    vstApiTopModule = rootModule;

    if (! buildRoot())
    {
        std::printf ("Pellaro: the engine did not start: %s\n", error.c_str());
        delete rootModule;
        rootModule = nullptr;
        vstApiTopModule = nullptr;
        return;
    }

    hiddenNames = prefsNameList (prefsFile, "HIDDENPARAMS");
    orderNames = prefsNameList (prefsFile, "PARAMORDER");
    vstVolParam = rootModule->getNamedParam ("Volume");
    // Settings out of their range are told before the show loads (its own texts may follow).
    for (const auto& warning : settings.warnings)
    {
        std::printf ("Pellaro: %s.\n", warning.toRawUTF8());
        if (rootModule->errorParam != nullptr)
            rootModule->errorParam->setValueX ("Flash:" + warning, true);
    }
    // A save of the settings that does not go through is told as the settings' other texts are.
    settingsProblemsTo = this;
    user_settings::open().onSaveProblem = [root = rootModule] (const juce::String& why) {
        if (root->errorParam != nullptr)
            root->errorParam->setValueX ("Flash:" + why, true);
    };
    {
        // The settings file set aside is told with the files of the show the load could not read:
        // in the same box, and on the status line whenever the editor opens.
        const FilesNotReadDuringLoad told (rootModule);
        if (settingsFileNotice.isNotEmpty())
            tellFileSetAside (rootModule, settingsFileNotice);
        loadShow();
    }

    // With several universe modules the first one drives the outputs and the renderer.
    DmxUniverse* universe = nullptr;
    for (auto* m : rootModule->modules)
        if ((universe = dynamic_cast<DmxUniverse*> (m)) != nullptr)
            break;
    if (universe != nullptr)
        DmxHandler::instance()->initialiseComms (universe->dmxOuts);

    fxEngineRefresh = settings.fxEngineRefresh;
    services.effects->startRenderer (universe);
    vis3D = settings.vis3D;
    visSmIcons = settings.visSmIcons;

    rootModule->product = kProductName;
    rootModule->versionMajor = kVersionMajor;
    rootModule->versionMinor = kVersionMinor;
    rootModule->versionPatch = kVersionPatch;
    theCM = rootModule;
    if (universe != nullptr)
        theDU = universe;
    controller_host::started();
}

void PluginEngine::releaseOutput()
{
    auto* d = DmxHandler::instance();
    const MeteredLock::ScopedHold sl (d->channelArrays().engineLock);
    d->outputHeld = false;
    d->feedbackToUI (kStatusStarted);
}

void PluginEngine::backgroundTasks (const std::function<void()>& loadDone)
{
    if (rootModule == nullptr)
        return;
    followPublicFolder();
    // The controlling host's calls first: a preset it loads is then applied in this same pass.
    controller_host::backgroundPass (loadDone);
    rootModule->backgroundTasks();
}

void PluginEngine::followPublicFolder()
{
    if (folderHold == nullptr)
        return;
    if (++passesSinceFolderCheck >= kFolderCheckPasses)
    {
        passesSinceFolderCheck = 0;
        installDir.folder()->checkAtPath();
    }
    const auto change = folderHold->takeChange();
    if (change.givenUp)
        DmxHandler::instance()->outputStopped = true;
    if (! change.text.empty())
        tell (juce::String::fromUTF8 (change.text.c_str()));
}

void PluginEngine::tell (const juce::String& text)
{
    std::printf ("Pellaro: %s\n", text.toRawUTF8());
    if (rootModule != nullptr && rootModule->errorParam != nullptr)
        rootModule->errorParam->setValueX ("Flash:" + text, true);
}

void PluginEngine::resetSingletons()
{
    // A show manager left by an earlier working instance points into its deleted graph.
    delete showinst;
    showinst = nullptr;
    clockInst->samplePosition = 0;
}

void PluginEngine::applyStartupSettings (const StartupSettings& settings)
{
    // Published once, whole: picture decoders and media scans of an earlier engine may still read it.
    auto media = settings.mediaFolder;
    if (media.isEmpty())
    {
        media = public_folders::defaultMediaFolder();
        user_settings::open().setValue (settings_keys::mediaFolder, media);
    }
    if (! media.endsWith ("/"))
        media << "/";
    ::mediaFolder = media;

    midiSettings = settings.midi;
    PresetControl::midiBankCh = midiSettings.bankCh;
    PresetControl::midiBankLo = midiSettings.bankLo;
    PresetControl::midiBankHi = midiSettings.bankHi;
    PresetControl::midiPresetCh = midiSettings.presetCh;
    PresetControl::midiPresetLo = midiSettings.presetLo;
    PresetControl::midiPresetHi = midiSettings.presetHi;

    // The universe count is fixed before the driver and the channel arrays exist; once they do, a
    // later start-up in the same process keeps the count they were made with.
    DmxChannelArrays::configureUniverses (settings.numUniverses);
}

void PluginEngine::holdOutput()
{
    auto* d = DmxHandler::instance();
    DmxHandler::addReference();
    holdsDriver = true;
    d->writeFailed = true; // the thread's reconnect check opens the interface
    d->connectedSerial = 0;
    const MeteredLock::ScopedHold sl (d->channelArrays().engineLock);
    d->outputHeld = true;
    d->feedbackToUI (kStatusStarting);
}

bool PluginEngine::buildRoot()
{
    const auto algorithm = services.resources->getNamedResource (resourceName (kProductName, "_pub"));
    const auto prefs = services.resources->getNamedResource (resourceName (kProductName, "_prefs"));

    rootModule->deleteAllModules();
    rootModule->allPresets.clear();
    prefsFile = juce::String::fromUTF8 (prefs.data(), (int) prefs.size());
    return loadAlgorithm (*rootModule, algorithm, error);
}

void PluginEngine::loadShow()
{
    // The stored show must be one of the show folders. The show manager's own list stays empty: a
    // switch to another show is for a controlling host, which fills it when it attaches.
    auto* shows = ShowManager::getInstance();
    const auto choice = public_folders::chooseShow (
        user_settings::readText (settings_keys::currentShow).toStdString(), ShowManager::listShowFolders());
    shows->currentShowName = choice.name;
    shows->rootModule = rootModule;
    shows->presetControl = nullptr;
    // With several preset controllers the last one drives the shows.
    for (auto* m : rootModule->modules)
        if (auto* controller = dynamic_cast<PresetControl*> (m))
            shows->presetControl = controller;
    shows->storeCurrentShow = [] (const std::string& name)
    {
        user_settings::open().setValue (settings_keys::currentShow, juce::String::fromUTF8 (name.c_str()));
    };
    rootModule->loadBanksAndPresets (choice.folder);
}

juce::String PluginEngine::resourceName (const juce::String& product, const juce::String& suffix)
{
    return (product + suffix).replaceCharacter (' ', '_').removeCharacters ("-");
}

juce::StringArray PluginEngine::prefsNameList (const juce::String& prefsText, const juce::String& section)
{
    juce::StringArray names;
    const auto doc = parseXmlText (prefsText);
    if (doc == nullptr)
        return names;
    for (auto* child : doc->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (section))
        {
            for (auto* param : child->getChildIterator())
                if (param->getTagName().equalsIgnoreCase ("PARAM"))
                    names.add (param->getStringAttribute ("name"));
            break;
        }
    return names;
}
