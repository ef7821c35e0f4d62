/*
 * Drives a root compound through load, prepare and process, with message-thread work stepped
 * separately. Loading fills the root, and preparing connects its first output to the destination
 * bus and probes the latency. Processing then hands the MIDI over, cuts the buffer into
 * sub-blocks, pushes each through the first stereo input and copies back what the bus collected.
 * Audio and message time are independent: processing moves the engine's clocks but runs no
 * background pass or universe timer, and advancing message time renders no audio.
 */
#include "support/EngineHost.h"

#include "BinaryData.h"
#include "framework/graph/DspModuleFactory.h"
#include "framework/graph/HostInfo.h"
#include "framework/graph/Terminator.h"
#include "lighting/DmxChannelArrays.h"
#include "lighting/DmxUniverse.h"

#if PELLARO_HAS_ALGORITHM_LOADER
#include "framework/algorithms/AlgorithmText.h"
#endif

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cassert>

EngineHost::EngineHost (int universes)
{
    DmxChannelArrays::configureUniverses (universes);
    rootModule = new CompoundModule ("Pellaro", 44100, nullptr, true);
#if PELLARO_HAS_PRESETS
    // The product and version decide how presets apply; preset MIDI assignments stay off.
    rootModule->presetMidiEnabled = false;
    rootModule->product = "Pellaro";
    rootModule->versionMajor = 2;
    rootModule->versionMinor = 3;
    rootModule->versionPatch = 1;
#endif
}

EngineHost::~EngineHost()
{
    // The host owns the root through a raw pointer, so pointers obtained from root() or
    // findModule() must not be used after this.
    delete rootModule;
}

std::string EngineHost::embeddedAlgorithm()
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("Pellaro_pub", size);
    return data != nullptr ? std::string (data, (size_t) size) : std::string();
}

// An empty result also comes back for a text without '<' or one that does not parse, so it does
// not show that load() will succeed.
std::vector<DspId> EngineHost::missingModules (const std::string& algorithmText)
{
    std::vector<DspId> missing;
    // Parsing starts at the first '<', so whatever precedes the XML is skipped.
    const auto start = algorithmText.find ('<');
    if (start == std::string::npos)
        return missing;
    auto document = juce::parseXML (juce::String (algorithmText.substr (start)));
    if (document == nullptr)
        return missing;
    for (auto* algo : document->getChildIterator())
        for (auto* entry : algo->getChildIterator())
            if (entry->getTagName().equalsIgnoreCase ("MODULE"))
            {
                const DspId id = entry->getIntAttribute ("id");
                if (! DspModuleFactory::isBuilt (id) && std::find (missing.begin(), missing.end(), id) == missing.end())
                    missing.push_back (id);
            }
    return missing;
}

std::string EngineHost::describe (const std::vector<DspId>& ids)
{
    juce::StringArray parts;
    for (auto id : ids)
    {
        const auto* row = DspModuleFactory::findRow (id);
        parts.add (juce::String (row != nullptr ? row->className : "unknown") + " (" + juce::String (id) + ")");
    }
    return parts.joinIntoString (", ").toStdString();
}

bool EngineHost::load (const std::string& algorithmText)
{
#if PELLARO_HAS_ALGORITHM_LOADER
    // Cleared first so that the error of an earlier failed load does not outlive a successful one.
    loadError.clear();
    return loadAlgorithm (*rootModule, algorithmText, loadError);
#else
    loadError = "this build has no algorithm loader";
    return false;
#endif
}

InputPinS* EngineHost::inputPin() const
{
    return rootModule->stereoInputs.empty() ? nullptr : rootModule->stereoInputs.front();
}

void EngineHost::prepare (double sampleRate)
{
    rootModule->hostInfo->blockSize = kSubBlock;
    rootModule->setSampleRate ((long) sampleRate);
    rootModule->createDestBus (! rootModule->stereoOutputs.empty());
    rootModule->resetLatencyCalc();
    auto* bus = rootModule->destBus;
    // A stereo output takes precedence; otherwise the first mono output feeds both sides of the
    // bus. With neither, nothing is connected.
    if (! rootModule->stereoOutputs.empty() && bus->in != nullptr)
        rootModule->stereoOutputs.front()->connectTo (bus->in);
    else if (! rootModule->monoOutputs.empty() && bus->inL != nullptr)
    {
        rootModule->monoOutputs.front()->connectTo (bus->inL);
        rootModule->monoOutputs.front()->connectTo (bus->inR);
    }
    reportedLatency = 0;
    // The probe passes null buffers and zero samples and takes the return value as the graph's
    // latency: a result of 32 is reported as 96. Without both a stereo input and a stereo output
    // the latency stays 0.
    if (auto* in = inputPin(); in != nullptr && ! rootModule->stereoOutputs.empty())
        reportedLatency = (int) in->processSample (nullptr, nullptr, 0) + kSubBlock;
    rootModule->prepared = true;
}

// Controllers, program changes and pitch wheel go to every receiver with the matching capability,
// while a note stops at the first that accepts it. Other message types are dropped. Data bytes a
// short message lacks are passed as 0.
void EngineHost::deliverMidi (const juce::MidiMessage& m, int position)
{
    const auto* raw = m.getRawData();
    const uint8_t status = raw[0];
    const uint8_t data1 = m.getRawDataSize() > 1 ? raw[1] : 0;
    const uint8_t data2 = m.getRawDataSize() > 2 ? raw[2] : 0;
    const auto receivers = rootModule->midiReceivers.list();
    if (m.isController())
    {
        for (auto* r : receivers)
            if (r->canDoControllers())
                r->processMidiMessage (status, data1, data2, (uint32_t) position, false);
    }
    else if (m.isProgramChange())
    {
        for (auto* r : receivers)
            if (r->canDoProgramChange())
                r->processMidiMessage (status, data1, data2, (uint32_t) position, false);
    }
    else if (m.isPitchWheel())
    {
        for (auto* r : receivers)
            if (r->canDoNotes())
                r->processMidiMessage (status, data1, data2, (uint32_t) position, false);
    }
    else if (m.isNoteOnOrOff())
    {
        // Every note receiver is asked once with retry false before any is asked with retry true,
        // so a receiver late in the list that accepts at once wins over an earlier one that
        // accepts only on the retry.
        for (bool retry : { false, true })
            for (auto* r : receivers)
                if (r->canDoNotes() && r->processMidiMessage (status, data1, data2, (uint32_t) position, retry))
                    return;
    }
}

void EngineHost::process (float* left, float* right, int n, const juce::MidiBuffer& midi)
{
    // With asserts compiled out, n = 100 would run one sub-block and leave the last 36 samples as
    // they came in.
    assert (n % kSubBlock == 0);
    const std::lock_guard<std::mutex> graph (rootModule->graphMutex);
    // All events are delivered before the first sub-block, with positions counted from the start
    // of the call: in a 256-sample call, an event at 200 arrives up front with position 200, not
    // 8.
    for (const auto event : midi)
        deliverMidi (event.getMessage(), event.samplePosition);

    auto* in = inputPin();
    auto* bus = rootModule->destBus;
    auto* info = rootModule->hostInfo;
    for (int offset = 0; offset + kSubBlock <= n; offset += kSubBlock)
    {
        // The input is copied aside because left and right are overwritten with the output. The
        // outputs are zeroed so that a graph that writes nothing gives silence.
        std::copy_n (left + offset, kSubBlock, inL.begin());
        std::copy_n (right + offset, kSubBlock, inR.begin());
        outL.fill (0.0f);
        outR.fill (0.0f);
        if (bus != nullptr)
        {
            // The bus keeps these pointers after the call, which is why they refer to member
            // arrays. The write positions restart at 0 because each sub-block refills the same 64
            // samples.
            bus->leftOut = outL.data();
            bus->rightOut = outR.data();
            bus->capacity = kSubBlock;
            bus->writePosLeft = bus->writePosRight = 0;
        }
        rootModule->paramClock->tick (kSubBlock);
        rootModule->tick (kSubBlock);
        if (in != nullptr)
            in->processSample (inL.data(), inR.data(), kSubBlock);
        clockInst->advance (kSubBlock);
        // A negative position is left alone, so the song position moves only once it has been set
        // to 0 or more.
        if (info->ppqPosition >= 0.0)
            info->ppqPosition += info->ppqPerSubBlock;
        std::copy_n (outL.begin(), kSubBlock, left + offset);
        std::copy_n (outR.begin(), kSubBlock, right + offset);
    }
}

void EngineHost::runSilence (int n)
{
    std::vector<float> l ((size_t) n), r ((size_t) n);
    process (l.data(), r.data(), n);
}

void EngineHost::advanceMessageTime (int ms)
{
    // Single-millisecond steps keep the due times in order, and the count carries over between
    // calls. From 0, advancing by 40 runs the timer at 8, 16, 24, 32 and 40 and the background
    // pass at 20 and 40.
    for (int i = 0; i < ms; ++i)
    {
        ++messageTimeMs;
        if (messageTimeMs % kBackgroundPassMs == 0)
            runBackgroundPass();
        if (messageTimeMs % kUniverseTimerMs == 0)
            runUniverseTimer();
    }
}

void EngineHost::runBackgroundPass()
{
    rootModule->backgroundTasks();
}

void EngineHost::runUniverseTimer()
{
    // The universe's 8 ms work; a stand-in for the universe in the host's own tests is a timer.
    auto* module = findModule (kUniverseId);
    // Both casts yield null when the root has no such module, and the call then does nothing.
    if (auto* universe = dynamic_cast<DmxUniverse*> (module))
        universe->timerCallback();
    else if (auto* timer = dynamic_cast<juce::Timer*> (module))
        timer->timerCallback();
}

ADspModule* EngineHost::findModule (DspId id) const
{
    for (auto* m : rootModule->modules)
        if (m->id == id)
            return m;
    return nullptr;
}

ADspModule* EngineHost::findModule (const CompoundModule& compound, const juce::String& name)
{
    for (auto* m : compound.modules)
        if (m->name == name)
            return m;
    return nullptr;
}

uint8_t EngineHost::sharedValue (int i) const
{
    auto& arrays = DmxChannelArrays::shared();
    // The range check and the read share one hold of the engine lock; an index outside the
    // configured channels reads as 0.
    const MeteredLock::ScopedHold lock (arrays.engineLock);
    return i >= 0 && i < arrays.numChannels() ? arrays.values[(size_t) i] : 0;
}
