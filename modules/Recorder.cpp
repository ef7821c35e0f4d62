/*
 * Records incoming audio into a fixed-length buffer held in memory, the tape, and plays it back
 * forwards or backwards at half to double speed. Parameter changes arrive in changed() and react()
 * turns them into atomics; the process callbacks read these to write the tape through record(),
 * and tick() reads them to play it. Both share one playhead, position, counted in samples. The
 * tape hangs on an atomic pointer: replaceTape() swaps in a new one and retires the old, while the
 * audio code reads it under a SnapshotReading. Sleep messages downstream go out when the output
 * state changes, and reset() repeats them.
 */
#include "modules/Recorder.h"

#include "framework/graph/TypedParams.h"
#include "modules/RecorderLabels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace
{
constexpr int kMaxBlock = 64;
constexpr float kMaxSeconds = 3600.0f;
// From this size on a buffer is mapped from the system, which zeroes a page only when it is first
// touched: an hour in stereo costs no writes up front and only what is recorded stays resident.
constexpr size_t kMappedFrom = 1u << 20;

// Gives null on failure by either route. The size alone picks the route: at 48 kHz a channel of 5
// s is 960,000 bytes and comes from calloc, one of 6 s is 1,152,000 bytes and is mapped.
float* allocateZeroed (size_t samples)
{
    const size_t bytes = samples * sizeof (float);
    if (bytes < kMappedFrom)
        return static_cast<float*> (std::calloc (samples, sizeof (float)));
    void* p = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<float*> (p);
}

// samples must be the count given to allocateZeroed, because it decides again between free and
// munmap and gives munmap its length.
void releaseZeroed (float* p, size_t samples)
{
    if (p == nullptr)
        return;
    const size_t bytes = samples * sizeof (float);
    if (bytes < kMappedFrom)
        std::free (p);
    else
        munmap (p, bytes);
}
} // namespace

Recorder::Tape::~Tape()
{
    releaseZeroed (channels[0], length);
    releaseZeroed (channels[1], length);
}

Recorder::Recorder (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p, bool isStereo)
    : ADspModule (moduleId, moduleName, rate, p), stereo (isStereo)
{
    if (stereo)
    {
        addInputS (new InputPinS (this, "In", &Recorder::process2, false));
        addOutputS (stereoOut = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInput (new InputPinM (this, "In", &Recorder::process, false));
        addOutput (monoOut = new OutputPinM (this, "Out", false));
    }
    const auto integer = [this] (const char* paramName, float max, float defaultValue)
    {
        auto* param = new IntegerParam (this, paramName, 0.0f, max, defaultValue, false);
        addParam (param);
        return param;
    };
    secondsParam = integer ("Seconds", kMaxSeconds, 1.0f);
    playParam = integer ("Play", 1.0f, 0.0f);
    addParam (positionParam = new QrTimeParam (this, "Position", 600000.0f));
    addParam (speedParam = new ADspParam (this, "Speed", 0.5f, 2.0f, 1.0f, false, true));
    directionParam = integer ("Direction", 1.0f, 0.0f);
    armParam = integer ("Arm", 1.0f, 0.0f);
    recordParam = integer ("Record", 1.0f, 0.0f);
    stopParam = integer ("Stop", 1.0f, 0.0f);
    rewindParam = integer ("Rewind", 1.0f, 0.0f);
    // Runs after the last addParam, so that every parameter above is observed; the destructor
    // undoes it over the same list.
    for (auto* q : params)
        q->addObs (this);
    if (auto* clock = getParamClock())
        clock->addObserver (this);
}

Recorder::~Recorder()
{
    for (auto* q : params)
        q->removeObs (this);
    if (auto* clock = getParamClock())
        clock->removeObserver (this);
    // Deleted directly rather than retired, so nothing may still be reading the tape when the
    // module goes.
    delete tape.exchange (nullptr);
}

uint32_t Recorder::bufferLength() const
{
    const auto* t = tape.load (std::memory_order_acquire);
    return t != nullptr ? t->length : 0;
}

// Holds no SnapshotReading itself: the pointer lasts only as long as its tape does, and a length
// fetched separately may belong to another tape if "Seconds" changes in between.
const float* Recorder::bufferChannel (int channel) const
{
    const auto* t = tape.load (std::memory_order_acquire);
    return t != nullptr && (channel == 0 || (channel == 1 && stereo)) ? t->channels[channel] : nullptr;
}

void Recorder::changed (Observable* source, ObsReason reason)
{
    // A new length allocates: from the audio thread it waits for the background pass.
    if (source == secondsParam)
    {
        if (lateChanges.arrive (source, reason, [this] (Observable* s, ObsReason) { react (s); }))
            react (source);
        return;
    }
    react (source);
}

void Recorder::backgroundTasks()
{
    lateChanges.replay ([this] (Observable* s, ObsReason) { react (s); });
}

void Recorder::postLoad()
{
    // Makes the first tape unless a "Seconds" change has already made one.
    if (tape.load (std::memory_order_acquire) == nullptr)
        replaceTape ((int) secondsParam->getUnmodulatedVal());
}

void Recorder::react (Observable* source)
{
    const auto on = [] (ADspParam* q) { return (int32_t) q->getUnmodulatedVal(); };
    if (source == secondsParam)
        replaceTape (on (secondsParam));
    else if (source == positionParam)
        positionSeconds.store (positionParam->getUnmodulatedVal(), std::memory_order_relaxed);
    else if (source == playParam)
    {
        playing.store (on (playParam), std::memory_order_relaxed);
        // The output counts as asleep while recording, even though the transport is running.
        announceSleep (playing.load (std::memory_order_relaxed) == 0 || recording.load (std::memory_order_relaxed) == 1);
    }
    else if (source == stopParam)
    {
        // Acts on the change to 1; the return to 0 does nothing. The playhead stays where it is.
        if (on (stopParam) != 1)
            return;
        playing.store (0, std::memory_order_relaxed);
        playParam->setVal (0.0f, obsValueChanged);
        recording.store (0, std::memory_order_relaxed);
        recordParam->setVal (0.0f, obsValueChanged);
        announceSleep (true);
    }
    else if (source == rewindParam)
    {
        if (on (rewindParam) != 1)
            return;
        positionSeconds.store (0.0f, std::memory_order_relaxed);
        position.store (0.0, std::memory_order_relaxed);
        positionParam->setVal (0.0f, obsValueChanged);
    }
    else if (source == recordParam)
    {
        // Stored before "Play" is set, so that a reaction to "Play" already sees the recording and
        // keeps the output asleep.
        recording.store (on (recordParam), std::memory_order_relaxed);
        if (recording.load (std::memory_order_relaxed) == 1)
            playParam->setVal (1.0f, obsValueChanged);
    }
    else if (source == directionParam)
        direction.store (on (directionParam), std::memory_order_relaxed);
    else if (source == armParam)
        armed.store (on (armParam), std::memory_order_relaxed);
}

// Replaces the tape by an empty one and puts the playhead at 0; the old recording is lost even
// when the new allocation fails. A length of 0 s or a failed allocation leaves no tape, which
// record() and tick() take as nothing to do.
void Recorder::replaceTape (int newSeconds)
{
    seconds = std::clamp (newSeconds, 0, (int) kMaxSeconds);
    // The product is taken in 64 bits; an hour at 48 kHz is 172,800,000 samples, which fits the
    // 32-bit length.
    const auto length = (uint32_t) ((int) (float) sampleRate * (int64_t) seconds);
    Tape* fresh = nullptr;
    if (length > 0)
    {
        fresh = new (std::nothrow) Tape();
        if (fresh != nullptr)
        {
            // Set before the channels are allocated, since the destructor needs it to release a
            // half-built tape in the right way.
            fresh->length = length;
            for (int c = 0; c < (stereo ? 2 : 1); ++c)
                fresh->channels[c] = allocateZeroed (length);
            if (fresh->channels[0] == nullptr || (stereo && fresh->channels[1] == nullptr))
            {
                delete fresh;
                fresh = nullptr;
            }
        }
    }
    // record() or tick() may still be reading the old tape, so it is retired, not deleted here.
    Snapshot::retire (tape.exchange (fresh, std::memory_order_acq_rel));
    position.store (0.0, std::memory_order_relaxed);
}

// The playhead stays a double in samples, so fractions from varispeed playback survive from block
// to block; the seconds are derived from it, 96,000 samples at 48 kHz giving 2.0.
void Recorder::setPosition (double samples)
{
    position.store (samples, std::memory_order_relaxed);
    const auto secondsNow = (float) (samples / sampleRate);
    positionSeconds.store (secondsNow, std::memory_order_relaxed);
    positionParam->setVal (secondsNow, obsValueChanged);
}

uint32_t Recorder::process (float* block, int n, uint32_t, bool)
{
    record (block, nullptr, n);
    return 0;
}

uint32_t Recorder::process2 (float* left, float* right, int n, uint32_t, bool)
{
    record (left, right, n);
    return 0;
}

void Recorder::record (const float* left, const float* right, int n)
{
    if (n <= 0 || left == nullptr || (stereo && right == nullptr))
        return;
    if (playing.load (std::memory_order_relaxed) == 0 || recording.load (std::memory_order_relaxed) == 0
        || armed.load (std::memory_order_relaxed) == 0)
        return;
    const SnapshotReading reading;
    const auto* t = tape.load (std::memory_order_acquire);
    if (t == nullptr)
        return;
    const double at = position.load (std::memory_order_relaxed);
    // A block that does not fit is dropped; so is every later one until the position goes back.
    if (at < 0.0 || at + n > (double) t->length)
        return;
    // The playhead can be fractional after varispeed playback: at 100.5 the block is written from
    // sample 100 and the playhead moves on by n to keep its fraction. Rounding down keeps the
    // write within the length checked above.
    const auto start = (size_t) at;
    std::memcpy (t->channels[0] + start, left, (size_t) n * sizeof (float));
    if (stereo)
        std::memcpy (t->channels[1] + start, right, (size_t) n * sizeof (float));
    setPosition (at + n);
}

void Recorder::tick (int n)
{
    // The local buffers hold kMaxBlock samples per channel, so a larger n must not get past here.
    n = std::clamp (n, 0, kMaxBlock);
    // With "Record" and "Arm" both on, record() advances the playhead; returning here keeps the
    // two from moving it in the same block.
    if (n == 0 || playing.load (std::memory_order_relaxed) == 0
        || (recording.load (std::memory_order_relaxed) == 1 && armed.load (std::memory_order_relaxed) == 1))
        return;

    float out[2][kMaxBlock];
    bool ended = false;
    double at = position.load (std::memory_order_relaxed);
    {
        // Ends with this scope: the samples are copied to out first, so the tape is not held while
        // observers and downstream modules run.
        const SnapshotReading reading;
        const auto* t = tape.load (std::memory_order_acquire);
        if (t == nullptr || t->length == 0)
            return;
        const bool forward = direction.load (std::memory_order_relaxed) == 1;
        const float speed = std::clamp (speedParam->getUnmodulatedVal(), 0.5f, 2.0f);
        // Every sample a block reads lies inside the buffer: a block whose span would leave it ends
        // playback instead, at any speed.
        const double span = (double) n * std::max (1.0f, speed);
        const auto last = (int64_t) t->length - 1;
        // Needed for reverse playback from the very end: after a full recording the playhead
        // equals the length, 48,000 say, and the first read becomes 47,999.
        const auto inside = [last] (int64_t i) { return (size_t) std::clamp<int64_t> (i, 0, last); };
        if (forward ? at + span > (double) t->length : at - span < 0.0)
            ended = true;
        else
        {
            const int channels = stereo ? 2 : 1;
            // Normal speed copies samples without interpolating; a fractional playhead is
            // truncated for the read but keeps its fraction.
            if (speed == 1.0f)
            {
                for (int c = 0; c < channels; ++c)
                    for (int k = 0; k < n; ++k)
                        out[c][k] = t->channels[c][inside ((int64_t) (forward ? at + k : at - k))];
                at += forward ? n : -n;
            }
            else
            {
                const double step = forward ? speed : -speed;
                for (int k = 0; k < n; ++k)
                {
                    const auto index = (int64_t) at;
                    // Linear interpolation: at 10.25 the output is 0.75 of sample 10 plus 0.25 of
                    // sample 11. The neighbour is the higher index in reverse too, because the
                    // fraction is measured upwards from the whole part.
                    const auto i = inside (index), next = inside (index + 1);
                    const auto frac = (float) (at - std::floor (at));
                    for (int c = 0; c < channels; ++c)
                        out[c][k] = t->channels[c][i] * (1.0f - frac) + t->channels[c][next] * frac;
                    at += step;
                }
            }
        }
    }
    // Nothing is pushed for this block and the playhead stays put, so reverse playback from 0 ends
    // at once, without a sound.
    if (ended)
    {
        playParam->setVal (0.0f, obsValueChanged);
        announceSleep (true);
        return;
    }
    setPosition (at);
    if (stereo)
        stereoOut->push (out[0], out[1], n, 0, false);
    else
        monoOut->push (out[0], n, 0, false);
}

void Recorder::inputSleeping (ADspConnectable*, bool isSleeping)
{
    // The output is awake only with the input awake, "Play" on and "Record" off.
    announceSleep (isSleeping || playing.load (std::memory_order_relaxed) == 0
                   || recording.load (std::memory_order_relaxed) == 1);
}

void Recorder::announceSleep (bool sleeping)
{
    // Repeats of the same state are dropped, except that the first call always goes out, whatever
    // outputSleeping starts as.
    if (announced.load (std::memory_order_relaxed) && sleeping == outputSleeping.load (std::memory_order_relaxed))
        return;
    outputSleeping.store (sleeping, std::memory_order_relaxed);
    propagateSleep (sleeping);
    announced.store (true, std::memory_order_relaxed);
}

void Recorder::propagateSleep (bool sleeping)
{
    // The qualified call goes to the base class; an unqualified one would reach the override above
    // and come back here through announceSleep().
    ADspModule::inputSleeping (nullptr, sleeping);
}

void Recorder::reset()
{
    position.store (0.0, std::memory_order_relaxed);
    const bool sleeping = outputSleeping.load (std::memory_order_relaxed);
    // Sends the opposite state first, so that modules downstream see a change whichever state they
    // held, and ends on the real one. The tape keeps its content.
    propagateSleep (! sleeping);
    propagateSleep (sleeping);
    announced.store (true, std::memory_order_relaxed);
}
