/*
 * Holds the value of one DMX channel and answers reads of it, combining the stored value, its
 * modulation, a running fade and an output override. Reads ask for the override first, then fall
 * back on the stored value and the modulation slot, which lies in the owner universe and is shared
 * with its engine tick. A fade takes three steps in order: armFade, the setVal that gives its
 * target, then stepFade until its length is used up. Channel objects come from a pool of aligned
 * chunks. A second, smaller parameter turns a speed factor into tempo text and back.
 */
#include "lighting/DmxChannelParam.h"

#include "lighting/DmxChannelArrays.h"
#include "lighting/DmxUniverse.h"
#include "lighting/FixtureProfile.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace
{
// Storage of the channel parameters: aligned 2 MB chunks (huge pages where the system gives them)
// cut into cache-line slots, handed out in address order, so that a universe's channels lie one
// after the other on few pages. A chunk goes back once its last slot is freed, so a universe made
// again is laid out in order again. Parameters are made and deleted on the message thread; the
// lock is for tools and tests that do it elsewhere.
class ChannelParamPool
{
public:
    static constexpr size_t chunkSize = size_t (2) << 20;
    // Rounded up to whole cache lines: a size of 200 gives (200 + 63) & ~63 = 256.
    static constexpr size_t slotSize = (sizeof (DmxChannelParam) + 63) & ~size_t (63);

    // Never destroyed: parameters of objects that outlive static destruction still go back here.
    static ChannelParamPool& instance()
    {
        static auto* pool = new ChannelParamPool();
        return *pool;
    }

    void* allocate()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        Chunk* c = chunks;
        // Passes over chunks with neither a returned slot nor an untouched one. The first with
        // room is taken, so gaps in early chunks fill before later chunks are used.
        while (c != nullptr && c->freeSlots == nullptr && c->fresh == slotsPerChunk)
            c = c->next;
        if (c == nullptr && (c = makeChunk()) == nullptr)
            throw std::bad_alloc();
        ++c->live;
        if (auto* slot = c->freeSlots)
        {
            c->freeSlots = slot->next;
            return slot;
        }
        return reinterpret_cast<char*> (c) + headerSize + slotSize * c->fresh++;
    }

    void release (void* p) noexcept
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Chunks are aligned to their own size, so clearing the low 21 bits of a slot's address
        // gives the header of its chunk.
        auto* c = reinterpret_cast<Chunk*> (reinterpret_cast<uintptr_t> (p) & ~(uintptr_t) (chunkSize - 1));
        // The free list runs through the slots themselves and goes with the chunk, so it needs no
        // clearing before the chunk is unlinked and freed.
        if (--c->live == 0)
        {
            *(c->prev != nullptr ? &c->prev->next : &chunks) = c->next;
            if (c->next != nullptr)
                c->next->prev = c->prev;
            std::free (c);
            return;
        }
        auto* slot = static_cast<FreeSlot*> (p);
        slot->next = c->freeSlots;
        c->freeSlots = slot;
    }

private:
    struct FreeSlot
    {
        FreeSlot* next;
    };
    struct Chunk
    {
        Chunk* next;
        Chunk* prev;
        FreeSlot* freeSlots;
        size_t fresh;   // slots handed out in order so far
        size_t live;
    };
    static constexpr size_t headerSize = 64;
    static constexpr size_t slotsPerChunk = (chunkSize - headerSize) / slotSize;

    // Appended, so that the chunks made for one universe follow in the order they were made.
    Chunk* makeChunk()
    {
        auto* c = static_cast<Chunk*> (std::aligned_alloc (chunkSize, chunkSize));
        if (c == nullptr)
            return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise (c, chunkSize, MADV_HUGEPAGE);
#endif
        *c = Chunk { nullptr, nullptr, nullptr, 0, 0 };
        Chunk** end = &chunks;
        while (*end != nullptr)
        {
            c->prev = *end;
            end = &(*end)->next;
        }
        *end = c;
        return c;
    }

    std::mutex mutex;
    Chunk* chunks = nullptr;
};
} // namespace

void* DmxChannelParam::operator new (std::size_t size)
{
    // A derived class of another size would not fit the slots and takes the global heap. operator
    // delete makes the same test, so that a block returns to where it came from.
    if (size != sizeof (DmxChannelParam))
        return ::operator new (size);
    return ChannelParamPool::instance().allocate();
}

void DmxChannelParam::operator delete (void* p, std::size_t size) noexcept
{
    if (p == nullptr)
        return;
    if (size != sizeof (DmxChannelParam))
        ::operator delete (p);
    else
        ChannelParamPool::instance().release (p);
}

DmxChannelParam::DmxChannelParam (float rate, int ch, ADspModule* o, const juce::String& n,
                                  const juce::StringArray& labels)
    : EnumParam (o, n, labels),
      channel (ch),
      owner (dynamic_cast<DmxUniverse*> (o)),
      chName (n.toStdString()),
      sampleRate (rate),
      arrays (owner != nullptr ? owner->arrays : &DmxChannelArrays::shared()),
      modulationSlot (&modBlock[0])
{
    className = "DmxChannelParam";
    const auto k = (size_t) (ch - 1);
    if (owner != nullptr && ch >= 1 && k < owner->channelModulation.size())
    {
        // From here on the first sample's modulation lives in the universe, which must stay alive
        // as long as the parameter is used. The base class's starting value is carried over.
        modulationSlot = &owner->channelModulation[k];
        *modulationSlot = modBlock[0];
        tickChanges = &owner->modulationChanges[k];
    }
}

int32_t DmxChannelParam::changes() const
{
    return changeCount + (tickChanges != nullptr ? *tickChanges : 0);
}

// The base class keeps the first sample in modBlock: it sees the stored modulation there and
// leaves its own behind in the slot.
uint32_t DmxChannelParam::processSample (float* block, int n, uint32_t latency, bool flag)
{
    // Without a universe the slot is modBlock[0] itself and both copies change nothing.
    modBlock[0] = *modulationSlot;
    const auto result = ADspParam::processSample (block, n, latency, flag);
    *modulationSlot = modBlock[0];
    return result;
}

void DmxChannelParam::setSource (OutputPinM* pin)
{
    // processSample loads modBlock[0] from the slot, so what the base call leaves there must be
    // stored, or the next call would undo it.
    ADspParam::setSource (pin);
    *modulationSlot = modBlock[0];
}

void DmxChannelParam::disconnectSource()
{
    ADspParam::disconnectSource();
    *modulationSlot = modBlock[0];
}

void DmxChannelParam::setVal (float v, ObsReason)
{
    // Compared with the stored value: this class's own getUnmodulatedVal could give the override,
    // and the fade would start there. Setting the value already stored ends the fade.
    if (fadeActive && v != ADspParam::getUnmodulatedVal())
    {
        fadeStart = ADspParam::getUnmodulatedVal();
        fadeTarget = v;
        return;
    }
    fadeActive = false;
    ADspParam::setVal (v, obsValueChanged);
}

bool DmxChannelParam::overridden (float& overrideValue) const
{
    const int i = channel - 1;
    // On false overrideValue stays untouched, so callers may read it only after true. An override
    // byte of 51 gives 0.2.
    if (i < 0 || i >= arrays->numChannels())
        return false;
    const auto& mod = arrays->chMod (i);
    if (! mod.overrideOn)
        return false;
    overrideValue = (float) mod.overrideByte() * (1.0f / 255.0f);
    return true;
}

float DmxChannelParam::getUnmodulatedVal() const
{
    float v;
    return overridden (v) ? v : ADspParam::getUnmodulatedVal();
}

float DmxChannelParam::getModulatedVal (int i)
{
    float v;
    // Entry 0 is read from the slot, where the engine tick leaves its output; modBlock[0] may be
    // older.
    return overridden (v) ? v : modulatedWith (i == 0 ? *modulationSlot : modBlock[i], i);
}

float DmxChannelParam::ownModulatedVal()
{
    return modulatedWith (*modulationSlot, 0);
}

float DmxChannelParam::getModulatedNormVal (int i)
{
    float v;
    return overridden (v) ? v : ADspParam::getModulatedNormVal (i);
}

void DmxChannelParam::armFade (float seconds)
{
    fadeJumpAtHalf = discrete;
    fadeActive = true;
    // Counted in samples: 2 seconds at 44100 give 88200.
    fadeLength = sampleRate * seconds;
    fadeProgress = 0.0f;
    fadeCounter = 0;
    if (owner != nullptr)
        owner->fadeArmed (channel - 1);
}

void DmxChannelParam::stepFade (int n)
{
    // The steps call the base class's setVal, since the own one would take each of them for a new
    // target. From 0.2 to 0.8 over 44100 samples, 11025 samples give a progress of 0.25 and a
    // value of 0.35. With a length of zero the first step of at least one sample sets the target
    // and ends the fade.
    fadeCounter += n;
    fadeProgress = (float) fadeCounter / fadeLength;
    if (fadeJumpAtHalf)
    {
        // A discrete channel takes no values in between: it keeps the old one up to half the
        // length, then jumps.
        if (fadeProgress >= 0.5f)
            ADspParam::setVal (fadeTarget, obsValueChanged);
    }
    else if (fadeLength > (float) fadeCounter)
    {
        ADspParam::setVal (fadeStart + (fadeTarget - fadeStart) * fadeProgress, obsValueChanged);
    }
    else
    {
        ADspParam::setVal (fadeTarget, obsValueChanged);
    }
    if ((float) fadeCounter >= fadeLength)
        fadeActive = false;
}

void DmxChannelParam::setChName (const std::string& text)
{
    chName = text;
    notify (obsLabelChanged);
}

void DmxChannelParam::setFixtureName (const std::string& text)
{
    fixtureName = text;
    notify (obsLabelChanged);
}

bool DmxChannelParam::isRed() const { return isRedFunction (functionName, dimmable); }
bool DmxChannelParam::isGreen() const { return isGreenFunction (functionName, dimmable); }
bool DmxChannelParam::isBlue() const { return isBlueFunction (functionName, dimmable); }

//==============================================================================
// 0.95 and 1.05 as stored (single precision) are both inside.
bool isUnitSpeed (float v)
{
    return 0.95f <= v && v <= 1.05f;
}

DmxSpeedParam::DmxSpeedParam (ADspModule* o, const juce::String& n)
    : ADspParam (o, n, 0.25f, 4.0f, 1.0f, false, true)
{
    className = helpKey = "TimeParam";
}

namespace
{
juce::String speedText (float v, float tempo)
{
    char text[64];
    // A factor of 0.97 at 120 bpm thus shows "[120 bpm]", not 116.
    if (isUnitSpeed (v))
        std::snprintf (text, sizeof (text), "[%.0f bpm]", (double) tempo);
    else
        std::snprintf (text, sizeof (text), "%.0f bpm", (double) (tempo * v));
    return text;
}

// A text without a number keeps the value as it is.
float speedValue (const juce::String& text, float tempo, float current)
{
    float typed = 0.0f;
    // The bracketed text does not start with a number, so entering "[120 bpm]" again keeps a
    // factor of 0.97. A typed 60 at 120 bpm gives 0.5; the range is not limited here.
    if (std::sscanf (text.toRawUTF8(), "%f", &typed) != 1)
        return current;
    return typed / tempo;
}
} // namespace

juce::String DmxSpeedParam::convertNormValToDispVal (float v, bool)
{
    return speedText (v, tempo);
}

float DmxSpeedParam::convertDispValToNormVal (const juce::String& text)
{
    return speedValue (text, tempo, value);
}

std::shared_ptr<const ValueTexts> DmxSpeedParam::valueTexts()
{
    // A derived class may convert in its own way, so the texts are given for exactly this class.
    // The lambdas hold copies of tempo and value and do not see later changes.
    if (! isExactly<DmxSpeedParam>())
        return nullptr;
    return makeValueTexts ([t = tempo] (float v) { return speedText (v, t); },
                           [t = tempo, v = value] (const juce::String& text) { return speedValue (text, t, v); });
}
