/*
 * Plays a lighting macro script in time with the host. The background pass loads the macro set and
 * builds the channel index; the tick counts down the top macro's wait and executes the commands
 * that are due. Sets change hands through two atomic slots: offered carries a new one to the audio
 * thread, and returned carries the old one back, so the audio thread does not delete it.
 * updateParams watches the Go mode, and a change empties the stack and asks for a reload, so
 * playing resumes only once a fresh set has been taken.
 */
#include "lighting/DmxScript.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const char* const playModes[] = { "OFF", "Once", "Loop" };
constexpr int modeOff = 0, modeLoop = 2;
constexpr float byteToUnit = 0.003921569f;   // 1 / 255

// A juce text and a byte text are the same (without allocating).
bool sameText (const juce::String& a, std::string_view b) noexcept
{
    const char* s = a.getCharPointer().getAddress();
    // A zero byte in b is refused before s moves on; matching it would carry s past a's
    // terminator.
    for (const char c : b)
        if (c == 0 || *s++ != c)
            return false;
    return *s == 0;
}

// colour: the middle entry of the first run of entries with the label; gobo: the first one. A list
// without the label is left alone.
void selectLabel (ADspParam* p, const std::string& label, bool middle) noexcept
{
    auto* e = dynamic_cast<EnumParam*> (p);
    if (e == nullptr)
        return;
    const int n = e->entries.size();
    int first = 0;
    while (first < n && ! sameText (e->entries.getReference (first), label))
        ++first;
    if (first == n)
        return;
    int last = first;
    while (last + 1 < n && sameText (e->entries.getReference (last + 1), label))
        ++last;
    // For a run at entries 4 to 7 the middle is 4 + 3 / 2 = 5, rounded down.
    e->setEnumVal (middle ? first + (last - first) / 2 : first, obsValueChanged);
}

// A host tempo below one beat a minute counts as none.
bool usableTempo (double t) noexcept
{
    return t >= 1.0;
}
} // namespace

//==============================================================================
bool DmxMacroStack::push (const DmxMacro& m) noexcept
{
    if (count == maxDepth)
        return false;
    macros[(size_t) count++] = m;
    return true;
}

// Hands out the next command due in this tick, or null when the tick is over. Run commands are
// resolved here by pushing the called macro, whose commands then follow in the same tick.
const DmxCommand* DmxMacroStack::getCmd() noexcept
{
    while (count > 0)
    {
        DmxMacro& m = top();
        const DmxCommand* taken = nullptr;
        if (m.wait <= 0 && m.nextCommand < m.commandCount())
        {
            taken = &m.file->commands[(size_t) m.nextCommand];
            // callsLeft limits the calls in one tick, since macros that call each other without a
            // wait would keep this loop going forever. nextCommand has not moved yet, so the same
            // run command is tried again in the next tick.
            if (taken->code == MacroCode::run && callsLeft-- <= 0)
                return nullptr;
            ++m.nextCommand;
            if (m.loop && m.nextCommand >= m.commandCount())
                m.nextCommand = 0;
            // The wait is added to what is left, which can be negative: at -156 samples, a wait of
            // 22050 becomes 21894. Overshoot from the block length therefore does not add up.
            if (taken->code == MacroCode::wait)
                m.wait = saturatedInt (std::trunc ((float) m.wait + (float) taken->time.samples (m.tempo, m.sampleRate)));
        }
        // A called macro that is done leaves before the macro it runs last is pushed, so such a
        // chain does not deepen the stack. m is not used after this; taken points into the set and
        // stays valid.
        if (m.finished() && count > 1)
            pop();
        if (taken == nullptr || taken->code == MacroCode::wait)
            return nullptr;
        if (taken->code != MacroCode::run)
            return taken;

        DmxMacro called;
        called.sampleRate = sampleRate;
        called.tempo = tempo;
        if (set != nullptr && taken->called >= 0 && taken->called < (int) set->files.size())
        {
            called.file = &set->files[(size_t) taken->called];
            called.hasWait = called.file->hasWait;
        }
        if (! push (called))
            return nullptr;
    }
    return nullptr;
}

//==============================================================================
DmxScript::DmxScript (int32_t, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (kModuleId, moduleName, rate, p), channelIndex (new DmxChannelIndex())
{
    className = helpKey = "DmxScript";
    scriptParam = new StringParam (this, "Script", {}, false);
    addParam (scriptParam);
    goParam = new EnumParam (this, "Go", playModes, (int) std::size (playModes));
    addParam (goParam);
    executingParam = new StringParam (this, "Executing", {}, false);
    addParam (executingParam);
    stack.sampleRate = (int) rate;
    if (auto* clock = getParamClock())
        clock->addObserver (this);
    reset();
}

DmxScript::~DmxScript()
{
    if (auto* clock = getParamClock())
        clock->removeObserver (this);
    // A set sits in just one of offered, returned and playing at a time, so none is deleted twice.
    delete offered.load();
    delete returned.load();
    delete playing;
    delete channelIndex.load();
}

juce::File DmxScript::scriptsFolder()
{
    // juce::File expects an absolute path, so anything else gives an empty File.
    const auto dir = getPublicDir() + "DmxScripts";
    return installDir.isNotEmpty() && juce::File::isAbsolutePath (dir) ? juce::File (dir) : juce::File();
}

//==============================================================================
void DmxScript::setSampleRate (long rate)
{
    ADspModule::setSampleRate (rate);
    stack.sampleRate = (int) rate;
    for (int i = 0; i < stack.size(); ++i)
    {
        auto& m = stack[i];
        // Waits are counted in samples: 1000 left at 44100 Hz become 2000 at 88200 Hz.
        if (m.wait > 0 && m.sampleRate > 0)
            m.wait = saturatedInt ((double) m.wait * (double) rate / (double) m.sampleRate);
        m.sampleRate = (int) rate;
    }
}

void DmxScript::updateParams (int)
{
    auto* root = getRoot();
    const double hostTempo = root != nullptr && root->hostInfo != nullptr ? root->hostInfo->tempo : 0.0;
    if (usableTempo (hostTempo))
    {
        const float t = std::trunc ((float) hostTempo);
        stack.tempo = t;
        for (int i = 0; i < stack.size(); ++i)
        {
            auto& m = stack[i];
            // Keeps the remaining beats: 24000 samples at tempo 120 become 12000 at 240. Without a
            // usable host tempo this is skipped, and macros already on the stack keep the tempo
            // they have.
            if (m.wait > 0)
                m.wait = saturatedInt (std::trunc ((float) m.wait * m.tempo / t));
            m.tempo = t;
        }
    }
    else
        stack.tempo = 120.0f;

    const int chosen = goParam->indexOfValue (goParam->getModulatedVal (0));
    if (chosen != mode)
    {
        // Choosing a mode restarts the script: the background pass reads it again.
        mode = chosen;
        stack.clear();
        reloadWanted = true;
    }
}

void DmxScript::backgroundTasks()
{
    Snapshot::retire (returned.exchange (nullptr));
    if (runEnded.exchange (false))
        executingParam->setValueX ("stopped", false);

    // Cleared before the load, so a request that arrives during it is kept for the next pass.
    const bool asked = reloadWanted.exchange (false);
    if (asked || goParam->indexOfValue (goParam->getModulatedVal (0)) != modeOff)
        refreshChannelIndex();
    const auto script = scriptParam->text.toStdString();
    if (! asked && script == lastLoadedName)
        return;
    lastLoadedName = script;
    auto* set = MacroSet::load (script, scriptsFolder());
    // A set with a problem is reported but still offered, and replaces the one playing.
    if (set->problem != MacroSet::Problem::none)
        if (auto* root = getRoot(); root != nullptr && root->errorParam != nullptr)
            root->errorParam->setValueX (set->statusText(), true);
    // An offer the audio thread never took is replaced.
    delete offered.exchange (set);
}

void DmxScript::refreshChannelIndex()
{
    auto fresh = DmxChannelIndex::build (getRoot());
    if (*fresh == *channelIndex.load())
        return;
    // A tick that loaded the old index keeps it until the tick ends.
    Snapshot::retire (channelIndex.exchange (fresh.release()));
}

void DmxScript::takeOfferedSet()
{
    // The set played before goes back first; until the pass has taken it, a new offer waits.
    if (returned.load (std::memory_order_acquire) != nullptr)
        return;
    auto* set = offered.exchange (nullptr, std::memory_order_acq_rel);
    if (set == nullptr)
        return;
    // Only this function fills returned, so the slot is still empty after the check above and no
    // set is lost.
    returned.store (playing, std::memory_order_release);
    playing = set;

    stack.clear();
    stack.set = set;
    currentZone = {};
    DmxMacro bottom;
    // Relies on each loaded set holding at least one file, even when its load had a problem.
    bottom.file = &set->files.front();
    bottom.hasWait = bottom.file->hasWait;
    bottom.sampleRate = (int) sampleRate;
    bottom.tempo = stack.tempo;
    // A loop needs a wait: without one, getCmd would wrap to the first command again and again and
    // the tick would never end.
    bottom.loop = bottom.hasWait && mode == modeLoop;
    bottom.syncToBar = true;
    stack.push (bottom);
}

void DmxScript::waitForNextBar (DmxMacro& m)
{
    auto* root = getRoot();
    const HostInfo* host = root != nullptr ? root->hostInfo : nullptr;
    double position = 0.0;
    if (host != nullptr)
    {
        double beats = host->ppqPosition;
        if (beats <= -1.0)
            position = host->samplePosition;
        else
        {
            // Moves the host's bar start down to a multiple of the bar length. With a bar start at
            // 10, length 4 and beat 11, this gives 8 + 1 = 9, still one beat into the bar.
            if (host->lastBarStart != -1.0 && host->barLength > 0.0)
                beats = std::trunc (host->lastBarStart / host->barLength) * host->barLength
                        + std::fmod (beats - host->lastBarStart, host->barLength);
            const double tempo = usableTempo (host->tempo) ? host->tempo : 120.0;
            position = (double) (float) root->sampleRate * beats / (tempo / 60.0);
        }
    }
    const double bar = (double) ((float) m.sampleRate * (60.0f / m.tempo) * 4.0f);
    // Written as a negation so that a NaN bar is caught too; fmod needs a positive bar and a
    // finite position.
    if (! (bar > 0.0) || ! std::isfinite (position))
        return;
    // Before the start (a count-in) the next boundary is still ahead, not a bar and more away.
    double into = std::fmod (position, bar);
    // At -24000 samples with a bar of 96000, into becomes 72000, which leaves a wait of 24000.
    if (into < 0.0)
        into += bar;
    m.wait = saturatedInt ((double) m.wait + bar - into);
}

void DmxScript::endRun()
{
    // Both mode and the parameter go to OFF, so updateParams sees no new choice and does not
    // restart the script.
    mode = modeOff;
    goParam->setVal (goParam->valueOfIndex (modeOff), obsValueChanged);
    runEnded = true;
}

void DmxScript::tick (int n)
{
    // Done before the mode check, so sets keep changing hands while the script is off.
    takeOfferedSet();
    if (mode == modeOff || mode < 0 || stack.empty())
        return;
    while (stack.top().finished())
    {
        if (stack.size() == 1)
        {
            endRun();
            return;
        }
        stack.pop();
    }

    DmxMacro& m = stack.top();
    if (m.syncToBar)
    {
        m.syncToBar = false;
        waitForNextBar (m);
    }
    // The whole block is taken off first, so a command due anywhere within it runs now: 100
    // samples left and a block of 256 give -156. Only the top macro counts down; its callers stand
    // still.
    m.wait = saturatedInt ((double) m.wait - (double) n);

    stack.beginTick();
    // Opened before the index is loaded, so that an index swapped out meanwhile outlasts the tick.
    const SnapshotReading reading;
    const DmxChannelIndex& channels = *channelIndex.load();
    while (const DmxCommand* c = stack.getCmd())
        execute (*c, channels);
}

//==============================================================================
void DmxScript::execute (const DmxCommand& c, const DmxChannelIndex& channels)
{
    switch (c.code)
    {
        case MacroCode::zone:
            currentZone = c.label;
            break;
        case MacroCode::fade:
        case MacroCode::pan:
        case MacroCode::tilt:
        {
            const char* function = c.code == MacroCode::fade ? "fade" : c.code == MacroCode::pan ? "pan" : "tilt";
            const float v = (float) c.value * byteToUnit;
            channels.findDmxChannelParams (function, c.target, [v] (ADspParam* p) { p->setVal (v, obsValueChanged); });
            break;
        }
        case MacroCode::colour:
        case MacroCode::gobo:
        {
            const bool middle = c.code == MacroCode::colour;
            channels.findDmxChannelParams (middle ? "colour" : "gobo", c.target,
                                           [&c, middle] (ADspParam* p) { selectLabel (p, c.label, middle); });
            break;
        }
        case MacroCode::osc:
        {
            auto* root = getRoot();
            const double hostTempo = root != nullptr && root->hostInfo != nullptr ? root->hostInfo->tempo : 0.0;
            // Takes the host tempo unrounded, while the waits use whole beats a minute.
            const float tempo = hostTempo > 0.0 ? (float) hostTempo : 120.0f;
            const int period = c.time.samples (tempo, (int) sampleRate);
            const auto set = [&] (std::string_view name, float v) {
                if (auto* p = channels.findSupportingParam (name, c.label))
                    p->setVal (v, obsValueChanged);
            };
            set ("OscOn", c.oscOn ? 1.0f : 0.0f);
            set ("OscTiming", 1.0f);
            set ("OscLevel", c.level);
            // The period comes in samples: 24000 at 48000 Hz are set as 500 ms.
            set ("Milliseconds", (float) ((double) period * 1000.0 / sampleRate));
            if (auto* wave = dynamic_cast<EnumParam*> (channels.findSupportingParam ("OscWave", c.label)))
                wave->setEnumVal (c.oscWave, obsValueChanged);
            set ("OscPhase", c.phase);
            break;
        }
        // getCmd deals with both itself, so neither arrives here.
        case MacroCode::run:
        case MacroCode::wait:
            break;
    }
}
