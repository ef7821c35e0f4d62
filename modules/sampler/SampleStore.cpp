/*
 * Loads audio files into decoded velocity layers, renders them with loop crossfades and panning,
 * and manages their lifetime across threads. A set builds layered samples on the message thread
 * and publishes them in a fresh copy of its key table, so a lookup reads a complete map without
 * locking. Voices hold what they find and pull frames through the stateless data(). A layered
 * sample that leaves a set goes from the snapshot queue to a released list and is deleted once its
 * hold count is zero. That order matters: publish the table without the entry first, then release
 * the set's reference.
 */
#include "modules/sampler/SampleStore.h"

#include "modules/sampler/AudioFileHandle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

//==============================================================================
Sample::Sample (FilePool* filePool, std::string filePath, float volumeDb, int16_t low, int16_t high,
                HarnwickFileLoadMode mode, int32_t startFrame, int32_t lastFrame)
    : lowVelocity (low), highVelocity (high), pool (filePool), path (std::move (filePath))
{
    // Decibels to amplitude: -6 dB gives about 0.5. baseGain keeps this value so that later volume
    // factors scale from it instead of compounding in gain.
    baseGain = gain = std::pow (10.0f, volumeDb / 20.0f);

    // The store is asked whatever the mode, so an error reported here leaves even a loadFromDisk
    // sample without data.
    std::string storeError;
    DiskImageStore::instance (storeError);
    if (storeError.empty())
    {
        wrapper = findWrapper (mode);
        if (wrapper != nullptr)
        {
            wrapper->description = juce::String (path);
            // decode() writes through sampleData, so it has to exist before the call; the failure
            // branch drops it again, which makes hasData() false.
            sampleData = std::make_unique<SampleData>();
            sampleData->ok = true;
            sampleData->wrapper = wrapper;
            if (wrapper->open() && decode (startFrame, lastFrame))
            {
                wrapper->close();
                const juce::String key (wrapper->name);
                // An entry already under this name stays, so the pool may list a different wrapper
                // than the one this sample uses.
                if (pool != nullptr && pool->files.find (key) == pool->files.end())
                {
                    pool->files[key] = wrapper;
                    wrapper->retain();
                }
            }
            else
            {
                wrapper->close();
                sampleData.reset();
                // Clearing the pointer along with the release keeps the destructor from releasing
                // the wrapper a second time.
                QObject::release (std::exchange (wrapper, nullptr));
            }
        }
    }

    // A straight default curve, velocity 64 giving 0.5; addSample replaces it with the layer's own
    // curve.
    for (int i = 0; i < 128; ++i)
        velocityTable[(size_t) i] = (float) i / 128.0f;
    velocityMin = velocityMax = 1.0f;
    // Index of the last decoded frame, after any cut; -1 when nothing was loaded.
    endFrame = sampleData != nullptr ? (int32_t) sampleData->length - 1 : -1;
}

Sample::~Sample()
{
    if (wrapper != nullptr)
    {
        // The pool's entry goes with the wrapper's last reference.
        if (pool != nullptr && wrapper->refCount == 1)
        {
            // The entry is compared with this wrapper because another one may be registered under
            // the same name.
            const auto entry = pool->files.find (juce::String (wrapper->name));
            if (entry != pool->files.end() && entry->second == wrapper)
                pool->files.erase (entry);
        }
        QObject::release (wrapper);
    }
}

HarnwickFileWrapper* Sample::findWrapper (HarnwickFileLoadMode mode)
{
    switch (mode)
    {
        case loadFromDisk:
        {
            // Paths with these markers skip onDisk and get a plain wrapper that carries the path
            // as its name.
            if (path.find ("vstsound:") != std::string::npos || path.find ("soundframe:") != std::string::npos)
            {
                auto* w = new HarnwickFileWrapper();
                w->name = path;
                return w;
            }
            return HarnwickFileWrapper::onDisk (path);
        }
        case loadFromDiskImage:
        {
            std::string error;
            return DiskImageStore::instance (error)->getFile (path);
        }
        case loadFromPool:
        case loadFromPoolShared:
        {
            if (pool == nullptr)
                return nullptr;
            // Entries are stored under the wrapper's name, so path has to equal that name here. An
            // entry of another type counts as not found.
            const auto entry = pool->files.find (juce::String (path));
            auto* w = entry != pool->files.end() ? dynamic_cast<HarnwickFileWrapper*> (entry->second) : nullptr;
            // The destructor releases the sample's wrapper, so a shared one needs a reference of
            // its own.
            if (w != nullptr)
                w->retain();
            return w;
        }
    }
    return nullptr;
}

bool Sample::decode (int32_t startFrame, int32_t lastFrame)
{
    AudioFileHandle handle;
    if (! handle.setFile (wrapper))
        return false;
    auto& d = *sampleData;
    d.frames = handle.info->frames;
    d.channels = handle.info->channels;
    d.sampleRate = handle.info->sampleRate;
    d.length = handle.decodeSampleData (d.left, d.right);
    if (startFrame != -1)
    {
        // With 1000 frames, start 100 and last 199, e is 199 and 100 frames remain; a last frame
        // of 5000 is limited to 999.
        const int64_t e = std::min<int64_t> (lastFrame, d.length - 1);
        // A cut that starts outside the frames, or ends before it starts, loads nothing.
        if (startFrame < 0 || startFrame > e)
            return false;
        // The end is cut before the beginning because e counts from the uncut start. Both buffers
        // must hold at least e + 1 frames here.
        d.left.erase (d.left.begin() + e + 1, d.left.end());
        d.left.erase (d.left.begin(), d.left.begin() + startFrame);
        d.right.erase (d.right.begin() + e + 1, d.right.end());
        d.right.erase (d.right.begin(), d.right.begin() + startFrame);
        d.length = e - startFrame + 1;
    }
    d.frames = d.length;
    return true;
}

void Sample::setLoop (uint32_t loopStart, int32_t loopEnd, int32_t crossfade)
{
    if (sampleData == nullptr)
        return;
    auto& d = *sampleData;
    d.loop = true;
    d.loopStart = loopStart;
    d.loopEnd = loopEnd;
    // A negative crossfade counts as none, and the step then becomes 1 to avoid dividing by zero.
    crossfadeLength = std::max (0, crossfade);
    crossfadeStep = crossfadeLength > 0 ? 1.0f / (float) crossfadeLength : 1.0f;

    // How alike the loop start and the tail are: alike stretches add up in amplitude, unrelated
    // ones (noise) in power, and the crossfade gains keep the level for either.
    double both = 0.0, start = 0.0, tail = 0.0;
    // First frame of the tail. With loopEnd 1000 and a crossfade of 100 it is 900, so frame
    // loopStart + k is compared with frame 900 + k.
    const int64_t restart = (int64_t) loopEnd - crossfadeLength;
    for (int64_t k = 0; k < crossfadeLength; ++k)
        for (const auto* buffer : { &d.left, &d.right })
        {
            const double x = frameOf (*buffer, (int64_t) loopStart + k), y = frameOf (*buffer, restart + k);
            both += x * y;
            start += x * x;
            tail += y * y;
        }
    // Normalised by both energies, so a level difference between the stretches does not count.
    // Silence in either would divide by zero and is treated as identical audio. The lower limit of
    // -0.5 keeps the power in crossfadeGains at 0.25 or more, which bounds the scale to 2.
    loopCorrelation = start > 0.0 && tail > 0.0 ? (float) std::clamp (both / std::sqrt (start * tail), -0.5, 1.0) : 1.0f;
}

std::pair<float, float> Sample::crossfadeGains (int64_t k) const
{
    // A linear fade scaled so that the mix of two stretches of correlation c keeps their level:
    // g1^2 + g2^2 + 2 c g1 g2 = 1 (straight lines for identical audio, equal power for noise).
    const float t = std::clamp ((float) k * crossfadeStep, 0.0f, 1.0f);
    const float in = t, out = 1.0f - t;
    // Halfway through, correlation 1 gives power 1 and gains of 0.5 each; correlation 0 gives
    // power 0.5 and gains of about 0.707 each.
    const float power = in * in + out * out + 2.0f * loopCorrelation * in * out;
    const float scale = 1.0f / std::sqrt (std::max (power, 0.25f));
    return { in * scale, out * scale };
}

float Sample::frameOf (const std::vector<float>& buffer, int64_t frame) const
{
    return frame >= 0 && frame < (int64_t) buffer.size() ? buffer[(size_t) frame] : 0.0f;
}

void Sample::copyFrames (int64_t from, float* left, float* right, int at, int count) const
{
    if (count <= 0)
        return;
    const auto& d = *sampleData;
    // The shorter buffer sets the limit, so channels of unequal length are not read past their
    // end.
    const int64_t size = (int64_t) std::min (d.left.size(), d.right.size());
    // Frames from..from+count: silence before the buffers, the frames inside, silence after.
    const int64_t first = std::clamp<int64_t> (from, 0, size);
    const int64_t last = std::clamp<int64_t> (from + count, first, size);
    const int before = (int) std::clamp<int64_t> (first - from, 0, count);
    const int inside = (int) std::min<int64_t> (last - first, count - before);
    std::fill (left + at, left + at + before, 0.0f);
    std::fill (right + at, right + at + before, 0.0f);
    if (inside > 0)
    {
        std::memcpy (left + at + before, d.left.data() + first, (size_t) inside * sizeof (float));
        std::memcpy (right + at + before, d.right.data() + first, (size_t) inside * sizeof (float));
    }
    std::fill (left + at + before + std::max (inside, 0), left + at + count, 0.0f);
    std::fill (right + at + before + std::max (inside, 0), right + at + count, 0.0f);
}

// Works in place on frames that copyFrames has already written. At k = 0 the tail has gain 1 and
// the loop start 0, so the sound goes on from the crossfade point without a jump.
void Sample::mixTail (int64_t from, float* left, float* right, int count) const
{
    const auto& d = *sampleData;
    const int64_t loopStart = d.loopStart, restart = (int64_t) d.loopEnd - crossfadeLength;
    // Limits the work to the part of the chunk inside the crossfade. With loopStart 200, crossfade
    // 100, from 250 and count 100, i runs from 0 to 49 and k from 50 to 99.
    const int64_t first = std::max<int64_t> (0, loopStart - from);
    const int64_t last = std::min<int64_t> (count, loopStart + crossfadeLength - from);
    for (int64_t i = first; i < last; ++i)
    {
        const int64_t k = from + i - loopStart;
        const auto [in, out] = crossfadeGains (k);
        left[i] = left[i] * in + out * frameOf (d.left, restart + k);
        right[i] = right[i] * in + out * frameOf (d.right, restart + k);
    }
}

// The position comes from the caller on each call, so a block that begins inside the crossfade
// must be asked for with LoopPass::looped, or the tail is not mixed in.
int Sample::data (int position, float* left, float* right, int n, LoopPass pass)
{
    if (sampleData == nullptr || sampleData->left.empty() || n <= 0)
        return 0;
    const auto& d = *sampleData;
    const int64_t p = (int64_t) startOffset + position;
    const int64_t loopStart = d.loopStart;
    const int64_t restart = (int64_t) d.loopEnd - std::max (0, crossfadeLength);
    // A loop needs at least one frame between its start and the crossfade point.
    const bool loops = pass != LoopPass::once && d.loop && restart > loopStart;

    int count = 0;
    if (! loops)
    {
        const int64_t endF = endFrame;
        // A result below n tells the caller that the end is reached. With endFrame 999 and n 64, p
        // 900 gives 64 frames and p 960 gives 38; the clamp turns a position past the end into 0.
        count = (int) std::clamp<int64_t> (p + n < endF ? n : endF - p - 1, 0, n);
        if (count < 1)
            return 0;
        copyFrames (p, left, right, 0, count);
    }
    else
    {
        // Whole stretches up to the crossfade point, each return going on from the loop start.
        bool returned = pass == LoopPass::looped;
        int64_t at = p;
        while (count < n)
        {
            // A position may lie several rounds past the crossfade point. With loopStart 200 and
            // restart 900, frame 1700 becomes 200 + 800 % 700 = 300. The loops condition keeps the
            // divisor at 1 or more.
            if (at >= restart)
            {
                at = loopStart + (at - restart) % (restart - loopStart);
                returned = true;
            }
            // Stops at the crossfade point, so a chunk is contiguous in the buffers. Since at is
            // below restart here, it has at least one frame and the loop moves on.
            const int chunk = (int) std::min<int64_t> (n - count, restart - at);
            copyFrames (at, left, right, count, chunk);
            // On the first pass the loop start is heard as recorded, because no tail leads into it
            // yet.
            if (returned)
                mixTail (at, left + count, right + count, chunk);
            count += chunk;
            at += chunk;
        }
    }

    // Read once, so that the choice of side and the scale agree even when the message thread
    // changes pan meanwhile.
    const float panNow = pan;
    float* panned = panNow >= 0.0f ? left : right;
    // Only the side away from the pan is turned down: pan 0.5 halves the left channel and leaves
    // the right as it is.
    const float scale = panNow >= 0.0f ? 1.0f - panNow : 1.0f + panNow;
    for (int i = 0; i < count; ++i)
        panned[i] *= scale;
    return count;
}

//==============================================================================
namespace
{
std::mutex releasedLock;
LayeredSample* releasedHead = nullptr;   // guarded by releasedLock
} // namespace

// Waits in the snapshot queue until no lookup can still reach the layered sample, then joins the
// list that collectReleased frees from (it allocates nothing, wherever the queue is emptied).
struct ReleasedLayer final : Snapshot
{
    explicit ReleasedLayer (LayeredSample* l) : layered (l) {}
    ~ReleasedLayer() override
    {
        const std::lock_guard<std::mutex> lock (releasedLock);
        layered->nextReleased = releasedHead;
        releasedHead = layered;
    }
    LayeredSample* layered;
};

LayeredSample::LayeredSample (FilePool* filePool, int32_t set) : layerSet (set), pool (filePool)
{
    className = "LayeredSample";
}

LayeredSample::~LayeredSample() = default;

// Call this after publishing a table without the entry; otherwise a lookup could still find the
// layered sample after it was retired. Null is accepted, which put relies on for a new key.
void LayeredSample::releaseFromSet (LayeredSample* layered)
{
    if (layered != nullptr && --layered->refCount == 0)
        Snapshot::retire (new ReleasedLayer (layered));
}

void LayeredSample::collectReleased()
{
    // Runs first, because emptying the queue moves layered samples whose lookups are over into the
    // list searched below. It must stay outside releasedLock, which ~ReleasedLayer takes.
    Snapshot::collect();
    LayeredSample* freeable = nullptr;
    {
        const std::lock_guard<std::mutex> lock (releasedLock);
        for (auto** link = &releasedHead; *link != nullptr;)
        {
            auto* l = *link;
            // Nothing in this list can be looked up any more, so a count of zero is final. Held
            // ones stay for a later call.
            if (l->holds() == 0)
            {
                *link = l->nextReleased;
                l->nextReleased = freeable;
                freeable = l;
            }
            else
                link = &l->nextReleased;
        }
    }
    // Deleting after the lock is dropped keeps file and memory release out of it. The exchange
    // reads the next link before its owner is deleted.
    while (freeable != nullptr)
        delete std::exchange (freeable, freeable->nextReleased);
}

int LayeredSample::waitingCount()
{
    // A released layered sample waits in two stages, first the snapshot queue and then the list,
    // so both are added up.
    int n = Snapshot::retiredCount();
    const std::lock_guard<std::mutex> lock (releasedLock);
    for (auto* l = releasedHead; l != nullptr; l = l->nextReleased)
        ++n;
    return n;
}

Sample* LayeredSample::addSample (HarnwickFileLoadMode mode, const std::string& filePath, int transpose, float volumeDb,
                                  int16_t low, int16_t high, bool byteFlag, int32_t startFrame, int32_t lastFrame)
{
    // Applies to the whole layered sample and is set even when the load below fails.
    flag = byteFlag;
    auto sample = std::make_unique<Sample> (pool, filePath, volumeDb, low, high, mode, startFrame, lastFrame);
    if (! sample->hasData())
        return nullptr;

    auto& table = sample->velocityTable;
    // Starts inverted so that the first entry sets both. Velocities outside the layer count with
    // their 0, and the crossfades further down do not update these limits.
    sample->velocityMin = 1.0f;
    sample->velocityMax = 0.0f;
    for (int i = 0; i < 128; ++i)
    {
        float entry = 0.0f;
        if (i >= low && i <= high)
        {
            // A one-velocity layer has no curve: its entry is where the curve would start.
            const float f = high > low ? (float) (i - low) / (float) (high - low) : 0.0f;
            // A cubic rise: a layer of 0 to 127 goes from 0.1 to 1.0 and gives about 0.215 at
            // velocity 64. A layer of 64 to 127 goes from about 0.604 to 1.05, so entries can
            // exceed 1.
            entry = (float) low / 127.0f + 0.1f + 0.9f * ((float) high / 127.0f - (float) low / 127.0f) * f * f * f;
        }
        table[(size_t) i] = entry;
        sample->velocityMin = std::min (sample->velocityMin, entry);
        sample->velocityMax = std::max (sample->velocityMax, entry);
    }

    // Strict comparisons mean that layers which only touch, such as 0 to 63 and 64 to 127, are not
    // crossfaded. A layer that encloses the new one is both below and above, and of several
    // matches the last one added wins.
    Sample* same = nullptr;
    Sample* below = nullptr;
    Sample* above = nullptr;
    for (auto& layer : layers)
    {
        if (layer->lowVelocity == low && layer->highVelocity == high)
            same = layer.get();
        if (layer->lowVelocity < low && low < layer->highVelocity)
            below = layer.get();
        if (layer->lowVelocity < high && high < layer->highVelocity)
            above = layer.get();
    }
    // The velocity limits come from the caller and may lie outside the table; such steps still
    // advance the fade but write nothing.
    auto inTable = [] (int v) { return v >= 0 && v < 128; };
    // An equal range takes over the other layer's curve together with the fades already applied to
    // it.
    if (same != nullptr)
        table = same->velocityTable;
    if (below != nullptr)
    {
        // With an old layer of 0 to 80 and a new one from 60, the fade has 20 steps: at 60 the old
        // layer sounds alone, at 70 both are halved. The strict match above keeps the divisor at 1
        // or more.
        const float fall = 1.0f / (float) (below->highVelocity - low);
        float g = 1.0f;
        for (int v = low; v < below->highVelocity; ++v, g -= fall)
            if (inTable (v))
            {
                below->velocityTable[(size_t) v] *= g;
                table[(size_t) v] *= 1.0f - g;
            }
    }
    if (above != nullptr)
    {
        // The mirror case, where the new layer fades out: a new 0 to 70 under an old 50 to 127 is
        // alone at 50 and halved at 60.
        const float fall = 1.0f / (float) (high - above->lowVelocity);
        float g = 1.0f;
        for (int v = above->lowVelocity; v < high; ++v, g -= fall)
            if (inTable (v))
            {
                table[(size_t) v] *= g;
                above->velocityTable[(size_t) v] *= 1.0f - g;
            }
    }
    // Shared by all layers, so the last one added decides: transpose 12 gives 2.0 and -12 gives
    // 0.5.
    pitchRatio = (float) std::exp2 (transpose / 12.0);
    layers.push_back (std::move (sample));
    return layers.back().get();
}

//==============================================================================
SampleSet::SampleSet (FilePool* filePool, int32_t first, int32_t second)
    : firstId (first), secondId (second), pool (filePool), table (new Table())
{
}

SampleSet::~SampleSet()
{
    SampleSet::clear();
    // Deleted directly instead of retired, so no thread may still be looking up in this set.
    delete table.load();
    LayeredSample::collectReleased();
}

// Callers copy the current entries, change the copy and pass it in. Two threads doing so at once
// would lose one change, hence the message thread rule. References are left as they are.
void SampleSet::publish (std::map<int64_t, LayeredSample*> entries)
{
    auto* next = new Table();
    next->entries = std::move (entries);
    // The exchange makes the filled map visible to the acquire load in current(). The old table is
    // retired because a lookup may still be walking it.
    Snapshot::retire (table.exchange (next, std::memory_order_acq_rel));
}

size_t SampleSet::size() { return current()->entries.size(); }

LayeredSample* SampleSet::getLayeredSample (long key)
{
    // Keeps the table from being freed during the search; it ends with this call and does not
    // protect the returned pointer.
    const SnapshotReading reading;
    const auto& entries = current()->entries;
    const auto found = entries.find (key);
    return found != entries.end() ? found->second : nullptr;
}

LayeredSample* SampleSet::holdLayeredSample (long key)
{
    // Spans both the lookup and the hold. Without it the layered sample could be retired and freed
    // between the two.
    const SnapshotReading reading;
    auto* layered = getLayeredSample (key);
    if (layered != nullptr)
        layered->hold();
    return layered;
}

bool SampleSet::loadSample (HarnwickFileLoadMode mode, bool isAmbience, int64_t key, const std::string& filePath,
                            int32_t layerSet, int transpose, float volumeDb, int16_t low, int16_t high, bool byteFlag,
                            float panPosition, int32_t startFrame, int32_t lastFrame)
{
    // For a key already present the layer is added in place, the table is not republished and
    // layerSet is ignored.
    auto* layered = getLayeredSample ((long) key);
    const bool fresh = layered == nullptr;
    if (fresh)
        layered = new LayeredSample (pool, layerSet);
    auto* layer = layered->addSample (mode, filePath, transpose, volumeDb, low, high, byteFlag, startFrame, lastFrame);
    if (layer != nullptr)
    {
        layer->ambience = isAmbience;
        // Bends the pan so that it moves faster near the centre: 0.5 becomes 0.75, -0.5 becomes
        // -0.75, while 0 and 1 stay.
        layer->pan = 2.0f * panPosition - panPosition * std::abs (panPosition);
    }
    // A new layered sample is published complete, kept even when its first layer failed.
    if (fresh)
    {
        auto entries = current()->entries;
        entries[key] = layered;
        publish (std::move (entries));
    }
    return layer != nullptr;
}

void SampleSet::remove (int64_t key)
{
    auto entries = current()->entries;
    const auto found = entries.find (key);
    if (found == entries.end())
        return;
    // Taken before the erase, which invalidates found.
    auto* layered = found->second;
    entries.erase (found);
    publish (std::move (entries));
    LayeredSample::releaseFromSet (layered);
}

void SampleSet::put (int64_t key, LayeredSample* layered)
{
    auto entries = current()->entries;
    auto*& slot = entries[key];
    // The slot lives in entries, so the swap has to come before the map is moved into publish. A
    // new key yields null here.
    auto* replaced = std::exchange (slot, layered);
    publish (std::move (entries));
    if (replaced != layered)
        LayeredSample::releaseFromSet (replaced);
}

template <typename Visit>
void SampleSet::forEachLayer (Visit&& visit)
{
    // Needs no SnapshotReading, because tables are replaced on the message thread, where this runs
    // too. Entries must not be null.
    for (const auto& [key, layered] : current()->entries)
        for (auto& layer : layered->layers)
            visit (*layer);
}

void SampleSet::initAllSamples()
{
    forEachLayer ([] (Sample& s) { s.loadSample(); });
}

void SampleSet::resetAllSamples()
{
    forEachLayer ([] (Sample& s) { s.unloadSample(); });
}

// Scales from baseGain, so calling it twice with 0.5 still gives half the loaded volume.
void SampleSet::setNormalVol (float factor)
{
    forEachLayer ([factor] (Sample& s) {
        if (! s.ambience)
            s.gain = s.baseGain * factor;
    });
}

void SampleSet::setAmbienceVol (float factor)
{
    forEachLayer ([factor] (Sample& s) {
        if (s.ambience)
            s.gain = s.baseGain * factor;
    });
}

// Uses the same curve as loadSample; ambience layers keep the pan they were loaded with.
void SampleSet::setPan (float p)
{
    forEachLayer ([p] (Sample& s) {
        if (! s.ambience)
            s.pan = 2.0f * p - p * std::abs (p);
    });
}

void SampleSet::clear()
{
    // A copy, since the table it comes from is retired by publish and may be freed while the loop
    // below still runs.
    const auto old = current()->entries;
    if (old.empty())
        return;
    publish ({});
    for (const auto& [key, layered] : old)
        LayeredSample::releaseFromSet (layered);
}

//==============================================================================
RandomSampleSet::RandomSampleSet (FilePool* filePool) : SampleSet (filePool) {}

// Frees the random samples; the base destructor then clears the keyed table, which this class's
// clear leaves alone.
RandomSampleSet::~RandomSampleSet() { RandomSampleSet::clear(); }

size_t RandomSampleSet::size() { return randomSamples.size(); }

LayeredSample* RandomSampleSet::getLayeredSample (long)
{
    // The key is ignored, and the same entry may come up twice in a row.
    return randomSamples.empty() ? nullptr : randomSamples[(size_t) std::rand() % randomSamples.size()];
}

void RandomSampleSet::clear()
{
    // Deleted at once, without the queue and hold check that keyed samples go through, so no voice
    // may still be using one.
    for (auto* l : randomSamples)
        delete l;
    randomSamples.clear();
}

bool RandomSampleSet::loadSample (HarnwickFileLoadMode mode, const std::string& filePath, float volumeDb, int16_t low,
                                  int16_t high, bool byteFlag)
{
    // Added before loading, so a failed load leaves an entry without layers that a lookup can
    // still pick.
    randomSamples.push_back (new LayeredSample (pool, 0));
    return randomSamples.back()->addSample (mode, filePath, 0, volumeDb, low, high, byteFlag, -1, -1) != nullptr;
}

//==============================================================================
SampleLibrary::SampleLibrary (FilePool* filePool) : randomSet (filePool), pool (filePool) {}

// Destroying a sample accesses the pool, so the pool has to outlive the library as well as any
// layered sample a voice still holds, which a later collectReleased frees.
SampleLibrary::~SampleLibrary()
{
    sets.clear();
    LayeredSample::collectReleased();
}

SampleSet* SampleLibrary::getSampleSet (int id)
{
    if (sets.empty())
        return nullptr;
    SampleSet* fallback = nullptr;
    for (auto& s : sets)
        if (s->firstId == 0 && s->secondId == 0)
            fallback = s.get();
    // With a current set chosen, the first set in list order that matches either id wins, so a
    // match on secondId can come before the current set itself. Without one, only secondId is
    // compared. An id of 0 matches no secondId and leads to the fallback.
    const auto c = currentSetId;
    for (auto& s : sets)
    {
        if (c != 0 && (s->firstId == c || (id != 0 && s->secondId == id)))
            return s.get();
        if (c == 0 && id != 0 && s->secondId == id)
            return s.get();
    }
    return fallback;
}

SampleSet& SampleLibrary::defaultSet()
{
    for (auto& s : sets)
        if (s->firstId == 0 && s->secondId == 0)
            return *s;
    sets.push_back (std::make_unique<SampleSet> (pool));
    return *sets.back();
}

bool SampleLibrary::loadLibrarySample (HarnwickFileLoadMode mode, int64_t key, const std::string& filePath, int16_t low,
                                       int16_t high, int32_t startFrame, int32_t lastFrame)
{
    // Loaded without transposition, at 0 dB, which is gain 1, and with centred pan.
    return defaultSet().loadSample (mode, false, key, filePath, 0, 0, 0.0f, low, high, false, 0.0f, startFrame, lastFrame);
}
