/*
 * Carries blocks across the border of a graph and, at the root, into raw output buffers. Each
 * constructor binds a process method to its input pin; a terminator's method pushes the block on
 * through its output pin and returns what that push returns, while DestBus copies the samples and
 * returns the latency it was given. DestBus keeps its write positions between calls, so successive
 * blocks land one after another until the positions are set back.
 */
#include "framework/graph/Terminator.h"

#include "framework/graph/ADspParam.h"

#include <algorithm>
#include <cstring>

Terminator::Terminator (int32_t moduleId, const juce::String& moduleName, double rate, bool isIn,
                        CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    inPin = new InputPinM (this, "Mono In", &Terminator::process, isIn);
    addInput (inPin);
    outPin = new OutputPinM (this, "Mono Out", ! isIn);
    addOutput (outPin);
    isInput = new ADspParam (this, "IsInput", 0.0f, 1.0f, isIn ? 1.0f : 0.0f, true, false);
    addParam (isInput);
    helpKey = isIn ? "Terminator" : "TerminatorA";
}

uint32_t Terminator::process (float* block, int n, uint32_t latency, bool flag)
{
    return outPin->push (block, n, latency, flag);
}

TerminatorS::TerminatorS (int32_t moduleId, const juce::String& moduleName, double rate, bool isIn,
                          CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    inPin = new InputPinS (this, "St In", &TerminatorS::process, isIn);
    addInputS (inPin);
    outPin = new OutputPinS (this, "St Out", ! isIn);
    addOutputS (outPin);
    isInput = new ADspParam (this, "IsInput", 0.0f, 1.0f, isIn ? 1.0f : 0.0f, true, false);
    addParam (isInput);
    helpKey = isIn ? "TerminatorS" : "TerminatorSA";
}

uint32_t TerminatorS::process (float* left, float* right, int n, uint32_t latency, bool flag)
{
    return outPin->push (left, right, n, latency, flag);
}

//==============================================================================
namespace
{
// Copies what fits of one block at writePos, then moves writePos on, stopping at capacity - 1.
void writeBlock (float* out, const float* block, int n, int32_t capacity, uint32_t& writePos)
{
    // Signed 64-bit arithmetic lets the room go negative instead of wrapping, and the clamp then
    // turns it into a copy of nothing. With capacity 512, writePos 448 and n 128, the room is 64:
    // 64 samples are copied, and the position goes to 576 and is brought back to 511.
    const int64_t room = (int64_t) capacity - (int64_t) writePos;
    const int64_t k = std::clamp<int64_t> (std::min<int64_t> (n, room), 0, n);
    if (out != nullptr && k > 0)
        std::memcpy (out + writePos, block, (size_t) k * sizeof (float));
    writePos += (uint32_t) n;
    if ((int64_t) writePos >= (int64_t) capacity)
        writePos = (uint32_t) (capacity - 1);
}
} // namespace

DestBus::DestBus (bool stereo) : ADspModule (0, {}, 0.0, nullptr)
{
    className = "DestBus";
    // Only the pins of the chosen layout are created; the pointers of the other layout stay null.
    if (stereo)
    {
        in = new InputPinS (this, "In", &DestBus::processStereo, false);
        addInputS (in);
    }
    else
    {
        inL = new InputPinM (this, "In L", &DestBus::processLeft, false);
        addInput (inL);
        inR = new InputPinM (this, "In R", &DestBus::processRight, false);
        addInput (inR);
    }
}

uint32_t DestBus::processStereo (float* left, float* right, int n, uint32_t latency, bool)
{
    if (n == 0 || leftOut == nullptr)
        return latency;
    // Both channels must start at the same offset, so the right one works on a copy, taken before
    // the left write moves writePosLeft. writePosRight plays no part in stereo.
    uint32_t rightPos = writePosLeft;
    writeBlock (rightOut, right, n, capacity, rightPos);
    writeBlock (leftOut, left, n, capacity, writePosLeft);
    return latency;
}

uint32_t DestBus::processLeft (float* block, int n, uint32_t latency, bool)
{
    if (n == 0 || leftOut == nullptr)
        return latency;
    writeBlock (leftOut, block, n, capacity, writePosLeft);
    return latency;
}

// The two mono pins are called separately, so the right channel advances its own position and
// depends on rightOut alone.
uint32_t DestBus::processRight (float* block, int n, uint32_t latency, bool)
{
    if (n == 0 || rightOut == nullptr)
        return latency;
    writeBlock (rightOut, block, n, capacity, writePosRight);
    return latency;
}
