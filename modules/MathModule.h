#pragma once

#include "framework/graph/ADspModule.h"

class EnumParam;

// "1-Op Math": input "A" combined sample by sample with "Val" (add, subtract either way, multiply,
// divide either way). With a source driving "Val", the source's samples are the operand as they
// arrive, unclamped and not added to "Val" itself.
class MathModule1 : public ADspModule
{
public:
    MathModule1 (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~MathModule1() override;

    void reset() override {}
    void updateParams (int n) override;

    uint32_t processa (float* block, int n, uint32_t latency, bool flag);

    ADspParam* val;
    EnumParam* operation;
    OutputPinM* out;
    int32_t opIndex = 0;
    float operand = 1.0f;
};

// "2-Op Math": inputs "A" and "B" combined the same way. The second block of a cycle to arrive
// computes and sends the result; a latency probe on either input is passed on at once.
class MathModule2 : public ADspModule
{
public:
    MathModule2 (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~MathModule2() override;

    // Drops a half-finished cycle.
    void reset() override;
    void updateParams (int n) override;

    uint32_t processa (float* block, int n, uint32_t latency, bool flag);
    uint32_t processb (float* block, int n, uint32_t latency, bool flag);

    bool arrivedA = false;
    bool arrivedB = false;
    EnumParam* operation;
    OutputPinM* out;
    int32_t opIndex = 0;
    float bufferA[64] {};
    float bufferB[64] {};

private:
    uint32_t arrive (const float* block, float* mine, bool& arrivedMine, bool arrivedOther, int n,
                     uint32_t latency, bool flag);
};
