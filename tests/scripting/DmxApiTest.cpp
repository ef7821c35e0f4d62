// The _DmxApi functions as scripts call them, against a fresh engine per test.
#include "scripting/InterpreterOnce.h"

#include "framework/presets/CmPreset.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/GlobalClock.h"
#include "framework/presets/PresetControl.h"
#include "lighting/DmxUniverse.h"
#include "lighting/DmxUserInterface.h"
#include "services/scripting/DmxApiActions.h"
#include "support/ArtNetWire.h"
#include "support/EngineHost.h"
#include "tests/support/FxEngineState.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using namespace scripting_test;

namespace
{
// The scripting functions that switch effects reach a recording engine.
const RecordingEffectsEngine recordingEngine;

// Counts the notifications an observable sends, by reason.
struct Notifications : Observer
{
    // Registers for the object's lifetime, so the observable must outlive it. Notifications sent
    // before construction are not counted.
    explicit Notifications (Observable& o) : source (o) { source.addObs (this); }
    ~Notifications() override { source.removeObs (this); }
    void changed (Observable*, ObsReason reason) override { ++count[reason]; }
    int operator[] (ObsReason reason) const
    {
        // Uses find because the map's own operator[] would insert an entry and cannot be called on
        // a const object. A reason that was never sent reads as 0.
        const auto it = count.find (reason);
        return it == count.end() ? 0 : it->second;
    }

    Observable& source;
    std::map<ObsReason, int> count;
};

// Calls "_DmxApi." + call in a script: the repr of the result, or "ExceptionType: message".
std::string api (const std::string& call)
{
    // The call is pasted in as Python source, so it may be a larger expression that begins with a
    // function name. Catching BaseException turns whatever the call raises into text in result.
    const auto outcome = run ("import _DmxApi\n"
                              "try:\n"
                              "    result = repr(_DmxApi." + call + ")\n"
                              "except BaseException as e:\n"
                              "    result = type(e).__name__ + ': ' + str(e)\n");
    // Since the script catches the call's exception itself, it finishes even for refused calls;
    // another outcome means that the script could not run.
    EXPECT_EQ (outcome, PythonScriptHost::Outcome::finished) << call;
    return mainText ("result");
}
} // namespace

// Gives each test its own loaded engine, so channel values and oscillator settings do not carry
// over. Globals such as dmx_api::pythonBuffer and the clocks outlive it and are cleared or put
// back by the tests that touch them.
class DmxApi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host();
        // Checked before the engine is made, so a machine without the needed Python modules skips
        // the tests instead of failing them.
        const auto missing = EngineHost::missingModules (EngineHost::embeddedAlgorithm());
        if (! missing.empty())
            GTEST_SKIP() << "needs the modules " << EngineHost::describe (missing);
        engine = std::make_unique<EngineHost> (1);
        ASSERT_TRUE (engine->load()) << engine->error();
        engine->prepare (44100.0);
        // Loading the engine sets the global dmxu. The test without an engine further down relies
        // on it being null again once this fixture is gone.
        ASSERT_NE (dmxu, nullptr);
        universe = dmxu;
    }

    DmxChannelParam& channel (int i) const { return *universe->channels[(size_t) i]; }
    // Follows current on every call, so a test that changes the oscillator type reads the object
    // in use afterwards and should not hold on to an earlier reference.
    Modulator2& oscillator (int i) const { return *universe->oscillators[(size_t) i]->current; }

    std::unique_ptr<EngineHost> engine;
    DmxUniverse* universe = nullptr;
};

TEST_F (DmxApi, ArgumentsConvertByTheirDeclaredTypes)
{
    // An overloaded function cannot name one wrong argument, so it raises the same text, listing
    // both prototypes, for whatever it refuses.
    const std::string overloads = "Wrong number or type of arguments for overloaded function 'LoadPreset'.\n"
                                  "  Possible C/C++ prototypes are:\n    LoadPreset(int)\n    LoadPreset(char *)\n";
    // The rows run in order on one engine, so a Get row reads what the Set row before it stored.
    // 1e39 fits a double but not a float and overflows, while 10**400 fits neither and is a
    // TypeError. 0.1 comes back as 0.10000000149011612, the nearest float widened to a double.
    // Arguments are converted from left to right, so the bad first one is reported before the
    // overflowing second. True counts as the integer 1.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "SetOscAmount(0, 1e39)", "OverflowError: in method 'SetOscAmount', argument 2 of type 'float'" },
        { "SetOscAmount(0, '1')", "TypeError: in method 'SetOscAmount', argument 2 of type 'float'" },
        { "SetOscAmount(0, 10**400)", "TypeError: in method 'SetOscAmount', argument 2 of type 'float'" },
        { "SetOscAmount(0, 3.5e38)", "OverflowError: in method 'SetOscAmount', argument 2 of type 'float'" },
        { "SetOscAmount(0, 1)", "None" },
        { "GetOscAmount(0)", "1.0" },
        { "SetOscAmount(0, 0.1)", "None" },
        { "GetOscAmount(0)", "0.10000000149011612" },
        { "SetChVal(0, 2**31)", "OverflowError: in method 'SetChVal', argument 2 of type 'int'" },
        { "SetChVal('0', 2**31)", "TypeError: in method 'SetChVal', argument 1 of type 'int'" },
        { "SetChVal(0, True)", "None" },
        { "GetChVal(0)", "1" },
        { "GetSelCh(-1)", "OverflowError: in method 'GetSelCh', argument 1 of type 'unsigned int'" },
        { "GetSelCh(2**32)", "OverflowError: in method 'GetSelCh', argument 1 of type 'unsigned int'" },
        { "GetSelCh(2**32 - 1)", "-1" },
        { "Message(None)", "TypeError: in method 'Message', argument 1 of type 'char *'" },
        { "LumorWrite('\\udc80')", "TypeError: in method 'LumorWrite', argument 1 of type 'char *'" },
        { "LoadPreset()", "TypeError: " + overloads },
        { "LoadPreset(1, 2)", "TypeError: LoadPreset expected at most 1 arguments, got 2\nAdditional information:\n" + overloads },
        { "LoadPreset(2**31)", "TypeError: " + overloads },
        { "LoadBank(1.0)", "TypeError: Wrong number or type of arguments for overloaded function 'LoadBank'.\n"
                           "  Possible C/C++ prototypes are:\n    LoadBank(int)\n    LoadBank(char *)\n" },
        { "SetChVal(0)", "TypeError: SetChVal expected 2 arguments, got 1" },
        { "SetChVal(ch=0, value=1)", "TypeError: _DmxApi.SetChVal() takes no keyword arguments" },
        { "GetChVal(ch=0)", "TypeError: _DmxApi.GetChVal() takes no keyword arguments" },
        { "GetChVal()", "TypeError: _DmxApi.GetChVal() takes exactly one argument (0 given)" },
        { "GetNumBanks(1)", "TypeError: _DmxApi.GetNumBanks() takes no arguments (1 given)" },
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ (api (call), expected) << call;
}

TEST_F (DmxApi, ChannelValuesNamesAndTheUniversesEnd)
{
    // Values outside 0 to 255 are limited, not wrapped: 300 is read as 255 and -4 as 0.
    const std::vector<std::pair<int, int>> values { { 300, 255 }, { -4, 0 }, { 128, 128 } };
    for (const auto& [set, read] : values)
    {
        EXPECT_EQ (api ("SetChVal(0, " + std::to_string (set) + ")"), "None");
        EXPECT_EQ (api ("GetChVal(0)"), std::to_string (read)) << set;
    }
    // A byte is stored at the middle of its step, (128 + 0.5) / 256, so that scaling back by 256
    // gives 128.5 and truncates to the same 128.
    EXPECT_FLOAT_EQ (channel (0).value, 128.5f / 256.0f);

    // Index 512 is the first one past the end. The last channel is compared before and after to
    // show that such an index is dropped rather than limited to 511.
    const auto last = universe->numChannels() - 1;
    const float before = channel (last).value;
    EXPECT_EQ (api ("SetChVal(512, 9)"), "None");
    EXPECT_EQ (api ("SetChVal(600, 9)"), "None");
    EXPECT_EQ (api ("SetOscAmount(600, 0.5)"), "None");
    EXPECT_EQ (api ("GetOscAmount(600)"), "0.0");
    EXPECT_EQ (api ("GetChVal(512)"), "0");
    EXPECT_EQ (channel (last).value, before);

    EXPECT_EQ (api ("GetChName(1)"), "' '") << "a channel no profile named";
    EXPECT_EQ (api ("GetChName(512)"), "None");
    // The byte 0xff is not valid UTF-8. It reaches Python as the lone surrogate U+DCFF instead of
    // raising an error, so a damaged name can still be read.
    channel (2).functionName = juce::String (juce::CharPointer_UTF8 ("Dim\xff"));
    EXPECT_EQ (api ("GetChName(2)"), "'Dim\\udcff'");
    EXPECT_EQ (api ("GetMaxNumCh()"), "512");
}

// What a script sets goes out as it says: SetChVal(n, v) as byte v, SetChInvert on a channel that
// stays at 0 as 255 on the next driver pass and as 0 again when it is cleared.
TEST_F (DmxApi, ValuesAndInvertReachTheWire)
{
    // Channel n gets the value n, so each of the 256 byte values is sent once and a shifted
    // channel would show as well.
    ASSERT_EQ (run ("import _DmxApi\nfor n in range(256):\n    _DmxApi.SetChVal(n, n)\n"), PythonScriptHost::Outcome::finished);
    // Lets 2560 samples pass, about 58 ms at 44100 Hz, before the wire is read; ArtNetWire is
    // built on the universe's arrays, not on the channel parameters.
    engine->runSilence (64 * 40);
    engine->advanceMessageTime (40);
    ArtNetWire wire (*universe->arrays);
    const auto frame = wire.pass();
    ASSERT_EQ (frame.size(), 512u);
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ (frame[(size_t) n], n) << n;

    // Each step belongs to one pass. The empty first step gives the baseline 0, the second inverts
    // it to 255 - 0 = 255, and the third shows that clearing the flag restores it.
    const auto frames = wire.passes ({ [] {}, [] { api ("SetChInvert(0, 1)"); }, [] { api ("SetChInvert(0, 0)"); } });
    ASSERT_EQ (frames.size(), 3u);
    EXPECT_EQ (frames[0].at (0), 0);
    EXPECT_EQ (frames[1].at (0), 255);
    EXPECT_EQ (frames[2].at (0), 0);
}

TEST_F (DmxApi, InvertEnabledAndSelectionNotifyAsTheEditorsDo)
{
    Notifications universeSaid (*universe), channelSeven (channel (7)), channelTen (channel (10));

    // Scripts get back the very number they stored, here 5, while the array the output works from
    // holds a plain 1.
    EXPECT_EQ (api ("SetChInvert(3, 5)"), "None");
    EXPECT_EQ (api ("GetChInvert(3)"), "5");
    EXPECT_EQ (universe->arrays->invert[3], 1);
    EXPECT_EQ (api ("SetChInvert(3, 0)"), "None");
    EXPECT_EQ (universe->arrays->invert[3], 0);

    // Drops what the invert calls may have sent, so the reload counts below start from zero.
    universeSaid.count.clear();
    EXPECT_EQ (api ("SetChEnabled(7, 1)"), "None");
    EXPECT_EQ (api ("SetChEnabled(7, 2)"), "None");
    EXPECT_EQ (api ("GetChEnabled(7)"), "2");
    EXPECT_TRUE (channel (7).enabled);
    // Enabling sends the universe a reload for each call but no refresh to the channel; the
    // refresh comes with the disabling below.
    EXPECT_EQ (channelSeven[obsDisplayRefresh], 0);
    EXPECT_EQ (universeSaid[obsReload], 2);
    EXPECT_EQ (api ("SetChEnabled(7, 0)"), "None");
    EXPECT_FALSE (channel (7).enabled);
    EXPECT_EQ (channelSeven[obsDisplayRefresh], 1);
    EXPECT_EQ (api ("SetChEnabled(600, 1)"), "None");
    // The total so far is the calls with 1, 2 and 0 plus this one for channel 600, which makes 4.
    // A negative index is turned away earlier and adds nothing.
    EXPECT_EQ (universeSaid[obsReload], 4) << "past the channels, still told";
    EXPECT_EQ (api ("SetChEnabled(-1, 1)"), "None");
    EXPECT_EQ (universeSaid[obsReload], 4);

    // Selecting a channel that is already selected is no change, so two calls give one
    // notification.
    EXPECT_EQ (api ("SelectCh(10, 1)"), "None");
    EXPECT_EQ (api ("SelectCh(10, 1)"), "None");
    EXPECT_EQ (channelTen[obsSelectionChanged], 1);
    EXPECT_EQ (api ("SelectCh(-1, 1)"), "None");
    // The order of calls matters for scripts: GetNumSelCh collects the selected channels, and
    // GetSelCh only looks up an entry in that list. Until then, and for an index past its end, the
    // answer is -1.
    EXPECT_EQ (api ("GetSelCh(0)"), "-1") << "the list is rebuilt only by GetNumSelCh";
    EXPECT_EQ (api ("GetNumSelCh()"), "1");
    EXPECT_EQ (api ("GetSelCh(0)"), "10");
    EXPECT_EQ (api ("GetSelCh(5)"), "-1");
}

TEST_F (DmxApi, OscillatorAndSoundToLightSettingsAreClamped)
{
    // Each row is a setter call without its Set prefix and the value its getter should then
    // return. Speed and type are limited to 0 to 20, while chase and shape are stored as given,
    // even beyond 1.
    const std::vector<std::pair<std::string, std::string>> stored {
        { "OscSpeed(4, 25)", "20" }, { "OscSpeed(4, -3)", "0" }, { "OscType(4, 99)", "20" }, { "OscType(4, -1)", "0" },
        { "StLevel(4, 9)", "5.0" },  { "StRelease(4, 1000)", "250.0" }, { "StBand(4, 7)", "3" }, { "StDir(4, 2)", "1" },
        { "StAttack(4, -1)", "0.0" }, { "OscChase(4, 1.25)", "1.25" }, { "OscShape(4, 2.0)", "2.0" },
    };
    for (const auto& [set, read] : stored)
    {
        EXPECT_EQ (api ("Set" + set), "None");
        // The getter is built from the same row: "OscSpeed(4, 25)" is cut at the bracket and
        // becomes "GetOscSpeed(4)".
        EXPECT_EQ (api ("Get" + set.substr (0, set.find ('(')) + "(4)"), read) << set;
    }
    // The script reads its attack back as 0, but the follower works with at least 0.001, so the
    // stored and the effective value differ.
    EXPECT_FLOAT_EQ (universe->follower (4).attackTime, 0.001f);
    // Whole turns are dropped from the chase: 1.25 shifts the oscillator by 0.25, although the
    // getter still answers 1.25.
    EXPECT_FLOAT_EQ (oscillator (4).phaseOffset, 0.25f);
    EXPECT_EQ (api ("SetOscChase(4, -0.25)"), "None");
    // The sign is dropped too: -0.25 shifts by 0.25, not by the 0.75 that wrapping would give.
    EXPECT_FLOAT_EQ (oscillator (4).phaseOffset, 0.25f);
    EXPECT_EQ (api ("GetOscChase(4)"), "-0.25");

    // A running oscillator takes the shape clamped and the speed step as a frequency.
    EXPECT_EQ (api ("SetOscType(4, 1)"), "None");
    // The shape was stored as 2.0 above and is limited to 1 when it reaches the new oscillator.
    EXPECT_EQ (oscillator (4).width, 1.0f);
    EXPECT_EQ (api ("SetOscSpeed(4, 7)"), "None");
    // Four beats at 120 bpm take 4 * 0.5 = 2 seconds, hence 0.5 Hz.
    EXPECT_FLOAT_EQ (oscillator (4).frequency, 0.5f) << "one bar of 4/4 at 120 bpm";
}

TEST_F (DmxApi, RephasingStaysFinite)
{
    EXPECT_EQ (api ("SetOscType(0, 2)"), "None");
    // The clock speed is a global that outlives this test's engine, so it is kept here and put
    // back at the end.
    const auto savedSpeed = oscillatorClock.modClockSpeed;
    struct Case
    {
        const char* what;
        float speed;
        uint64_t clock;
        float frequency;
    };
    // Each row makes one part of the phase calculation extreme: a zero speed, a zero frequency
    // whose period is infinite, a sample count beyond 32 bits, and finally all of them at once.
    const Case cases[] { { "clock speed 0", 0.0f, 12345, 1.0f },
                         { "infinite period", 1.0f, 12345, 0.0f },
                         { "clock past 2^32", 1.0f, (uint64_t) 1 << 40, 1.0f },
                         { "both", 0.0f, (uint64_t) 1 << 40, 0.0f } };
    for (const auto& c : cases)
    {
        oscillatorClock.modClockSpeed = c.speed;
        clockInst->samplePosition = c.clock;
        universe->changeOscillator (0, [&] (Modulator2& m) { m.setFrequency (c.frequency); });
        // Two different values make sure that the chase really changes in each round, since the
        // previous round left it at 0.6.
        EXPECT_EQ (api ("SetOscChase(0, 0.3)"), "None");
        EXPECT_EQ (api ("SetOscChase(0, 0.6)"), "None");
        const float phase = universe->oscillatorPhase (0);
        // Checks finiteness as well as the range, from 0 up to but not including the oscillator's
        // length, so that the phase can serve as a position in it.
        EXPECT_TRUE (std::isfinite (phase) && phase >= 0.0f && phase < (float) oscillator (0).length) << c.what << ": " << phase;
    }
    oscillatorClock.modClockSpeed = savedSpeed;
    clockInst->samplePosition = 0;
}

namespace
{
// A show of two banks: "Alpha" (presets "Low" and "High", channel 1 at 64 and 200) and "Beta"
// ("Only", channel 1 at 10), saved from the live engine and loaded as a show load does.
struct TwoBanks
{
    // Sets the folder, writes both banks to disk and only then loads them, so the banks the tests
    // see come from files rather than from memory.
    explicit TwoBanks (CompoundModule& r, DmxChannelParam& channelOne) : root (r)
    {
        root.presetsFolder = folder.path();
        save ("Alpha", { { "Low", 64 }, { "High", 200 } }, channelOne);
        save ("Beta", { { "Only", 10 } }, channelOne);
        root.loadBanksAndPresets (folder.path());
    }

    // Presets are saved from live state, so each value is put on the channel just before its file
    // is written. The channel is left at the last value, 10 after both banks.
    void save (const std::string& bank, std::vector<std::pair<std::string, int>> presets, DmxChannelParam& channelOne)
    {
        folder.dir.getChildFile (bank).createDirectory();
        juce::String order;
        for (const auto& [name, value] : presets)
        {
            channelOne.setEnumVal (value, obsValueChanged);
            CmPreset p (name);
            p.algorithmName = "Pellaro";
            EXPECT_TRUE (root.savePreset (&p, folder.path (bank + "/" + name + ".prt")));
            // The bank file fixes the order of the presets, and with it the index scripts use:
            // "Low" is 0 and "High" is 1 in "Alpha".
            order << "<Preset name=\"" << name << "\"/>";
        }
        folder.dir.getChildFile (bank + "/bank.xml").replaceWithText ("<CmPresetBank><Order>" + order + "</Order></CmPresetBank>");
    }

    juce::File file (const juce::String& relative) const { return folder.dir.getChildFile (relative); }

    CompoundModule& root;
    TempFolder folder;
};

} // namespace

TEST_F (DmxApi, BanksAndPresetsOfTheCurrentBank)
{
    // The show's channel 1 is index 0 for scripts, which is why the values are read with
    // GetChVal(0).
    TwoBanks show (*engine->root(), channel (0));
    auto* pc = dynamic_cast<PresetControl*> (engine->findModule (PresetControl::kModuleId));
    ASSERT_NE (pc, nullptr);

    EXPECT_EQ (api ("GetNumBanks()"), "2");
    EXPECT_EQ (api ("GetBankName(1)"), "'Beta'");
    // The bank count is the first index past the end, a common slip in a script's loop, and gives
    // None instead of reading beyond the list.
    EXPECT_EQ (api ("GetBankName(_DmxApi.GetNumBanks())"), "None");
    EXPECT_EQ (api ("GetBankName(2)"), "None");
    // The preset functions work on the selected bank, so the counts and names below are those of
    // "Beta".
    EXPECT_EQ (api ("LoadBank('Beta')"), "None");
    EXPECT_EQ (api ("GetNumPresets()"), "1");
    EXPECT_EQ (api ("GetPresetName(0)"), "'Only'");
    EXPECT_EQ (api ("GetPresetName(-1)"), "None");

    // By index: applied before the call returns, without a crossfade.
    EXPECT_EQ (api ("LoadBank(0)"), "None");
    // A crossfade time other than 0 makes both outcomes visible: a refused index leaves 2.5, an
    // accepted one sets 0.
    dmxGlobals.dmxCrossfadeTime = 2.5f;
    EXPECT_EQ (api ("LoadPreset(7)"), "None");
    EXPECT_EQ (dmxGlobals.dmxCrossfadeTime, 2.5f) << "an index outside the list changes nothing";
    EXPECT_FALSE (pc->loadNow);
    EXPECT_EQ (api ("LoadPreset(1)"), "None");
    // Read without a background pass in between, so the preset was applied within the call itself.
    EXPECT_EQ (api ("GetChVal(0)"), "200");
    EXPECT_EQ (dmxGlobals.dmxCrossfadeTime, 0.0f);
    EXPECT_FALSE (pc->loadNow);

    // By name: the usual way, at the next background pass.
    EXPECT_EQ (api ("LoadPreset('Low')"), "None");
    // A load by name is only requested here. The channel stays at 200 until the pass below applies
    // "Low" with its 64.
    EXPECT_EQ (api ("GetChVal(0)"), "200");
    engine->runBackgroundPass();
    EXPECT_EQ (api ("GetChVal(0)"), "64");

    // Two banks of one name: the later one; another letter case matches nothing.
    engine->root()->presetBanks[1]->name = "Alpha";
    // The bank was renamed behind the control's back, so the control is set up again before banks
    // are looked up by name.
    pc->initBank();
    EXPECT_EQ (api ("LoadBank('alpha')"), "None");
    // Bank 0 was selected by index above and stays selected, since a name without a match changes
    // nothing.
    EXPECT_EQ (pc->selectedBank(), engine->root()->presetBanks[0]);
    EXPECT_EQ (api ("LoadBank('Alpha')"), "None");
    EXPECT_EQ (pc->selectedBank(), engine->root()->presetBanks[1]);
}

TEST_F (DmxApi, SaveCurrentPresetWritesTheLiveStateOrKeepsTheOldFile)
{
    TwoBanks show (*engine->root(), channel (0));
    EXPECT_EQ (api ("LoadBank(0)"), "None");
    EXPECT_EQ (api ("LoadPreset(1)"), "None");
    EXPECT_EQ (api ("SetChVal(0, 99)"), "None");
    EXPECT_EQ (api ("SaveCurrentPreset()"), "None");
    // Moves the live value away from 99, so the 99 read after the reload can only come from the
    // saved file.
    EXPECT_EQ (api ("SetChVal(0, 5)"), "None");
    EXPECT_EQ (api ("LoadPreset(1)"), "None");
    EXPECT_EQ (api ("GetChVal(0)"), "99") << "the file reloads with the values live at the save";

    const auto file = show.file ("Alpha/High.prt");
    const auto before = file.loadFileAsString();
    // The live value now differs from the file's 99, so a save that got through would alter the
    // text.
    EXPECT_EQ (api ("SetChVal(0, 42)"), "None");
    const auto folder = show.file ("Alpha").getFullPathName();
    // Without write permission on the folder no file can be created, renamed or deleted in it. An
    // existing file could still be overwritten in place, which the comparison of its text would
    // show.
    ASSERT_EQ (::chmod (folder.toRawUTF8(), 0555), 0);
    // Root ignores permission bits, so the save has to run without privileges for the write to
    // fail. It calls the C++ function directly instead of going through a script.
    const bool ran = withoutPrivileges ([]
    {
        dmx_api::saveCurrentPreset();
        return true;
    });
    ::chmod (folder.toRawUTF8(), 0755);
    // The permissions are restored before this and nothing in between can leave the test early, so
    // the scratch folder does not stay locked after a failed check.
    EXPECT_TRUE (ran);
    EXPECT_EQ (file.loadFileAsString(), before) << "a failed write keeps the old file";
}

TEST_F (DmxApi, MessagesOutputBufferEffectsAndFixtureWarnings)
{
    Notifications status (*engine->root()->errorParam);
    EXPECT_EQ (api ("Message('Timeout:Cue 5')"), "None");
    EXPECT_EQ (api ("Message('Timeout:Cue 5')"), "None");
    // Two calls with the same text notify once, because the second does not change the parameter.
    EXPECT_EQ (status[obsValueChanged], 1);
    EXPECT_EQ (engine->root()->errorParam->text, "Timeout:Cue 5");

    // The buffer is a global that other scripts may have filled, so it is emptied before its
    // length is checked.
    dmx_api::pythonBuffer.clear();
    // Python evaluates the condition first, so "0" to "148" are written before "x", 150 entries in
    // all. The buffer keeps the latest 100 and loses "0" to "49", which leaves "50" at the front.
    EXPECT_EQ (api ("LumorWrite('x') if all(_DmxApi.LumorWrite(str(i)) == 0 for i in range(149)) else 'not 0'"), "0");
    ASSERT_EQ (dmx_api::pythonBuffer.size(), 100u);
    EXPECT_EQ (dmx_api::pythonBuffer.front(), "50");
    EXPECT_EQ (dmx_api::pythonBuffer.back(), "x");

    auto* fx = dynamic_cast<FxEngineState*> (fxEngineInstance());
    ASSERT_NE (fx, nullptr);
    EXPECT_EQ (api ("DisableEffects()"), "None");
    EXPECT_FALSE (fx->enabled);
    EXPECT_EQ (fx->scene->fxEnabled, 0);
    // Switching effects off marks the scene and also puts a different scene live; switching them
    // on undoes both.
    EXPECT_NE (fx->liveScene, fx->scene);
    EXPECT_EQ (api ("EnableEffects()"), "None");
    EXPECT_TRUE (fx->enabled);
    EXPECT_EQ (fx->scene->fxEnabled, 1);
    EXPECT_EQ (fx->liveScene, fx->scene);

    // Stands in for the user interface and records warnings as "title | text", so the test needs
    // no window.
    struct Warnings : DmxUserInterface
    {
        void showWarning (const juce::String& title, const juce::String& text) override { shown.add (title + " | " + text); }
        bool isMouseButtonDown() override { return false; }
        juce::StringArray shown;
    } warnings;
    setDmxUserInterface (&warnings);
    EXPECT_EQ (api ("RepeatLastFixture()"), "None");
    EXPECT_EQ (api ("RemoveFixture(3)"), "None");
    // The wrong type is refused before the function runs, so this call adds no warning to the two
    // before it.
    EXPECT_EQ (api ("RemoveFixture('3')"), "TypeError: in method 'RemoveFixture', argument 1 of type 'int'");
    // The global points at a local object, so it is reset before that object goes out of scope.
    setDmxUserInterface (nullptr);
    EXPECT_EQ (warnings.shown, juce::StringArray ({
        "Macro is no longer available | New fixtures can be created from the visualiser edit mode.",
        "Macro is no longer available | Fixtures can be deleted from the visualiser edit mode." }));
}

TEST (DmxApiWithoutEngine, FunctionsThatNeedTheEngineDoNothing)
{
    // Guards the premise: with an engine left over from another test, the neutral answers below
    // would prove nothing.
    ASSERT_EQ (dmxu, nullptr);
    // Getters answer 0, 0.0 or None and setters return quietly. GetMaxNumCh still has a real
    // answer because the shared channel arrays exist without an engine. DisableEffects comes
    // before EnableEffects, so the effects end up on for the check below.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "GetNumBanks()", "0" },        { "GetNumPresets()", "0" }, { "GetNumSelCh()", "0" },
        { "GetChName(0)", "None" },      { "GetChVal(0)", "0" },     { "GetOscShape(0)", "0.0" },
        { "GetBankName(0)", "None" },    { "LoadPreset(0)", "None" }, { "LoadBank('A')", "None" },
        { "Message('x')", "None" },      { "SetChEnabled(3, 1)", "None" }, { "SaveCurrentPreset()", "None" },
        { "GetMaxNumCh()", std::to_string (DmxChannelArrays::shared().numChannels()) },
        { "DisableEffects()", "None" }, { "EnableEffects()", "None" },
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ (api (call), expected) << call;
    auto* fx = dynamic_cast<FxEngineState*> (fxEngineInstance());
    ASSERT_NE (fx, nullptr);
    EXPECT_TRUE (fx->enabled) << "made by the first call that needs it, and left on";
}

namespace
{
// The module's functions in their order, with their declared argument types: i int, u unsigned int,
// f float, s char *, o int or char * (one argument, overloaded).
const std::vector<std::pair<std::string, std::string>> kFunctions {
    { "RepeatLastFixture", "" }, { "RemoveFixture", "i" }, { "LumorWrite", "s" }, { "Message", "s" },
    { "GetMaxNumCh", "" }, { "GetNumSelCh", "" }, { "GetSelCh", "u" }, { "SelectCh", "ii" },
    { "GetChName", "i" }, { "SetChVal", "ii" }, { "GetChVal", "i" }, { "SetChInvert", "ii" },
    { "GetChInvert", "i" }, { "SetChEnabled", "ii" }, { "GetChEnabled", "i" }, { "SetOscAmount", "if" },
    { "GetOscAmount", "i" }, { "SetOscChase", "if" }, { "GetOscChase", "i" }, { "SetOscSpeed", "ii" },
    { "GetOscSpeed", "i" }, { "SetOscShape", "if" }, { "GetOscShape", "i" }, { "SetOscType", "ii" },
    { "GetOscType", "i" }, { "SetStLevel", "if" }, { "GetStLevel", "i" }, { "SetStBand", "ii" },
    { "GetStBand", "i" }, { "SetStAttack", "if" }, { "GetStAttack", "i" }, { "SetStRelease", "if" },
    { "GetStRelease", "i" }, { "SetStDir", "ii" }, { "GetStDir", "i" }, { "GetNumBanks", "" },
    { "GetBankName", "i" }, { "LoadBank", "o" }, { "GetNumPresets", "" }, { "GetPresetName", "i" },
    { "LoadPreset", "o" }, { "SaveCurrentPreset", "" }, { "EnableEffects", "" }, { "DisableEffects", "" },
};

// Values each declared type refuses, with the exception they raise (the overloaded functions raise
// their own TypeError).
const std::map<char, std::vector<std::pair<std::string, std::string>>> kRefused {
    { 'i', { { "2**31", "OverflowError" }, { "-2**31 - 1", "OverflowError" }, { "10**100", "OverflowError" },
             { "1.5", "TypeError" }, { "float('nan')", "TypeError" }, { "b'1'", "TypeError" }, { "None", "TypeError" },
             { "'\\udc80'", "TypeError" } } },
    { 'u', { { "-1", "OverflowError" }, { "2**32", "OverflowError" }, { "1.0", "TypeError" }, { "None", "TypeError" } } },
    { 'f', { { "float('nan')", "OverflowError" }, { "float('inf')", "OverflowError" }, { "-float('inf')", "OverflowError" },
             { "-1e39", "OverflowError" }, { "10**400", "TypeError" }, { "b'1'", "TypeError" }, { "None", "TypeError" },
             { "'0.5'", "TypeError" } } },
    { 's', { { "None", "TypeError" }, { "b'text'", "TypeError" }, { "'\\udc80'", "TypeError" }, { "7", "TypeError" } } },
    { 'o', { { "1.0", "" }, { "2**31", "" }, { "None", "" }, { "b'Alpha'", "" }, { "'\\udcff'", "" } } },
};

const char* typeName (char t)
{
    // The overloaded type 'o' would fall through to "char *", but its errors use the overload text
    // and never ask for a name.
    return t == 'i' ? "int" : t == 'u' ? "unsigned int" : t == 'f' ? "float" : "char *";
}

std::string validValue (char t)
{
    // Zero suits the remaining types, both integers and the overloaded argument. It also means
    // that a call wrongly let through would act on index 0, which engineState records.
    return t == 'f' ? "0.5" : t == 's' ? "'ok'" : "0";
}

std::string argumentList (size_t count, const std::function<std::string (size_t)>& value)
{
    // Calls value once for each position and puts commas only between entries. A count of 0 gives
    // "()".
    std::string args;
    for (size_t j = 0; j < count; ++j)
        args += (j > 0 ? ", " : "") + value (j);
    return "(" + args + ")";
}

// Every call a script can get wrong, with the error it gets.
std::vector<std::pair<std::string, std::string>> refusedCalls()
{
    // For each function this gathers three kinds of mistake: one refused value at each position, a
    // wrong number of arguments, and a keyword argument.
    std::vector<std::pair<std::string, std::string>> calls;
    for (const auto& function : kFunctions)
    {
        // Named references rather than structured bindings: lambdas below use them.
        const auto& name = function.first;
        const auto& types = function.second;
        const auto n = types.size();
        const auto overloads = "Wrong number or type of arguments for overloaded function '" + name
                               + "'.\n  Possible C/C++ prototypes are:\n    " + name + "(int)\n    " + name + "(char *)\n";
        // One argument at a time is made wrong while the others stay valid, so the error must name
        // exactly that position. For SetOscAmount with k = 1 the call is "SetOscAmount(0,
        // float('nan'))" and the message names argument 2, as Python counts from 1.
        for (size_t k = 0; k < n; ++k)
            for (const auto& refused : kRefused.at (types[k]))
            {
                const auto& value = refused.first;
                const auto& error = refused.second;
                calls.emplace_back (name + argumentList (n, [&] (size_t j) { return j == k ? value : validValue (types[j]); }),
                                    types[k] == 'o' ? "TypeError: " + overloads
                                                    : error + ": in method '" + name + "', argument " + std::to_string (k + 1)
                                                          + " of type '" + typeName (types[k]) + "'");
            }

        // Zeros do even for functions that take a string: the number of arguments is checked
        // before their types, so the count error is the one raised.
        const auto zeros = [] (size_t) { return std::string ("0"); };
        // An overloaded function also has one argument, so it is picked out before the general
        // case for n == 1, whose message is worded differently.
        if (types == "o")
            calls.emplace_back (name + "(0, 0)", "TypeError: " + name + " expected at most 1 arguments, got 2\nAdditional information:\n" + overloads);
        else if (n == 2)
        {
            calls.emplace_back (name + argumentList (3, zeros), "TypeError: " + name + " expected 2 arguments, got 3");
            calls.emplace_back (name + argumentList (1, zeros), "TypeError: " + name + " expected 2 arguments, got 1");
        }
        else if (n == 1)
            calls.emplace_back (name + argumentList (2, zeros), "TypeError: _DmxApi." + name + "() takes exactly one argument (2 given)");
        else
            calls.emplace_back (name + argumentList (1, zeros), "TypeError: _DmxApi." + name + "() takes no arguments (1 given)");
        // Functions without arguments are included, since none of them accepts keywords.
        calls.emplace_back (name + "(x=0)", "TypeError: _DmxApi." + name + "() takes no keyword arguments");
    }
    return calls;
}

// What the calls could change, as text.
std::string engineState (DmxUniverse& u)
{
    juce::String s;
    // The valid arguments are all 0, so a call that slipped through would show on channel 0; the
    // next three channels reveal a write that lands beside it.
    for (int i = 0; i < 4; ++i)
    {
        const auto k = (size_t) i;
        const auto& f = u.follower (i);
        s << u.channels[k]->value << ' ' << (int) u.channels[k]->selected << (int) u.channels[k]->enabled << ' ' << u.invert[k]
          << u.enabled[k] << (int) u.arrays->invert[k] << ' ' << u.oscType[k] << ' ' << u.oscAmount[k] << ' ' << u.oscPhase[k]
          << ' ' << u.oscSpeed[k] << ' ' << u.oscShape[k] << ' ' << f.gain << ' ' << f.band << ' ' << f.attack << ' '
          << f.release << ' ' << f.direction << ' ' << u.oscillatorPhase (i) << '\n';
    }
    auto* fx = dynamic_cast<FxEngineState*> (fxEngineInstance());
    // Covers the effects outside the channels: the Message text, the sizes of the output buffer
    // and the selection list, the crossfade time a preset load resets, and the effects switch,
    // with -1 when there is no recording engine.
    s << u.getRoot()->errorParam->text << '|' << (int) dmx_api::pythonBuffer.size() << '|' << (int) selCh.size() << '|'
      << dmxGlobals.dmxCrossfadeTime << '|' << (fx != nullptr ? (int) fx->enabled : -1);
    return s.toStdString();
}
} // namespace

TEST_F (DmxApi, RefusedArgumentsRaiseTheirErrorAndChangeNothing)
{
    // Built to look like Python's repr of a list of strings. A module's dictionary keeps insertion
    // order, so the comparison checks the order as well as the names.
    std::string names;
    for (const auto& [name, types] : kFunctions)
        names += (names.empty() ? "'" : ", '") + name + "'";
    EXPECT_EQ (mainValue ("[k for k in __import__('_DmxApi').__dict__ if not k.startswith('__')]"), "[" + names + "]")
        << "every function, in the module's order";

    const auto calls = refusedCalls();
    std::string list;
    for (const auto& [call, expected] : calls)
        list += "    r'''_DmxApi." + call + "''',\n";
    // Taken before the script runs and compared after all the calls, so a single lasting side
    // effect among them is enough to fail the test.
    const auto before = engineState (*universe);
    ASSERT_EQ (run ("import _DmxApi\noutcomes = []\nfor call in [\n" + list + "]:\n"
                    "    try:\n        outcomes.append(repr(eval(call)))\n"
                    "    except BaseException as e:\n        outcomes.append(type(e).__name__ + ': ' + str(e))\n"),
               PythonScriptHost::Outcome::finished);
    // Asserted first because results are matched to calls by position; with a missing entry the
    // comparisons below would be meaningless.
    ASSERT_EQ (mainValue ("len(outcomes)"), std::to_string (calls.size()));
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ (mainText (("outcomes[" + std::to_string (i) + "]").c_str()), calls[i].second) << calls[i].first;
    EXPECT_EQ (engineState (*universe), before);
}
