/*
 * Turns button changes into transport state and spreads them by parameter name over the compound.
 * A change enters through changed(), which sets the thread's guard and hands it to react();
 * react() updates the atomic flags, broadcasts with setAllParams() and moves the sample clock.
 * tick() reads those flags for each block and moves the position by the matching step. A flag and
 * its button are separate stores: with the guard set, writing a button no longer updates the flag,
 * so react() writes both.
 */
#include "modules/RecorderTransport.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/GlobalClock.h"
#include "framework/graph/TypedParams.h"
#include "modules/RecorderLabels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Set while one transport's reaction runs on this thread: the parameters it sets itself (its own
// and, through setAllParams, every other transport's) cause no nested reaction. Per thread, so a
// "Stop" from the editor is never dropped because a MIDI-driven reaction runs on the audio thread.
thread_local bool transportChanging = false;

constexpr int kWindFactor = 8;
} // namespace

QrTransport::QrTransport (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    const auto button = [this] (const char* paramName)
    {
        auto* param = new IntegerParam (this, paramName, 0.0f, 1.0f, 0.0f, false);
        addParam (param);
        return param;
    };
    const auto speed = [this] (const char* paramName, float lo, float hi, float defaultValue)
    {
        auto* param = new ADspParam (this, paramName, lo, hi, defaultValue, false, true);
        addParam (param);
        return param;
    };
    addParam (positionParam = new QrTimeParam (this, "Position", 600.0f));
    playParam = button ("Play");
    recordParam = button ("Record");
    goStartParam = button ("GoStart");
    goEndParam = button ("GoEnd");
    ffwdParam = button ("Ffwd");
    rewParam = button ("Rew");
    slowSpeedParam = speed ("SlowSpd", 1.0f, 4.0f, 1.4f);
    fastSpeedParam = speed ("FastSpd", 1.0f, 4.0f, 2.0f);
    speedDelayParam = speed ("SpdDelay", 0.0f, 10.0f, 2.0f);
    stopParam = button ("Stop");
    // Must follow the last addParam(), since only parameters already in the list are observed.
    for (auto* q : params)
        q->addObs (this);
    if (auto* clock = getParamClock())
        clock->addObserver (this);
}

// Undoes the constructor's registrations, so that neither the parameters nor the clock keep a
// pointer to a destroyed observer.
QrTransport::~QrTransport()
{
    for (auto* q : params)
        q->removeObs (this);
    if (auto* clock = getParamClock())
        clock->removeObserver (this);
}

// Only the position goes back. The play, record and wind flags stay, so a running transport counts
// on from 0 at the next tick.
void QrTransport::reset()
{
    position.store (0.0, std::memory_order_relaxed);
}

// Fast forward outranks rewind, and rewind outranks playing and recording. For n = 64 the step is
// +512, -512 or +64. Rewinding from sample 300 would reach -212 and is held at 0. With no flag set
// it returns early and leaves the "Position" parameter alone.
void QrTransport::tick (int n)
{
    double step;
    if (fastForward.load (std::memory_order_relaxed) != 0)
        step = (double) kWindFactor * n;
    else if (rewinding.load (std::memory_order_relaxed) == 0 && playing.load (std::memory_order_relaxed) == 0
             && recording.load (std::memory_order_relaxed) == 0)
        return;
    else
        step = rewinding.load (std::memory_order_relaxed) != 0 ? -(double) kWindFactor * n : (double) n;
    const double at = std::max (0.0, position.load (std::memory_order_relaxed) + step);
    position.store (at, std::memory_order_relaxed);
    // This runs outside the guard, but react() has no branch for "Position", so a notification
    // caused here ends without effect.
    positionParam->setVal ((float) at / (float) sampleRate, obsValueChanged);
}

void QrTransport::setAllParams (const char* paramName, float value)
{
    if (parent == nullptr)
        return;
    // Comparing the byte length first makes the match exact: "Play" cannot match a longer name
    // that merely begins with it.
    const auto length = std::strlen (paramName);
    // By index: a reaction that adds to a list cannot leave the walk on freed storage.
    const auto& modules = parent->modules;
    for (size_t m = 0; m < modules.size(); ++m)
    {
        const auto& moduleParams = modules[m]->params;
        for (size_t i = 0; i < moduleParams.size(); ++i)
        {
            auto* q = moduleParams[i];
            if (q->name.getNumBytesAsUTF8() == length && std::memcmp (q->name.toRawUTF8(), paramName, length) == 0)
                q->setVal (value, obsValueChanged);
        }
    }
}

void QrTransport::moveClockHere()
{
    // The conversion to an unsigned type relies on the position never being negative: tick() stops
    // at 0, and the other writers store 0.
    clockInst->samplePosition = (int64_t) (uint32_t) position.load (std::memory_order_relaxed);
}

void QrTransport::changed (Observable* source, ObsReason reason)
{
    // Without the guard, the values react() writes would come back here as new button presses.
    if (transportChanging || reason != obsValueChanged)
        return;
    auto* param = dynamic_cast<ADspParam*> (source);
    if (param == nullptr)
        return;
    transportChanging = true;
    react (param, param->getUnmodulatedVal());
    // Cleared here rather than in react(), whose early returns would otherwise leave this thread's
    // guard set and block later changes.
    transportChanging = false;
}

// Shared by both wind buttons; the caller picks the flag. Pressing sends "Play" 0 to the compound
// but keeps this transport's own playing flag, which is how the release knows whether to send
// "Play" 1 again. The position is handed over on release in either case, in seconds: sample 96000
// at 48 kHz becomes 2.0.
void QrTransport::wind (std::atomic<int32_t>& flag, float value)
{
    if (recording.load (std::memory_order_relaxed) != 0)
        return;
    const bool isPlaying = playing.load (std::memory_order_relaxed) != 0;
    if (value != 0.0f)
    {
        flag.store (1, std::memory_order_relaxed);
        if (isPlaying)
            setAllParams ("Play", 0.0f);
        return;
    }
    flag.store (0, std::memory_order_relaxed);
    if (isPlaying)
        setAllParams ("Play", 1.0f);
    setAllParams ("Position", (float) (position.load (std::memory_order_relaxed) / sampleRate));
}

void QrTransport::react (ADspParam* source, float value)
{
    if (source == playParam)
    {
        if (value != 0.0f)
        {
            playing.store ((int32_t) value, std::memory_order_relaxed);
            setAllParams ("Play", value);
            moveClockHere();
        }
        else
        {
            // A zero written by "Stop" or by wind() does not get here, because the guard is set
            // then. What arrives is a zero set from elsewhere, and it is turned back into 1.
            playing.store (1, std::memory_order_relaxed);
            playParam->setVal (1.0f, obsValueChanged);
        }
        notify (obsTransportPlay);
    }
    else if (source == recordParam)
    {
        if (value != 0.0f)
        {
            recording.store ((int32_t) value, std::memory_order_relaxed);
            // "Record" goes out before "Play", so the other modules have their record state set by
            // the time they are told to play.
            setAllParams ("Record", value);
            playing.store (1, std::memory_order_relaxed);
            playParam->setVal (1.0f, obsValueChanged);
            setAllParams ("Play", 1.0f);
            moveClockHere();
        }
        else
        {
            recording.store (1, std::memory_order_relaxed);
            recordParam->setVal (1.0f, obsValueChanged);
        }
        notify (obsTransportRecord);
    }
    else if (source == goStartParam)
    {
        lastGoStart = (int32_t) value;
        if (lastGoStart != 1)
            return;
        // Sent as a pulse: the return to 0 makes the next press a change of value again.
        setAllParams ("Rewind", 1.0f);
        setAllParams ("Rewind", 0.0f);
        // Set explicitly because tick() does not refresh the display while the transport stands
        // still.
        positionParam->setVal (0.0f, obsValueChanged);
        position.store (0.0, std::memory_order_relaxed);
        clockInst->samplePosition = 0;
    }
    else if (source == goEndParam)
    {
        lastGoEnd = (int32_t) value;
        if (lastGoEnd == 1)
            setAllParams ("tPos", 100000.0f);
    }
    else if (source == ffwdParam)
        wind (fastForward, value);
    else if (source == rewParam)
        wind (rewinding, value);
    else if (source == slowSpeedParam)
        slowSpeed = value;
    else if (source == fastSpeedParam)
        fastSpeed = value;
    else if (source == speedDelayParam)
        speedDelay = value;
    else if (source == stopParam)
    {
        // The value is not tested, so a change to 0 stops as well. The position is kept, and the
        // next "Play" resumes from it.
        lastStop = (int32_t) value;
        playing.store (0, std::memory_order_relaxed);
        playParam->setVal (0.0f, obsValueChanged);
        recording.store (0, std::memory_order_relaxed);
        recordParam->setVal (0.0f, obsValueChanged);
        setAllParams ("Play", 0.0f);
        setAllParams ("Record", 0.0f);
        notify (obsTransportStop);
    }
}
