/*
 * Gives delay tests a ready harness and a few signal helpers. Rig builds a module by id, wires its
 * first output to a sink, sends signals through the first input in blocks and hands back what the
 * sink collected. Inputs and outputs are checked for stereo separately, so a module may differ
 * between the two. The free functions make test signals and find the echoes in the result.
 */
#pragma once

#include "framework/graph/DspModuleFactory.h"
#include "framework/graph/TypedParams.h"
#include "tests/modules/SinkModule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

// A delay module made by the factory, its output on a sink; signals go through it in 64-sample blocks.
namespace delaytest
{
constexpr int kBlock = 64;

struct Rig
{
    explicit Rig (DspId id, unsigned rate = 44100)
        : module (DspModuleFactory::createModule (&root, id, rate))
    {
        // An unknown id may yield no module; a test has to check for that before calling the other
        // methods, which use module directly.
        if (module == nullptr)
            return;
        if (! module->stereoOutputs.empty())
            module->stereoOutputs[0]->connectTo (sink.stereo);
        else
            module->monoOutputs[0]->connectTo (sink.mono);
    }

    bool stereo() const { return ! module->stereoInputs.empty(); }

    // EXPECT_NE records the failure but does not stop the test, so a null pointer still reaches
    // the caller.
    ADspParam* param (const char* name) const
    {
        auto* p = module->getParamByName (name);
        EXPECT_NE (p, nullptr) << name;
        return p;
    }

    void set (const char* name, float v) { param (name)->setVal (v, obsValueChanged); }

    void setIndex (const char* name, int i)
    {
        auto* p = static_cast<EnumParam*> (param (name));
        p->setVal (p->valueOfIndex (i), obsValueChanged);
    }

    void update() { module->updateParams (kBlock); }

    // Runs both channels through the module (the right one only in stereo); returns what reached the
    // sink, left and right.
    std::pair<std::vector<float>, std::vector<float>> run (std::vector<float> left, std::vector<float> right = {})
    {
        // A missing or short right channel is filled up with zeros. The sink is emptied but the
        // module is not reset, so echoes from an earlier run can still come out in this one.
        right.resize (left.size());
        sink.clear();
        for (size_t at = 0; at < left.size(); at += kBlock)
        {
            // The last block may be shorter: 100 samples go through as 64 and 36.
            const int n = (int) std::min<size_t> (kBlock, left.size() - at);
            if (stereo())
                module->stereoInputs[0]->processSample (left.data() + at, right.data() + at, n);
            else
                module->monoInputs[0]->processSample (left.data() + at, n);
        }
        return { sink.left, sink.right };
    }

    std::vector<float> runMono (std::vector<float> in) { return run (std::move (in)).first; }

    // The latency a probe arriving with `latency` leaves with.
    uint32_t probe (uint32_t latency)
    {
        // The input stores a pointer to the module's process method; null data with zero samples
        // marks the call as a probe. The result is read from the sink, not from the return value.
        if (stereo())
            (module.get()->*(module->stereoInputs[0]->process)) (nullptr, nullptr, 0, latency, false);
        else
            (module.get()->*(module->monoInputs[0]->process)) (nullptr, 0, latency, false);
        return sink.lastLatency;
    }

    // Order matters: root must exist before the sink and the module made under it, and module,
    // declared last, is destroyed first.
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    SinkModule sink { &root };
    std::unique_ptr<ADspModule> module;
};

// A position at or beyond the length gives plain silence.
inline std::vector<float> impulse (size_t length, size_t at = 0, float height = 1.0f)
{
    std::vector<float> v (length, 0.0f);
    if (at < length)
        v[at] = height;
    return v;
}

// A seed repeats its signal with the same standard library; the distribution's exact values can
// differ between libraries.
inline std::vector<float> noise (size_t length, uint32_t seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v (length);
    for (auto& x : v)
        x = d (gen);
    return v;
}

// Indices whose magnitude exceeds `threshold`.
inline std::vector<size_t> peaks (const std::vector<float>& v, float threshold = 1e-3f)
{
    // The test is strict and uses the magnitude: { 0, 0.5, -0.2, 0.001 } gives 1 and 2 at the
    // default threshold.
    std::vector<size_t> at;
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs (v[i]) > threshold)
            at.push_back (i);
    return at;
}
} // namespace delaytest
