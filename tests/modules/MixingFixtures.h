#pragma once

#include "framework/framework.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Small graph parts for the mixing-module tests: a source with one output of each kind, a sink that
// records every block, probe and sleep event it receives, and a root compound with its clock.
namespace mixtest
{
constexpr double kRate = 48000.0;

// Pushes blocks into the graph from a mono and a stereo output.
class Source : public ADspModule
{
public:
    explicit Source (CompoundModule* parent) : ADspModule (9990, "Source", kRate, parent)
    {
        mono = new OutputPinM (this, "Out", false);
        addOutput (mono);
        stereo = new OutputPinS (this, "St Out", false);
        addOutputS (stereo);
    }

    void reset() override {}
    void updateParams (int) override {}

    OutputPinM* mono;
    OutputPinS* stereo;
};

// Records what reaches its inputs and answers every call with `answer`.
class Sink : public ADspModule
{
public:
    struct Call
    {
        std::vector<float> left, right;
        int n;
        uint32_t latency;
        bool flag;
    };

    explicit Sink (CompoundModule* parent) : ADspModule (9991, "Sink", kRate, parent)
    {
        mono = new InputPinM (this, "In", &Sink::processMono, false);
        addInput (mono);
        stereo = new InputPinS (this, "St In", &Sink::processStereo, false);
        addInputS (stereo);
    }

    void reset() override {}
    void updateParams (int) override {}
    void inputSleeping (ADspConnectable*, bool asleep) override { sleepEvents.push_back (asleep); }

    uint32_t processMono (float* block, int n, uint32_t latency, bool flag)
    {
        calls.push_back ({ copy (block, n), {}, n, latency, flag });
        return answer;
    }

    uint32_t processStereo (float* left, float* right, int n, uint32_t latency, bool flag)
    {
        calls.push_back ({ copy (left, n), copy (right, n), n, latency, flag });
        return answer;
    }

    // Blocks only (latency probes left out).
    std::vector<Call> blocks() const
    {
        std::vector<Call> b;
        for (auto& c : calls)
            if (c.n > 0)
                b.push_back (c);
        return b;
    }

    int probes() const
    {
        int p = 0;
        for (auto& c : calls)
            p += c.n == 0 ? 1 : 0;
        return p;
    }

    InputPinM* mono;
    InputPinS* stereo;
    uint32_t answer = kNoLatency;
    std::vector<Call> calls;
    std::vector<bool> sleepEvents;

private:
    static std::vector<float> copy (const float* b, int n)
    {
        return b == nullptr ? std::vector<float>() : std::vector<float> (b, b + n);
    }
};

// Takes blocks without keeping them (so it can sit on the path of an allocation count); keeps a
// running sum so the work is not optimised away.
class Drain : public ADspModule
{
public:
    explicit Drain (CompoundModule* parent) : ADspModule (9992, "Drain", kRate, parent)
    {
        addInput (mono = new InputPinM (this, "In", &Drain::take, false));
        addInputS (stereo = new InputPinS (this, "St In", &Drain::take2, false));
    }
    void reset() override {}
    void updateParams (int) override {}
    uint32_t take (float* b, int n, uint32_t latency, bool) { sum += n > 0 ? b[n - 1] : 0.0f; return latency; }
    uint32_t take2 (float* l, float*, int n, uint32_t latency, bool) { return take (l, n, latency, false); }

    InputPinM* mono;
    InputPinS* stereo;
    float sum = 0.0f;
};

// A block of n samples: start, start + step, ...
inline std::vector<float> ramp (int n, float start, float step = 1.0f)
{
    std::vector<float> b ((size_t) n);
    for (int i = 0; i < n; ++i)
        b[(size_t) i] = start + step * (float) i;
    return b;
}

// Calls an input pin's process member, as an upstream output would.
inline uint32_t feed (InputPinM* pin, float* block, int n, uint32_t latency = 0, bool flag = false)
{
    return (pin->owner->*(pin->process)) (block, n, latency, flag);
}

inline uint32_t feed (InputPinS* pin, float* left, float* right, int n, uint32_t latency = 0, bool flag = false)
{
    return (pin->owner->*(pin->process)) (left, right, n, latency, flag);
}

// Root compound (which owns the parameter clock) declared first, so it outlives the modules.
struct Graph
{
    CompoundModule root { "Pellaro", (int) kRate, nullptr, true };
    Source source { &root };
    Sink sink { &root };
};
} // namespace mixtest
