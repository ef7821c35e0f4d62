#include "ControlFixtures.h"

#include "support/AllocationCount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ctltest;

namespace
{
bool allFinite (const std::vector<float>& b)
{
    return std::all_of (b.begin(), b.end(), [] (float v) { return std::isfinite (v); });
}
} // namespace

// Every control module with every parameter at a range end, fed non-finite and huge samples and
// then ordinary ones: the outputs are finite numbers again once the input is, nothing the module
// publishes becomes one that is not, and the audio path allocates nothing. Built with the
// undefined-behaviour sanitizer, this also shows that no conversion overflows.
TEST (ControlModulesBadInput, NonFiniteSamplesAndRangeEnds)
{
    const float bad[] = { kNaN, kInf, -kInf, 1e30f, -1e30f };
    for (DspId id : { 10001, 10009, 10002, 10004, 10005, 10006, 9002, 144, 155 })
    {
        for (bool top : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "id " << id << (top ? " top" : " bottom"));
            Root r;
            auto* m = r.make (id);
            ASSERT_NE (m, nullptr);
            LastBlock* sink = m->monoOutputs.empty() ? nullptr : r.sinkOf (m);
            for (auto* p : m->params)
            {
                p->setVal (top ? p->max : p->min, obsValueChanged);
                r.root.paramTweaks[p]->setVisible (true); // the chaos module randomises them too
            }

            std::vector<float> block ((size_t) kBlock);
            allocation::Counter counter;
            for (float x : bad)
            {
                for (size_t i = 0; i < block.size(); ++i)
                    block[i] = i % 2 == 0 ? x : (top ? 1.0f : -1.0f);
                for (int b = 0; b < 20; ++b)
                {
                    r.tick();
                    for (auto* in : m->monoInputs)
                        feed (in, block.data(), kBlock);
                }
            }
            for (int b = 0; b < 2000; ++b)
            {
                r.tick();
                for (size_t i = 0; i < block.size(); ++i)
                    block[i] = 0.5f * (float) std::sin (0.1 * (double) (b * kBlock + (int) i));
                for (auto* in : m->monoInputs)
                    feed (in, block.data(), kBlock);
            }
            EXPECT_EQ (counter.allocations(), 0);
            if (sink != nullptr)
            {
                EXPECT_GT (sink->calls, 0);
                EXPECT_TRUE (allFinite (sink->block()));
            }
            for (auto* p : m->params)
                EXPECT_TRUE (std::isfinite (p->getModulatedVal (0))) << p->name;
        }
    }
}
