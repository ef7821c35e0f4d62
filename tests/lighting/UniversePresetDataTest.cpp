/*
 * Saves a DMX universe's channel, follower and effect-scene settings to preset XML, loads them
 * back and checks what changed. Most cases build a PresetRig, alter its universe, take the XML
 * from customData() and hand it to setCustomData() of the same rig or of a second, fresh one; the
 * crossfade case goes through the root's whole presets instead. dmxGlobals and oscillatorClock are
 * shared by every rig and reset by each constructor, so a case sets its crossfade time only after
 * its last rig exists.
 */
#include "DmxUniverseFixture.h"
#include "EngineTickHelpers.h"
#include "tests/support/FxEngineState.h"

#include "framework/presets/CmPreset.h"
#include "support/DecimalCommaLocale.h"

#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
// A root that owns its universe, as the engine's root does, so that presets reach the universe
// through the compound's own loader.
struct PresetRig
{
    // The universe count sizes only the channel arrays; the module receives it through the
    // services struct, which holds pointers into this rig.
    explicit PresetRig (int universes = 1)
        : arrays (universes)
    {
        // Clears the crossfade time and clock an earlier case may have left, as both objects
        // outlive the rigs.
        dmxGlobals = DmxEngineGlobals {};
        oscillatorClock = OscillatorClock {};
        root.product = "Pellaro";
        u = new DmxUniverse (DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root,
                             DmxUniverseServices { &arrays, &settings, &fx });
        root.registerModule (u);
    }

    // Publishes channels so that presets carry their values.
    void publish (std::initializer_list<int> globalChannels)
    {
        // Channel numbers start at 1 here, while the channels vector and the "n" attribute of the
        // preset XML start at 0.
        for (int ch : globalChannels)
            root.paramTweaks[u->channels[(size_t) (ch - 1)]]->visible = true;
        // Comes after the flags, so that the root sets up its parameters with these channels
        // already visible.
        root.initPinsAndParams();
    }

    // Takes a number from 1: channel (5) is the parameter at index 4, the one a preset addresses
    // as n="4".
    DmxChannelParam& channel (int globalChannel) { return *u->channels[(size_t) (globalChannel - 1)]; }

    // Wraps the universe's data in a new parent element, the same shape that setCustomData() is
    // given when loading.
    std::unique_ptr<juce::XmlElement> customData()
    {
        auto parent = std::make_unique<juce::XmlElement> ("HarnwickPreset");
        u->getCustomData (parent.get());
        return parent;
    }

    // The module keeps the addresses of these three. Members are destroyed in reverse order, so
    // root, and the universe it owns, goes before them; keep them declared above root.
    DmxChannelArrays arrays;
    juce::PropertySet settings;
    FxEngineState fx;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    // Not owned here: root deletes it.
    DmxUniverse* u;
};

// Gives null for malformed text. Callers pass the result's get() straight into a call, so the tree
// lives only until that statement ends.
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    return juce::parseXML (juce::String (text));
}

// Every per-channel setting of a universe, for exact comparison.
struct ChannelSettings
{
    // of() fills these fields by position, so their order must match its braces; two swapped
    // fields of one type would still compile.
    int32_t type, speed, invert, enabled, direction, band;
    float amount, phase, freeRate, shape, attack, release, gain;
    // The inversion flag in the channel arrays, a second copy beside the universe's own invert; a
    // load has to restore both.
    uint8_t driverInvert;

    static ChannelSettings of (const DmxUniverse& u, const DmxChannelArrays& arrays, int i)
    {
        const auto k = (size_t) i;
        const auto& f = u.follower ((int) k);
        return { u.oscType[k], u.oscSpeed[k], u.invert[k], u.enabled[k], f.direction, f.band,
                 u.oscAmount[k], u.oscPhase[k], u.oscFreeRate[k], u.oscShape[k], f.attack, f.release, f.gain,
                 arrays.invert[k] };
    }

    // Compares floats exactly, so a value that loses its last digit on the way through the XML
    // counts as a difference.
    bool operator== (const ChannelSettings&) const = default;
};
} // namespace

TEST (UniversePresetData, WritesOnlyWhatDiffersFromTheDefaults)
{
    PresetRig rig (2);
    auto defaults = rig.customData();
    auto* data = defaults->getChildByName ("DmxUniverse");
    ASSERT_NE (data, nullptr);
    // With every channel at its defaults no "c" element is written, only the effects.
    ASSERT_EQ (data->getNumChildElements(), 1);
    EXPECT_EQ (data->getChildElement (0)->getTagName(), "SpaceFx");
    EXPECT_EQ (data->getChildElement (0)->getStringAttribute ("fxEnabled"), "1");

    rig.u->oscType[512] = 2;   // universe 2, channel 1
    auto written = rig.customData();
    data = written->getChildByName ("DmxUniverse");
    ASSERT_EQ (data->getNumChildElements(), 2);
    auto* c = data->getChildElement (0);
    // The index runs on across universes: universe 2, channel 1 is 1 * 512 + 0 = 512. Only the
    // changed type follows it, and the channel stands before the effects element.
    EXPECT_EQ (c->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), "<c n=\"512\" t=\"2\"/>");
}

// Settings of channels on universes above the count are kept with the state as the preset had them,
// so that saving it does not lose them for a larger count; the channels in reach are set as usual.
TEST (UniversePresetData, SettingsOfHiddenUniversesAreWrittenBackAsTheyCame)
{
    PresetRig rig (1);
    // With one universe the indexes 0 to 511 are in reach: 3 is set, 600 belongs to universe 2 and
    // is kept aside, 99999 is dropped.
    auto preset = parse ("<HarnwickPreset><DmxUniverse><c n=\"3\" t=\"2\"/><c n=\"600\" t=\"4\" a=\"0.25\"/>"
                         "<c n=\"99999\" t=\"1\"/></DmxUniverse></HarnwickPreset>");
    rig.u->setCustomData (preset.get());
    EXPECT_EQ (rig.u->oscType[3], 2);
    const auto single = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    const auto written = rig.customData()->getChildByName ("DmxUniverse")->toString (single);
    // One unbroken piece of text, so the kept element must follow channel 3 directly with its
    // attributes in the order they came.
    EXPECT_TRUE (written.contains ("<c n=\"3\" t=\"2\"/><c n=\"600\" t=\"4\" a=\"0.25\"/>")) << written;
    EXPECT_FALSE (written.contains ("99999")) << "past every universe: no channel's";

    // An empty element still counts as a preset's data and replaces what the previous load had
    // kept.
    rig.u->setCustomData (parse ("<HarnwickPreset><DmxUniverse/></HarnwickPreset>").get());
    EXPECT_FALSE (rig.customData()->toString (single).contains ("n=\"600\"")) << "each preset's own";
}

TEST (UniversePresetData, RandomSettingsOnTwoUniversesSurviveAReset)
{
    PresetRig rig (2);
    auto& u = *rig.u;
    // A fixed seed, so that a failure can be repeated.
    std::mt19937 random (20261213);
    // Gives 0 to n - 1; pick (2) serves as a coin toss.
    const auto pick = [&random] (int n) { return (int) (random() % (unsigned) n); };
    const auto anyFloat = [&random] (float lo, float hi) {
        return std::uniform_real_distribution<float> (lo, hi) (random);
    };

    // Holds every index drawn, even one whose tosses all left the defaults, so it may name more
    // channels than the preset writes. An index drawn twice collects the settings of both draws.
    std::set<int> touched;
    for (int k = 0; k < 300; ++k)
    {
        const int i = pick (u.numChannels());
        touched.insert (i);
        const auto idx = (size_t) i;
        // Each setting keeps its default half of the time.
        if (pick (2)) u.oscType[idx] = 1 + pick (5);
        if (pick (2)) u.oscAmount[idx] = anyFloat (0.0f, 1.0f);
        if (pick (2)) u.oscPhase[idx] = anyFloat (-2.0f, 2.0f);
        if (pick (2)) u.oscSpeed[idx] = pick (21);
        if (pick (2)) u.oscFreeRate[idx] = anyFloat (0.01f, 100.0f);
        if (pick (2)) u.oscShape[idx] = anyFloat (0.0f, 1.0f);
        // Sets both copies of the flag, since ChannelSettings compares both.
        if (pick (2)) { u.invert[idx] = 1; rig.arrays.invert[idx] = 1; }
        u.changeFollower (i, [&] (StlFollower& f) {
            if (pick (2)) f.setAttack (anyFloat (0.0f, 10.0f));
            if (pick (2)) f.setRelease (anyFloat (0.0f, 500.0f));
            if (pick (2)) f.gain = anyFloat (0.0f, 4.0f);
            if (pick (2)) f.direction = 1;
            if (pick (2)) f.band = pick (4);
        });
    }
    int disabled = 0;   // a disabled channel with nothing else set survives too
    while (touched.count (disabled))
        ++disabled;
    // The lowest index not drawn. The 300 draws can cover at most 300 indexes, so the loop above
    // stops at 300 at the latest.
    u.enabled[(size_t) disabled] = 0;
    touched.insert (disabled);

    // Taken before saving; the attribute check and the comparison after the load both read it.
    std::vector<ChannelSettings> before;
    for (int i = 0; i < u.numChannels(); ++i)
        before.push_back (ChannelSettings::of (u, rig.arrays, i));

    // Written where the C library's decimal point is a comma (when such a locale is installed), as
    // under a host that adopts the user's locale: the file keeps its points.
    auto preset = [&rig]
    {
        // Lives until the lambda returns, so the XML is built under the comma locale and the
        // checks below run after the object is gone.
        const DecimalCommaLocale comma;
        return rig.customData();
    }();
    auto* data = preset->getChildByName ("DmxUniverse");
    // One element per channel that differs, each with n and only the attributes that differ.
    for (auto* c : data->getChildWithTagNameIterator ("c"))
    {
        const int i = c->getIntAttribute ("n");
        SCOPED_TRACE (i);
        EXPECT_TRUE (touched.count (i));
        const auto& s = before[(size_t) i];
        // The defaults are repeated here as literals. A default changed in the universe or
        // follower has to change here too, or the written attributes no longer match.
        const std::pair<const char*, bool> attributes[] = {
            { "t", s.type != 0 },        { "a", s.amount != 0.5f },   { "p", s.phase != 0.0f },
            { "s", s.speed != 7 },       { "tm", s.freeRate != 10.0f }, { "sh", s.shape != 0.5f },
            { "i", s.invert != 0 },      { "en", s.enabled != 1 },    { "fa", s.attack != 1.0f },
            { "fr", s.release != 50.0f }, { "fg", s.gain != 0.0f },    { "fd", s.direction != 0 },
            { "ff", s.band != 0 },
        };
        // Checks both directions: a differing setting must have its attribute and a default one
        // must not. A channel whose whole element is missing escapes this loop but fails the
        // comparison after the load.
        for (auto [name, differs] : attributes)
            EXPECT_EQ (c->hasAttribute (name), differs) << name;
    }

    // A fresh universe applies it exactly.
    PresetRig fresh (2);
    fresh.u->setCustomData (preset.get());
    for (int i = 0; i < u.numChannels(); ++i)
        ASSERT_TRUE (ChannelSettings::of (*fresh.u, fresh.arrays, i) == before[(size_t) i]) << "channel index " << i;
    // disabled is an index from 0, hence the + 1. This reads the flag on the channel parameter,
    // which ChannelSettings does not cover.
    EXPECT_FALSE (fresh.channel (disabled + 1).enabled);
}

TEST (UniversePresetData, CrossfadeThroughAPresetLoadLandsExactly)
{
    PresetRig rig;
    rig.publish ({ 1, 2, 3 });
    // A discrete channel does not ramp; it jumps once the fade is past its middle.
    rig.channel (2).discrete = true;
    // Set before both presets are taken, so its value is the same in each and the load has nothing
    // to fade.
    rig.channel (3).setVal (0.3f, obsValueChanged);
    std::unique_ptr<CmPreset> dark (rig.root.getCurrentPreset());
    rig.channel (1).setVal (1.0f, obsValueChanged);
    rig.channel (2).setVal (1.0f, obsValueChanged);
    std::unique_ptr<CmPreset> bright (rig.root.getCurrentPreset());
    rig.root.doLoadPreset (dark.get());   // no crossfade: the values jump
    ASSERT_EQ (rig.channel (1).value, 0.0f);

    // Set only now, after the jump to the dark preset. 2 s at 44100 Hz make the 88200 samples of
    // the ramp below.
    dmxGlobals.dmxCrossfadeTime = 2.0f;
    rig.root.doLoadPreset (bright.get());
    EXPECT_EQ (rig.channel (1).value, 0.0f);   // armed, not yet stepped
    EXPECT_FALSE (rig.channel (3).fadeActive);

    // Each tick advances the ramp by 1102 samples: 80 ticks reach 88160, just short of 88200, and
    // the 81st passes it.
    for (int tick = 1; tick <= 81; ++tick)
    {
        runEngineTicks (*rig.u, 1);
        SCOPED_TRACE (tick);
        // Tick 81 is left out because the formula would give 89262 / 88200, above 1; the fade must
        // end on exactly 1, as checked after the loop.
        if (tick < 81)
            EXPECT_EQ (rig.channel (1).value, (float) (tick * 1102) / 88200.0f);
        // The middle is at 44100 samples: tick 40 stands at 44080, tick 41 at 45182.
        EXPECT_EQ (rig.channel (2).value, tick < 41 ? 0.0f : 1.0f);
        EXPECT_EQ (rig.channel (3).value, 0.3f);
    }
    EXPECT_EQ (rig.channel (1).value, 1.0f);
    EXPECT_FALSE (rig.channel (1).fadeActive);
    EXPECT_FALSE (rig.u->oscillators[0]->xfadeActive);
}

TEST (UniversePresetData, WithoutCrossfadeOscillatorsSwitchAtTheLoadsTick)
{
    PresetRig rig;
    auto& u = *rig.u;
    u.oscType[0] = 1;
    auto preset = rig.customData();

    PresetRig fresh;
    fresh.u->setCustomData (preset.get());
    auto& r = *fresh.u->oscillators[0];
    EXPECT_TRUE (r.xfadeActive);   // until the audio thread's next sub-block runs the load's tick
    // One tick without a crossfade time is enough to finish the oscillator's switch.
    fresh.u->tick (0);
    EXPECT_FALSE (r.xfadeActive);
    EXPECT_FALSE (fresh.channel (1).fadeActive);
    // The preset names only the type, so the depth is the default amount.
    EXPECT_EQ (r.current->depth, 0.5f);
    EXPECT_NE (r.current, r.previous);
}

TEST (UniversePresetData, AbsentOrOddDataIsHandledSafely)
{
    PresetRig rig;
    auto& u = *rig.u;
    // With a crossfade time set, an armed fade shows that a load reached a channel.
    dmxGlobals.dmxCrossfadeTime = 2.0f;
    u.oscType[0] = 3;
    const auto sceneBefore = rig.fx.scene;

    // No "DmxUniverse" element: nothing changes.
    u.setCustomData (parse ("<HarnwickPreset><Other/></HarnwickPreset>").get());
    EXPECT_FALSE (rig.channel (1).fadeActive);
    EXPECT_EQ (u.oscType[0], 3);
    EXPECT_EQ (rig.fx.scene, sceneBefore);

    // Out-of-range channel numbers are ignored; table indexes are clamped; the tag is matched
    // ignoring case; en="0" disables a channel and keeps its settings.
    u.changeFollower (4, [] (StlFollower& f) { f.gain = 1.5f; });
    u.oscType[4] = 2;
    // Element by element: 9000 and -1 name no channel; type 12 becomes 5 and speed 99 becomes 20;
    // -4 and -1 become 0; text that is no number reads as 0; the last one disables index 4, whose
    // t="1" is not applied.
    u.setCustomData (parse ("<HarnwickPreset><dmxuniverse>"
                            "<c n=\"9000\" t=\"2\"/><c n=\"-1\" t=\"2\"/>"
                            "<C n=\"1\" t=\"12\" s=\"99\"/><c n=\"2\" t=\"-4\" s=\"-1\"/>"
                            "<c n=\"3\" t=\"x\" fg=\"junk\"/>"
                            "<c n=\"4\" en=\"0\" t=\"1\"/>"
                            "</dmxuniverse></HarnwickPreset>").get());
    // The preset has no element for index 0, so its type 3 goes back to the default.
    EXPECT_EQ (u.oscType[0], 0);
    EXPECT_EQ (u.oscType[1], 5);
    EXPECT_EQ (u.oscSpeed[1], 20);
    EXPECT_EQ (u.oscType[2], 0);
    EXPECT_EQ (u.oscSpeed[2], 0);
    EXPECT_EQ (u.oscType[3], 0);
    EXPECT_EQ (u.follower (3).gain, 0.0f);
    EXPECT_FALSE (rig.channel (5).enabled);
    EXPECT_EQ (u.follower (4).gain, 1.5f);
    EXPECT_EQ (u.oscType[4], 2);
    EXPECT_TRUE (rig.channel (1).fadeActive);
    EXPECT_FALSE (rig.channel (5).fadeActive);

    // Free-running periods of zero and infinity from a file keep the oscillators finite.
    u.oscTempoSync = false;
    // 1e40 is too large for a float and becomes infinity. Index 3 gets NaN and infinity in its
    // other settings.
    u.setCustomData (parse ("<HarnwickPreset><DmxUniverse>"
                            "<c n=\"0\" t=\"1\" tm=\"0\"/><c n=\"1\" t=\"2\" tm=\"1e40\"/>"
                            "<c n=\"2\" t=\"3\" tm=\"-5\"/>"
                            "<c n=\"3\" t=\"1\" a=\"nan\" sh=\"nan\" p=\"inf\" fa=\"nan\" fg=\"nan\"/>"
                            "</DmxUniverse></HarnwickPreset>").get());
    // A 2 s fade takes 81 ticks, so 100 cover the whole fade and some ticks after it.
    runEngineTicks (u, 100);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto& r = *u.oscillators[(size_t) i];
        // A NaN fails both comparisons, so the range check catches it too.
        EXPECT_TRUE (u.oscillatorPhase (i) >= 0.0f && u.oscillatorPhase (i) < (float) r.current->length);
        EXPECT_TRUE (r.previous->phase >= 0.0f && r.previous->phase < (float) r.previous->length);
        const float v = u.channels[(size_t) i]->getModulatedVal (0);
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f);
    }
    // Index 3, loaded with NaN settings, is checked only by the range of its final value above.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (std::isfinite (u.channels[(size_t) i]->modulation()));
}

//==============================================================================
TEST (UniversePresetData, SceneTravelsWithThePresetWithoutVideoShapes)
{
    PresetRig rig;
    auto& shapes = rig.fx.scene->shapes;
    shapes.push_back (std::make_unique<juce::XmlElement> ("FxRect"));
    shapes.back()->setAttribute ("w", 0.25);
    shapes.push_back (std::make_unique<juce::XmlElement> ("FxVideo"));
    shapes.push_back (std::make_unique<juce::XmlElement> ("FxStar"));
    auto preset = rig.customData();

    PresetRig fresh;
    // Keeps hold of the scene that is live now, to be recognised as the one faded out.
    const auto liveBefore = fresh.fx.liveScene;
    dmxGlobals.dmxCrossfadeTime = 1.5f;
    fresh.u->setCustomData (preset.get());
    const auto& fx = fresh.fx;
    ASSERT_EQ (fx.scene->shapes.size(), 3u);
    EXPECT_EQ (fx.scene->shapes[0]->getTagName(), "FxRect");
    EXPECT_EQ (fx.scene->shapes[0]->getDoubleAttribute ("w"), 0.25);
    // The star moves up to second place; an FxVideo without attributes comes last, although it was
    // added between the two others.
    EXPECT_EQ (fx.scene->shapes[1]->getTagName(), "FxStar");
    EXPECT_EQ (fx.scene->shapes[2]->getTagName(), "FxVideo");
    EXPECT_EQ (fx.scene->shapes[2]->getNumAttributes(), 0);
    EXPECT_EQ (fx.scene->currentIndex, -1);
    // Crossfading from the scene that was live to the preset's.
    EXPECT_TRUE (fx.fading);
    EXPECT_EQ (fx.fadeTime, 1.5f);
    EXPECT_EQ (fx.fadingScene, liveBefore);
    EXPECT_EQ (fx.liveScene, fx.scene);

    // A preset with effects off keeps the live scene visible as the off scene.
    const auto live = fx.liveScene;
    // The new scene is loaded with its circle, but it does not become live: scene and liveScene
    // now differ.
    fresh.u->setCustomData (parse ("<HarnwickPreset><DmxUniverse><SpaceFx fxEnabled=\"0\"><FxCircle/></SpaceFx>"
                                   "</DmxUniverse></HarnwickPreset>").get());
    EXPECT_FALSE (fx.enabled);
    EXPECT_EQ (fx.offScene, live);
    EXPECT_EQ (fx.liveScene, live);
    EXPECT_EQ (fx.scene->fxEnabled, 0);
    EXPECT_EQ (fx.scene->shapes.front()->getTagName(), "FxCircle");
}
