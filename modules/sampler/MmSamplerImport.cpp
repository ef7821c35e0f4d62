// Loading samples onto the sampler's pads: the import of one file, the rebuild of a pad's layered
// sample, the reset of every pad and the fixed pipe sample map.
#include "framework/graph/CompoundModule.h"
#include "framework/files/PublicDir.h"
#include "framework/threads/UserNotifications.h"
#include "modules/NoteUnits.h"
#include "modules/sampler/AudioFileHandle.h"
#include "modules/sampler/MmSampler.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
// The remainder picks the note name and the quotient the octave, lowered by two. Note 60 gives 60
// / 12 - 2 = 3, so "[C3]".
const std::array<juce::String, 128> makeMidiNames()
{
    std::array<juce::String, 128> names;
    for (int note = 0; note < 128; ++note)
        names[(size_t) note] = "[" + juce::String (noteNames[note % 12]) + juce::String (note / 12 - 2) + "]";
    return names;
}

const juce::PropertySet* samplerSettings = nullptr;

constexpr const char* kNotLoadedTitle = "Sample not loaded";
constexpr const char* kNotFoundTitle = "Sample not found";

// The checks of a file's format, in order: bits, channels, rate. Empty when it may be loaded.
juce::String formatRefusal (const AudioFileHandle& handle)
{
    // The handle must already have its info: addSampleQuietly tests that pointer before it calls
    // this.
    const auto& info = *handle.info;
    const bool wave = handle.isWave;
    const int bits = info.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 20 && bits != 24 && bits != 32)
        return juce::String (wave ? "That wave file has a bit depth of " : "That AIFF file has a bit depth of ") + juce::String (bits)
               + ". You can only load 16/24/32 bit files";
    if (info.channels != 1 && info.channels != 2)
        return wave ? "Sorry, you can only load mono or stereo wave files." : "Sorry, you can only load mono or stereo AIFF files.";
    const auto rate = info.sampleRate;
    if (wave && rate != 44100 && rate != 48000)
        return "That wave file has a sample rate of " + juce::String (rate) + " Hz. You can only load 44.1kHz files.";
    if (! wave && rate != 44100)
        return "That AIFF audio file has a sample rate of " + juce::String (rate) + " Hz. You can only load 44.1kHz files.";
    return {};
}

// Sets a sample's loop: from the fifth second when it plays longer than 10 s, else from its start,
// to one second before its end, with a crossfade of at most one second that never reaches back
// before the loop start. A loop shorter than two frames is none.
void setPadLoop (Sample& s)
{
    // A 20 s file of 882000 frames at 44100 Hz has its end at 881999, so it loops from 220500 to
    // 837899 with a full 44100 frame crossfade. A 3 s file ending at 132299 loops from 0 to 88199,
    // and half of that, 44099, caps its crossfade.
    const float r = (float) s.sampleData->sampleRate;
    const float start = (float) s.startOffset, end = (float) s.endFrame;
    const int32_t loopStart = (end - start) / r > 10.0f ? (int32_t) (r * 5.0f) : (int32_t) start;
    const int32_t loopEnd = (int32_t) (end - r);
    // The difference may be negative: a 1 s file ending at 44099 gets loopEnd -1. Leaving here
    // keeps such values away from the unsigned cast and from setLoop.
    if (loopEnd - loopStart < 2)
    {
        s.sampleData->loop = false;
        s.crossfadeLength = 0;
        return;
    }
    s.setLoop ((uint32_t) loopStart, loopEnd, std::min ((int32_t) r, (loopEnd - loopStart) / 2));
}

// Twelve pads in a row: the drone on firstPad, then eleven melody notes. The two patterns are path
// beginnings below the tuning's folder, completed by a note name and ".wav".
struct PipeSet
{
    int firstPad;
    const char* drone;
    const char* justPattern;
    const char* equalPattern;
    int melodyOutput, droneOutput;
};

// The first set's first melody file is "Solo Pipes/Solo mixed lo G.wav" in just tuning and "M Solo
// Pipes/M Solo Lo G.wav" in equal tuning.
const PipeSet kPipeSets[4] = {
    { 10, "Solo drones.wav", "Solo Pipes/Solo mixed ", "M Solo Pipes/M Solo ", 0, 1 },
    { 30, "Set One Drones.wav", "Multi Set 1/Multi1 ", "M Multi One/M Multi 1 ", 2, 3 },
    { 50, "Set 2 Two Drones.wav", "Multi Set 2/Multi 2 ", "M Multi Two/M Multi 2 ", 4, 5 },
    { 70, "Set Three Drones.wav", "Multi Set 3/Multi3 ", "M Multi Three/M Multi 3 ", 6, 7 },
};
// Both lists run in the same order, so one index means the same note in either tuning. The
// spellings are parts of file names, and their upper and lower case matters where the file system
// tells them apart.
const char* const kJustNotes[11] = { "lo G", "lo A", "B", "C nat", "C", "D", "E", "F nat", "F", "hi G", "hi A" };
const char* const kEqualNotes[11] = { "Lo G", "Lo A", "B", "C Nat", "C", "D", "E", "F Nat", "F", "Hi G", "Hi A" };
// Entry 0 belongs to the drone pad and entries 1 to 11 to the melody pads, in the order of the
// note lists above.
constexpr int kPipeNotes[12] = { 46, 56, 58, 60, 61, 62, 63, 65, 66, 67, 68, 70 };
// The first four must match the firstPad values of kPipeSets; 90 has no set there.
constexpr int kPipeGroups[5] = { 10, 30, 50, 70, 90 };
} // namespace

const std::array<juce::String, 128> midiName = makeMidiNames();

//==============================================================================
MmSampler::LayerEdit::LayerEdit (MmSampler& s) : sampler (s)
{
    // Only the outermost edit raises the flag and waits. The depth is a plain int because edits
    // are made on the message thread alone.
    if (sampler.layerEditDepth++ > 0)
        return;
    // Sequential consistency keeps this store ahead of the load below. With a weaker order the
    // load could miss a note just starting while that note still missed the flag, and both sides
    // would go on.
    sampler.layersChanging.store (true, std::memory_order_seq_cst);
    // A note that began before the flag was seen finishes first: microseconds.
    while (sampler.startingNotes.load (std::memory_order_seq_cst))
        std::this_thread::yield();
}

MmSampler::LayerEdit::~LayerEdit()
{
    // This store also publishes the edited layers: a thread that reads the flag as false from here
    // sees the finished lists.
    if (--sampler.layerEditDepth == 0)
        sampler.layersChanging.store (false, std::memory_order_seq_cst);
}

//==============================================================================
juce::String MmPadParam::getMIDIPadName() const
{
    // The clamp keeps the table index in range whatever value note holds.
    return juce::String (padName) + " " + midiName[(size_t) std::clamp ((int) note, 0, 127)];
}

void MmPadParam::addSample (const std::string& path)
{
    const auto refusal = addSampleQuietly (path);
    if (refusal.title.isNotEmpty())
        UserNotifications::current().showInformation (refusal.title, refusal.text);
}

MmPadParam::Refusal MmPadParam::addSampleQuietly (const std::string& path)
{
    // A relative path becomes the empty File, which does not exist, so it is refused as not found
    // instead of being looked up in the working directory.
    const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    if (path.empty() || ! file.existsAsFile())
        return { kNotFoundTitle, juce::String (juce::CharPointer_UTF8 (path.c_str())) };

    // The file is read from its path; the disk-image store never holds samples.
    AudioFileHandle handle;
    auto* wrapper = HarnwickFileWrapper::onDisk (path);
    // The result is kept in a variable so that the wrapper reference is given back before either
    // return below.
    const bool readable = handle.setFile (wrapper);
    QObject::release (wrapper);
    if (! readable || handle.info == nullptr)
        return { kNotLoadedTitle, file.getFileName() + " is not a WAVE or AIFF file that can be loaded." };
    if (const auto text = formatRefusal (handle); text.isNotEmpty())
        return { kNotLoadedTitle, text };

    // Layer positions are 32 bit and their ends inclusive: 44100 frames give loadEnd and playEnd
    // 44099.
    const auto frames = (int32_t) std::clamp<int64_t> (handle.info->frames, 0, INT32_MAX);
    if (owner != nullptr)
        owner->reset();
    {
        // The edit is held through a pointer because a pad without an owner has no sampler to hold
        // off. It must cover push_back, which may move the whole list in memory while a note would
        // be reading it.
        std::unique_ptr<MmSampler::LayerEdit> edit (owner != nullptr ? new MmSampler::LayerEdit (*owner) : nullptr);
        MmSample layer;
        layer.path = path;
        layer.lowVelocity = 0;
        layer.highVelocity = 127;
        layer.level = 1.0f;
        layer.loadStart = 0;
        layer.loadEnd = frames - 1;
        layer.playStart = 0;
        layer.playEnd = frames - 1;
        layer.owner = owner;
        layers.push_back (layer);
        // Earlier layers lose their own ranges too, so after an import each layer of the pad
        // answers every velocity.
        for (auto& l : layers)
        {
            l.lowVelocity = 0;
            l.highVelocity = 127;
        }
    }
    // This runs after the edit has closed, so the slow file loading does not keep the other pads
    // from starting notes.
    initialise();
    notify (obsSampleLoaded);
    return {};
}

void MmPadParam::initialise()
{
    loadRequests.clear();
    if (owner == nullptr || owner->library == nullptr)
        return;
    const int key = index();
    auto& set = owner->library->defaultSet();
    // The kill takes effect only at the next tick, so a voice may outlast the removal below; it
    // holds its own layered sample while it sounds.
    owner->killPad (key);
    set.remove (key);

    // Without a pool nothing can be loaded, and each layer ends up in loadRequests.
    auto* root = owner->getRoot();
    auto* pool = root != nullptr ? root->filePool : nullptr;
    // The pad's new layered sample is built aside and published complete, so no note meets it half
    // made; each loaded sample remembers its layer.
    auto* layered = new LayeredSample (pool, 0);
    // Runs parallel to the loaded samples, since a failed layer leaves no sample: if layer 1 of 0,
    // 1, 2 fails, samples 0 and 1 belong to layers 0 and 2. The pointers lead into layers, so an
    // observer notified during the loop must not add or remove any.
    std::vector<const MmSample*> layerOfSample;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        const auto& layer = layers[i];
        Sample* loaded = nullptr;
        if (pool != nullptr)
        {
            const bool pooled = pool->files.find (juce::String (layer.path)) != pool->files.end();
            loaded = layered->addSample (pooled ? loadFromPoolShared : loadFromDisk, layer.path, 0, 0.0f, (int16_t) layer.lowVelocity,
                                         (int16_t) layer.highVelocity, false, layer.loadStart, layer.loadEnd);
        }
        if (loaded != nullptr)
        {
            layerOfSample.push_back (&layer);
            owner->notify (obsSampleLoaded);
            continue;
        }
        // layerIndex is the position in layers, failed ones counted, not the position among the
        // loaded samples.
        MmPadSample request;
        request.path = layer.path;
        request.lowVelocity = layer.lowVelocity;
        request.highVelocity = layer.highVelocity;
        request.level = 1.0f;
        request.loadStart = request.loadEnd = -1;
        request.owner = owner;
        request.flag = true;
        request.note = note;
        request.layerIndex = (int32_t) i;
        loadRequests.push_back (request);
    }

    // Naming.
    auto rename = [this] (std::string name) {
        padName = std::move (name);
        notify (obsPadRenamed);
        notify (obsPadNameShown);
    };
    // A name already there survives further imports, and a pad left without layers loses its name.
    // "C:\Kits\Kick.wav" first becomes "Kick.wav", then "Kick" in the loop below.
    if (padName.empty() && ! layers.empty())
    {
        const auto& first = layers.front().path;
        const auto slash = first.find_last_of ("/\\");
        rename (slash == std::string::npos ? first : first.substr (slash + 1));
    }
    else if (! padName.empty() && layers.empty())
        rename ({});
    for (const char* extension : { ".wav", ".WAV", ".aif", ".AIF" })
        if (padName.find (extension) != std::string::npos)
        {
            rename (padName.substr (0, padName.size() >= 4 ? padName.size() - 4 : 0));
            break;
        }

    for (size_t i = 0; i < layered->layers.size(); ++i)
    {
        auto& s = *layered->layers[i];
        const auto& layer = *layerOfSample[i];
        // The frames are turned round in memory, and only when their present order differs from
        // the wanted one. The play range set next therefore counts in the reversed audio.
        if ((direction != 0) != s.reversed)
        {
            std::reverse (s.sampleData->left.begin(), s.sampleData->left.end());
            std::reverse (s.sampleData->right.begin(), s.sampleData->right.end());
            s.reversed = direction != 0;
        }
        // -1 means not set and leaves the value the sample was loaded with.
        if (layer.playStart != -1)
            s.startOffset = layer.playStart;
        if (layer.playEnd != -1)
            s.endFrame = layer.playEnd;
        // Must follow the two offsets, because the loop is worked out from startOffset and
        // endFrame.
        setPadLoop (s);
    }

    // The key was removed above, so an empty pad simply stays out of the set. A pad with layers is
    // put there even if none of them loaded.
    if (layers.empty())
        QObject::release (layered);
    else
        set.put (key, layered);
}

//==============================================================================
void MmSampler::resetSampler()
{
    layerVol->setVal (1.0f, obsValueChanged);
    layerCoarse->setVal (0.0f, obsValueChanged);
    layerFine->setVal (0.0f, obsValueChanged);
    kitName->setValueX ("", false);
    {
        // One edit spans all pads, so no note can start while some are emptied and others are not.
        const LayerEdit edit (*this);
        for (auto* pad : pads)
        {
            pad->muted = pad->soloed = 0;
            pad->layers.clear();
            // The points are zeroed but the arrays keep their length, because copyDataTo copies
            // only between displays with the same point count.
            auto& display = *pad->waveForms[0];
            for (auto* arrays : { &display.first, &display.second })
                for (auto& a : *arrays)
                    std::fill (a.begin(), a.end(), 0.0f);
            // With no layers left, this removes the pad's sample from the library and clears its
            // name.
            pad->initialise();
            pad->notify (obsLayerFollowed);
            pad->notify (obsPadCleared);
        }
    }
    // The flags go first, while the list still tells which pads carry one.
    for (auto* pad : multiSelection)
        pad->inMultiSelection = 0;
    multiSelection.clear();
    multiSelectionCopies.clear();
}

juce::File MmSampler::defaultSampleRoot()
{
    // The text is joined without a separator, so getPublicDir has to end with one. The fallback is
    // used again below for a setting that exists but is empty, which getValue returns as it is.
    const juce::String fallback = getPublicDir() + "Samples";
    auto path = samplerSettings != nullptr ? samplerSettings->getValue ("samplerSampleRoot", fallback) : fallback;
    if (path.isEmpty())
        path = fallback;
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void MmSampler::setUserSettings (const juce::PropertySet* settings) { samplerSettings = settings; }

void MmSampler::loadPipeSamples (bool equalTuning)
{
    if (equalTuning ? mTuneLoaded : dTuneLoaded)
        return;
    // Set before any file is read, so the flags record the tuning asked for, even when files turn
    // out to be missing.
    mTuneLoaded = equalTuning;
    dTuneLoaded = ! equalTuning;
    const auto tuneFolder = sampleRoot.getChildFile (equalTuning ? "M tune Folder" : "D tune Folder");
    const auto droneFolder = sampleRoot.getChildFile ("New Drones");
    const bool rootPresent = sampleRoot.isDirectory();

    reset();
    resetSampler();
    // While the files load, each pad's note is its own index, and initialise copies that into the
    // request of a layer that fails: pad 11 records note 11, not the 56 it gets at the end.
    for (int i = 0; i < kPads; ++i)
        pads[(size_t) i]->note = i;

    int missing = 0;
    juce::String firstMissing;
    auto add = [&] (MmPadParam& pad, const juce::File& file) {
        // Without the sample folder there is nothing to load and nothing to report.
        if (! rootPresent)
            return;
        // The count rises only on a failure, and the old value is 0 just once, so firstMissing
        // keeps the first path that failed.
        if (pad.addSampleQuietly (file.getFullPathName().toStdString()).title.isNotEmpty() && missing++ == 0)
            firstMissing = file.getFullPathName();
    };
    for (const auto& set : kPipeSets)
    {
        add (*pads[(size_t) set.firstPad], droneFolder.getChildFile (set.drone));
        // k = 0 fills the pad after the drone and k = 10 the last of the twelve: pads 11 to 21 for
        // the first set.
        for (int k = 0; k < 11; ++k)
            add (*pads[(size_t) (set.firstPad + 1 + k)],
                 tuneFolder.getChildFile (juce::String (equalTuning ? set.equalPattern : set.justPattern)
                                          + (equalTuning ? kEqualNotes : kJustNotes)[k] + ".wav"));
        for (int k = 0; k < 12; ++k)
        {
            auto& pad = *pads[(size_t) (set.firstPad + k)];
            pad.attackMs = soloAttack->getUnmodulatedVal();
            pad.releaseMs = soloDecay->getUnmodulatedVal();
            pad.savedOutput = pad.output;
            pad.output = set.melodyOutput;
        }
        // The loop above has already treated this pad as a melody pad. Pad 30 thus ends with
        // output 3 and savedOutput 2.
        auto& drone = *pads[(size_t) set.firstPad];
        drone.savedOutput = drone.output;
        drone.output = set.droneOutput;
    }
    // Replaces the temporary notes; the 68 pads outside the five groups stay on note 0.
    for (auto* pad : pads)
        pad->note = 0;
    // The groups share their notes, so note 56 is answered by pads 11, 31, 51, 71 and 91 together.
    // Key Hold makes them sustain on the loop that setPadLoop gave each sample.
    for (int first : kPipeGroups)
        for (int k = 0; k < 12; ++k)
        {
            auto& pad = *pads[(size_t) (first + k)];
            pad.trigger = MmPadParam::keyHold;
            pad.note = kPipeNotes[k];
        }

    // 48 is four sets of one drone and eleven melody files; change it together with kPipeSets.
    if (missing > 0)
        UserNotifications::current().showInformation (
            kNotFoundTitle, juce::String (missing) + " of the 48 pipe samples could not be loaded. The first: " + firstMissing);
}

void MmSampler::importSamples (int pad)
{
    if (pad < 0 || pad >= kPads)
        return;
    // The answer may come after the sampler is gone, so the callback holds a weak reference and
    // tests it before each file, not just once. The test takes no lock, so it relies on the
    // sampler not being destroyed on another thread meanwhile.
    std::weak_ptr<bool> living = alive;
    UserNotifications::current().chooseSampleFiles ("Choose samples for " + pads[(size_t) pad]->name,
                                                   [this, living, pad] (juce::StringArray paths) {
                                                       for (const auto& path : paths)
                                                           if (! living.expired())
                                                               pads[(size_t) pad]->addSample (path.toStdString());
                                                   });
}
