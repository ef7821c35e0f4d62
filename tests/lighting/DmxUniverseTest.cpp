#include "DmxUniverseFixture.h"

#include <string>
#include <vector>

namespace
{
std::vector<std::string> paramNames (const DmxUniverse& u)
{
    std::vector<std::string> names;
    for (auto* p : u.params)
        names.push_back (p->name.toStdString());
    return names;
}
} // namespace

TEST (DmxUniverse, ParametersFollowTheUniverseCount)
{
    for (int universes : { 1, 2, 16 })
    {
        SCOPED_TRACE (universes);
        UniverseRig rig (universes);
        const auto& u = *rig.universe;
        const auto names = paramNames (u);
        const size_t channels = (size_t) universes * 512;
        ASSERT_EQ (names.size(), channels + 6 + 10);

        EXPECT_EQ (names[0], "1");
        EXPECT_EQ (names[511], "512");
        const std::vector<std::string> controls { "Page", "NextPage", "PrevPage", "Master Speed", "Tempo", "Macros" };
        EXPECT_EQ (std::vector<std::string> (names.begin() + 512, names.begin() + 518), controls);
        if (universes > 1)
        {
            EXPECT_EQ (names[518], "2:1");
            EXPECT_EQ (names[518 + channels - 513], std::to_string (universes) + ":512");
        }
        EXPECT_EQ (names[names.size() - 10], "not used 1");
        EXPECT_EQ (names.back(), "not used 10");

        // Channel parameters, numbered by their place; nothing past the configured universes.
        for (size_t i = 0; i < DmxUniverse::maxChannels; ++i)
        {
            const bool configured = i < channels;
            ASSERT_EQ (u.channels[i] != nullptr, configured) << i;
            ASSERT_EQ (u.oscillators[i] != nullptr, configured) << i;
            EXPECT_EQ (u.enabled[i], configured ? 1 : 0);
            if (configured)
            {
                ASSERT_EQ (u.channels[i]->channel, (int) i + 1);
                ASSERT_EQ (u.channels[i]->className, "DmxChannelParam");
                ASSERT_TRUE (u.channels[i]->hasSource);
            }
        }
        EXPECT_EQ (u.getParamByName ("Master Speed")->className, "TimeParam");
        EXPECT_EQ (u.id, 11006);
        EXPECT_EQ (u.helpKey, "DmxUniverse");
        ASSERT_EQ (u.dmxOuts.size(), 1u);
        EXPECT_FALSE (u.dmxOuts[0].isArtnet);
    }
}
