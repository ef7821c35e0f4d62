#include "services/ControllerHostApi.h"

#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/files/PathAccess.h"
#include "framework/files/PublicDir.h"
#include "framework/graph/HostInfo.h"
#include "framework/threads/PublishedCopies.h"
#include "framework/threads/ReaderPhases.h"
#include "framework/threads/Snapshot.h"
#include "framework/presets/ShowManager.h"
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
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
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
    std::vector<Bank> banks;
    std::vector<uint32_t> presets; // every bank's presets, bank after bank
};

// What the getters answer. The empty snapshot (before the first one is published): "Default Show",
// no banks. The list of shows is published on its own (below).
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
        const auto* shows = showinst;
        const auto* root = theRoot();
        return madeAny && made.working == (vstApiTopModule != nullptr) && made.root == root
               && (root == nullptr || (made.showLoads == root->showLoads && made.edits == root->presetListEdits))
               && made.currentShow == (shows != nullptr ? shows->currentShowName : noName);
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
        madeAny = true;

        s->loadedShow = s->add (made.currentShow.empty() ? std::string (ShowManager::kDefaultShow) : made.currentShow);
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
    bool reload = false; // a show load that loads its show even when it is the current one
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

    // How many calls were queued (some perhaps still being copied in) and not yet taken.
    size_t size() const
    {
        const auto tailNow = tail.load (std::memory_order_acquire);
        return head.load (std::memory_order_acquire) - tailNow;
    }

    // How many calls, from the next one on, are wholly in (a caller may still be copying the one
    // after them). Only for the one thread that takes calls.
    size_t readyCount() const
    {
        const auto tailNow = tail.load (std::memory_order_relaxed);
        const auto headNow = head.load (std::memory_order_acquire);
        size_t ready = 0;
        for (auto position = tailNow; position != headNow; ++position, ++ready)
            if (cells[position % cells.size()].sequence.load (std::memory_order_acquire) != position + 1)
                break;
        return ready;
    }

    // The call pop would take next, left in place. Only for the one thread that takes calls.
    bool peek (HostCall& call) const
    {
        const auto position = tail.load (std::memory_order_relaxed);
        const auto& cell = cells[position % cells.size()];
        if (cell.sequence.load (std::memory_order_acquire) != position + 1)
            return false;
        call = cell.call;
        return true;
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

// The latest tempo (or volume) a host asked for that the message thread has not applied yet; NaN
// when none waits. Never queued: each call replaces the value, so the last one always arrives.
struct LatestHostValue
{
    void set (float v) { value.store (v); }
    bool take (float& v)
    {
        v = value.exchange (kNoHostValue);
        return ! std::isnan (v);
    }
    void clear() { value.store (kNoHostValue); }
    std::atomic<float> value { kNoHostValue };
};
LatestHostValue latestHostTempo, latestHostVolume;

// Calls refused by a full queue: since the last pass, and in all.
std::atomic<uint32_t> droppedSincePass { 0 };
std::atomic<uint64_t> droppedInAll { 0 };
bool droppingReported = false; // message thread: the current burst of drops has been told

std::atomic<bool> engineWorking { false };     // between started() and stopped()

// The setter calls under way. Each counts itself in before it looks whether an engine works; the
// engine's end clears the flag and then waits for the calls counted before it
// (framework/threads/ReaderPhases.h), so no call it let in is still at work once it goes on, while calls
// that keep coming never hold it. Each call counted is short (a copy into the queue, a value stored;
// an attach lists the folders after it has left the count), or one the message thread carries out
// at once.
constinit ReaderPhases setterPhases;

class SetterCall
{
public:
    SetterCall() = default;
    SetterCall (const SetterCall&) = delete;
    SetterCall& operator= (const SetterCall&) = delete;

    bool engineWorks() const { return engineWorking.load(); }

private:
    ReaderPhases::Reading reading { setterPhases };
};

std::atomic<void*> hostControllerPointer { nullptr };
std::atomic<int> hostHardwareSerial { 0 };   // the driver's, as the last background pass read it
bool carryingOutHostCalls = false;                // message thread

// A thread a host runs audio on: it made a process call of the processor in the current audio
// session. A session ends whenever the host prepares or releases the processor and whenever an engine
// starts or stops, so a thread that once processed (an offline bounce on the host's own thread, a
// process call of an earlier instance) is an ordinary thread again afterwards.
std::atomic<uint32_t> audioSession { 1 };
[[gnu::tls_model ("initial-exec")]] thread_local uint32_t audioSessionMarked = 0;

bool onAudioThread() noexcept
{
    return audioSessionMarked == audioSession.load();
}

// ---- The show list of the last attach ----------------------------------------------------------

// Published by the thread that attaches, read by the show getters on any thread; a replaced list is
// freed once no getter call is under way (framework/threads/Snapshot.h).
struct AttachedShows : Snapshot
{
    std::vector<std::string> names;
};
AttachedShows noAttachYet;
std::atomic<AttachedShows*> attachedShows { &noAttachYet };
std::mutex attaching; // threads that attach at once, among themselves

// The public folder the list was read from, and its count of folders seen then (under the lock).
struct ListedFolder
{
    std::weak_ptr<const PublicFolder> folder;
    uint32_t foldersSeen = 0;

    bool isNow (const std::shared_ptr<const PublicFolder>& now) const
    {
        return ! folder.owner_before (now) && ! now.owner_before (folder) && ! folder.expired()
               && now->foldersSeen() == foldersSeen;
    }
};
ListedFolder listedFolder;

// The lists replaced last, kept (under the lock) so that a name a host took stays valid until its
// list has been replaced twice.
std::array<AttachedShows*, 2> replacedShows {};

void keepReplacedShows (AttachedShows* replaced)
{
    if (replaced == &noAttachYet)
        return;
    Snapshot::retire (replacedShows.back());
    std::move_backward (replacedShows.begin(), replacedShows.end() - 1, replacedShows.end());
    replacedShows.front() = replaced;
}

// Lists the show folders and publishes them, where they differ from the list published last. The
// listing is made under the lock: of two attaches, the one that lists later publishes later, so the
// list that stays is never older than another one published.
void publishShowFoldersLocked()
{
    const auto folder = installDir.folder();
    auto names = ShowManager::listShowFolders();
    listedFolder = { folder, folder->foldersSeen() };
    auto* current = attachedShows.load();
    if (current != &noAttachYet && current->names == names)
        return;
    auto* list = new AttachedShows();
    list->names = std::move (names);
    attachedShows.store (list);
    keepReplacedShows (current);
}

void publishShowFolders()
{
    const std::lock_guard<std::mutex> lock (attaching);
    publishShowFoldersLocked();
}

// Once a host has attached, the list follows the folder at the public folder's path: when that is
// another than the one listed (replaced, removed, or made again), the shows at the path are listed
// again, so that the next attach answers them even where it is carried out later (an attach on a
// thread the host runs audio on). Message thread; the folder itself is compared with its path by
// the engine's folder checks.
void followShowFolders()
{
    const std::lock_guard<std::mutex> lock (attaching);
    if (attachedShows.load() != &noAttachYet && ! listedFolder.isNow (installDir.folder()))
        publishShowFoldersLocked();
}

void forgetShowFolders()
{
    const std::lock_guard<std::mutex> lock (attaching);
    listedFolder = {};
    keepReplacedShows (attachedShows.exchange (&noAttachYet));
    for (auto*& kept : replacedShows)
        Snapshot::retire (std::exchange (kept, nullptr));
}

// The show manager (message thread) switches only to shows of the last attach's list.
void adoptAttachedShows()
{
    const SnapshotReading reading;
    const auto* list = attachedShows.load();
    if (list == &noAttachYet)
        return;
    auto* shows = ShowManager::getInstance();
    if (shows->showNames != list->names)
        shows->showNames = list->names;
}

// Attach: what the getters answer and the flags the engine reads. Lists a folder: never on a thread
// a host runs audio on.
void markAttached (void* controller)
{
    dmxGlobals.runningInKLS = true;
    hostControllerPointer.store (controller);
    oscillatorClock.useSyncToClock = false;
}

void attach (void* controller)
{
    markAttached (controller);
    publishShowFolders();
}

// ---- Carrying the calls out (message thread) ---------------------------------------------------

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

void applyTempo (float bpm)
{
    auto* root = vstApiTopModule;
    if (root == nullptr || root->hostInfo == nullptr || (double) bpm == root->hostInfo->tempo)
        return;
    root->hostInfo->tempo = bpm;
    root->hostInfo->notify (obsGeneric);
}

void applyLatestValues()
{
    float v = 0.0f;
    if (latestHostTempo.take (v))
        applyTempo (v);
    if (latestHostVolume.take (v) && vstVolParam != nullptr)
        vstVolParam->setVal (v, obsValueChanged);
}

// A show load that finds no show of that name (one never listed, or one whose folder has gone
// since the list was made, as when the public folder was replaced) loads nothing and says so in
// the status text; the show loaded stays.
bool showIsThere (const std::string& name)
{
    if (name == ShowManager::kDefaultShow)
        return true;
    if (! ShowManager::getInstance()->lists (name))
        return false;
    const OwnedFd folder (path_access::open (ShowManager::showFolder (name), O_PATH | O_DIRECTORY));
    return folder.valid();
}

void tellShowNotFound (const std::string& name)
{
    if (vstApiTopModule == nullptr || vstApiTopModule->errorParam == nullptr)
        return;
    vstApiTopModule->errorParam->setValueX ("Timeout:Show \"" + path_access::printableName (name) + "\" not found in "
                                                + getPublicDir() + "Shows: nothing loaded",
                                            true);
}

// A queued call's work.
void carryOutHostCall (const HostCall& call)
{
    switch (call.kind)
    {
        case HostCall::attach:
            attach (call.pointer);
            adoptAttachedShows();
            break;
        case HostCall::loadShow:
        {
            runPassOnThisThread();
            adoptAttachedShows();
            if (! showIsThere (call.first))
            {
                tellShowNotFound (call.first);
                break;
            }
            bool failed = false;
            ShowManager::getInstance()->loadShow (call.first, failed, call.reload);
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

bool isLoad (const HostCall& call)
{
    return call.kind == HostCall::loadShow || call.kind == HostCall::loadPreset;
}

// Whether the show load next, carried out right after the show load call, leaves nothing of it: it
// loads the same show, or another that loads once call has switched (the first load then only
// makes the second reload its show when that is the current one).
bool replacesShowLoad (const HostCall& next, const HostCall& call)
{
    if (next.kind != HostCall::loadShow)
        return false;
    adoptAttachedShows();
    return std::strcmp (next.first, call.first) == 0 || ShowManager::getInstance()->lists (next.first);
}

// Whether the show load switches shows when it is carried out.
bool switchesShow (const HostCall& call)
{
    adoptAttachedShows();
    const auto* shows = ShowManager::getInstance();
    return shows->lists (call.first) && (call.reload || shows->currentShowName != call.first);
}

// Carries out the calls that wait at its start, no more (callers that keep calling cannot hold the
// message thread here), then the latest tempo and volume. A show load that the next waiting call
// replaces is passed over (the next one reloads in its place where it would have switched): a host
// that switches shows faster than they load costs one load per pass. Each load is completed (its
// preset applied) before the next call, and then told to loadDone, so that what depends on the
// show follows each load however many wait.
void carryOutWaitingHostCalls (const std::function<void()>& loadDone = {})
{
    if (carryingOutHostCalls)
        return;
    carryingOutHostCalls = true;
    HostCall call, next;
    bool reloadNext = false;
    // Only the calls wholly in: the one after each of them is then there to tell whether it replaces it.
    for (auto n = hostCallsWaiting.readyCount(); n > 0 && engineWorking.load() && hostCallsWaiting.pop (call); --n)
    {
        call.reload = std::exchange (reloadNext, false) && call.kind == HostCall::loadShow;
        if (call.kind == HostCall::loadShow && n > 1 && hostCallsWaiting.peek (next) && replacesShowLoad (next, call))
        {
            reloadNext = switchesShow (call);
            continue;
        }
        carryOutHostCall (call);
        if (isLoad (call))
            runPassOnThisThread();
        snapshotPublisher().publishIfChanged();
        if (isLoad (call) && loadDone)
            loadDone();
    }
    if (engineWorking.load())
        applyLatestValues();
    carryingOutHostCalls = false;
}

// Waits for the setter calls under way (not for those that keep coming), then empties the queue.
void discardWaitingHostCalls()
{
    setterPhases.waitForReadersInside();
    HostCall call;
    for (auto n = hostCallsWaiting.size(); n > 0 && hostCallsWaiting.pop (call); --n)
    {
    }
    latestHostTempo.clear();
    latestHostVolume.clear();
}

// Tells the user once per burst of calls the full queue refused (a host calling faster than the
// message thread carries out).
void reportDroppedCalls()
{
    const auto dropped = droppedSincePass.exchange (0);
    if (dropped == 0)
    {
        droppingReported = false;
        return;
    }
    if (droppingReported || vstApiTopModule == nullptr || vstApiTopModule->errorParam == nullptr)
        return;
    droppingReported = true;
    vstApiTopModule->errorParam->setValueX ("Timeout:Controlling host too fast: " + juce::String (dropped)
                                                + (dropped == 1 ? " call" : " calls") + " dropped",
                                            false);
}

bool callerIsMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager();
}

// Carries the call out at once on the message thread (after those still waiting), else queues it.
void submitHostCall (const HostCall& call)
{
    const SetterCall counted;
    if (! counted.engineWorks())
        return;
    if (callerIsMessageThread())
    {
        carryOutWaitingHostCalls();
        carryOutHostCall (call);
        snapshotPublisher().publishIfChanged();
        return;
    }
    if (! hostCallsWaiting.push (call))
    {
        droppedSincePass.fetch_add (1);
        droppedInAll.fetch_add (1);
    }
}

// Keeps the value as the latest; on the message thread it is applied at once (after the calls
// still waiting).
void submitLatest (LatestHostValue& latest, float value)
{
    const SetterCall counted;
    if (! counted.engineWorks())
        return;
    latest.set (value);
    if (callerIsMessageThread())
    {
        carryOutWaitingHostCalls();
        applyLatestValues();
    }
}
} // namespace

namespace controller_host
{
void started()
{
    endAudioSession();
    discardWaitingHostCalls();
    engineWorking.store (true);
    snapshotPublisher().publish();
}

void backgroundPass (const std::function<void()>& loadDone)
{
    followShowFolders();
    adoptAttachedShows();
    carryOutWaitingHostCalls (loadDone);
    reportDroppedCalls();
    auto& p = snapshotPublisher();
    p.publishIfChanged();
    p.freeRetired();
    auto* driver = workingDriver();
    hostHardwareSerial.store (driver != nullptr ? (int) driver->connectedSerial.load() : 0);
}

void stopped()
{
    engineWorking.store (false);
    endAudioSession();
    discardWaitingHostCalls();
    hostHardwareSerial.store (0);
    snapshotPublisher().publish();
}

void markAudioThread() noexcept
{
    audioSessionMarked = audioSession.load();
}

void endAudioSession() noexcept
{
    // Skips 0, the mark of a thread that never processed.
    if (audioSession.fetch_add (1) + 1 == 0)
        audioSession.fetch_add (1);
}

uint64_t droppedCalls()
{
    return droppedInAll.load();
}

void* controller()
{
    return hostControllerPointer.load();
}

void reset()
{
    engineWorking.store (false);
    endAudioSession();
    discardWaitingHostCalls();
    droppedSincePass.store (0);
    droppedInAll.store (0);
    droppingReported = false;
    hostControllerPointer.store (nullptr);
    hostHardwareSerial.store (0);
    forgetShowFolders();
    snapshotPublisher().forget();
}
} // namespace controller_host

extern "C"
{
void lumorSetLumorCtrlApi (void* controller)
{
    HostCall call (HostCall::attach);
    call.pointer = controller;
    if (onAudioThread() || callerIsMessageThread())
    {
        submitHostCall (call); // queued on a thread a host runs audio on, at once on the message thread
        return;
    }
    {
        const SetterCall counted;
        if (! counted.engineWorks())
            return;
        markAttached (controller);
    }
    // Listed outside the setters' count, which a close waits for: attaches waiting for one another
    // at the list's lock never hold it. The show manager takes the list before its next switch.
    publishShowFolders();
}

void lumorSetTempo (float bpm)
{
    if (std::isfinite (bpm) && bpm >= kMinTempo && bpm <= kMaxTempo)
        submitLatest (latestHostTempo, bpm);
}

void lumorSetVolume (float value)
{
    if (! std::isnan (value))
        submitLatest (latestHostVolume, value);
}

int lumorGetHwSerial()
{
    return hostHardwareSerial.load();
}

int lumorGetNumShows()
{
    const SnapshotReading reading;
    return (int) attachedShows.load()->names.size();
}

const char* lumorGetLoadedShow()
{
    const HostSnapshotReading s;
    return s->loadedShowName();
}

const char* lumorGetShowName (int index)
{
    const SnapshotReading reading;
    const auto& names = attachedShows.load()->names;
    return index >= 0 && (size_t) index < names.size() ? names[(size_t) index].c_str() : nullptr;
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
