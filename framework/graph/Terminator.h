#pragma once

#include "framework/graph/ADspModule.h"

// Mono end point of a compound's graph. An input end (IsInput = 1) passes the compound's input into
// the graph, an output end collects the graph's result; the compound publishes the outer pin.
class Terminator : public ADspModule
{
public:
    Terminator (int32_t id, const juce::String& name, double sampleRate, bool isIn, CompoundModule* parent);

    uint32_t process (float* block, int n, uint32_t latency, bool flag);
    void reset() override {}
    void updateParams (int) override {}

    OutputPinM* outPin;
    InputPinM* inPin;
    ADspParam* isInput;
};

// Stereo end point (module ids 0 and 1).
class TerminatorS : public ADspModule
{
public:
    TerminatorS (int32_t id, const juce::String& name, double sampleRate, bool isIn, CompoundModule* parent);

    uint32_t process (float* left, float* right, int n, uint32_t latency, bool flag);
    void reset() override {}
    void updateParams (int) override {}

    OutputPinS* outPin;
    InputPinS* inPin;
    ADspParam* isInput;
};

// Sink of the root graph: writes the output end's blocks into the host's output buffers and ends the
// latency probe. The processor points leftOut/rightOut at the current host block, sets capacity and
// zeroes the write positions before each block.
class DestBus : public ADspModule
{
public:
    explicit DestBus (bool stereo);

    uint32_t processStereo (float* left, float* right, int n, uint32_t latency, bool flag);
    uint32_t processLeft (float* block, int n, uint32_t latency, bool flag);
    uint32_t processRight (float* block, int n, uint32_t latency, bool flag);
    void reset() override {}
    void updateParams (int) override {}

    float* leftOut = nullptr;
    float* rightOut = nullptr;
    int32_t capacity = 0;
    InputPinM* inL = nullptr;
    InputPinM* inR = nullptr;
    InputPinS* in = nullptr;
    uint32_t writePosLeft = 0;
    uint32_t writePosRight = 0;
};
