/*
 * Checks the filter modules from two sides: through their ports and through the design that each
 * one runs. A test builds a module by class, or by numeric id through the factory, sets parameters
 * and usually calls updateParams so that they reach the design. It then reads figures straight
 * from the design, or connects the output to a sink, feeds blocks and inspects what the sink
 * gathered. A call with null buffers and a zero count carries no audio: it is the latency probe,
 * which travels the same connections.
 */
#include "framework/graph/DspModuleFactory.h"
#include "framework/graph/TypedParams.h"
#include "modules/crossover.h"
#include "modules/EQ.h"
#include "modules/FilterModules.h"
#include "tests/modules/Measure.h"
#include "tests/modules/SinkModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using filterdesign::Param;

namespace
{
// Loops that run while i < x.size() hand over whole blocks, so their buffers must be multiples of
// this: 8192 is 128 blocks, 1024 is 16. Another length would make the last block read past the
// end.
constexpr int kFilterBlock = 64;
constexpr float moduleRate = 44100.0f;

struct FilterModulesTest : RootFixture, testing::Test
{
    // The fixture owns the sinks, so they outlive the modules that a test body connects to them.
    // Holding them by pointer keeps the address attach returns valid when the vector grows.
    std::vector<std::unique_ptr<SinkModule>> sinks;

    // Connects the module's output to a new sink.
    SinkModule* attach(ADspModule& m)
    {
        auto* sink = sinks.emplace_back(std::make_unique<SinkModule>(&root)).get();
        if (!m.stereoOutputs.empty())
            m.stereoOutputs[0]->connectTo(sink->stereo);
        else
            m.monoOutputs[0]->connectTo(sink->mono);
        return sink;
    }

    // Chooses an enum value by its position in the list. The cast is unchecked and getParamByName
    // gives null for a name the module lacks, so the name must belong to an EnumParam of m.
    static void setIndex(ADspModule& m, const char* name, int i)
    {
        auto* p = static_cast<EnumParam*>(m.getParamByName(name));
        p->setVal(p->valueOfIndex(i), obsValueChanged);
    }

    static void set(ADspModule& m, const char* name, float v) { m.getParamByName(name)->setVal(v, obsValueChanged); }

    // Fetch this anew after a parameter change instead of keeping the reference: a MultimodeModule
    // replaces its filter when the type changes, and the design is reached through the filter.
    static const filterdesign::DesignedFilter& design(const FilterModule& m) { return *m.filter()->builder().design(); }
};

template <class M>
std::unique_ptr<M> build(CompoundModule* root, bool stereo = true)
{
    return std::make_unique<M>(stereo ? M::stereoId : M::monoId, "f", moduleRate, stereo, root);
}
} // namespace

TEST_F(FilterModulesTest, FactoryBuildsEachIdsClass)
{
    struct Row
    {
        int32_t id;
        const char* name;
        bool stereo;
        std::function<bool(ADspModule*)> isRightClass;
    };
    // The null pointer passed in only carries a type: decltype recovers it and the inner lambda
    // casts to it, so the pointer is never followed. dynamic_cast also accepts subclasses of that
    // type.
    auto is = [](auto* typed) { return [](ADspModule* m) { return dynamic_cast<std::remove_pointer_t<decltype(typed)>*>(m) != nullptr; }; };
    const Row rows[] = {
        { 7, "Low Pass", false, is((LpModule*) nullptr) },          { 33, "Low Pass", true, is((LpModule*) nullptr) },
        { 8, "High Pass", false, is((HpModule*) nullptr) },        { 34, "High Pass", true, is((HpModule*) nullptr) },
        { 23, "Band Pass", false, is((BpModule*) nullptr) },       { 35, "Band Pass", true, is((BpModule*) nullptr) },
        { 24, "Notch", false, is((BsModule*) nullptr) },           { 36, "Notch", true, is((BsModule*) nullptr) },
        { 186, "Allpass RBJ", false, is((ApModule*) nullptr) },    { 187, "Allpass RBJ", true, is((ApModule*) nullptr) },
        { 118, "Multimode Filt", false, is((MultimodeModule*) nullptr) }, { 119, "Multimode Filt", true, is((MultimodeModule*) nullptr) },
        { 100, "DC filter", false, is((DcFilter*) nullptr) },      { 101, "DC filter", true, is((DcFilter*) nullptr) },
        { 9, "3-way Crossover", false, is((Crossover3Module*) nullptr) }, { 39, "3-way Crossover", true, is((Crossover3Module*) nullptr) },
        { 59, "Low shelf", false, is((EqFilter*) nullptr) },       { 60, "Low shelf", true, is((EqFilter*) nullptr) },
        { 57, "High shelf", false, is((EqFilter*) nullptr) },      { 58, "High shelf", true, is((EqFilter*) nullptr) },
        { 61, "Peak filter", false, is((EqFilter*) nullptr) },     { 62, "Peak filter", true, is((EqFilter*) nullptr) },
    };
    for (const Row& r : rows)
    {
        std::unique_ptr<ADspModule> m(DspModuleFactory::createModule(&root, r.id, 48000));
        // Ends the test if the factory gives nothing, since the checks below follow the pointer.
        ASSERT_NE(m, nullptr) << r.id;
        EXPECT_TRUE(r.isRightClass(m.get())) << r.id;
        EXPECT_EQ(m->name, r.name);
        EXPECT_EQ(m->sampleRate, 48000.0);
        EXPECT_EQ(m->stereoInputs.size(), r.stereo ? 1u : 0u) << r.id;
        EXPECT_EQ(m->monoInputs.size(), r.stereo ? 0u : 1u) << r.id;
    }
    // The equaliser's shape follows the row: a shelf has no "Q".
    std::unique_ptr<ADspModule> shelf(DspModuleFactory::createModule(&root, 58, 48000));
    std::unique_ptr<ADspModule> peak(DspModuleFactory::createModule(&root, 61, 48000));
    EXPECT_EQ(shelf->getParamByName("Q"), nullptr);
    EXPECT_EQ(shelf->helpKey, "EqFilter2");
    EXPECT_NE(peak->getParamByName("Q"), nullptr);
}

TEST_F(FilterModulesTest, ParametersAndDesigns)
{
    auto bp = build<BpModule>(&root);
    ASSERT_EQ(bp->params.size(), 4u);
    EXPECT_EQ(bp->params[1]->name, "Width");
    EXPECT_EQ(bp->params[3]->helpKey, "LpHpModuleC");
    EXPECT_EQ(static_cast<EnumParam*>(bp->params[3])->indexOfValue(bp->params[3]->value), 1);
    // Defaults pass 500 Hz to 2000 Hz: centre 1250 Hz, bandwidth 1500 Hz, order 2, ripple 0.5 dB.
    EXPECT_EQ(design(*bp).param(Param::frequency), 1250.0);
    EXPECT_EQ(design(*bp).param(Param::bandwidthHz), 1500.0);
    EXPECT_EQ(design(*bp).param(Param::order), 2.0);
    EXPECT_EQ(design(*bp).param(Param::rippleDb), 0.5);

    auto bs = build<BsModule>(&root, false);
    // The notch spans 1000 Hz to 2000 Hz by default: 500 Hz to each side of the centre.
    EXPECT_EQ(design(*bs).param(Param::frequency), 1500.0);
    EXPECT_EQ(design(*bs).param(Param::bandwidthHz), 1000.0);
    EXPECT_EQ(bs->params[3]->helpKey, "BsModuleD");

    auto mm = build<MultimodeModule>(&root);
    EXPECT_EQ(mm->params[0]->name, "Filter");
    EXPECT_EQ(design(*mm).param(Param::frequency), 1500.0); // low-pass: the centre of Freq .. Freq + Width
    EXPECT_EQ(mm->helpKey, "MultimodeModule");

    auto ap = build<ApModule>(&root);
    EXPECT_EQ(ap->helpKey, "BpModule");
    EXPECT_EQ(design(*ap).param(Param::frequency), 1000.0);
    EXPECT_EQ(design(*ap).param(Param::q), 0.5);
}

TEST_F(FilterModulesTest, LatencyProbeAddsEachMembersFigure)
{
    struct Row
    {
        std::function<std::unique_ptr<ADspModule>()> make;
        // Positions in the "Type" and "Filter" lists; a negative one leaves that parameter
        // untouched.
        int type, mode;
        uint32_t figure;
    };
    auto lp = [this] { return std::unique_ptr<ADspModule>(build<LpModule>(&root)); };
    auto hp = [this] { return std::unique_ptr<ADspModule>(build<HpModule>(&root)); };
    auto bp = [this] { return std::unique_ptr<ADspModule>(build<BpModule>(&root)); };
    auto bs = [this] { return std::unique_ptr<ADspModule>(build<BsModule>(&root)); };
    auto ap = [this] { return std::unique_ptr<ADspModule>(build<ApModule>(&root)); };
    auto mm = [this] { return std::unique_ptr<ADspModule>(build<MultimodeModule>(&root)); };
    auto dc = [this] { return std::unique_ptr<ADspModule>(build<DcFilter>(&root)); };
    // A multimode figure need not match that of the single-purpose class: type 0 gives 2 for
    // LpModule but 1 for the multimode low-pass, while the type 0 band-pass gives 2 in both.
    const Row rows[] = {
        { lp, 0, -1, 2 }, { lp, 1, -1, 2 }, { hp, 0, -1, 1 }, { hp, 1, -1, 2 }, { bp, 0, -1, 2 }, { bp, 1, -1, 4 },
        { bs, 0, -1, 2 }, { bs, 1, -1, 4 }, { ap, 0, -1, 4 }, { ap, 1, -1, 4 }, { mm, 0, 0, 1 }, { mm, 1, 1, 2 },
        { mm, 0, 2, 2 },  { mm, 1, 3, 4 },  { dc, -1, -1, 2 },
    };
    for (const Row& r : rows)
    {
        // A new module for each row keeps the unconnected check true and stops one row's settings
        // from reaching the next.
        auto m = r.make();
        EXPECT_EQ(m->stereoInputs[0]->processSample(nullptr, nullptr, 0), kNoLatency); // nothing connected
        if (r.type >= 0)
            setIndex(*m, "Type", r.type);
        if (r.mode >= 0)
            setIndex(*m, "Filter", r.mode);
        auto* sink = attach(*m);
        // The two values travel opposite ways: the module's figure goes down to the sink as
        // lastLatency, and the sink's reply comes back as the return value. 77 matches no figure
        // in the table, so the two cannot be confused.
        sink->reply = 77;
        EXPECT_EQ(m->stereoInputs[0]->processSample(nullptr, nullptr, 0), 77u);
        EXPECT_EQ(sink->lastLatency, r.figure) << m->name << " " << r.type << " " << r.mode;
    }
}

TEST_F(FilterModulesTest, TwoPoleRippleIsCorrectedToAZeroDbPassband)
{
    for (int type : { 0, 1 })
    {
        auto lp = build<LpModule>(&root, false);
        set(*lp, "Q", 3.0f);
        setIndex(*lp, "Type", type);
        lp->updateParams(0);
        auto* sink = attach(*lp);
        std::vector<float> x(8192, 0.0f);
        // The output for a unit impulse is the impulse response, so its transform at a frequency
        // is the filter's gain there.
        x[0] = 1.0f;
        const auto input = x;
        for (size_t i = 0; i < x.size(); i += kFilterBlock)
            lp->process(x.data() + i, kFilterBlock, 0, false);
        EXPECT_EQ(x, input); // the caller's buffer is left alone
        // Order 2 has its ripple trough at DC (-3 dB), corrected by 10^(3/20); order 1 peaks at DC.
        EXPECT_NEAR(measure::dftDb(sink->left, 0.0, moduleRate), 0.0, 0.01) << type;
        // Uncorrected, both orders would be 3 dB down here; only order 2 gets the gain of about
        // 1.41 that lifts it to 0 dB.
        EXPECT_NEAR(measure::dftDb(sink->left, 1000.0, moduleRate), type == 1 ? 0.0 : -3.0, 0.01) << type;
    }
}

TEST_F(FilterModulesTest, MultimodeSwitchesToAFreshDesign)
{
    auto mm = build<MultimodeModule>(&root);
    const Filt* lowPass = mm->filter();
    setIndex(*mm, "Type", 0);
    mm->updateParams(0);
    EXPECT_NE(mm->filter(), lowPass);
    EXPECT_EQ(design(*mm).param(Param::order), 1.0);

    setIndex(*mm, "Filter", 2);
    mm->updateParams(0);
    EXPECT_EQ(design(*mm).kind().response, filterdesign::Response::bandPass);
    // param is the target and paramInForce the value reached so far; no samples have been
    // processed, so the glide has not moved yet.
    EXPECT_EQ(design(*mm).paramInForce(Param::frequency), 4000.0); // glides from the initial 4000 Hz
    EXPECT_EQ(design(*mm).param(Param::frequency), 1500.0);
    EXPECT_EQ(design(*mm).param(Param::bandwidthHz), 1000.0);
}

TEST_F(FilterModulesTest, RunAwayGuardOnTheFirstSample)
{
    auto lp = build<LpModule>(&root);
    auto* sink = attach(*lp);
    std::vector<float> l(kFilterBlock, 0.0f), r(kFilterBlock, 0.0f);
    // The huge first sample must silence the whole block in both channels. The ordinary impulse in
    // r[3] is there to show that the right one is muted too.
    l[0] = 1e9f;
    r[3] = 1.0f;
    lp->process2(l.data(), r.data(), kFilterBlock, 0, false);
    for (size_t i = 0; i < size_t(kFilterBlock); ++i)
        ASSERT_EQ(sink->left[i] + sink->right[i], 0.0f);

    // The sink appends, so without this left[6] below would come from the muted block.
    sink->clear();
    l.assign(kFilterBlock, 0.0f);
    l[5] = 1e9f; // a huge later sample passes
    lp->process2(l.data(), r.data(), kFilterBlock, 0, false);
    EXPECT_GT(sink->left[6], 65536.0f);
}

TEST_F(FilterModulesTest, AllPassIgnoresWidthQAndType)
{
    auto run = [this](float width, float q, int type) {
        auto ap = build<ApModule>(&root, false);
        set(*ap, "Width", width);
        set(*ap, "Q", q);
        setIndex(*ap, "Type", type);
        ap->updateParams(0);
        auto* sink = attach(*ap);
        std::vector<float> x(1024);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(std::sin(0.07 * double(i)));
        for (size_t i = 0; i < x.size(); i += kFilterBlock)
            ap->process(x.data() + i, kFilterBlock, 0, false);
        return sink->left;
    };
    // An exact comparison of all 1024 samples; each run has its own module, so no filter state
    // passes between them.
    EXPECT_EQ(run(1000, 0.5f, 1), run(5000, 20.0f, 0));
}

TEST_F(FilterModulesTest, ResetReappliesOnlyAChangedSampleRate)
{
    auto hp = build<HpModule>(&root);
    // Retunes are counted because the rate alone would look the same whether or not a reset had
    // reapplied it.
    const int before = design(*hp).retuneCount();
    hp->reset();
    EXPECT_EQ(design(*hp).retuneCount(), before + 1); // the first reset gives the rate
    hp->reset();
    EXPECT_EQ(design(*hp).retuneCount(), before + 1);
    hp->setSampleRate(48000);
    EXPECT_EQ(design(*hp).param(Param::sampleRate), 48000.0);
}

TEST_F(FilterModulesTest, DcFilterRemovesOffset)
{
    auto dc = build<DcFilter>(&root, false);
    auto* sink = attach(*dc);
    std::vector<float> x(44100, 0.5f);
    // 44100 is no multiple of 64, so this bound stops after 689 blocks, or 44096 samples. The last
    // output is then almost one second into the offset, long after a 20 Hz filter has settled.
    for (size_t i = 0; i + kFilterBlock <= x.size(); i += kFilterBlock)
        dc->process(x.data() + i, kFilterBlock, 0, false);
    EXPECT_LT(std::abs(sink->left.back()), 1e-3f);
    EXPECT_EQ(dc->filter().builder().design()->param(Param::frequency), 20.0);
    // The f suffix matters: 0.01 has no exact binary form, so the float value widened to double
    // differs from the double 0.01.
    EXPECT_EQ(dc->filter().builder().design()->param(Param::rippleDb), 0.01f);
}
