#pragma once

// The decoded audio the pad sampler plays. A SampleLibrary owns sample sets; a SampleSet maps a key
// (a pad's index) to a LayeredSample, a group of velocity layers; each layer is a Sample with its
// decoded frames (SampleData), velocity-to-gain table, gain, pan, start and end points and a loop
// with a crossfade.
//
// Threads: loading and every change of a set happen on the message thread. The audio thread looks
// layered samples up (never inserting: a set's table is published as a Snapshot) and holds the ones
// its voices play; a layered sample a set lets go of is freed on the message thread, once no lookup
// can reach it and no voice holds it (LayeredSample::collectReleased).

#include "framework/graph/DiskImage.h"
#include "framework/graph/FilePool.h"
#include "framework/threads/Relaxed.h"
#include "framework/threads/Snapshot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Where a loader gets its file: a new disk wrapper for the path, the disk-image store's file, or
// the file pool's wrapper (2 and 3 behave alike). Any other value gives no file.
enum HarnwickFileLoadMode : int32_t
{
    loadFromDisk = 0,
    loadFromDiskImage = 1,
    loadFromPool = 2,
    loadFromPoolShared = 3
};

// How a voice passes a sample's loop: it does not loop (plays once to the end), it loops and has
// not yet come back to the loop start, or it has (the loop start then gets the crossfade).
enum class LoopPass : int32_t
{
    once,
    firstPass,
    looped
};

class SampleData
{
public:
    virtual ~SampleData() = default;

    std::vector<float> left, right;
    int64_t frames = 0;
    bool ok = false;
    bool loop = false;
    uint32_t loopStart = 0;
    int32_t loopEnd = 0;
    int64_t sampleRate = 44100;
    int64_t channels = 0;
    int64_t length = 0;
    HarnwickFileWrapper* wrapper = nullptr;   // borrowed
};

class Sample
{
public:
    // Loads path by mode and decodes it; start -1 keeps the whole file, else the frames start to end
    // (inclusive, end limited to the last frame) are kept. Whether data was loaded is hasData().
    Sample (FilePool* pool, std::string path, float volumeDb, int16_t lowVelocity, int16_t highVelocity,
            HarnwickFileLoadMode mode, int32_t startFrame, int32_t endFrame);
    virtual ~Sample();

    Sample (const Sample&) = delete;
    Sample& operator= (const Sample&) = delete;

    virtual void loadSample() {}
    virtual void unloadSample() {}
    // Renders up to n frames from position (relative to the start offset) into left and right and
    // returns the frames written. A voice that loops (pass other than once, on looping data) is
    // given n frames: at the crossfade point (loop end - crossfade length) it goes on from the loop
    // start, and over the first crossfade-length frames after each such return the tail (the audio
    // past the crossfade point) fades out as the loop start fades in, with gains that keep the
    // level for the correlation the two stretches have. Keeps no state, so any number of voices
    // may play one sample. Never writes more than n frames nor reads outside the decoded buffers,
    // whatever the loop fields; allocates nothing.
    virtual int data (int position, float* left, float* right, int n, LoopPass pass);
    virtual void noteStart() {}
    virtual void noteEnd() {}

    bool hasData() const { return sampleData != nullptr && sampleData->ok; }

    // Loops the data from loopStart to loopEnd with a crossfade of crossfade frames (its step is
    // 1 / crossfade) and measures how alike the two stretches the crossfade mixes are.
    void setLoop (uint32_t loopStart, int32_t loopEnd, int32_t crossfade);
    // The gains of the loop start (first) and of the tail (second) at frame k of the crossfade.
    std::pair<float, float> crossfadeGains (int64_t k) const;

    int32_t crossfadeLength = 0;
    float crossfadeStep = 0.0f;
    // The normalised correlation of the loop start's and the tail's crossfade stretches (1 for
    // silence), limited to -0.5..1.
    float loopCorrelation = 1.0f;
    int16_t lowVelocity = 0;
    int16_t highVelocity = 0;
    std::array<float, 128> velocityTable {};
    float velocityMin = 1.0f;
    float velocityMax = 1.0f;
    std::unique_ptr<SampleData> sampleData;
    bool ambience = false;
    float baseGain = 1.0f;
    float gain = 1.0f;
    bool reversed = false;
    HarnwickFileWrapper* wrapper = nullptr;
    FilePool* pool = nullptr;
    int32_t startOffset = 0;
    int32_t endFrame = -1;
    std::string path;
    Relaxed<float> pan = 0.0f;   // set on the message thread while voices read it

private:
    HarnwickFileWrapper* findWrapper (HarnwickFileLoadMode mode);
    bool decode (int32_t startFrame, int32_t endFrame);
    // Copies count frames from frame `from` of the buffers to out[at..]; frames outside the
    // buffers are silent.
    void copyFrames (int64_t from, float* left, float* right, int at, int count) const;
    // Mixes the tail into count frames that were copied from frame `from`, where they fall into
    // the crossfade after the loop start.
    void mixTail (int64_t from, float* left, float* right, int count) const;
    float frameOf (const std::vector<float>& buffer, int64_t frame) const;
};

class LayeredSample : public QObject
{
public:
    LayeredSample (FilePool* pool, int32_t layerSet);
    ~LayeredSample() override;

    // Adds a velocity layer loaded from path: its velocity curve, crossfades with the layers it
    // overlaps, and the pitch ratio 2^(transpose / 12). Null when nothing could be loaded.
    Sample* addSample (HarnwickFileLoadMode mode, const std::string& path, int transpose, float volumeDb,
                       int16_t lowVelocity, int16_t highVelocity, bool flag, int32_t startFrame, int32_t endFrame);

    // A voice's hold: any thread, never frees.
    void hold() noexcept { voiceHolds.fetch_add (1, std::memory_order_acq_rel); }
    void letGo() noexcept { voiceHolds.fetch_sub (1, std::memory_order_acq_rel); }
    int32_t holds() const noexcept { return voiceHolds.load (std::memory_order_acquire); }

    // Drops a set's reference (message thread). The last one hands the layered sample over to be
    // freed once no lookup can reach it and no voice holds it.
    static void releaseFromSet (LayeredSample* layered);
    // Frees what was handed over and is no longer held. Message thread.
    static void collectReleased();
    // How many handed-over layered samples wait.
    static int waitingCount();

    std::vector<std::unique_ptr<Sample>> layers;
    int32_t layerSet = 0;
    float pitchRatio = 1.0f;
    bool flag = false;
    FilePool* pool = nullptr;

private:
    friend struct ReleasedLayer;
    std::atomic<int32_t> voiceHolds { 0 };
    LayeredSample* nextReleased = nullptr;
};

class SampleSet
{
public:
    explicit SampleSet (FilePool* pool, int32_t firstId = 0, int32_t secondId = 0);
    virtual ~SampleSet();

    SampleSet (const SampleSet&) = delete;
    SampleSet& operator= (const SampleSet&) = delete;

    // Keys with a layered sample.
    virtual size_t size();
    virtual bool loadSample (HarnwickFileLoadMode mode, bool ambience, int64_t key, const std::string& path, int32_t layerSet,
                             int transpose, float volumeDb, int16_t lowVelocity, int16_t highVelocity, bool flag, float pan,
                             int32_t startFrame, int32_t endFrame);
    // The layered sample of key, or null; never inserts. Any thread; the pointer stays valid on
    // the audio thread only while held (holdLayeredSample), elsewhere until the set changes.
    virtual LayeredSample* getLayeredSample (long key);
    virtual void initAllSamples();
    virtual void resetAllSamples();
    virtual void setNormalVol (float factor);
    virtual void setAmbienceVol (float factor);
    virtual void setPan (float pan);
    virtual void clear();

    // The layered sample of key with a voice's hold taken, or null. Audio thread.
    LayeredSample* holdLayeredSample (long key);
    // Lets go of key's layered sample. Message thread.
    void remove (int64_t key);
    // Makes layered (taking over the caller's reference) key's layered sample, letting go of the
    // one it replaces. Message thread.
    void put (int64_t key, LayeredSample* layered);

    int32_t firstId = 0;
    int32_t secondId = 0;
    FilePool* pool = nullptr;

protected:
    struct Table : Snapshot
    {
        std::map<int64_t, LayeredSample*> entries;
    };
    const Table* current() const { return table.load (std::memory_order_acquire); }
    void publish (std::map<int64_t, LayeredSample*> entries);

private:
    template <typename Visit>
    void forEachLayer (Visit&& visit);

    std::atomic<Table*> table;
};

class RandomSampleSet : public SampleSet
{
public:
    explicit RandomSampleSet (FilePool* pool);
    ~RandomSampleSet() override;

    size_t size() override;
    LayeredSample* getLayeredSample (long key) override;
    void clear() override;
    bool loadSample (HarnwickFileLoadMode mode, const std::string& path, float volumeDb, int16_t lowVelocity,
                     int16_t highVelocity, bool flag);
    using SampleSet::loadSample;

    std::vector<LayeredSample*> randomSamples;
};

class SampleLibrary
{
public:
    explicit SampleLibrary (FilePool* pool);
    virtual ~SampleLibrary();

    SampleLibrary (const SampleLibrary&) = delete;
    SampleLibrary& operator= (const SampleLibrary&) = delete;

    SampleSet* getSampleSet (int id);
    // The set with both ids 0, which pads load into; made when missing. Message thread.
    SampleSet& defaultSet();
    bool loadLibrarySample (HarnwickFileLoadMode mode, int64_t key, const std::string& path, int16_t lowVelocity,
                            int16_t highVelocity, int32_t startFrame, int32_t endFrame);

    int64_t currentSetId = 0;
    std::vector<std::unique_ptr<SampleSet>> sets;
    RandomSampleSet randomSet;
    int32_t librarySampleRate = 44100;
    FilePool* pool = nullptr;
};
