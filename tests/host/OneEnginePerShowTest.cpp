// One working engine per public folder, whichever bundle and whichever host process: the VST3 and
// the VST2 bundle in one host, and two host processes on one show, whose Art-Net output is read on
// the loopback. The later one stays inert, says why, and works once the first has gone.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/ChildHosts.h"
#include "host/LoadVst3.h"
#include "host/PlainVst2.h"
#include "host/PresetFiles.h"
#include "host/ProcessState.h"
#include "lighting/ArtNet.h"
#include "support/HeldChild.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

using namespace hosttest;
namespace fs = std::filesystem;

namespace
{
constexpr const char* kHeldElsewhere = "Another Pellaro instance drives this show";

// The show's one output: Art-Net to this loopback address, broadcast off.
void writeShowSendingTo (const fs::path& publicFolder, const std::string& address)
{
    writeText (publicFolder / "Presets" / "DmxConfig.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DmxUniverse><DmxOuts><DmxOut isArtnet=\"1\" isOpenBox=\"0\" "
               "universeMask=\"1\" hwSerial=\"\" broadcast=\"0\" ipAddress=\"" + address + "\" net=\"0\" subnet=\"0\" "
               "universe=\"0\"/></DmxOuts></DmxUniverse>\n");
    fs::create_directories (publicFolder / "Presets" / "Bank");
}

// An address of 127.0.0.0/8 of this test's own, so that test programs side by side (each binding the
// Art-Net port) never take each other's packets.
std::string loopbackAddressOfItsOwn()
{
    const auto pid = (long) ::getpid();
    return "127." + std::to_string (10 + pid % 200) + "." + std::to_string (1 + (pid / 200) % 250) + ".9";
}

// The ArtDmx packets arriving at the receiver, by the port they were sent from.
struct ArtDmxSenders
{
    explicit ArtDmxSenders (juce::DatagramSocket& socket) : receiver (socket) {}

    // Reads what has arrived; the sending port of each ArtDmx packet.
    std::vector<int> read()
    {
        std::vector<int> ports;
        std::vector<uint8_t> packet (600);
        while (receiver.waitUntilReady (true, 0) == 1)
        {
            juce::String address;
            int port = 0;
            const int n = receiver.read (packet.data(), (int) packet.size(), false, address, port);
            if (n == 530 && std::equal (packet.begin(), packet.begin() + 8, "Art-Net") && packet[8] == 0x00 && packet[9] == 0x50)
                ports.push_back (port);
        }
        return ports;
    }

    // Waits for ArtDmx packets until the condition on all sending ports seen holds.
    bool waitFor (const std::function<bool (const std::vector<int>&)>& condition)
    {
        return test_wait::eventually ([&] {
            for (int port : read())
                seen.push_back (port);
            return condition (seen);
        });
    }

    juce::DatagramSocket& receiver;
    std::vector<int> seen;
};

// What a child host and the test tell each other: flags, files in a folder both know.
fs::path signalsFolder()
{
    return fs::path (std::getenv ("PELLARO_SHARED_SIGNALS"));
}
void raiseFlag (const std::string& name)
{
    writeText (signalsFolder() / name, "");
}
bool waitForFlag (const std::string& name)
{
    return test_wait::eventually ([&] { return fs::exists (signalsFolder() / name); }, 5 * test_wait::generousBound);
}
} // namespace

TEST (HostTest, TheTwoBundlesInOneHostRunOneEngine)
{
    PublicFolderOfItsOwn show ("two-bundles");
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    ASSERT_EQ (dmxDriverThreads (0), 0);

    // The VST3 first: the VST2 beside it finds the show driven.
    auto vst3 = loadVst3 (formats);
    ASSERT_NE (vst3, nullptr);
    ASSERT_EQ (dmxDriverThreads (1), 1);
    auto* vst2 = openPlainVst2();
    ASSERT_NE (vst2, nullptr);
    EXPECT_EQ (dmxDriverThreads (1), 1) << "one engine";
    EXPECT_EQ (plainVst2Parameters (vst2), 0) << "the VST2 stays inert";
    // The working one ends: nothing is promoted, a new instance works.
    vst3.reset();
    EXPECT_EQ (dmxDriverThreads (0), 0);
    closePlainVst2 (vst2);
    vst2 = openPlainVst2();
    ASSERT_NE (vst2, nullptr);
    EXPECT_EQ (dmxDriverThreads (1), 1) << "the VST2 works now";
    EXPECT_GT (plainVst2Parameters (vst2), 0);

    // And the other way round.
    vst3 = loadVst3 (formats);
    ASSERT_NE (vst3, nullptr);
    EXPECT_EQ (dmxDriverThreads (1), 1) << "one engine";
    EXPECT_EQ (vst3->getLatencySamples(), 0) << "the VST3 stays inert";
    EXPECT_EQ (vst3->getNumPrograms(), 0);
    vst3.reset();
    closePlainVst2 (vst2);
    EXPECT_EQ (dmxDriverThreads (0), 0);
}

// A child the host forks while an instance runs (JUCE's child processes, a host's own helpers) holds a
// copy of every descriptor until its exec: the lock of a closed instance must not stay with it.
TEST (HostTest, AnInstanceOpenedRightAfterACloseWorksWhileAChildOfTheHostCarriesTheLock)
{
    PublicFolderOfItsOwn show ("forked-child");
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto vst3 = loadVst3 (formats);
    ASSERT_NE (vst3, nullptr);
    ASSERT_EQ (dmxDriverThreads (1), 1);

    HeldChild child;
    ASSERT_TRUE (child.started());
    vst3.reset();
    EXPECT_EQ (dmxDriverThreads (0), 0);
    auto* vst2 = openPlainVst2();
    ASSERT_NE (vst2, nullptr);
    EXPECT_EQ (dmxDriverThreads (1), 1) << "the next instance works";
    EXPECT_GT (plainVst2Parameters (vst2), 0);
    closePlainVst2 (vst2);
    EXPECT_EQ (dmxDriverThreads (0), 0);
}

// A host process of the test's below: the first drives the show until told to stop; the second
// finds it driven, and once told, closes its inert instance and opens one that works.
TEST (HostChild, DISABLED_OnTheSharedShow)
{
    const char* roleVariable = std::getenv ("PELLARO_CHILD_ROLE");
    if (roleVariable == nullptr || std::getenv ("PELLARO_SHARED_SHOW") == nullptr)
        GTEST_SKIP() << "started by HostTest.TwoHostsOnOneShowSendOneArtNetStream";
    const std::string role = roleVariable;
    setenv ("PELLARO_PUBLIC_DIR", std::getenv ("PELLARO_SHARED_SHOW"), 1);
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    if (role == "first")
    {
        auto plugin = loadVst3 (formats);
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (dmxDriverThreads (1), 1) << "the first works";
        raiseFlag ("first-working");
        ASSERT_TRUE (waitForFlag ("first-stop"));
        plugin.reset();
        return;
    }
    // The other bundle, in another host.
    auto* inert = openPlainVst2();
    ASSERT_NE (inert, nullptr);
    EXPECT_EQ (dmxDriverThreads (0), 0) << "the second stays inert";
    EXPECT_EQ (plainVst2Parameters (inert), 0);
    raiseFlag ("second-loaded");
    ASSERT_TRUE (waitForFlag ("second-go"));
    closePlainVst2 (inert);
    auto* working = openPlainVst2();
    ASSERT_NE (working, nullptr);
    EXPECT_EQ (dmxDriverThreads (1), 1) << "once the first has gone a new instance works";
    raiseFlag ("second-working");
    ASSERT_TRUE (waitForFlag ("second-stop"));
    closePlainVst2 (working);
}

TEST (HostTest, TwoHostsOnOneShowSendOneArtNetStream)
{
    const auto address = loopbackAddressOfItsOwn();
    juce::DatagramSocket receiver;
    ASSERT_TRUE (receiver.bindToPort (artnet::port, address)) << address;
    const auto shared = fs::path (testHome()) / "shared-show";
    const auto signals = fs::path (testHome()) / "signals";
    fs::remove_all (shared);
    fs::remove_all (signals);
    fs::create_directories (signals);
    writeShowSendingTo (shared, address);
    setenv ("PELLARO_SHARED_SHOW", shared.c_str(), 1);
    setenv ("PELLARO_SHARED_SIGNALS", signals.c_str(), 1);
    const auto arrived = [&] (const char* name) { return fs::exists (signals / name); };

    ChildHost first ("first", testHome() + "/first.log");
    ASSERT_TRUE (first.started());
    ASSERT_TRUE (first.waitWhileRunning ([&] { return arrived ("first-working"); })) << first.log();
    ArtDmxSenders wire (receiver);
    ASSERT_TRUE (wire.waitFor ([] (auto& ports) { return ! ports.empty(); })) << "the first host sends";
    const int firstPort = wire.seen.front();

    ChildHost second ("second", testHome() + "/second.log");
    ASSERT_TRUE (second.started());
    ASSERT_TRUE (second.waitWhileRunning ([&] { return arrived ("second-loaded"); })) << second.log();
    // Many times the driver's start delay of packets sent since, after those that waited meanwhile:
    // all from the first host.
    for (int port : wire.read())
        wire.seen.push_back (port);
    const auto before = wire.seen.size();
    ASSERT_TRUE (wire.waitFor ([&] (auto& ports) { return ports.size() >= before + 250; }));
    EXPECT_EQ (std::set<int> (wire.seen.begin(), wire.seen.end()), std::set<int> { firstPort }) << "one sender";

    raiseFlag ("first-stop");
    EXPECT_EQ (first.exitStatus(), 0) << first.log();
    raiseFlag ("second-go");
    ASSERT_TRUE (second.waitWhileRunning ([&] { return arrived ("second-working"); })) << second.log();
    wire.seen.clear();
    EXPECT_TRUE (wire.waitFor ([&] (auto& ports) { return std::find_if (ports.begin(), ports.end(), [&] (int p) { return p != firstPort; }) != ports.end(); }))
        << "the second host sends once the first has gone";
    raiseFlag ("second-stop");
    EXPECT_EQ (second.exitStatus(), 0) << second.log();
    EXPECT_NE (second.log().find (std::string ("Pellaro: ") + kHeldElsewhere + ": Pellaro in "), std::string::npos)
        << "the second said why it stayed inert:\n" << second.log();
    fs::remove_all (shared);
}
