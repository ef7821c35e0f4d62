#include "services/ControllerHostApi.h"

#include "framework/CompoundModule.h"
#include "framework/HostInfo.h"
#include "framework/ShowManager.h"
#include "lighting/DmxHandler.h"
#include "lighting/DmxUniverse.h"
#include "services/PluginEngine.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <type_traits>

ControllerHostState controllerHostState;

namespace
{
constexpr float kMinTempo = 20.0f, kMaxTempo = 999.0f;
constexpr float kMaxCrossfade = 3600.0f; // the "Fade Down" control's maximum

// Runs body on the message thread and returns its result: directly when this thread is the message
// thread or holds its lock, or when there is no message manager at all.
template <typename Body>
auto onMessageThread (Body body) -> decltype (body())
{
    using Result = decltype (body());
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
        return body();

    struct Call
    {
        Body& body;
        std::conditional_t<std::is_void_v<Result>, bool, Result> result {};
        static void* run (void* self)
        {
            auto& call = *static_cast<Call*> (self);
            if constexpr (std::is_void_v<Result>)
                call.body();
            else
                call.result = call.body();
            return nullptr;
        }
    } call { body };
    mm->callFunctionOnMessageThread (&Call::run, &call);
    if constexpr (! std::is_void_v<Result>)
        return call.result;
}

const char* entry (const std::vector<std::string>& list, int index)
{
    return index >= 0 && (size_t) index < list.size() ? list[(size_t) index].c_str() : nullptr;
}

// The driver of the working instance; null without one (no driver is started from here).
DmxHandler* workingDriver()
{
    return vstApiTopModule != nullptr ? DmxHandler::instance() : nullptr;
}

// The modules react at once only to changes made on the thread of their last background pass; other
// threads' changes wait for the next pass. A host may restart the plug-in's message thread (the VST2
// client on Linux does so around every new instance), and until the timer's first pass on the new
// thread a show or bank switch would see its own steps out of order: the preset after a bank switch
// would be looked up in the old bank's list. A pass here first makes this thread the modules' own.
void runPassOnThisThread()
{
    if (vstApiTopModule != nullptr)
        vstApiTopModule->backgroundTasks();
}

float crossfadeSeconds (float seconds)
{
    if (std::isnan (seconds) || seconds < 0.0f)
        return 0.0f;
    return std::min (seconds, kMaxCrossfade);
}
} // namespace

extern "C"
{
void lumorSetLumorCtrlApi (void* controller)
{
    onMessageThread ([controller]
    {
        dmxGlobals.runningInKLS = true;
        controllerHostState.controller = controller;
        auto* shows = ShowManager::getInstance();
        shows->scanShowNames();
        controllerHostState.shows = shows->showNames;
        oscillatorClock.useSyncToClock = false;
    });
}

void lumorSetTempo (float bpm)
{
    onMessageThread ([bpm]
    {
        auto* root = vstApiTopModule;
        if (root == nullptr || root->hostInfo == nullptr)
            return;
        if (! std::isfinite (bpm) || bpm < kMinTempo || bpm > kMaxTempo || (double) bpm == root->hostInfo->tempo)
            return;
        root->hostInfo->tempo = bpm;
        root->hostInfo->notify (obsGeneric);
    });
}

void lumorSetVolume (float value)
{
    onMessageThread ([value]
    {
        if (vstVolParam != nullptr && ! std::isnan (value))
            vstVolParam->setVal (value, obsValueChanged);
    });
}

int lumorGetHwSerial()
{
    return onMessageThread ([]
    {
        auto* driver = workingDriver();
        return driver != nullptr ? (int) driver->connectedSerial.load() : 0;
    });
}

int lumorGetNumShows()
{
    return onMessageThread ([] { return (int) controllerHostState.shows.size(); });
}

const char* lumorGetLoadedShow()
{
    return onMessageThread ([]
    {
        const auto& name = ShowManager::getInstance()->currentShowName;
        controllerHostState.currentShow = name.empty() ? ShowManager::kDefaultShow : name;
        return controllerHostState.currentShow.c_str();
    });
}

const char* lumorGetShowName (int index)
{
    return onMessageThread ([index] { return entry (controllerHostState.shows, index); });
}

void lumorLoadShow (const char* name)
{
    onMessageThread ([name]
    {
        if (name == nullptr)
            return;
        runPassOnThisThread();
        bool failed = false;
        ShowManager::getInstance()->loadShow (name, failed, false);
    });
}

int lumorGetNumBanks()
{
    return onMessageThread ([]
    {
        controllerHostState.banks = ShowManager::getInstance()->getBanks();
        return (int) controllerHostState.banks.size();
    });
}

const char* lumorGetBankName (int index)
{
    return onMessageThread ([index]
    {
        controllerHostState.banks = ShowManager::getInstance()->getBanks();
        return entry (controllerHostState.banks, index);
    });
}

int lumorGetNumPresets (const char* bank)
{
    return onMessageThread ([bank]
    {
        controllerHostState.presets = bank != nullptr ? ShowManager::getInstance()->getPresets (bank)
                                                      : std::vector<std::string>();
        return (int) controllerHostState.presets.size();
    });
}

const char* lumorGetPresetName (const char* bank, int index)
{
    return onMessageThread ([bank, index]
    {
        controllerHostState.presets = bank != nullptr ? ShowManager::getInstance()->getPresets (bank)
                                                      : std::vector<std::string>();
        return entry (controllerHostState.presets, index);
    });
}

void lumorLoadPreset (const char* bank, const char* preset, float seconds)
{
    onMessageThread ([bank, preset, seconds]
    {
        runPassOnThisThread();
        dmxGlobals.dmxCrossfadeTime = crossfadeSeconds (seconds);
        auto* shows = ShowManager::getInstance();
        if (bank != nullptr)
            shows->selectBankNamed (bank);
        if (preset != nullptr)
            shows->loadPresetNamed (preset);
    });
}

void lumorFreezeOutput()
{
    onMessageThread ([]
    {
        if (auto* driver = workingDriver())
            driver->outputFrozen = true;
    });
}

void lumorUnfreezeOutput()
{
    onMessageThread ([]
    {
        if (auto* driver = workingDriver())
            driver->outputFrozen = false;
    });
}
}

namespace
{
// Written once at load time, before any host can read it.
constinit VstApiTable vstApi { lumorSetLumorCtrlApi, lumorSetTempo, lumorSetVolume, lumorGetHwSerial,
                               lumorGetNumShows, lumorGetLoadedShow, lumorGetShowName, lumorLoadShow,
                               lumorGetNumBanks, lumorGetBankName, lumorGetNumPresets, lumorGetPresetName,
                               lumorLoadPreset, lumorFreezeOutput, lumorUnfreezeOutput };
} // namespace

VstApiTable* controllerHostTable()
{
    return &vstApi;
}
