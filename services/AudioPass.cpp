/*
 * Runs the host's audio through a module graph in fixed sub-blocks, whatever block size the host
 * sends. prepare sizes the buffers, connects the output end to the destination bus and measures
 * the latency; it must come before process. process splits a host block into pieces of at most the
 * prepared size, and for each piece processPiece joins the samples carried over, runPair drives
 * the graph, and the remainder is carried to the next piece. Latency changes found while
 * processing go through atomics to takeNewLatency. applyTransport supplies the tempo and song
 * position that runPair then moves forward.
 */
#include "services/AudioPass.h"

#include "framework/graph/ADspParam.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/GlobalClock.h"
#include "framework/graph/HostInfo.h"
#include "framework/graph/HostSidechainInput.h"
#include "framework/graph/ParamClock.h"
#include "framework/graph/Terminator.h"
#include "modules/Sidechain.h"

#include <algorithm>
#include <cstring>

namespace
{
// Probe results from here up mean that no path reported a latency.
constexpr uint32_t kNoResult = 1000000;

// The switch must read exactly 1.0 for an input end; with any other value the terminator counts as
// an output end.
template <class T>
bool isInputEnd (const T* t)
{
    return t->isInput->getModulatedVal (0) == 1.0f;
}

// Connecting appends before the input leaves its old source: the audio thread connects only what is
// not connected yet, so no connection list grows.
template <class Out, class In>
void connectOnce (Out* out, In* in)
{
    if (in != nullptr && in->source != out)
        out->connectTo (in);
}

// The carry counts passed here may be zero, in which case nothing is touched.
void copy (float* dest, const float* src, int n)
{
    if (n > 0)
        std::copy (src, src + n, dest);
}
} // namespace

// The first usable module of each kind wins, in the order of root.modules. A terminator whose pin
// list is empty leaves its slot null, so a later one can still fill it. Mono and stereo ends are
// collected independently, and a graph may have both.
GraphEnds GraphEnds::find (const CompoundModule& root)
{
    GraphEnds ends;
    for (auto* m : root.modules)
    {
        if (auto* t = dynamic_cast<Terminator*> (m))
        {
            if (isInputEnd (t) && ends.monoIn == nullptr)
                ends.monoIn = t->monoInputs.empty() ? nullptr : t->monoInputs.front();
            else if (! isInputEnd (t) && ends.monoOut == nullptr)
                ends.monoOut = t->monoOutputs.empty() ? nullptr : t->monoOutputs.front();
        }
        else if (auto* s = dynamic_cast<TerminatorS*> (m))
        {
            if (isInputEnd (s) && ends.stereoIn == nullptr)
                ends.stereoIn = s->stereoInputs.empty() ? nullptr : s->stereoInputs.front();
            else if (! isInputEnd (s) && ends.stereoOut == nullptr)
                ends.stereoOut = s->stereoOutputs.empty() ? nullptr : s->stereoOutputs.front();
        }
    }
    return ends;
}

// Copies the host's play head into the fields the graph reads. Without a position only hostTempo
// is cleared; tempo, bar and song position keep their last values.
void applyTransport (HostInfo& info, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                     double sampleRate)
{
    if (! position.hasValue())
    {
        info.hostTempo.store (0.0, std::memory_order_relaxed);
        return;
    }

    // A play head that gives no tempo leaves the tempo to the plug-in (the bank's, a tapped one).
    const double tempo = std::max (position->getBpm().orFallback (0.0), 0.0);
    info.hostTempo.store (tempo, std::memory_order_relaxed);
    // Observers are notified only when the tempo really changes, and a host tempo of 0 never
    // overwrites the one in use.
    if (tempo != info.tempo && tempo != 0.0)
    {
        info.tempo = tempo;
        info.notify (obsGeneric);
    }

    const bool playing = position->getIsPlaying();
    // -1 stands for "not playing": it skips the clock update below and keeps runPair from
    // advancing the position.
    double ppq = -1.0;
    if (playing)
    {
        info.lastBarStart = position->getPpqPositionOfLastBarStart().orFallback (0.0);
        ppq = position->getPpqPosition().orFallback (0.0);
    }
    // Quarter notes per 64-sample sub-block: 64 / 60 * tempo / sample rate. At 120 BPM and 48000
    // Hz that is about 0.00267.
    info.ppqPerSubBlock = 1.0666666666666667 * info.tempo / (double) (float) sampleRate;
    info.ppqPosition = ppq;
    if (ppq > -1.0)
    {
        // Quarter notes to samples, dividing by beats per second: position 4 at 120 BPM and 48000
        // Hz gives 4 * 48000 / 2 = 96000. Positions at or below zero leave the global clock alone.
        info.samplePosition = ppq * sampleRate / (info.tempo * 0.016666666666666666);
        if (info.samplePosition > 0.0)
            clockInst->samplePosition = (int64_t) (uint32_t) (int64_t) info.samplePosition;
    }

    info.playing = playing;
    const auto sig = position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
    info.timeSigNumerator = sig.numerator;
    info.timeSigDenominator = sig.denominator;
    // Bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3. A zero denominator keeps the previous
    // length.
    if (sig.denominator != 0)
        info.barLength = (double) ((float) sig.numerator * 4.0f / (float) sig.denominator);
}

// Returns the latency to report, or 0 when the graph has no matching pair of ends.
int AudioPass::prepare (CompoundModule& root, double sampleRate, int maxBlockSize)
{
    maxBlock = std::max (1, maxBlockSize);
    // A piece is preceded by at most 64 carried samples, so the extra 128 leave room for the carry
    // in front of a full block.
    for (auto* buffer : { &inL, &inR, &scL, &scR, &outL, &outR })
        buffer->assign ((size_t) maxBlock + 128, 0.0f);

    root.hostInfo->blockSize = maxBlock;
    root.setSampleRate ((long) sampleRate);
    const auto ends = GraphEnds::find (root);
    root.createDestBus (ends.stereoOut != nullptr);
    root.resetLatencyCalc();

    auto& bus = *root.destBus;
    int reported = 0;
    const bool mono = ends.hasMonoPair() && bus.inL != nullptr;
    if (mono || (ends.hasStereoPair() && bus.in != nullptr))
    {
        if (mono)
        {
            ends.monoOut->connectTo (bus.inL);
            ends.monoOut->connectTo (bus.inR);
        }
        else
        {
            ends.stereoOut->connectTo (bus.in);
        }
        root.paramClock->tick (1);
        root.tick (1);
        // The ticks above may have raised this flag. The probe that follows measures that state
        // anyway, so clearing it spares the first block a second probe.
        if (root.hostInfo != nullptr)
            root.hostInfo->latencyChanged.store (false, std::memory_order_relaxed);
        reported = probeLatency (root, ends, mono);
    }

    root.prepared = true;
    // Makes the next piece start from silence instead of from carries of an earlier run.
    firstBlock = true;
    latency.store (reported, std::memory_order_relaxed);
    latencyNews.store (false, std::memory_order_relaxed);
    return reported;
}

// Sends an empty call through the input end and takes its return value as the graph's delay. The
// sub-block that processPiece holds back is added: a result of 100 reports 164, and one from
// kNoResult up reports 64.
int AudioPass::probeLatency (CompoundModule& root, const GraphEnds& ends, bool mono)
{
    root.resetLatencyCalc();
    const uint32_t probe = mono ? ends.monoIn->processSample (nullptr, 0) : ends.stereoIn->processSample (nullptr, nullptr, 0);
    // An end that reaches nothing reports no latency: the graph then adds none of its own.
    return (int) (probe >= kNoResult ? 0u : probe) + kSubBlock;
}

// The exchange hands out each piece of news once. Its acquire pairs with the release store in
// process, so the latency read afterwards is at least as new as the news. reported is left
// untouched on false.
bool AudioPass::takeNewLatency (int& reported) noexcept
{
    if (! latencyNews.exchange (false, std::memory_order_acquire))
        return false;
    reported = latency.load (std::memory_order_relaxed);
    return true;
}

void AudioPass::release (CompoundModule& root)
{
    root.prepared = false;
    firstBlock = true;
}

// Works in place on 1, 2 or 4 channels, the last two of four being the sidechain input. Any other
// count, or a graph without a complete pair of ends, leaves the channels as they came.
void AudioPass::process (CompoundModule& root, float* const* channels, int numChannels, int n)
{
    subBlocks = 0;
    if (numChannels != 1 && numChannels != 2 && numChannels != 4)
        return;
    if (maxBlock == 0 || root.destBus == nullptr)
        return; // not prepared

    // Held until the block is done, so the ends found below stay valid against changes made under
    // the same mutex.
    std::lock_guard<std::mutex> lock (root.graphMutex);
    if (numChannels != 1)
        SidechainCable::tellHostBlockSize (n);
    const auto ends = GraphEnds::find (root);
    if (! ends.hasMonoPair() && ! ends.hasStereoPair())
        return;

    // A host block longer than prepared is cut up: 1200 samples with maxBlock 512 run as 512, 512
    // and 176.
    for (int offset = 0; offset < n; offset += maxBlock)
        processPiece (root, ends, channels, numChannels, offset, std::min (maxBlock, n - offset));

    // A module changed its own delay in these sub-blocks: the graph is probed again (it is connected
    // to the destination bus as the pieces left it).
    if (root.hostInfo != nullptr && root.hostInfo->latencyChanged.exchange (false, std::memory_order_relaxed))
    {
        const bool mono = ends.hasMonoPair() && root.destBus->inL != nullptr;
        if (mono || ends.hasStereoPair())
            if (const int now = probeLatency (root, ends, mono); now != latency.load (std::memory_order_relaxed))
            {
                // The value is stored before the flag is raised; the other order could let
                // takeNewLatency read the old latency.
                latency.store (now, std::memory_order_relaxed);
                latencyNews.store (true, std::memory_order_release);
            }
    }

    const int written = numChannels == 1 ? 1 : 2;
    if (holdsNonFinite (channels, written, n))
    {
        // One bad sample mutes the whole block on every output channel. The count feeds the user's
        // notice.
        for (int c = 0; c < written; ++c)
            std::fill (channels[c], channels[c] + n, 0.0f);
        silencedBlocks.fetch_add (1, std::memory_order_relaxed);
    }
}

bool AudioPass::holdsNonFinite (const float* const* channels, int numChannels, int n) noexcept
{
    // A float is NaN or infinite exactly when its exponent bits are all set. The loop has no
    // early exit, so that it runs as vector instructions.
    constexpr uint32_t exponent = 0x7F800000u;
    uint32_t found = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = channels[c];
        for (int i = 0; i < n; ++i)
        {
            // memcpy reads the bit pattern without breaking the aliasing rules.
            uint32_t bits;
            std::memcpy (&bits, x + i, sizeof (bits));
            found |= (uint32_t) ((bits & exponent) == exponent);
        }
    }
    return found != 0;
}

// Returns the text to show, or an empty string. Blocks silenced within kIntervalMs of the last
// notice are kept in waiting and added to the next one; the very first notice does not wait.
juce::String SilencedBlockNotice::poll (uint32_t newlySilenced, double nowMs)
{
    waiting += newlySilenced;
    if (waiting == 0 || (shown && nowMs - lastShownMs < kIntervalMs))
        return {};
    const auto text = "Timeout:Audio muted: " + juce::String (waiting) + (waiting == 1 ? " block" : " blocks")
                      + " held invalid samples (NaN or infinity)";
    waiting = 0;
    lastShownMs = nowMs;
    shown = true;
    return text;
}

// Lines up input and output around whole sub-blocks. Each piece returns exactly n samples, delayed
// by one sub-block.
void AudioPass::processPiece (CompoundModule& root, const GraphEnds& ends, float* const* channels,
                              int numChannels, int offset, int n)
{
    const bool sidechain = numChannels == 4;
    const bool stereoHost = numChannels != 1;
    float* inputs[] = { inL.data(), inR.data(), scL.data(), scR.data() };
    const int numInputs = sidechain ? 4 : (stereoHost ? 2 : 1);

    pending = n;
    outCapacity = n + kSubBlock;
    std::fill (outL.begin(), outL.begin() + outCapacity, 0.0f);
    std::fill (outR.begin(), outR.begin() + outCapacity, 0.0f);

    int start = 0;
    if (firstBlock)
    {
        // This silent sub-block in front of the first input is the delay that lets every later
        // piece be filled completely.
        for (int c = 0; c < numInputs; ++c)
            std::fill (inputs[c], inputs[c] + kSubBlock, 0.0f);
        start = kSubBlock;
        outCarryCount = 0;
        if (stereoHost)
        {
            root.reset();
            wakeInputEnd (ends);
        }
    }
    else
    {
        for (int c = 0; c < numInputs; ++c)
            copy (inputs[c], inCarry[(size_t) c].data(), inCarryCount);
        start = inCarryCount;
    }
    pending = start + n;
    for (int c = 0; c < numInputs; ++c)
        copy (inputs[c] + start, channels[c] + offset, n);

    outFill = 0;
    if (! firstBlock)
    {
        // Output finished earlier but not yet delivered goes first; the bus writes behind it.
        copy (outL.data(), outCarry[0].data(), outCarryCount);
        copy (outR.data(), outCarry[1].data(), outCarryCount);
        outFill = outCarryCount;
    }

    // The destination bus is stereo whenever the graph has a stereo output end, and the mono pair
    // then has nothing to connect to: one pair runs.
    const bool mono = ends.hasMonoPair() && root.destBus->inL != nullptr;
    if (mono || ends.hasStereoPair())
        runPair (root, mono, ends, numChannels);

    // Input and output carries add up to 64 samples.
    const int k = subBlocks;
    for (int c = 0; c < numInputs; ++c)
        copy (inCarry[(size_t) c].data(), inputs[c] + kSubBlock * k, pending);
    inCarryCount = pending;

    copy (channels[0] + offset, outL.data(), n);
    if (stereoHost)
        copy (channels[1] + offset, outR.data(), n);
    // Example from a first block of n = 100: 164 samples are pending, two sub-blocks run, 36
    // inputs remain and 128 - 100 = 28 outputs are carried. With n = 10 next, no sub-block runs:
    // 46 inputs and 18 outputs are carried, again 64 together.
    const int carry = kSubBlock * k + outFill - n;
    if (carry >= 0)
    {
        copy (outCarry[0].data(), outL.data() + n, carry);
        copy (outCarry[1].data(), outR.data() + n, carry);
        outCarryCount = carry;
    }
    firstBlock = false;
}

// Runs as many sub-blocks as the pending input allows, leaving their number in subBlocks and the
// unused input count in pending for processPiece.
void AudioPass::runPair (CompoundModule& root, bool mono, const GraphEnds& ends, int numChannels)
{
    auto& bus = *root.destBus;
    const bool stereoHost = numChannels != 1;
    if (mono)
    {
        connectOnce (ends.monoOut, bus.inL);
        if (stereoHost)
            connectOnce (ends.monoOut, bus.inR);
    }
    else
    {
        connectOnce (ends.stereoOut, bus.in);
    }
    bus.leftOut = outL.data() + outFill;
    bus.rightOut = stereoHost ? outR.data() + outFill : nullptr;
    bus.capacity = outCapacity - outFill;
    bus.writePosLeft = 0;
    bus.writePosRight = 0;

    auto& info = *root.hostInfo;
    // A mono host feeds its one channel to both sides of a stereo graph. A mono graph takes only
    // the left channel, and its output goes to both sides of a stereo host.
    float* right = stereoHost ? inR.data() : inL.data();
    // The host's sidechain channels go straight to the root's first Sidechain module while its
    // "Direct SC" is on (as the clock's tick last took it over).
    auto* sidechain = numChannels == 4 ? root.sidechainModule : nullptr;
    int k = 0;
    // Strictly greater, so exactly 64 pending samples wait for the next piece; running them would
    // break the carry sum of 64.
    while (pending > kSubBlock)
    {
        const int at = kSubBlock * k;
        // Parameters and modules tick before the audio of their sub-block, and the sidechain is
        // fed before the input end pushes samples through the graph.
        root.paramClock->tick (kSubBlock);
        root.tick (kSubBlock);
        if (sidechain != nullptr && sidechain->takesHostSidechain())
            sidechain->feedHostSidechain (scL.data() + at, scR.data() + at, kSubBlock);
        if (mono)
            ends.monoIn->processSample (inL.data() + at, kSubBlock);
        else
            ends.stereoIn->processSample (inL.data() + at, right + at, kSubBlock);
        // The clock and song position move only after the audio, so modules see the position at
        // which their sub-block starts.
        clockInst->advance (kSubBlock);
        if (info.ppqPosition > -1.0)
        {
            info.ppqPosition += info.ppqPerSubBlock;
            if (info.lastBarStart != -1.0 && info.ppqPosition - info.lastBarStart > info.barLength)
                info.lastBarStart += info.barLength;
        }
        pending -= kSubBlock;
        ++k;
    }
    subBlocks = k;
    // Keep the bus from writing into buffers that are not there between calls.
    bus.leftOut = nullptr;
    bus.rightOut = nullptr;
}

// Leaves the pin awake whatever its state was, telling its owner of a full sleep and wake cycle.
// The flag is set before each call, so it already agrees with what the owner is told.
void AudioPass::wakeInputEnd (const GraphEnds& ends)
{
    ADspConnectable* pin = ends.hasMonoPair() ? static_cast<ADspConnectable*> (ends.monoIn)
                                              : static_cast<ADspConnectable*> (ends.stereoIn);
    for (const bool asleep : { false, true, false })
    {
        pin->sleeping = asleep;
        pin->owner->inputSleeping (pin, asleep);
    }
}
