#include "DmxUniverseFixture.h"
#include "EngineTickHelpers.h"

#include "framework/presets/CmPresetBank.h"
#include "framework/presets/PresetControl.h"
#include "framework/presets/ShowManager.h"
#include "lighting/GlobalDmx.h"
#include "support/ArtNetWire.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// The bytes that reach the wire (Art-Net on the loopback, read back) against what the controls
// show: each path that sets a channel sends the entry it sets, and settings that turn the byte
// over reach the next driver pass whether or not the value changes.
namespace
{
constexpr int kEntries = 256;

// Two universes with the global fade module beside them, and the wire their arrays go out on.
struct WireRig
{
    WireRig()
    {
        dmxGlobals = DmxEngineGlobals {};
        u = new DmxUniverse (DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root,
                             DmxUniverseServices { &arrays, &settings, &fx });
        root.registerModule (u);
        global = new GlobalDmx (GlobalDmx::kModuleId, "Global Fade", 44100.0, &root, &arrays);
        root.registerModule (global);
        runEngineTicks (*u, 1);   // the modulation of channels that nothing modulates is 0 from now on
        runTimerPasses (*u);
    }

    DmxChannelParam& at (int i) { return *u->channels[(size_t) i]; }
    void setIndex (EnumParam* p, int i) { p->setVal (p->valueOfIndex (i), obsValueChanged); }

    DmxChannelArrays arrays { 2 };
    juce::PropertySet settings;
    FxEngineState fx;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxUniverse* u;
    GlobalDmx* global;
    ArtNetWire wire { arrays };
};

void expectEntries (const ArtNetWire::Frame& frame, int first = 0)
{
    ASSERT_EQ (frame.size(), (size_t) 2 * 512);
    for (int i = 0; i < kEntries; ++i)
        ASSERT_EQ (frame[(size_t) (first + i)], i) << "entry " << i;
}
} // namespace

// Entry i on channel index i, set through each path a channel's value takes to the driver.
TEST (WireBytes, EveryPathSendsTheEntryItSets)
{
    struct Path
    {
        const char* name;
        std::function<void (WireRig&, int entry)> set;   // on channel index = entry
        std::function<void (WireRig&)> settle;
    };
    const auto timer = [] (WireRig& r) { runTimerPasses (*r.u); };
    std::vector<std::unique_ptr<DmxChannel>> modules;
    const Path paths[] = {
        { "chosen entry (fader step, SetChVal, list entry)", [] (WireRig& r, int i) { r.at (i).setEnumVal (i, obsValueChanged); }, timer },
        { "typed label", [] (WireRig& r, int i) { r.at (i).setDispVal (juce::String (i)); }, timer },
        { "crossfade", [] (WireRig& r, int i) {
              r.at (i).armFade (0.1f);
              r.at (i).setVal (r.at (i).valueOfIndex (i), obsValueChanged);
          },
          [] (WireRig& r) {
              runEngineTicks (*r.u, 6);
              runTimerPasses (*r.u);
          } },
        { "value under a running oscillator", [] (WireRig& r, int i) {
              r.u->oscAmount[(size_t) i] = 0.0f;
              r.u->setModType (i, 1 + i % 5);
              r.at (i).setEnumVal (i, obsValueChanged);
          },
          [] (WireRig& r) {
              runEngineTicks (*r.u, 3);
              runTimerPasses (*r.u);
          } },
        { "DMX channel module", [&modules] (WireRig& r, int i) {
              auto m = std::make_unique<DmxChannel> (DmxChannel::kModuleId, "DMX Channel", 44100.0, &r.root, &r.arrays);
              m->channelParam->setVal ((float) (i + 1), obsValueChanged);
              m->valueParam->setEnumVal (i, obsValueChanged);
              m->updateParams (64);
              modules.push_back (std::move (m));
          },
          [] (WireRig&) {} },
    };
    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        WireRig r;
        for (int i = 0; i < kEntries; ++i)
            path.set (r, i);
        path.settle (r);
        expectEntries (r.wire.pass());
        modules.clear();
    }
}

// Whatever value a channel holds (a fader between entries, a fade part way), the wire carries the
// entry its control shows.
TEST (WireBytes, AnyValueSendsTheEntryItsControlShows)
{
    WireRig r;
    for (int i = 0; i < 1024; ++i)
        r.at (i).setVal ((float) i / 1023.0f, obsValueChanged);
    runTimerPasses (*r.u);
    const auto frame = r.wire.pass();
    ASSERT_EQ (frame.size(), 1024u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (juce::String (frame[(size_t) i]), r.at (i).getDispVal (false)) << i;
}

// Invert on a channel whose value does not change reaches the next pass, from every place that
// sets it, and so do a channel modification and the end of an override that the channel's value
// moved under.
TEST (WireBytes, InvertAndAnOverridesEndReachTheNextPass)
{
    struct Path
    {
        const char* name;
        std::function<void (WireRig&, bool on)> turn;   // channel indexes 4 and 5
        std::pair<int, int> onBytes;
        std::function<void (WireRig&)> setUp = [] (WireRig&) {};
    };
    const auto invertData = [] (bool on) {
        juce::String data = "<DmxUniverse>";
        for (int n : { 4, 5 })
            data << "<c n=\"" << n << "\"" << (on ? " i=\"1\"" : "") << "/>";
        return data + "</DmxUniverse>";
    };
    const Path paths[] = {
        { "Controls page", [] (WireRig& r, bool on) {
              r.at (4).selected = r.at (5).selected = true;
              r.setIndex (r.global->invertParam, on ? 1 : 0);
          },
          { 255, 55 } },
        { "preset channel settings", [&] (WireRig& r, bool on) {
              const auto data = juce::parseXML ("<HarnwickPreset>" + invertData (on) + "</HarnwickPreset>");
              r.u->setCustomData (data.get());
          },
          { 255, 55 } },
        // A MIDI note of a performance pad loads the layout's preset, which holds the invert
        // settings and channel index 5 at entry 200.
        { "remote control pad", [] (WireRig& r, bool on) {
              const auto noteOn = (uint8_t) (0x90 + dmxGlobals.perfPanelMidiCh - 1);
              r.u->processMidiMessage (noteOn, on ? 0 : 1, 100, 0, false);
              runTimerPasses (*r.u);
              r.root.backgroundTasks();   // loads the preset the pad asked for
          },
          { 255, 55 },
          [&] (WireRig& r) {
              r.root.product = "Pellaro";
              auto* pc = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &r.root);
              r.root.registerModule (pc);
              auto* bank = new CmPresetBank();
              bank->name = "Live";
              for (const bool on : { true, false })
              {
                  auto* preset = new CmPreset (on ? "Inverted" : "Plain");
                  preset->customData = ("<HarnwickPreset>" + invertData (on) + "</HarnwickPreset>").toStdString();
                  preset->addCmPresetParam (r.at (5).name.toStdString(), r.at (5).valueOfIndex (200), -1, -1, -1);
                  bank->add (preset);
                  r.root.addFactoryPreset (preset);
              }
              r.root.addPresetBank (bank);
              pc->refreshBankList();
              ShowManager::getInstance()->presetControl = pc;
              r.u->perfLayoutBanks = { "Live", "Live" };
              r.u->perfLayoutPresets = { "Inverted", "Plain" };
              r.root.backgroundTasks();   // makes room for pad notes, as between the host's blocks
          } },
        // A profile record of the channel modifications editor: a shift of full scale.
        { "channel modification", [] (WireRig& r, bool on) {
              DmxChMod shifted;
              shifted.shift = on ? 1.0 : 0.0;
              shifted.updateModified();
              for (int n : { 4, 5 })
                  r.u->setChannelMod (n, shifted);
              r.u->syncEditingModToEngine();
          },
          { 255, 255 } },
    };
    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        WireRig r;
        path.setUp (r);
        r.at (5).setEnumVal (200, obsValueChanged);
        runTimerPasses (*r.u);
        const auto frames = r.wire.passes ({ [] {}, [&] { path.turn (r, true); }, [&] { path.turn (r, false); } });
        ShowManager::getInstance()->presetControl = nullptr;
        ASSERT_EQ (frames.size(), 3u);
        const std::vector<std::pair<int, int>> expected { { 0, 200 }, path.onBytes, { 0, 200 } };
        for (size_t k = 0; k < frames.size(); ++k)
        {
            ASSERT_EQ (frames[k].size(), 1024u);
            EXPECT_EQ (std::make_pair ((int) frames[k][4], (int) frames[k][5]), expected[k]) << "pass " << k;
        }
    }

    // An override of channel index 7 while its value moves from 0 to entry 90: the wire shows the
    // override, then the channel's own entry as soon as the override goes.
    WireRig r;
    DmxChMod held;
    held.overrideOn = true;
    held.overrideVal = 30;
    held.updateModified();
    const auto frames = r.wire.passes ({
        [&] {
            const MeteredLock::ScopedHold sl (r.arrays.engineLock);
            r.arrays.setChMod (7, held);
        },
        [&] {
            r.at (7).setEnumVal (90, obsValueChanged);
            runTimerPasses (*r.u);
        },
        [&] {
            const MeteredLock::ScopedHold sl (r.arrays.engineLock);
            r.arrays.setChMod (7, DmxChMod {});
        },
    });
    ASSERT_EQ (frames.size(), 3u);
    EXPECT_EQ (frames[0].at (7), 30);
    EXPECT_EQ (frames[1].at (7), 30);
    EXPECT_EQ (frames[2].at (7), 90);
}
