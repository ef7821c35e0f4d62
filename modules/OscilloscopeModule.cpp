/*
 * Cuts the passing audio into frames for a scope display and hands them to reader threads without
 * locks. The process calls feed capture, which fills a triggered or a free-running buffer per
 * channel; completeFrame copies the full one into the published frame between beginWrite and
 * endWrite. Both channels share one sequence count, so readView gets a matching pair of whole
 * frames or copies again. updateParams sets the frame length that capture works to, and publishes
 * the scale values as separate atomics outside that count.
 */
#include "modules/OscilloscopeModule.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"

#include <algorithm>
#include <sstream>

namespace
{
const char* const xScaleLabels[] = { "0.005", "0.01", "0.02", "0.05", "0.1", "0.2", "0.5", "1", "2", "5" };
const char* const offOnLabels[] = { "OFF", "ON" };
const char* const channelModeLabels[] = { "Left", "Overlaid", "Right" };
const char* const yScaleLabels[] = { "0.001", "0.0025", "0.005", "0.01", "0.025", "0.05", "0.1",
                                     "0.25",  "0.5",    "1",     "2.5",  "5",     "10",   "25",
                                     "50",    "100",    "250",   "500",  "1250",  "2500" };

int entryOf (EnumParam* p)
{
    return p->indexOfValue (p->getModulatedVal (0));
}

// Frame samples cross threads through the sequence count: both sides access them as relaxed atomics.
void storeSample (float* at, float v) noexcept
{
    std::atomic_ref<float> (*at).store (v, std::memory_order_relaxed);
}

float loadSample (float* at) noexcept
{
    return std::atomic_ref<float> (*at).load (std::memory_order_relaxed);
}
} // namespace

// The trailing () zeroes the buffers. The longest frame, at "X Scale" 5, is 2205 samples, far
// below kBufferLength.
OscilloscopeModule::Channel::Channel()
    : trigBuf (new float[kBufferLength]()), freeBuf (new float[kBufferLength]()), frame (new float[kBufferLength]())
{
}

OscilloscopeModule::OscilloscopeModule (int32_t moduleId, const juce::String& moduleName, double rate,
                                        CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    className = "OscilloscopeModule";
    addInputS (inS = new InputPinS (this, "In", &OscilloscopeModule::process2, false));
    addOutputS (outS = new OutputPinS (this, "Out", false));
    addInput (inM = new InputPinM (this, "In", &OscilloscopeModule::process, false));
    addOutput (outM = new OutputPinM (this, "Out", false));

    addParam (xScaleParam = new EnumParam (this, "X Scale", xScaleLabels, 10));
    // This entry and the "Y Scale" one below must agree with the header's initial indices, scales,
    // gain and frame length: updateParams recomputes only when an index changes.
    xScaleParam->setEnumVal (4, obsValueChanged);
    addParam (triggerValue = new ADspParam (this, "Trigger Value", -1.0f, 1.0f, 0.0f, false, true));
    addParam (triggerStatus = new EnumParam (this, "Trigger Status", offOnLabels, 2));
    triggerStatus->setEnumVal (1, obsValueChanged);
    addParam (channelModeParam = new EnumParam (this, "Channel Mode", channelModeLabels, 3));
    channelModeParam->setEnumVal (1, obsValueChanged);
    addParam (yScaleParam = new EnumParam (this, "Y Scale", yScaleLabels, 20));
    yScaleParam->setEnumVal (7, obsValueChanged);
    addParam (yPosParam = new ADspParam (this, "Y-Pos", -1.0f, 1.0f, 0.0f, false, true));
    filtermodules::joinSlowClock (this);

    // The entry texts are read once here, so that a change of scale costs the audio thread nothing.
    for (size_t i = 0; i < xScaleValues.size(); ++i)
        xScaleValues[i] = std::max (0.0f, convertStringToFloat (xScaleLabels[i]));
    for (size_t i = 0; i < yScaleValues.size(); ++i)
        yScaleValues[i] = convertStringToFloat (yScaleLabels[i]);
}

OscilloscopeModule::~OscilloscopeModule()
{
    filtermodules::leaveClock (this);
}

float OscilloscopeModule::convertStringToFloat (const juce::String& text)
{
    std::istringstream in (text.toStdString());
    float v = 0.0f;
    if (! (in >> v))
        return 0.0f;
    return v;
}

void OscilloscopeModule::monoInputConnected (InputPinM* pin)
{
    // Both process functions write to the left channel, so two live sources would mix their blocks
    // within one frame.
    if (pin == inM && inS->source != nullptr)
        inS->disconnectSource();
}

void OscilloscopeModule::stereoInputConnected (InputPinS* pin)
{
    if (pin == inS && inM->source != nullptr)
        inM->disconnectSource();
}

void OscilloscopeModule::updateParams (int)
{
    const int x = entryOf (xScaleParam);
    if (x != lastXIndex)
    {
        lastXIndex = x;
        xScale = xScaleValues[(size_t) std::clamp (x, 0, (int) xScaleValues.size() - 1)];
        // Truncated to whole samples: 0.1 ms per division gives 0.1 x 44.1 x 10 = 44, and the
        // smallest scale, 0.005, gives 2.
        frameLength = (int32_t) (xScale * kSamplesPerMs * (float) kXDivisions);
    }
    yPos.store (yPosParam->getModulatedVal (0), std::memory_order_relaxed);
    channelMode.store (entryOf (channelModeParam), std::memory_order_relaxed);
    const int y = entryOf (yScaleParam);
    if (y != lastYIndex)
    {
        lastYIndex = y;
        yScale = yScaleValues[(size_t) std::clamp (y, 0, (int) yScaleValues.size() - 1)];
        // Full height spans kYDivisions divisions: a scale of 2.5 gives 1 / (4 x 2.5) = 0.1.
        yGain.store (1.0f / ((float) kYDivisions * yScale), std::memory_order_relaxed);
    }
}

int OscilloscopeModule::findCrossing (const float* x, int from, int n)
{
    for (int k = from; k < n - 1; ++k)
    {
        const float level = triggerValue->getModulatedVal (k);
        if (x[k] <= level && level < x[k + 1])
            return k;
    }
    return -1;
}

void OscilloscopeModule::beginWrite() noexcept
{
    sequence.store (sequence.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    // Keeps the frame stores that follow from becoming visible before the odd count.
    std::atomic_thread_fence (std::memory_order_release);
}

void OscilloscopeModule::endWrite() noexcept
{
    // The release order makes the whole frame visible before the even count that declares it
    // complete.
    sequence.store (sequence.load (std::memory_order_relaxed) + 1, std::memory_order_release);
}

void OscilloscopeModule::completeFrame (Channel& c)
{
    // Must be chosen before triggered is cleared below; clearing it makes capture look for a new
    // crossing.
    const float* from = c.triggered ? c.trigBuf.get() : c.freeBuf.get();
    beginWrite();
    for (int i = 0; i < frameLength; ++i)
        storeSample (c.frame.get() + i, from[i]);
    c.frameLength.store (frameLength, std::memory_order_relaxed);
    endWrite();
    c.frameCount = 0;
    c.triggered = false;
    c.trigCount = c.freeCount = 0;
}

void OscilloscopeModule::capture (Channel& c, const float* x, int n)
{
    int start = 0;
    if (! c.triggered)
    {
        const int k = findCrossing (x, 0, n);
        if (k >= 0)
        {
            c.triggered = true;
            // A crossing abandons the partly filled free-running frame, so a frame never mixes the
            // two buffers.
            c.trigCount = c.freeCount = c.frameCount = 0;
            start = k;
        }
    }

    for (int i = start; i < n; ++i)
    {
        if (c.triggered)
        {
            c.trigBuf[c.trigCount++] = x[i];
            c.recentTrigger.store (true, std::memory_order_relaxed);
            c.sinceTrigger = 0;
        }
        else
        {
            c.freeBuf[c.freeCount++] = x[i];
            // recentTrigger outlasts the last triggered sample by kBufferLength free-running ones;
            // the counter then stops, so it cannot overflow.
            if (c.sinceTrigger > kBufferLength - 1)
                c.recentTrigger.store (false, std::memory_order_relaxed);
            else
                ++c.sinceTrigger;
        }

        // At or past the length: "X Scale" may have shrunk the frame while it was being filled.
        if (++c.frameCount < frameLength)
            continue;
        completeFrame (c);
        if (i < n - 1)
        {
            // Samples up to the crossing are skipped. Without one, the rest of the block runs
            // free, and the next call searches again from its start.
            const int k = findCrossing (x, i, n);
            if (k >= 0)
            {
                c.triggered = true;
                i = k; // storing resumes at k + 1
            }
        }
    }
}

void OscilloscopeModule::doLeftChannel (const float* block, int n)
{
    capture (left, block, n);
}

uint32_t OscilloscopeModule::process (float* block, int n, uint32_t latency, bool flag)
{
    // Mono input feeds only the left channel; the right one keeps its last published frame.
    doLeftChannel (block, n);
    return outM->push (block, n, latency, flag);
}

uint32_t OscilloscopeModule::process2 (float* l, float* r, int n, uint32_t latency, bool flag)
{
    doLeftChannel (l, n);
    capture (right, r, n);
    return outS->push (l, r, n, latency, flag);
}

void OscilloscopeModule::readView (ScopeView& view) const
{
    for (;;)
    {
        const uint32_t before = sequence.load (std::memory_order_acquire);
        // An odd count means a frame is being written, so this spins until it is done.
        if ((before & 1) != 0)
            continue;
        const int lengthL = left.frameLength.load (std::memory_order_relaxed);
        const int lengthR = right.frameLength.load (std::memory_order_relaxed);
        view.left.resize ((size_t) lengthL);
        view.right.resize ((size_t) lengthR);
        for (int i = 0; i < lengthL; ++i)
            view.left[(size_t) i] = loadSample (left.frame.get() + i);
        for (int i = 0; i < lengthR; ++i)
            view.right[(size_t) i] = loadSample (right.frame.get() + i);
        // Keeps the sample loads above from moving past the second read of the count, which would
        // let a mixed frame pass the check.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) == before)
            break;
    }
    // Read outside the count: each value is whole in itself but may be newer than the frames just
    // copied.
    view.yGain = yGain.load (std::memory_order_relaxed);
    view.yPos = yPos.load (std::memory_order_relaxed);
    view.channelMode = channelMode.load (std::memory_order_relaxed);
    view.recentTriggerL = left.recentTrigger.load (std::memory_order_relaxed);
    view.recentTriggerR = right.recentTrigger.load (std::memory_order_relaxed);
}
