#include "services/ControllerHostApi.h"

#include "framework/CompoundModule.h"
#include "framework/HostInfo.h"
#include "framework/ShowManager.h"
#include "lighting/DmxHandler.h"
#include "lighting/DmxUniverse.h"
#include "services/PluginEngine.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <type_traits>

ControllerHostState controllerHostState;

namespace
{
constexpr float kMinTempo = 20.0f, kMaxTempo = 999.0f;
constexpr float kMaxCrossfade = 3600.0f; // the "Fade Down" control's maximum

// How long a call from another thread waits for the message thread. The message thread may itself
// wait for the caller (a lock the caller holds, a host that joins the thread), so the wait ends.
constexpr int kMessageThreadWaitMs = 1000;

// Runs body on the message thread and returns its result: directly when this thread is the message
// thread or holds its lock, or when there is no message manager at all. From another thread the
// body is posted and waited for, at most kMessageThreadWaitMs twice; a call that is not answered by
// then returns 0 or null. A body that returns nothing still runs when the message thread comes to
// it (the tempo, volume, show or preset then changes late); one that returns a value is dropped
// unless it has started. Bodies take their arguments by value: the caller may be gone when they run.
template <typename Body>
auto onMessageThread (Body body) -> decltype (body())
{
    using Result = decltype (body());
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
        return body();

    enum Stage : int
    {
        waiting,
        running,
        dropped
    };
    struct Call
    {
        explicit Call (Body b) : body (std::move (b)) {}
        Body body;
        std::conditional_t<std::is_void_v<Result>, bool, Result> result {};
        std::atomic<int> stage { waiting };
        juce::WaitableEvent finished { true };
    };
    auto call = std::make_shared<Call> (std::move (body));
    const bool posted = juce::MessageManager::callAsync ([call]
    {
        int expected = waiting;
        if (! call->stage.compare_exchange_strong (expected, running))
            return;
        if constexpr (std::is_void_v<Result>)
            call->body();
        else
            call->result = call->body();
        call->finished.signal();
    });
    if (posted && call->finished.wait (kMessageThreadWaitMs))
    {
        if constexpr (! std::is_void_v<Result>)
            return call->result;
        else
            return;
    }
    if (! posted)
        return Result();
    // Not answered in time: a body that has started is given one more wait, one that has not is
    // left to run later (nothing to return) or dropped (its value would come too late).
    int expected = waiting;
    const bool started = std::is_void_v<Result> ? call->stage.load() != waiting
                                                : ! call->stage.compare_exchange_strong (expected, dropped);
    if (! started || ! call->finished.wait (kMessageThreadWaitMs))
        return Result();
    if constexpr (! std::is_void_v<Result>)
        return call->result;
}

// A text argument kept for a body that may run after the caller returned; null stays null.
std::optional<std::string> copied (const char* text)
{
    return text != nullptr ? std::optional<std::string> (text) : std::nullopt;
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
    onMessageThread ([name = copied (name)]
    {
        if (! name)
            return;
        runPassOnThisThread();
        bool failed = false;
        ShowManager::getInstance()->loadShow (*name, failed, false);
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
    return onMessageThread ([bank = copied (bank)]
    {
        controllerHostState.presets = bank ? ShowManager::getInstance()->getPresets (*bank) : std::vector<std::string>();
        return (int) controllerHostState.presets.size();
    });
}

const char* lumorGetPresetName (const char* bank, int index)
{
    return onMessageThread ([bank = copied (bank), index]
    {
        controllerHostState.presets = bank ? ShowManager::getInstance()->getPresets (*bank) : std::vector<std::string>();
        return entry (controllerHostState.presets, index);
    });
}

void lumorLoadPreset (const char* bank, const char* preset, float seconds)
{
    onMessageThread ([bank = copied (bank), preset = copied (preset), seconds]
    {
        runPassOnThisThread();
        dmxGlobals.dmxCrossfadeTime = crossfadeSeconds (seconds);
        auto* shows = ShowManager::getInstance();
        if (bank)
            shows->selectBankNamed (*bank);
        if (preset)
            shows->loadPresetNamed (*preset);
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
