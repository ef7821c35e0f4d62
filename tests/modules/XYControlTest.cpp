#include "modules/XYControl.h"

#include "support/GraphFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
bool observes (ADspParam* p, Observer* o)
{
    const auto list = p->observerList();
    return std::find (list.begin(), list.end(), o) != list.end();
}

// Pan and tilt channels of an owner module, 0..1 like DMX channel parameters, and an X-Y control whose
// two parameters the algorithm gives the range 0..1.
struct XYControlTest : RootFixture, testing::Test
{
    FakeModule fixture { &root, "Fixture" };
    std::vector<std::unique_ptr<ADspParam>> channels;
    std::unique_ptr<XYControl> xy = std::make_unique<XYControl> ("X-Y Control", 44100.0, &root);

    XYControlTest()
    {
        xy->xParam->setRange (0.0f, 1.0f);
        xy->yParam->setRange (0.0f, 1.0f);
        for (int i = 0; i < 4; ++i)
            channels.push_back (std::make_unique<ADspParam> (&fixture, "Ch " + juce::String (i), 0.0f, 1.0f, 0.1f * (float) i, false, false));
    }
    ADspParam* ch (int i) { return channels[(size_t) i].get(); }
};

TEST_F (XYControlTest, ConstructionGivesTwoUnboundedParameters)
{
    EXPECT_EQ (xy->id, 11005);
    ASSERT_EQ (xy->params.size(), 2u);
    EXPECT_EQ (xy->params[0]->name, "X Value");
    EXPECT_EQ (xy->params[1]->name, "Y Value");
    EXPECT_TRUE (xy->monoInputs.empty() && xy->monoOutputs.empty() && xy->stereoOutputs.empty());

    XYParam free (&fixture, "Free");
    EXPECT_EQ (free.className, "XYParam");
    EXPECT_EQ (free.value, 0.0f);
    free.setVal (-12345.0f, obsValueChanged);
    EXPECT_EQ (free.value, -12345.0f);
}

TEST_F (XYControlTest, PadValueReachesEveryEnabledTarget)
{
    xy->setTargets ({ ch (0), ch (1), ch (2) }, { ch (3) });
    ch (1)->enabled = false;

    xy->xParam->setVal (0.35f, obsValueChanged);
    EXPECT_FLOAT_EQ (ch (0)->value, 0.35f);
    EXPECT_FLOAT_EQ (ch (1)->value, 0.1f);
    EXPECT_FLOAT_EQ (ch (2)->value, 0.35f);
    EXPECT_FLOAT_EQ (ch (3)->value, 0.3f); // the Y target follows only "Y Value"

    xy->yParam->setVal (0.7f, obsValueChanged);
    EXPECT_FLOAT_EQ (ch (3)->value, 0.7f);
    EXPECT_FLOAT_EQ (ch (0)->value, 0.35f);

    // A display refresh (an enabled-flag change) is not a value; an unchanged value is not forwarded.
    ch (0)->setVal (0.9f, obsSilent);
    xy->xParam->notify (obsDisplayRefresh);
    xy->xParam->setVal (0.35f, obsValueChanged);
    EXPECT_FLOAT_EQ (ch (0)->value, 0.9f);
}

TEST_F (XYControlTest, MovingATargetMovesThePadButNotTheOtherTargets)
{
    xy->setTargets ({ ch (0), ch (1), ch (2) }, {});
    ch (1)->enabled = false; // not consulted in this direction
    ch (1)->setVal (0.8f, obsValueChanged);
    EXPECT_FLOAT_EQ (xy->xParam->value, 0.8f);
    EXPECT_FLOAT_EQ (ch (0)->value, 0.0f);
    EXPECT_FLOAT_EQ (ch (2)->value, 0.2f);
}

TEST_F (XYControlTest, SetTargetsTakesTheLastTargetsValueAndUnlinksFormerTargets)
{
    ch (0)->setVal (0.2f, obsSilent);
    ch (1)->setVal (0.6f, obsSilent);
    xy->setTargets ({ ch (0), ch (1) }, { ch (2) });
    EXPECT_FLOAT_EQ (xy->xParam->value, 0.6f);
    EXPECT_FLOAT_EQ (xy->yParam->value, 0.2f);
    EXPECT_FLOAT_EQ (ch (0)->value, 0.2f);

    xy->setTargets ({}, {});
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (observes (ch (i), xy.get())) << i;
    ch (1)->setVal (0.9f, obsValueChanged);
    EXPECT_FLOAT_EQ (xy->xParam->value, 0.6f);
}

TEST_F (XYControlTest, AParameterInBothListsDrivesXOnly)
{
    xy->setTargets ({ ch (0) }, { ch (0), ch (1) });
    const float y = xy->yParam->value;
    ch (0)->setVal (0.45f, obsValueChanged);
    EXPECT_FLOAT_EQ (xy->xParam->value, 0.45f);
    EXPECT_FLOAT_EQ (xy->yParam->value, y);
}

TEST_F (XYControlTest, DestructionUnlinksEveryTarget)
{
    xy->setTargets ({ ch (0), ch (1) }, { ch (2) });
    auto* control = xy.get();
    xy.reset();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (observes (ch (i), control)) << i;
    ch (0)->setVal (0.5f, obsValueChanged); // nobody left to call
}

TEST_F (XYControlTest, ADestroyedTargetIsForgotten)
{
    xy->setTargets ({ ch (0), ch (1) }, { ch (1) });
    channels[1].reset();
    EXPECT_EQ (xy->getXTargets(), std::vector<ADspParam*> { ch (0) });
    EXPECT_TRUE (xy->getYTargets().empty());
    xy->xParam->setVal (0.55f, obsValueChanged);
    EXPECT_FLOAT_EQ (ch (0)->value, 0.55f);
    xy.reset(); // must not reach the destroyed target
}
// Host automation relays "Y Value" on the audio thread while the editor replaces the lists. The
// targets are disabled, so the relay only walks the lists, and they stand in both lists, so the
// replacement writes "X Value" only: what is left shared between the threads is the lists
// themselves (run under the address or thread sanitizer to see a freed or torn list).
TEST_F (XYControlTest, ListsReplacedWhileAnotherThreadRelays)
{
    std::vector<ADspParam*> many;
    for (int i = 0; i < 40; ++i)
    {
        channels.push_back (std::make_unique<ADspParam> (&fixture, "More " + juce::String (i), 0.0f, 1.0f, 0.5f, false, false));
        many.push_back (channels.back().get());
    }
    for (auto& c : channels)
        c->enabled = false;
    const std::vector<ADspParam*> few { ch (0) };

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        for (int n = 0; ! stop.load(); ++n)
            xy->yParam->setVal ((n & 1) != 0 ? 0.25f : 0.75f, obsValueChanged);
    });
    for (int round = 0; round < 2000; ++round)
    {
        const auto& list = (round & 1) != 0 ? few : many;
        xy->setTargets (list, list);
    }
    stop = true;
    audio.join();

    EXPECT_EQ (xy->getXTargets(), few);
    EXPECT_EQ (xy->getYTargets(), few);
    xy->setTargets ({}, {});
    for (auto* t : many)
        EXPECT_FALSE (observes (t, xy.get()));
}
} // namespace
