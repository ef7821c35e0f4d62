#pragma once

#include "framework/graph/ADspModule.h"

class EnumParam;

// Polarity inversion. The mono form negates its input; the stereo form negates the left, the right
// or both channels as its "Invert" list selects.
class InvertPhase : public ADspModule
{
public:
    InvertPhase (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);
    ~InvertPhase() override;

    void reset() override {}
    void updateParams (int n) override;

    uint32_t process (float* in, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    OutputPinM* outMono = nullptr;
    OutputPinS* outStereo = nullptr;
    EnumParam* invert = nullptr;
    int32_t invertMode = 0; // 0 left, 1 right, 2 both
};

// Stereo to mono: the average of both channels.
class StereoMono : public ADspModule
{
public:
    StereoMono (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void reset() override {}
    void updateParams (int) override {}

    uint32_t process (float* left, float* right, int n, uint32_t latency, bool flag);

    OutputPinM* out;
};

// Mono to stereo: the same block on both channels.
class MonoStereo : public ADspModule
{
public:
    MonoStereo (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void reset() override {}
    void updateParams (int) override {}

    uint32_t process (float* in, int n, uint32_t latency, bool flag);

    OutputPinS* out;
};

// A stereo input split into two mono outputs.
class StereoSplitter : public ADspModule
{
public:
    StereoSplitter (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void reset() override {}
    void updateParams (int) override {}

    uint32_t process (float* left, float* right, int n, uint32_t latency, bool flag);

    InputPinS* in;
    OutputPinM* outL;
    OutputPinM* outR;
};

// Two mono inputs joined into one stereo output. The graph feeds the inputs one after the other in
// a tick: the first block is held, and the block that arrives second pushes the pair with its own
// count, latency and flag. A latency probe on either input is passed on at once.
class MonoPairJoin : public ADspModule
{
public:
    void updateParams (int) override {}

    uint32_t processA (float* in, int n, uint32_t latency, bool flag);
    uint32_t processB (float* in, int n, uint32_t latency, bool flag);

    InputPinM* inA;
    InputPinM* inB;
    OutputPinS* out;
    float blockA[64];
    float blockB[64];
    bool gotA = false;
    bool gotB = false;

protected:
    MonoPairJoin (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent,
                  const juce::String& nameA, const juce::String& nameB);
    // Pushes the stereo pair made of blockA and blockB.
    virtual void emit (int n, uint32_t latency, bool flag) = 0;

private:
    uint32_t arrive (const float* in, float* mine, bool& gotMine, bool& gotOther, int n, uint32_t latency,
                     bool flag);
};

// "In L" and "In R" side by side.
class MonoCombiner : public MonoPairJoin
{
public:
    MonoCombiner (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    // Zeroes the held blocks; a block already waiting keeps its arrival mark.
    void reset() override;

protected:
    void emit (int n, uint32_t latency, bool flag) override;
};

// Stereo to mid (L + R) / 2 and side (L - R) / 2.
class MSEncoder : public ADspModule
{
public:
    MSEncoder (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void reset() override {}
    void updateParams (int) override {}

    uint32_t process (float* left, float* right, int n, uint32_t latency, bool flag);

    InputPinS* in;
    OutputPinM* mid;
    OutputPinM* side;
    float midBlock[64];
    float sideBlock[64];
};

// "Mid" and "Side" back to stereo: L = M + S, R = M - S.
class MSDecoder : public MonoPairJoin
{
public:
    MSDecoder (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void reset() override;

    float outL[64];
    float outR[64];

protected:
    void emit (int n, uint32_t latency, bool flag) override;
};
