/*
 * Applies one of six arithmetic operations to audio blocks, either between an input and a
 * parameter or between two inputs. The parameter clock calls updateParams, which caches the chosen
 * operation, and for MathModule1 the operand; the process methods then work from these cached
 * values and push the result on. MathModule2 has to pair its inputs first, so it keeps a buffer
 * and an arrival flag for each and computes once both are in.
 */
#include "modules/MathModule.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"
#include "modules/MixingSupport.h"

#include <algorithm>
#include <limits>

namespace
{
// The position of a label is the operation number in combine, so both lists and its cases must
// keep the same order.
const char* const oneOpLabels[] = { "A+Val", "A-Val", "Val-A", "A*Val", "A/Val", "Val/A" };
const char* const twoOpLabels[] = { "A+B", "A-B", "B-A", "A*B", "A/B", "B/A" };

// a[i] = a[i] (op) b(i) for i < n; an index outside 0..5 leaves a as it is. No guard against a zero
// divisor: it gives an infinity, or NaN for 0 / 0, like any other result.
template <class Operand>
void combine (int op, float* a, Operand b, int n)
{
    // Cases 2 and 5 swap the operands: with a = 4 and b = 2, case 1 gives 2 but case 2 gives -2,
    // and case 4 gives 2 but case 5 gives 0.5.
    switch (op)
    {
        case 0: for (int i = 0; i < n; ++i) a[i] = a[i] + b (i); break;
        case 1: for (int i = 0; i < n; ++i) a[i] = a[i] - b (i); break;
        case 2: for (int i = 0; i < n; ++i) a[i] = b (i) - a[i]; break;
        case 3: for (int i = 0; i < n; ++i) a[i] = a[i] * b (i); break;
        case 4: for (int i = 0; i < n; ++i) a[i] = a[i] / b (i); break;
        case 5: for (int i = 0; i < n; ++i) a[i] = b (i) / a[i]; break;
        default: break;
    }
}

int entryOf (EnumParam* p)
{
    return p->indexOfValue (p->getModulatedVal (0));
}
} // namespace

//==============================================================================
MathModule1::MathModule1 (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    className = "MathModule1";
    addInput (new InputPinM (this, "A", &MathModule1::processa, false));
    addOutput (out = new OutputPinM (this, "Out", false));
    addParam (operation = new EnumParam (this, "Operation", oneOpLabels, 6));
    const float huge = std::numeric_limits<float>::max();
    addParam (val = new ADspParam (this, "Val", -huge, huge, 1.0f, false, true));
    // The parameter is created with limits at the ends of the float range; this sets a narrower
    // range on top.
    val->setRange (-10000.0f, 10000.0f);
    filtermodules::joinSlowClock (this);
    // Fills opIndex and operand from the parameters right away, so a block that arrives before the
    // first clock tick is computed with the real settings.
    updateParams (0);

    helpKey = "MathModule1";
    operation->helpKey = "MathModule1A";
    val->helpKey = "MathModule1B";
}

MathModule1::~MathModule1()
{
    filtermodules::leaveClock (this);
}

void MathModule1::updateParams (int)
{
    opIndex = entryOf (operation);
    operand = val->getModulatedVal (0);
}

uint32_t MathModule1::processa (float* block, int n, uint32_t latency, bool flag)
{
    float result[mixing::kMaxBlock];
    // The clamp keeps the copy inside result. With n = 0 nothing is computed, but the empty block
    // is still pushed with its latency.
    n = std::clamp (n, 0, mixing::kMaxBlock);
    // Works on a copy, so the caller's block stays unchanged.
    std::copy (block, block + n, result);
    if (val->hasSource)
    {
        const float* driven = val->modBlock; // the source's samples as delivered
        combine (opIndex, result, [driven] (int i) { return driven[i]; }, n);
    }
    else
    {
        // Without a source the operand is constant over the block and changes only when
        // updateParams runs.
        const float v = operand;
        combine (opIndex, result, [v] (int) { return v; }, n);
    }
    return out->push (result, n, latency, flag);
}

//==============================================================================
MathModule2::MathModule2 (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    className = "MathModule2";
    addInput (new InputPinM (this, "A", &MathModule2::processa, false));
    addInput (new InputPinM (this, "B", &MathModule2::processb, false));
    addOutput (out = new OutputPinM (this, "Out", false));
    addParam (operation = new EnumParam (this, "Operation", twoOpLabels, 6));
    filtermodules::joinSlowClock (this);
    updateParams (0);

    helpKey = "MathModule2";
    operation->helpKey = "MathModule2A";
}

MathModule2::~MathModule2()
{
    filtermodules::leaveClock (this);
}

void MathModule2::reset()
{
    // Clearing the flags is enough: a buffer is read only after both inputs have been copied in
    // again.
    arrivedA = arrivedB = false;
}

void MathModule2::updateParams (int)
{
    opIndex = entryOf (operation);
}

uint32_t MathModule2::processa (float* block, int n, uint32_t latency, bool flag)
{
    // Each input passes its own buffer and flag first and the other input's flag second; processb
    // mirrors this order.
    return arrive (block, bufferA, arrivedA, arrivedB, n, latency, flag);
}

uint32_t MathModule2::processb (float* block, int n, uint32_t latency, bool flag)
{
    return arrive (block, bufferB, arrivedB, arrivedA, n, latency, flag);
}

uint32_t MathModule2::arrive (const float* block, float* mine, bool& arrivedMine, bool arrivedOther, int n,
                              uint32_t latency, bool flag)
{
    // An empty block skips the pairing and leaves the flags alone, so it cannot complete or
    // disturb a cycle.
    if (n <= 0)
        return out->push (nullptr, 0, latency, flag);

    n = std::min (n, mixing::kMaxBlock);
    arrivedMine = true;
    std::copy (block, block + n, mine);
    // The first input of a cycle stops here with its samples stored. If the same input comes again
    // before the other, its newer block replaces the older one.
    if (! arrivedOther)
        return 0;

    float result[mixing::kMaxBlock];
    // Starts from A whichever input came last, so "A-B" with A = 5 and B = 3 gives 2 in both
    // orders of arrival. The length is that of the later block.
    std::copy (bufferA, bufferA + n, result);
    const float* b = bufferB;
    combine (opIndex, result, [b] (int i) { return b[i]; }, n);
    out->push (result, n, latency, flag);
    arrivedA = arrivedB = false;
    return 0;
}
