#pragma once

// The controller-host functions against the engine the working instance runs: the shipped graph,
// show folders in a temporary public folder, and a DMX driver on gated virtual time with recording
// Art-Net senders.
#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/HostInfo.h"
#include "framework/presets/PresetControl.h"
#include "framework/presets/ShowManager.h"
#include "lighting/DmxUniverse.h"
#include "lighting/EngineTickHelpers.h"
#include "services/ControllerHostApi.h"
#include "services/PluginEngine.h"
#include "services/ShellFixture.h"
#include "support/EngineHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

namespace controller_host_test
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Driver time that moves only when the test lets it: every sleep of the driver thread waits for a
// permit, so the test knows how many passes have run and reads what they sent safely.
class GatedDmxClock : public DmxClock
{
public:
    int64_t microseconds() override { return now.load(); }

    void sleepMicroseconds (int64_t us) override
    {
        std::unique_lock lock (mutex);
        if (interrupted)
            return;
        now += us;
        ++taken;
        moved.notify_all();
        moved.wait (lock, [this] { return interrupted || taken <= permits; });
    }

    void interrupt() override
    {
        {
            const std::lock_guard lock (mutex);
            interrupted = true;
        }
        moved.notify_all();
    }

    // Lets n more sleeps end, then waits until the driver sits in the sleep after them.
    void run (int n)
    {
        std::unique_lock lock (mutex);
        permits += n;
        moved.notify_all();
        moved.wait (lock, [this] { return interrupted || taken > permits; });
    }

private:
    std::mutex mutex;
    std::condition_variable moved;
    std::atomic<int64_t> now { 0 };
    int64_t taken = 0, permits = 0;
    bool interrupted = false;
};

struct NotificationCount : Observer
{
    void changed (Observable*, ObsReason) override { ++count; }
    int count = 0;
};

inline juce::String presetText (const juce::String& name, float level)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" "
           "patch=\"1\" name=\"" + name + "\" algoname=\"Pellaro\"><Params><Param nm=\"1\" v=\""
         + juce::String (level) + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params><DmxUniverse/></HarnwickPreset>\n";
}

// A bank folder with its bank file: the bank's place among its show's banks and its presets in
// order, each setting DMX channel 1 to its level.
inline void writeBank (const juce::File& show, const juce::String& bank, int order,
                       const std::vector<std::pair<juce::String, float>>& presets)
{
    const auto folder = show.getChildFile (bank);
    ASSERT_TRUE (folder.createDirectory());
    juce::String list;
    for (const auto& [name, level] : presets)
    {
        ASSERT_TRUE (folder.getChildFile (name + ".prt").replaceWithText (presetText (name, level)));
        list << "<Preset name=\"" << name << "\" crossfade=\"0.0\"/>";
    }
    ASSERT_TRUE (folder.getChildFile ("bank.xml").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CmPresetBank><Order>" + list
        + "</Order><Tempo val=\"120.0\"/><BankOrder val=\"" + juce::String (order) + "\"/></CmPresetBank>\n"));
}

struct ControllerHostApi : ShellFixture
{
    void SetUp() override
    {
        ShellFixture::SetUp();
        dmxGlobals = DmxEngineGlobals {};
        oscillatorClock = OscillatorClock {};
        controller_host::reset();
        DmxHandler::setDependencyFactory ([this]
        {
            DmxDriverDependencies d;
            d.arrays = &arrays;
            auto c = std::make_unique<GatedDmxClock>();
            clock = c.get();
            ++driversMade;
            d.clock = std::move (c);
            d.makeSender = senders.factory();
            return d;
        });
    }

    void TearDown() override
    {
        engine.reset();
        ShellFixture::TearDown();
    }

    // The working instance's engine with the shipped graph.
    void start()
    {
        StartupServices services;
        struct Shipped : ResourceProvider
        {
            std::string getNamedResource (const juce::String& name) override
            {
                return name == "Pellaro_pub" ? EngineHost::embeddedAlgorithm() : std::string();
            }
        };
        services.resources = std::make_unique<Shipped>();
        engine = std::make_unique<PluginEngine> (std::move (services));
        engine->start();
        engine->releaseOutput();
        ASSERT_NE (engine->root(), nullptr) << engine->loadError();
        ASSERT_NE (theDU, nullptr);
        ASSERT_NE (vstVolParam, nullptr);
    }

    juce::File show (const juce::String& name) const { return publicDir.getChildFile ("Shows").getChildFile (name); }

    // Show "A": banks "Zeta" then "Alpha" (their files' order, not the names'), presets P1, P2 in Zeta.
    void writeShowA()
    {
        writeBank (show ("A"), "Alpha", 1, { { "Q1", 0.5f } });
        writeBank (show ("A"), "Zeta", 0, { { "P1", 0.25f }, { "P2", 0.75f } });
    }

    PresetControl* presetControl() const { return showinst->presetControl; }
    float channelOne() const { return theDU->channels[0]->value; }

    std::unique_ptr<PluginEngine> engine;
    GatedDmxClock* clock = nullptr;
    int driversMade = 0;
};
} // namespace controller_host_test
