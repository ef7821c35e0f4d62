#pragma once

#include "framework/graph/DspModuleFactory.h"
#include "framework/framework.h"

#include <array>
#include <limits>
#include <memory>
#include <vector>

// Parts for the control-module tests: a root compound at 44.1 kHz, modules made through the
// factory, and a sink that keeps the last block it got without allocating, so it can sit on the
// audio path of an allocation count.
namespace ctltest
{
constexpr int kBlock = 64;
constexpr double kRate = 44100.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class LastBlock : public ADspModule
{
public:
    explicit LastBlock (CompoundModule* parent) : ADspModule (9997, "Last Block", kRate, parent)
    {
        in = new InputPinM (this, "In", &LastBlock::process, false);
        addInput (in);
    }

    void reset() override {}
    void updateParams (int) override {}

    uint32_t process (float* block, int n, uint32_t, bool)
    {
        ++calls;
        count = n;
        for (int i = 0; i < n; ++i)
            last[(size_t) i] = block[i];
        return 0;
    }

    float back() const { return last[(size_t) count - 1]; }
    std::vector<float> block() const { return { last.begin(), last.begin() + count }; }

    InputPinM* in;
    std::array<float, kBlock> last {};
    int count = 0;
    int calls = 0;
};

// One block an output sent: the receiving tap's label, the block's last sample and its length.
struct Sent
{
    juce::String label;
    float value;
    int n;
    bool operator== (const Sent&) const = default;
};

// Appends every block it receives to a log shared with other taps, so a test sees in which order
// several outputs send.
class Tap : public ADspModule
{
public:
    Tap (CompoundModule* parent, std::vector<Sent>& sharedLog, const juce::String& tapLabel)
        : ADspModule (9993, "Tap", kRate, parent), log (sharedLog), label (tapLabel)
    {
        in = new InputPinM (this, "In", &Tap::process, false);
        addInput (in);
    }

    void reset() override {}
    void updateParams (int) override {}

    uint32_t process (float* block, int n, uint32_t, bool)
    {
        log.push_back ({ label, n > 0 ? block[n - 1] : std::numeric_limits<float>::quiet_NaN(), n });
        return 0;
    }

    InputPinM* in;
    std::vector<Sent>& log;
    juce::String label;
};

// A tap on every mono output of m, labelled with the output's name and registered with the root.
inline void tapOutputs (CompoundModule& root, ADspModule* m, std::vector<Sent>& log)
{
    for (auto* out : m->monoOutputs)
    {
        auto* tap = new Tap (&root, log, out->name);
        root.registerModule (tap);
        out->connectTo (tap->in);
    }
}

struct Root
{
    CompoundModule root { "Pellaro", (int) kRate, nullptr, true };

    // A module of that id made through the factory and registered, as a loader does.
    template <class M = ADspModule>
    M* make (DspId id)
    {
        auto* m = root.addModule (id);
        return dynamic_cast<M*> (m);
    }

    // A sink registered with the root and fed by the module's first mono output.
    LastBlock* sinkOf (ADspModule* m)
    {
        auto* s = new LastBlock (&root);
        root.registerModule (s);
        m->monoOutputs.at (0)->connectTo (s->in);
        return s;
    }

    // One parameter-clock tick of a 64-sample block (the first one updates the slow list).
    void tick() { root.paramClock->tick (kBlock); }
};

// Calls an input pin's process member, as an upstream output would.
inline uint32_t feed (InputPinM* pin, float* block, int n, uint32_t latency = 0)
{
    return (pin->owner->*(pin->process)) (block, n, latency, false);
}

inline uint32_t feed (InputPinM* pin, std::vector<float> block)
{
    return feed (pin, block.data(), (int) block.size());
}
} // namespace ctltest
