// The pad sampler's audio thread: voices taken from the pool by notes, rendered by tick.
#include "framework/graph/CompoundModule.h"
#include "modules/Filt.h"
#include "modules/sampler/MmSampler.h"

#include <algorithm>
#include <cmath>

namespace
{
bool isIn (MmPlayingNote* v, int state) { return v->state.load (std::memory_order_relaxed) == state; }

// Moves the matching voices to the other list and closes the gaps in place. The kept voices stay
// in order, which takeVoice relies on to find the oldest at the front. The write position never
// passes the read position, so no voice is overwritten before it is visited.
template <typename Pred>
void removeIf (std::vector<MmPlayingNote*>& list, Pred&& pred, std::vector<MmPlayingNote*>& into)
{
    auto keep = list.begin();
    for (auto* v : list)
        if (pred (v))
            into.push_back (v);
        else
            *keep++ = v;
    list.erase (keep, list.end());
}
} // namespace

// Gives a voice from the pool, or null only when the free, active and pending lists are all empty.
// The voice is in no list when it is returned, so the caller has to queue it or it is lost to the
// pool.
MmPlayingNote* MmSampler::takeVoice()
{
    if (freeList.empty())
    {
        // The pool is dry: the oldest voice is taken over.
        auto& from = ! activeVoices.empty() ? activeVoices : pendingVoices;
        if (from.empty())
            return nullptr;
        // Recycling puts the stolen voice on the free list, so the back() below has an element.
        // Its pointer is then erased here, or the voice would be in two lists at once.
        recycle (from.front());
        from.erase (from.begin());
    }
    auto* v = freeList.back();
    freeList.pop_back();
    return v;
}

// Clears the voice before it becomes available again. The caller has to drop it from its own list.
void MmSampler::recycle (MmPlayingNote* voice)
{
    voice->clear();
    freeList.push_back (voice);
}

int MmSampler::releaseSamples (float releaseMs) const
{
    // The time is cut to whole milliseconds and multiplied in 64 bits: 10.9 ms at 44100 Hz gives
    // 10 * 44100 / 1000 = 441 samples. Anything shorter than one sample becomes 1.
    const int64_t k = (int64_t) releaseMs * (int64_t) library->librarySampleRate;
    return k >= 1000 ? (int) (k / 1000) : 1;
}

// Renders one block of at most 64 samples. Resets and kills come first, then the voice requests,
// and only then do the pending voices join, so none of these touch notes that were queued since
// the last block.
void MmSampler::tick (int n)
{
    n = std::clamp (n, 0, 64);
    tickedSamples.fetch_add ((uint32_t) n, std::memory_order_relaxed);
    if (resetRequested.exchange (false, std::memory_order_acq_rel))
    {
        for (auto* v : activeVoices)
            recycle (v);
        activeVoices.clear();
        // Pad kills asked for before are done with it: they must not reach the notes queued since.
        if (killPending.exchange (false, std::memory_order_acq_rel))
            for (auto& request : killRequests)
                request.store (0, std::memory_order_relaxed);
    }
    else if (killPending.exchange (false, std::memory_order_acq_rel))
    {
        for (int pad = 0; pad < kPads; ++pad)
            if (killRequests[(size_t) pad].exchange (0, std::memory_order_relaxed) != 0)
            {
                // finishedVoices serves as a scratch list here and is emptied for each pad, or
                // voices killed for an earlier pad would be recycled twice.
                finishedVoices.clear();
                removeIf (activeVoices, [pad] (MmPlayingNote* v) { return v->padIndex == pad; }, finishedVoices);
                for (auto* v : finishedVoices)
                    recycle (v);
            }
        finishedVoices.clear();
    }
    applyVoiceRequests();
    if (! pendingVoices.empty())
    {
        activeVoices.insert (activeVoices.end(), pendingVoices.begin(), pendingVoices.end());
        pendingVoices.clear();
    }
    storedPolyphony.store ((int) activeVoices.size(), std::memory_order_release);

    for (int k = 0; k < kOutputs; ++k)
    {
        // Voices add into these buffers, so they have to start from silence in each block.
        std::fill (outLeft[k], outLeft[k] + n, 0.0f);
        std::fill (outRight[k], outRight[k] + n, 0.0f);
    }

    finishedVoices.clear();
    for (auto* v : activeVoices)
    {
        if (isIn (v, MmPlayingNote::finished))
        {
            // Only collected here, since erasing would upset the loop over activeVoices. A voice
            // that finishes while rendering is picked up in the next block and counts as polyphony
            // until then.
            finishedVoices.push_back (v);
            continue;
        }
        if (v->layeredSample == nullptr || v->layeredSample->layers.empty() || v->sample == nullptr)
        {
            v->state.store (MmPlayingNote::finished, std::memory_order_relaxed);
            continue;
        }
        if (v->filterDirty.exchange (false, std::memory_order_acq_rel))
            applyFilterSettings (*v);
        int offset = 0;
        int m = n;
        // A delay of 100 with blocks of 64 leaves 36 after the first block; the second then starts
        // at offset 36 and renders 28 samples. A delay equal to the block drops to 0, and the
        // voice starts at the top of the next one.
        if (v->startDelay > 0 && v->startDelay >= n)
        {
            v->startDelay -= n;
            continue;
        }
        if (v->startDelay > 0)
        {
            offset = (int) v->startDelay;
            m = n - offset;
            v->startDelay = 0;
        }
        renderVoice (*v, offset, m);
    }
    if (! finishedVoices.empty())
    {
        for (auto* v : finishedVoices)
        {
            const auto at = std::find (activeVoices.begin(), activeVoices.end(), v);
            if (at != activeVoices.end())
            {
                activeVoices.erase (at);
                recycle (v);
            }
        }
        finishedVoices.clear();
        storedPolyphony.store ((int) activeVoices.size(), std::memory_order_release);
    }

    for (int k = 0; k < kOutputs; ++k)
        outputs[(size_t) k]->push (outLeft[k], outRight[k], n, 0, false);
}

void MmSampler::applyFilterSettings (MmPlayingNote& v)
{
    auto* filter = v.filterFor (v.filterModeIndex);
    if (filter == nullptr)
        return;
    float f = v.cutoff;
    // Velocity moves the cutoff toward 20000, which is 156.25 * 128. A cutoff of 1000 at velocity
    // 64 and filterVel 1 becomes 1000 + 148.4375 * 64 = 10500.
    if (v.filterVel > 0.0f)
        f = f + (156.25f - f / 128.0f) * (float) v.velocity * v.filterVel;
    float high = f;
    float ripple = v.filterQ;
    // Mode 3 takes two frequencies, with the upper one at least 500 above the lower: 200 gives 200
    // and 700, while 1000 gives 1000 and 2000. In the other modes both are the same.
    if (v.filterModeIndex == 3)
    {
        f = std::max (f, 50.0f);
        high = f + std::max (f, 500.0f);
        ripple = v.filterQ / 2.0f;
    }
    filter->setFreq (f, high);
    // The ripple is sent only when it differs from the last one applied, so a cutoff change alone
    // does not set it again.
    if (ripple > 0.0f && ripple != v.appliedRipple)
    {
        filter->setRipple (-ripple);
        v.appliedRipple = ripple;
    }
}

// Renders m samples of one voice into the scratch buffers, filters them there and adds them to its
// output from offset on. Position, envelope levels and state live in the voice and carry over to
// the next block.
void MmSampler::renderVoice (MmPlayingNote& v, int offset, int m)
{
    auto& s = *v.sample;
    const auto& data = *s.sampleData;
    // The voice's position counts from the sample's start offset, as Sample::data does.
    const double base = s.startOffset;
    // The loop must have a length above 0 after the crossfade is taken off. Otherwise the voice
    // plays through once, and the fmod in advance never divides by 0.
    const bool loops = v.loopPass != LoopPass::once && data.loop
                       && (double) data.loopEnd - s.crossfadeLength > (double) data.loopStart;
    const double loopRestart = (double) data.loopEnd - s.crossfadeLength - base;
    const double loopLength = (double) data.loopEnd - s.crossfadeLength - (double) data.loopStart;
    const double total = (double) data.length - base;
    const float amp = v.level * v.gain;
    // The envelope leaves g alone during sustain, so it has to start at the full level.
    float g = amp;
    float* left = scratch[0];
    float* right = scratch[1];
    std::fill (left, left + m, 0.0f);
    std::fill (right, right + m, 0.0f);

    // One envelope step; false once the voice has finished (after this sample).
    auto envelope = [&] {
        const int state = v.state.load (std::memory_order_relaxed);
        if (state == MmPlayingNote::attack)
        {
            v.attackLevel += v.attackStep;
            g = v.attackLevel * amp;
            if (v.attackLevel >= 1.0f)
                v.state.store (MmPlayingNote::sustain, std::memory_order_relaxed);
        }
        else if (state == MmPlayingNote::release)
        {
            // What rounding leaves of the level after the last whole step counts as 0.
            v.releaseLevel -= v.releaseStep;
            if (v.releaseLevel <= v.releaseStep * 0.01f)
            {
                v.releaseLevel = 0.0f;
                v.state.store (MmPlayingNote::finished, std::memory_order_relaxed);
            }
            g = v.releaseLevel * amp;
        }
    };
    // At the crossfade point the voice goes back by the loop's length (keeping how far past it was,
    // to the fraction of a frame), as the frames Sample::data delivers do.
    auto advance = [&] (double by) {
        v.position += by;
        if (loops && v.position >= loopRestart)
        {
            // With a loop from 200 to 1000, a crossfade of 100 and no start offset, the restart
            // point is 900 and the length 700, so position 900.5 goes back to 200.5.
            v.position = loopRestart - loopLength + std::fmod (v.position - loopRestart, loopLength);
            v.loopPass = LoopPass::looped;
        }
        else if (! loops && v.position >= total)
            v.state.store (MmPlayingNote::finished, std::memory_order_relaxed);
    };
    auto finished = [&] { return isIn (&v, MmPlayingNote::finished); };

    if (v.rate == 1.0f)
    {
        const int d = s.data ((int) v.position, v.bufferLeft.get(), v.bufferRight.get(), m, v.loopPass);
        if (d <= 0)
        {
            v.state.store (MmPlayingNote::finished, std::memory_order_relaxed);
            return;
        }
        v.hasData = true;
        // Fewer than m frames may come back near the sample's end; the rest of the scratch buffer
        // stays silent.
        for (int i = 0; i < d && ! finished(); ++i)
        {
            envelope();
            left[i] += v.bufferLeft[(size_t) i] * g;
            right[i] += v.bufferRight[(size_t) i] * g;
            advance (1.0);
        }
    }
    else
    {
        const double first = std::floor (v.position);
        // Interpolation reads one frame past the current one, hence the few extra: rate 1.5 over
        // 64 samples asks for 96 + 4 = 100 frames.
        const int request = std::min ((int) (v.rate * (float) m) + 4, MmPlayingNote::kFrames);
        const int d = s.data ((int) first, v.bufferLeft.get(), v.bufferRight.get(), request, v.loopPass);
        if (d <= 0)
        {
            v.state.store (MmPlayingNote::finished, std::memory_order_relaxed);
            return;
        }
        v.hasData = true;
        // Counts from the first frame in the buffer and is not wrapped when advance moves the
        // position back, because the buffer already continues through the loop.
        double f0 = v.position - first;
        for (int i = 0; i < m && ! finished(); ++i)
        {
            envelope();
            const int at = (int) f0;
            const float fr = (float) (f0 - std::floor (f0));
            // Frames beyond those delivered count as 0, so the last one fades into silence and
            // nothing is read past the valid data.
            const float aL = at < d ? v.bufferLeft[(size_t) at] : 0.0f;
            const float aR = at < d ? v.bufferRight[(size_t) at] : 0.0f;
            const float bL = at < d - 1 ? v.bufferLeft[(size_t) at + 1] : 0.0f;
            const float bR = at < d - 1 ? v.bufferRight[(size_t) at + 1] : 0.0f;
            left[i] += (aL * (1.0f - fr) + bL * fr) * g;
            right[i] += (aR * (1.0f - fr) + bR * fr) * g;
            advance (v.rate);
            f0 += v.rate;
        }
    }

    // A filtered voice runs through its filter at host rate before it is mixed.
    if (auto* filter = v.filterFor (v.filterModeIndex))
        filter->process2 (left, right, m);
    const int k = std::clamp (v.output, 0, kOutputs - 1);
    for (int i = 0; i < m; ++i)
    {
        // The scratch buffers start at 0, so the offset into the block is applied only here. As
        // offset + m equals the block length, the writes stay inside it.
        outLeft[k][offset + i] += left[i];
        outRight[k][offset + i] += right[i];
    }
}
