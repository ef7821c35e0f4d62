#include "services/ControllerHostApi.h"

#include "framework/CmPresetBank.h"
#include "framework/CompoundModule.h"
#include "framework/HostInfo.h"
#include "framework/PublishedCopies.h"
#include "framework/ShowManager.h"
#include "lighting/DmxHandler.h"
#include "lighting/DmxUniverse.h"
#include "services/PluginEngine.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
constexpr float kMinTempo = 20.0f, kMaxTempo = 999.0f;
constexpr float kMaxCrossfade = 3600.0f; // the "Fade Down" control's maximum
constexpr float kNoHostValue = std::numeric_limits<float>::quiet_NaN();
using controller_host::kMaxNameBytes;

// ---- Snapshots ---------------------------------------------------------------------------------

// What the getters answer: every text in one buffer, each ended by a zero, found by its offset.
struct ShowSnapshot
{
    struct Bank
    {
        uint32_t name = 0, firstPreset = 0, presetCount = 0;
    };

    uint32_t add (const std::string& s)
    {
        const auto offset = (uint32_t) text.size();
        text.insert (text.end(), s.begin(), s.end());
        text.push_back ('\0');
        return offset;
    }

    const char* at (uint32_t offset) const { return text.data() + offset; }
    const char* loadedShowName() const { return text.empty() ? ShowManager::kDefaultShow : at (loadedShow); }

    const char* entry (const std::vector<uint32_t>& list, size_t first, size_t count, int index) const
    {
        return index >= 0 && (size_t) index < count ? at (list[first + (size_t) index]) : nullptr;
    }

    // The last bank of exactly that name; null for none, a null name or one longer than any passed on.
    const Bank* bankNamed (const char* name) const
    {
        if (name == nullptr || strnlen (name, kMaxNameBytes + 1) > (size_t) kMaxNameBytes)
            return nullptr;
        for (auto b = banks.rbegin(); b != banks.rend(); ++b)
            if (std::strcmp (at (b->name), name) == 0)
                return &*b;
        return nullptr;
    }

    std::vector<char> text; // empty only in the snapshot before the first one published
    uint32_t loadedShow = 0;
    std::vector<uint32_t> shows;
    std::vector<Bank> banks;
    std::vector<uint32_t> presets; // every bank's presets, bank after bank
};

// What the getters answer. The empty snapshot (before the first one is published): no shows,
// "Default Show", no banks.
using Snapshots = PublishedCopies<ShowSnapshot, controller_host::kSnapshotsKept>;

Snapshots& snapshots()
{
    static Snapshots s;
    return s;
}

// One getter call's view of the published snapshot.
class HostSnapshotReading
{
public:
    HostSnapshotReading() : reading (snapshots().read()) {}

    const ShowSnapshot* operator->() const { return reading.operator->(); }

private:
    Snapshots::Reading reading;
};

// The publishers' side of the snapshots: what the current one was made from. The message thread
// publishes, and so does the thread that starts or stops the engine while no background pass runs;
// publishers take the lock, getters never do.
struct SnapshotPublisher
{
    // Whether the snapshot still shows the show manager and the working root as they are.
    bool upToDate() const
    {
        static const std::string noName;
        static const std::vector<std::string> noShows;
        const auto* shows = showinst;
        const auto* root = theRoot();
        return madeAny && made.working == (vstApiTopModule != nullptr) && made.root == root
               && (root == nullptr || (made.showLoads == root->showLoads && made.edits == root->presetListEdits))
               && made.currentShow == (shows != nullptr ? shows->currentShowName : noName)
               && made.shows == (shows != nullptr ? shows->showNames : noShows);
    }

    static const CompoundModule* theRoot()
    {
        return vstApiTopModule != nullptr && showinst != nullptr ? showinst->rootModule : nullptr;
    }

    std::unique_ptr<ShowSnapshot> build()
    {
        auto s = std::make_unique<ShowSnapshot>();
        const auto* shows = showinst;
        const auto* root = theRoot();
        made.working = vstApiTopModule != nullptr;
        made.root = root;
        made.showLoads = root != nullptr ? root->showLoads : 0;
        made.edits = root != nullptr ? root->presetListEdits : 0;
        made.currentShow = shows != nullptr ? shows->currentShowName : std::string();
        made.shows = shows != nullptr ? shows->showNames : std::vector<std::string>();
        madeAny = true;

        s->loadedShow = s->add (made.currentShow.empty() ? std::string (ShowManager::kDefaultShow) : made.currentShow);
        for (const auto& name : made.shows)
            s->shows.push_back (s->add (name));
        if (root != nullptr)
            for (const auto* bank : root->presetBanks)
            {
                ShowSnapshot::Bank b;
                b.name = s->add (bank->name);
                b.firstPreset = (uint32_t) s->presets.size();
                b.presetCount = (uint32_t) bank->bankPresets.size();
                for (const auto* preset : bank->bankPresets)
                    s->presets.push_back (s->add (preset->name));
                s->banks.push_back (b);
            }
        return s;
    }

    void publish()
    {
        const std::lock_guard lock (publishing);
        snapshots().publish (build());
    }

    void publishIfChanged()
    {
        const std::lock_guard lock (publishing);
        if (! upToDate())
            snapshots().publish (build());
    }

    void freeRetired() { snapshots().freeRetired(); }

    void forget()
    {
        const std::lock_guard lock (publishing);
        snapshots().clear();
        madeAny = false;
    }

    struct Made
    {
        bool working = false;
        const CompoundModule* root = nullptr;
        uint32_t showLoads = 0, edits = 0;
        std::string currentShow;
        std::vector<std::string> shows;
    } made;
    bool madeAny = false;
    std::mutex publishing;
};

SnapshotPublisher& snapshotPublisher()
{
    static SnapshotPublisher p;
    return p;
}

// ---- Calls waiting for the message thread ------------------------------------------------------

struct HostCall
{
    enum Kind : uint8_t
    {
        attach,
        tempo,
        volume,
        loadShow,
        loadPreset,
        freeze,
        unfreeze
    };

    explicit HostCall (Kind k = attach) : kind (k) {}

    Kind kind;
    float value = 0.0f;
    void* pointer = nullptr;
    bool hasFirst = false, hasSecond = false;
    char first[kMaxNameBytes + 1] {};
    char second[kMaxNameBytes + 1] {};
};

// Copies a text of at most kMaxNameBytes bytes; false (nothing copied) for null or a longer text.
bool copyHostName (const char* text, char (&to)[kMaxNameBytes + 1])
{
    if (text == nullptr)
        return false;
    const size_t length = strnlen (text, kMaxNameBytes + 1);
    if (length > (size_t) kMaxNameBytes)
        return false;
    std::memcpy (to, text, length);
    to[length] = '\0';
    return true;
}

// A bounded queue for several threads on each side without locks (each cell's sequence number says
// whose turn it is): a full queue refuses, an empty one answers nothing, neither waits.
class HostCallQueue
{
public:
    HostCallQueue()
    {
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    bool push (const HostCall& call)
    {
        auto position = head.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = cells[position % cells.size()];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = (intptr_t) sequence - (intptr_t) position;
            if (difference == 0)
            {
                if (head.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.call = call;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
                return false;
            else
                position = head.load (std::memory_order_relaxed);
        }
    }

    bool pop (HostCall& call)
    {
        auto position = tail.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = cells[position % cells.size()];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = (intptr_t) sequence - (intptr_t) (position + 1);
            if (difference == 0)
            {
                if (tail.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    call = cell.call;
                    cell.sequence.store (position + cells.size(), std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
                return false;
            else
                position = tail.load (std::memory_order_relaxed);
        }
    }

private:
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        HostCall call;
    };
    std::array<Cell, controller_host::kCallsWaiting> cells;
    alignas (64) std::atomic<size_t> head { 0 };
    alignas (64) std::atomic<size_t> tail { 0 };
};

HostCallQueue hostCallsWaiting;

// The value of the last tempo (or volume) call queued while it still waits; NaN when none does.
struct WaitingHostValue
{
    bool isWaiting (float v) const { return value.load() == v; }
    void queued (float v) { value.store (v); }
    void taken (float v) { value.compare_exchange_strong (v, kNoHostValue); }
    std::atomic<float> value { kNoHostValue };
};
WaitingHostValue waitingHostTempo, waitingHostVolume;

std::atomic<bool> engineWorking { false };     // between started() and stopped()
std::atomic<void*> hostControllerPointer { nullptr };
std::atomic<int> hostHardwareSerial { 0 };   // the driver's, as the last background pass read it
bool carryingOutHostCalls = false;                // message thread

// The driver of the working instance; null without one (no driver is started from here).
DmxHandler* workingDriver()
{
    return vstApiTopModule != nullptr ? DmxHandler::running() : nullptr;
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

// A call's work, on the message thread.
void carryOutHostCall (const HostCall& call)
{
    switch (call.kind)
    {
        case HostCall::attach:
        {
            dmxGlobals.runningInKLS = true;
            hostControllerPointer.store (call.pointer);
            auto* shows = ShowManager::getInstance();
            shows->scanShowNames();
            oscillatorClock.useSyncToClock = false;
            break;
        }
        case HostCall::tempo:
        {
            waitingHostTempo.taken (call.value);
            auto* root = vstApiTopModule;
            if (root == nullptr || root->hostInfo == nullptr || (double) call.value == root->hostInfo->tempo)
                return;
            root->hostInfo->tempo = call.value;
            root->hostInfo->notify (obsGeneric);
            break;
        }
        case HostCall::volume:
            waitingHostVolume.taken (call.value);
            if (vstVolParam != nullptr)
                vstVolParam->setVal (call.value, obsValueChanged);
            break;
        case HostCall::loadShow:
        {
            runPassOnThisThread();
            bool failed = false;
            ShowManager::getInstance()->loadShow (call.first, failed, false);
            break;
        }
        case HostCall::loadPreset:
        {
            runPassOnThisThread();
            dmxGlobals.dmxCrossfadeTime = call.value;
            auto* shows = ShowManager::getInstance();
            if (call.hasFirst)
                shows->selectBankNamed (call.first);
            if (call.hasSecond)
                shows->loadPresetNamed (call.second);
            break;
        }
        case HostCall::freeze:
        case HostCall::unfreeze:
            if (auto* driver = workingDriver())
                driver->outputFrozen = call.kind == HostCall::freeze;
            break;
    }
}

void carryOutWaitingHostCalls()
{
    if (carryingOutHostCalls)
        return;
    carryingOutHostCalls = true;
    HostCall call;
    while (hostCallsWaiting.pop (call))
    {
        carryOutHostCall (call);
        snapshotPublisher().publishIfChanged();
    }
    carryingOutHostCalls = false;
}

void discardWaitingHostCalls()
{
    HostCall call;
    while (hostCallsWaiting.pop (call))
    {
    }
    waitingHostTempo.value = kNoHostValue;
    waitingHostVolume.value = kNoHostValue;
}

bool callerIsMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager();
}

// Carries the call out at once on the message thread (after those still waiting), else queues it.
void submitHostCall (const HostCall& call, WaitingHostValue* repeated = nullptr)
{
    if (! engineWorking.load())
        return;
    if (callerIsMessageThread())
    {
        carryOutWaitingHostCalls();
        carryOutHostCall (call);
        snapshotPublisher().publishIfChanged();
        return;
    }
    if (repeated != nullptr)
    {
        if (repeated->isWaiting (call.value))
            return;
        repeated->queued (call.value);
    }
    hostCallsWaiting.push (call);
}
} // namespace

namespace controller_host
{
void started()
{
    discardWaitingHostCalls();
    engineWorking.store (true);
    snapshotPublisher().publish();
}

void backgroundPass()
{
    carryOutWaitingHostCalls();
    auto& p = snapshotPublisher();
    p.publishIfChanged();
    p.freeRetired();
    auto* driver = workingDriver();
    hostHardwareSerial.store (driver != nullptr ? (int) driver->connectedSerial.load() : 0);
}

void stopped()
{
    engineWorking.store (false);
    discardWaitingHostCalls();
    hostHardwareSerial.store (0);
    snapshotPublisher().publish();
}

void* controller()
{
    return hostControllerPointer.load();
}

void reset()
{
    engineWorking.store (false);
    discardWaitingHostCalls();
    hostControllerPointer.store (nullptr);
    hostHardwareSerial.store (0);
    snapshotPublisher().forget();
}
} // namespace controller_host

extern "C"
{
void lumorSetLumorCtrlApi (void* controller)
{
    HostCall call (HostCall::attach);
    call.pointer = controller;
    submitHostCall (call);
}

void lumorSetTempo (float bpm)
{
    if (! std::isfinite (bpm) || bpm < kMinTempo || bpm > kMaxTempo)
        return;
    HostCall call (HostCall::tempo);
    call.value = bpm;
    submitHostCall (call, &waitingHostTempo);
}

void lumorSetVolume (float value)
{
    if (std::isnan (value))
        return;
    HostCall call (HostCall::volume);
    call.value = value;
    submitHostCall (call, &waitingHostVolume);
}

int lumorGetHwSerial()
{
    return hostHardwareSerial.load();
}

int lumorGetNumShows()
{
    const HostSnapshotReading s;
    return (int) s->shows.size();
}

const char* lumorGetLoadedShow()
{
    const HostSnapshotReading s;
    return s->loadedShowName();
}

const char* lumorGetShowName (int index)
{
    const HostSnapshotReading s;
    return s->entry (s->shows, 0, s->shows.size(), index);
}

void lumorLoadShow (const char* name)
{
    HostCall call (HostCall::loadShow);
    if (copyHostName (name, call.first))
        submitHostCall (call);
}

int lumorGetNumBanks()
{
    const HostSnapshotReading s;
    return (int) s->banks.size();
}

const char* lumorGetBankName (int index)
{
    const HostSnapshotReading s;
    return index >= 0 && (size_t) index < s->banks.size() ? s->at (s->banks[(size_t) index].name) : nullptr;
}

int lumorGetNumPresets (const char* bank)
{
    const HostSnapshotReading s;
    const auto* b = s->bankNamed (bank);
    return b != nullptr ? (int) b->presetCount : 0;
}

const char* lumorGetPresetName (const char* bank, int index)
{
    const HostSnapshotReading s;
    const auto* b = s->bankNamed (bank);
    return b != nullptr ? s->entry (s->presets, b->firstPreset, b->presetCount, index) : nullptr;
}

void lumorLoadPreset (const char* bank, const char* preset, float seconds)
{
    HostCall call (HostCall::loadPreset);
    call.value = crossfadeSeconds (seconds);
    call.hasFirst = copyHostName (bank, call.first);
    call.hasSecond = copyHostName (preset, call.second);
    submitHostCall (call);
}

void lumorFreezeOutput()
{
    submitHostCall (HostCall (HostCall::freeze));
}

void lumorUnfreezeOutput()
{
    submitHostCall (HostCall (HostCall::unfreeze));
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
