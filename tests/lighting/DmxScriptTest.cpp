#include "lighting/DmxChannelArrays.h"
#include "lighting/DmxScript.h"
#include "support/AllocationCount.h"
#include "support/ArtNetWire.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr int kBlock = 64;
constexpr int kRate = 48000;
constexpr int kBar = 96000;   // one bar of 4/4 at 120 bpm and 48 kHz
enum Mode
{
    off,
    once,
    loop
};

// A channel's oscillator settings and one more parameter for macros to aim at.
class OscSettings : public ADspModule
{
public:
    explicit OscSettings (CompoundModule* parent) : ADspModule (9994, "Osc", kRate, parent)
    {
        for (auto* n : { "OscOn", "OscLevel", "OscTiming", "Milliseconds", "OscPhase", "Intensity" })
            addParam (new ADspParam (this, n, -1.0e6f, 1.0e6f, 0.0f, false, false));
        const char* const waves[] = { "Sine", "Square", "Triangle", "Saw Up", "Saw Dn" };
        wave = new EnumParam (this, "OscWave", waves, 5);
        addParam (wave);
    }
    void reset() override {}
    void updateParams (int) override {}

    float get (const char* n) const { return getParamByName (n)->value; }

    EnumParam* wave;
};

// Entries 10..19 of a value list labelled "Red".
juce::StringArray wheelLabels()
{
    juce::StringArray labels;
    for (int i = 0; i < 256; ++i)
        labels.add (i >= 10 && i <= 19 ? juce::String ("Red") : juce::String (i));
    return labels;
}

// A root at 48 kHz with the script engine, channel compounds to play on and a public folder whose
// DmxScripts folder holds the macro files. The host stands 64 samples before a bar boundary, so a
// macro started now runs its first commands in the first tick.
struct ScriptRig : ::testing::Test
{
    struct Channel
    {
        CompoundModule* compound;
        DmxChannel* dmx;
        OscSettings* osc;
        float value() const { return dmx->valueParam->value; }
        int entry() const { return dmx->valueParam->indexOfValue (value()); }
    };

    ScriptRig()
    {
        installDir = publicDir.dir.getFullPathName();
        scripts().createDirectory();
        script = dynamic_cast<DmxScript*> (root.addModule (DmxScript::kModuleId));
        root.hostInfo->samplePosition = kBar - kBlock;
    }
    ~ScriptRig() override { installDir = savedInstallDir; }

    juce::File scripts() const { return publicDir.dir.getChildFile ("DmxScripts"); }

    // A channel compound whose DMX channel value is named valueName, inside `inside` (the root when
    // null).
    Channel addChannel (const juce::String& valueName, const juce::String& function, CompoundModule* inside = nullptr)
    {
        auto* owner = inside != nullptr ? inside : &root;
        auto* c = new CompoundModule ("Channel", kRate, owner, true);
        auto* dmx = new DmxChannel (DmxChannel::kModuleId, "DMX Channel", kRate, c, &arrays);
        c->registerModule (dmx);
        auto* osc = new OscSettings (c);
        c->registerModule (osc);
        dmx->valueParam->name = valueName;
        dmx->functionParam->setValueX (function, true);
        publishAll (c);
        owner->registerModule (c);
        return { c, dmx, osc };
    }

    static void publishAll (CompoundModule* c)
    {
        for (auto* m : c->modules)
            for (auto* p : m->params)
                c->paramTweaks[p]->setVisible (true);
    }

    void write (const juce::String& name, const std::string& text, juce::File folder = {})
    {
        const auto file = (folder == juce::File() ? scripts() : folder).getChildFile (name);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    }

    void setGo (Mode m) { script->goParam->setVal (script->goParam->valueOfIndex (m), obsValueChanged); }

    // Chooses the script and the mode as the user does, then lets the parameter update and the
    // background pass run.
    void start (const juce::String& name, Mode m = once)
    {
        script->scriptParam->setValueX (name, false);
        setGo (m);
        script->updateParams (kBlock);
        script->backgroundTasks();
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            script->tick (kBlock);
    }

    int mode() const { return script->goParam->indexOfValue (script->goParam->value); }

    TempFolder publicDir;
    juce::String savedInstallDir = installDir;
    DmxChannelArrays arrays { 1 };
    CompoundModule root { "Pellaro", kRate, nullptr, true };
    DmxScript* script;
};
} // namespace

TEST_F (ScriptRig, CommandsReachTheChannelCompoundsByFunction)
{
    auto* group = new CompoundModule ("Group", kRate, &root, true);
    root.registerModule (group);
    const auto a = addChannel ("Ch1", "fade");
    const auto b = addChannel ("Ch2", "fade", group);   // found inside a plain compound too
    const auto colour = addChannel ("Ch3", "colour");
    const auto gobo = addChannel ("Ch4", "gobo");
    const auto pan = addChannel ("Ch5", "pan");
    for (auto* c : { &colour, &gobo })
        c->dmx->valueParam->setVals (wheelLabels());

    write ("show.txt", "fade 255\nfade 128 Intensity\ncolour Red\ngobo Red\npan 51\ntilt 255\n");
    start ("show.txt");
    ticks (1);

    EXPECT_FLOAT_EQ (a.value(), 1.0f);
    EXPECT_FLOAT_EQ (b.value(), 1.0f);
    EXPECT_FLOAT_EQ (a.osc->get ("Intensity"), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ (b.osc->get ("Intensity"), 128.0f / 255.0f);
    EXPECT_EQ (colour.entry(), 14);
    EXPECT_EQ (gobo.entry(), 10);
    EXPECT_FLOAT_EQ (pan.value(), 0.2f);
    EXPECT_EQ (colour.osc->get ("Intensity"), 0.0f);
}

// What macros set goes out as the entry they name: "fade N" as byte N for every N, and a list entry
// chosen by its label as that entry's byte (a gobo "Star" on entries 128..159 sends 128).
TEST_F (ScriptRig, FadesAndLabelsSendTheirEntriesOnTheWire)
{
    std::vector<Channel> faders;
    std::string text;
    for (int n = 0; n < 256; ++n)
    {
        faders.push_back (addChannel ("Ch" + juce::String (n), "fade"));
        faders.back().dmx->channelParam->setVal ((float) (n + 1), obsValueChanged);
        text += "fade " + std::to_string (n) + " Ch" + std::to_string (n) + "\n";
    }
    const auto gobo = addChannel ("Gobo", "gobo");
    juce::StringArray labels;
    for (int i = 0; i < 256; ++i)
        labels.add (i < 128 ? "Open" : i < 160 ? "Star" : "Dots");
    gobo.dmx->valueParam->setVals (labels);
    gobo.dmx->channelParam->setVal (300.0f, obsValueChanged);
    text += "gobo Star\n";

    write ("wire.txt", text);
    start ("wire.txt");
    ticks (1);
    for (const auto& c : faders)
        c.dmx->updateParams (kBlock);
    gobo.dmx->updateParams (kBlock);

    const auto frame = ArtNetWire (arrays).pass();
    ASSERT_EQ (frame.size(), 512u);
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ (frame[(size_t) n], n) << "fade " << n;
    EXPECT_EQ (gobo.dmx->valueParam->getDispVal (false), "Star");
    EXPECT_EQ (frame[299], 128);
}

TEST_F (ScriptRig, CarriageReturnsStayInTheLastWord)
{
    const auto fade = addChannel ("Ch1", "fade");
    const auto colour = addChannel ("Ch2", "colour");
    colour.dmx->valueParam->setVals (wheelLabels());
    colour.dmx->valueParam->setEnumVal (3, obsValueChanged);

    write ("dos.txt", "fade 255\r\nfade 64 Intensity\r\ncolour Red\r\nwait 0:01\r\nfade 0\r\n");
    start ("dos.txt");
    ticks (1);
    EXPECT_FLOAT_EQ (fade.value(), 1.0f);               // numbers still read
    EXPECT_EQ (fade.osc->get ("Intensity"), 0.0f);      // "Intensity\r" names nothing
    EXPECT_EQ (colour.entry(), 3);                      // "Red\r" labels nothing
    ticks (kRate / kBlock);
    EXPECT_EQ (fade.value(), 0.0f);                     // the wait read as one second
}

TEST_F (ScriptRig, LookupsTakeTheParameterNearestTheFunctionMark)
{
    // Two DMX channel modules in one compound: only the second is a "fade" channel, so its value
    // (the last one up to its mark) is the one set.
    const auto ch = addChannel ("Ch1", "none");
    auto* second = new DmxChannel (DmxChannel::kModuleId, "DMX Channel", kRate, ch.compound, &arrays);
    ch.compound->registerModule (second);
    second->valueParam->name = "Ch1b";
    second->functionParam->setValueX ("fade", true);
    publishAll (ch.compound);

    const auto index = DmxChannelIndex::build (&root);
    EXPECT_EQ (index->compoundCount(), 1);
    std::vector<ADspParam*> found;
    index->findDmxChannelParams ("fade", "Value", [&found] (ADspParam* p) { found.push_back (p); });
    EXPECT_EQ (found, std::vector<ADspParam*> { second->valueParam });

    EXPECT_EQ (index->findSupportingParam ("OscLevel", "Ch1b"), ch.osc->getParamByName ("OscLevel"));
    EXPECT_EQ (index->findSupportingParam ("OscLevel", "Ch9"), nullptr);
    EXPECT_EQ (index->findSupportingParam ("Nothing", "Ch1"), nullptr);
}

TEST_F (ScriptRig, PlaysWaitsAndCalledMacrosInOrder)
{
    const auto fade = addChannel ("Ch1", "fade");
    const auto colour = addChannel ("Ch2", "colour");
    colour.dmx->valueParam->setVals (wheelLabels());

    write ("main.txt", "wait abc\nfade 255\nwait 0.5\nrun sub.txt\nfade 0\n");
    write ("sub.txt", "colour Red\nwait 0.5\n");
    start ("main.txt");
    const int halfSecond = kRate / 2 / kBlock;   // 375 ticks

    ticks (1);   // an unreadable time waits nothing, but still ends the tick
    EXPECT_EQ (fade.value(), 0.0f);
    ticks (1);   // the unread time's tick carries into this wait: 64 samples less to go
    EXPECT_FLOAT_EQ (fade.value(), 1.0f);
    ticks (halfSecond - 2);
    EXPECT_EQ (colour.entry(), 0);
    ticks (1);   // the wait has passed: the called macro's first command runs in the same tick
    EXPECT_EQ (colour.entry(), 14);
    EXPECT_EQ (script->stack.size(), 2);
    ticks (halfSecond);
    EXPECT_FLOAT_EQ (fade.value(), 1.0f);
    ticks (1);   // the called macro's wait has passed: the caller goes on
    EXPECT_EQ (fade.value(), 0.0f);
    EXPECT_EQ (script->stack.size(), 1);

    ticks (1);
    EXPECT_EQ (mode(), off);
    EXPECT_EQ (script->executingParam->text, "");
    script->backgroundTasks();
    EXPECT_EQ (script->executingParam->text, "stopped");
}

TEST_F (ScriptRig, CallsThatCannotBeOpened)
{
    const auto fade = addChannel ("Ch1", "fade");
    write ("secret.txt", "fade 255\n", publicDir.dir);
    write ("main.txt", "run missing.txt\nfade 100\nrun ..\\secret.txt\nfade 200\n");
    start ("main.txt");
    EXPECT_EQ (root.errorParam->text, "Timeout:Macro file not found: missing.txt");

    ticks (1);   // a missing file yields nothing in its tick ...
    EXPECT_EQ (fade.value(), 0.0f);
    ticks (1);   // ... and the caller goes on in the next
    EXPECT_FLOAT_EQ (fade.value(), 100.0f / 255.0f);
    ticks (2);   // a name leaving the folder is never opened
    EXPECT_FLOAT_EQ (fade.value(), 200.0f / 255.0f);

    const std::pair<std::string, const char*> refused[] = { { "../secret.txt", "refused: ../secret.txt" },
                                                            { "/etc/hostname", "refused: /etc/hostname" },
                                                            { "", "refused: " } };
    int n = 0;
    for (const auto& [name, status] : refused)
    {
        const auto file = "call" + juce::String (++n) + ".txt";
        write (file, "run " + name + "\n");
        root.errorParam->setValueX ({}, true);
        start (file);
        EXPECT_EQ (root.errorParam->text, "Timeout:Macro file " + juce::String (status)) << name;
    }
}

TEST_F (ScriptRig, ScriptNamesFileSizesAndStatus)
{
    const auto fade = addChannel ("Ch1", "fade");
    write ("Sets/verse.txt", "fade 255\n");
    write ("outside.txt", "fade 51\n", publicDir.dir);
    struct Case
    {
        juce::String script;
        float value;
        const char* status;
    };
    const Case cases[] = {
        { "Sets\\verse.txt", 1.0f, "" },
        { "Sets/verse.txt", 1.0f, "" },
        { publicDir.dir.getChildFile ("outside.txt").getFullPathName(), 0.2f, "" },   // absolute: as given
        { "..\\outside.txt", 0.0f, "Timeout:Macro file refused: ..\\outside.txt" },
        { "nothing.txt", 0.0f, "Timeout:Macro file not found: nothing.txt" },
        { "Sets", 0.0f, "Timeout:Macro file not found: Sets" },
        { "", 0.0f, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        fade.dmx->valueParam->setVal (0.0f, obsValueChanged);
        root.errorParam->setValueX ({}, true);
        start (c.script);
        ticks (2);
        EXPECT_FLOAT_EQ (fade.value(), c.value);
        EXPECT_EQ (root.errorParam->text, c.status);
        setGo (off);
        script->updateParams (kBlock);
    }

    // A file over 1 MB is refused; one of exactly 1 MB plays.
    std::string big ((size_t) MacroSet::maxFileBytes, '\n');
    big.replace (0, 9, "fade 255\n");
    write ("big.txt", big);
    start ("big.txt");
    ticks (1);
    EXPECT_FLOAT_EQ (fade.value(), 1.0f);
    write ("big.txt", big + "\n");
    start ("big.txt", loop);
    EXPECT_EQ (root.errorParam->text, "Timeout:Macro file refused: big.txt");
}

TEST_F (ScriptRig, FilesAreReadInTheBackgroundPassOnly)
{
    const auto fade = addChannel ("Ch1", "fade");
    write ("a.txt", "wait 0.01\nfade 255\nwait abc\nrun b.txt\n");
    write ("b.txt", "fade 0\n");
    start ("a.txt");
    // Every file is in memory now: removing them changes nothing.
    scripts().deleteRecursively();
    ticks (9);   // 480 samples of waiting end in the ninth tick
    EXPECT_FLOAT_EQ (fade.value(), 1.0f);
    ticks (1);
    EXPECT_EQ (fade.value(), 0.0f);

    // A new script plays only once a background pass has read it.
    setGo (off);
    script->updateParams (kBlock);
    write ("c.txt", "fade 255\n");
    script->scriptParam->setValueX ("c.txt", false);
    setGo (once);
    script->updateParams (kBlock);
    ticks (3);
    EXPECT_EQ (fade.value(), 0.0f);
    script->backgroundTasks();
    ticks (1);
    EXPECT_FLOAT_EQ (fade.value(), 1.0f);
}

TEST_F (ScriptRig, CallsStopAtSixteenMacros)
{
    const auto fade = addChannel ("Ch1", "fade");
    write ("self.txt", "run self.txt\nfade 255\n");
    start ("self.txt");
    ticks (1);
    EXPECT_EQ (script->stack.size(), DmxMacroStack::maxDepth);
    EXPECT_EQ (fade.value(), 0.0f);
    ticks (1);   // every level's remaining command runs, and each called level returns
    EXPECT_FLOAT_EQ (fade.value(), 1.0f);
    EXPECT_EQ (script->stack.size(), 1);
    ticks (1);
    EXPECT_EQ (mode(), off);

    // Calling itself last never deepens the stack; each tick still ends, after at most 64 calls.
    write ("tail.txt", "fade 0\nfade 255\nrun tail.txt\n");
    start ("tail.txt");
    ticks (3);
    EXPECT_LE (script->stack.size(), 2);
    EXPECT_EQ (mode(), once);
}

TEST_F (ScriptRig, LoopRepeatsOnlyAMacroWithAWait)
{
    const auto fade = addChannel ("Ch1", "fade");
    // Each wait is six ticks: the value turns in ticks 1, 7, 13 ..., and is read in between.
    write ("blink.txt", "fade 255\nwait 0.008\nfade 0\nwait 0.008\n");
    write ("flash.txt", "fade 255\nfade 0\n");
    start ("blink.txt", loop);
    std::vector<float> seen;
    ticks (4);
    for (int i = 0; i < 6; ++i)
    {
        seen.push_back (fade.value());
        ticks (6);
    }
    EXPECT_EQ (seen, (std::vector<float> { 1, 0, 1, 0, 1, 0 }));
    EXPECT_EQ (mode(), loop);

    start ("flash.txt", loop);
    ticks (2);
    EXPECT_EQ (mode(), off);
}

TEST_F (ScriptRig, WaitsFollowTempoAndRate)
{
    write ("wait.txt", "wait 0.5\nwait 1/0\n");
    start ("wait.txt");
    ticks (1);
    auto& m = script->stack.top();
    EXPECT_EQ (m.wait, 24000);

    root.hostInfo->tempo = 60.0;
    script->updateParams (kBlock);
    EXPECT_EQ (m.wait, 48000);
    // A tempo below one beat a minute counts as none.
    root.hostInfo->tempo = 0.5;
    script->updateParams (kBlock);
    EXPECT_EQ (m.wait, 48000);
    EXPECT_EQ (script->stack.tempo, 120.0f);

    root.hostInfo->tempo = 60.0;
    script->setSampleRate (96000);
    EXPECT_EQ (m.wait, 96000);
    ticks (96000 / kBlock);
    EXPECT_EQ (m.wait, 96000 * 4);   // a bar at 60 bpm and the new rate
}

TEST_F (ScriptRig, StartsOnTheNextBarBoundary)
{
    struct Case
    {
        double ppq, lastBarStart, samplePosition;
        int firstWait;
    };
    const Case cases[] = {
        { -1, -1, kBar - kBlock, kBlock },   // host stopped: its last position in samples
        { -1, -1, 0, kBar },                 // on a boundary: a whole bar
        { -1, -1, -100, 100 },               // in a count-in the next boundary is the start
        { 1.0, -1, 0, kBar - 24000 },        // playing: beat 1 of the bar
        { 9.0, 8.0, 0, kBar - 24000 },       // bars counted from the last bar start
        { 9.0, 7.0, 0, kBar - 48000 },
    };
    write ("one.txt", "wait 0:10\n");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.ppq << " " << c.lastBarStart << " " << c.samplePosition);
        root.hostInfo->ppqPosition = c.ppq;
        root.hostInfo->lastBarStart = c.lastBarStart;
        root.hostInfo->samplePosition = c.samplePosition;
        setGo (off);
        script->updateParams (kBlock);
        start ("one.txt");
        script->tick (0);
        EXPECT_EQ (script->stack.top().wait, c.firstWait);
    }
}

TEST_F (ScriptRig, OscSetsTheChannelsOscillator)
{
    struct Case
    {
        const char* line;
        float on;
        int wave;
        float level, ms, phase;
    };
    const Case cases[] = {
        { "osc Ch1 square 0.5 1/0 0.25", 1, 1, 0.5f, 2000, 0.25f },
        { "osc Ch1 triangle 1 0:01", 1, 2, 1, 1000, 0 },
        { "osc Ch1 sawup x 0.5", 1, 3, 0, 500, 0 },
        { "osc Ch1 sawdown", 1, 3, 0, 0, 0 },
        { "osc Ch1 sine", 1, 0, 0, 0, 0 },
        { "osc Ch1 off", 0, 0, 0, 0, 0 },
    };
    const auto ch = addChannel ("Ch1", "fade");
    const auto other = addChannel ("Ch2", "fade");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        ch.osc->wave->setEnumVal (4, obsValueChanged);
        write ("osc.txt", std::string (c.line) + "\n");
        start ("osc.txt");
        ticks (1);
        EXPECT_EQ (ch.osc->get ("OscOn"), c.on);
        EXPECT_EQ (ch.osc->get ("OscTiming"), 1.0f);
        EXPECT_EQ (ch.osc->wave->indexOfValue (ch.osc->wave->value), c.wave);
        EXPECT_FLOAT_EQ (ch.osc->get ("OscLevel"), c.level);
        EXPECT_FLOAT_EQ (ch.osc->get ("Milliseconds"), c.ms);
        EXPECT_FLOAT_EQ (ch.osc->get ("OscPhase"), c.phase);
        EXPECT_EQ (other.osc->get ("OscTiming"), 0.0f);
        setGo (off);
        script->updateParams (kBlock);
    }
}

TEST_F (ScriptRig, PlayingAllocatesNothing)
{
    addChannel ("Ch1", "fade");
    const auto colour = addChannel ("Ch2", "colour");
    colour.dmx->valueParam->setVals (wheelLabels());
    write ("main.txt", "zone Front\nfade 255\ncolour Red\nosc Ch1 square 0.5 1/0 0\nrun sub.txt\nwait 0.01\n"
                       "fade 0 Intensity\nrun missing.txt\nwait 0.01\n");
    write ("sub.txt", "gobo Red\npan 3\nwait 0.005\n");
    start ("main.txt", loop);

    std::thread audio ([this] {
        const allocation::Counter counter;
        for (int i = 0; i < 2000; ++i)
        {
            if (i % 16 == 0)
            {
                root.hostInfo->tempo = i % 32 == 0 ? 120.0 : 90.0;
                script->updateParams (kBlock);
            }
            script->tick (kBlock);
        }
        EXPECT_EQ (counter.allocations(), 0);
    });
    audio.join();
    EXPECT_EQ (mode(), loop);
    EXPECT_EQ (script->currentZone, "Front");
}
