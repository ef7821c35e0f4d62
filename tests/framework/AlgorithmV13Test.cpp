/*
 * Loads version 13 algorithm texts, an XML document behind a "V|13" line, into a CompoundModule
 * and compares the graph that results: modules, pins, connections, published parameters, MIDI
 * lists, layout and presets. The fixture registers a maker for the small fake modules, so that
 * short texts can build known parameters and pins. Most tests call loadV13 on a fresh root; those
 * that load twice go through loadAlgorithm, which has to clear what the first load left. The
 * universe test stands outside the fixture because it installs a maker for the real module
 * instead.
 */
#include "framework/algorithms/AlgorithmText.h"
#include "framework/graph/TypedParams.h"
#include "lighting/DmxModules.h"
#include "modules/Sidechain.h"
#include "support/Fixtures.h"
#include "tests/framework/AlgorithmFakes.h"
#include "tests/support/FxEngineState.h"

#include <gtest/gtest.h>

namespace
{
// Puts the body into the smallest complete document. The ALGO name has to match the one the tests
// pass to loadV13, since that name selects the algorithm to build.
std::string algorithm (const std::string& body)
{
    return "V|13\n<Oru4><ALGO name=\"Pellaro\">" + body + "</ALGO></Oru4>\n";
}

struct V13 : ::testing::Test
{
    // Other ALGO elements of the text are built only where a MODULE refers to them by cmname.
    bool load (const std::string& text) { return root.loadV13 (text, "Pellaro", error); }

    // Declared before root, so the maker is registered before root exists and is withdrawn only
    // after root is destroyed.
    FakeModuleIds ids;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    std::string error;
};

TEST_F (V13, NestedAlgorithmLoadsByNameAndSkippedIdsTakeNoIndex)
{
    ASSERT_TRUE (load (fixtureText ("algorithms", "nested-v13.txt"))) << error;

    ASSERT_EQ (root.modules.size(), 3u);
    auto* first = knobsAt (root, 0);
    auto* second = knobsAt (root, 1);
    auto* nest = dynamic_cast<CompoundModule*> (root.modules[2]);
    // knobsAt gives null for a missing index or another module type, so this has to stop the test
    // before the pointers are used.
    ASSERT_TRUE (first && second && nest);
    EXPECT_EQ (first->name, "First");
    EXPECT_EQ (first->x, 5);
    EXPECT_EQ (second->name, "Second");
    EXPECT_EQ (nest->name, "Nest");
    EXPECT_EQ (root.algorithmDescription, "root description");

    // MONOX src 0 / dest 1 reach "Second" although the id-160 entry stood between them.
    ASSERT_EQ (first->monoOut->inputs.size(), 1u);
    // Source and destination are compared as pointers, which proves the connection ends at this
    // very pin and not at one with the same name.
    EXPECT_EQ (first->monoOut->inputs[0], second->monoIn);
    EXPECT_EQ (second->monoIn->name, "Side");

    // The nested compound built "Inner": its end points are its pins, its knob parameter its own.
    EXPECT_EQ (nest->algorithmDescription, "inner");
    ASSERT_EQ (nest->modules.size(), 3u);
    // The nested compound's published parameter takes the PARAM entry of its MODULE by position.
    EXPECT_EQ (namesOf (nest->params), std::vector<juce::String> { "Outer Depth" });
    EXPECT_FLOAT_EQ (nest->params[0]->value, -4.0f);
    ASSERT_EQ (nest->stereoInputs.size(), 1u);
    ASSERT_EQ (second->stereoOut->inputs.size(), 1u);
    EXPECT_EQ (second->stereoOut->inputs[0], nest->stereoInputs[0]);

    // The root publishes its own visible parameters and pin.
    EXPECT_EQ (namesOf (root.params), (std::vector<juce::String> { "Gain", "Outer Depth" }));
    EXPECT_EQ (root.monoInputs, std::vector<InputPinM*> { second->monoIn });
}

TEST_F (V13, MissingNestedAlgorithmFailsAndKeepsEarlierModules)
{
    // The 14 is the length of cmname="Inner", quotes included. The fixture must contain exactly
    // this spelling: otherwise find returns npos and replace throws.
    auto text = fixtureText ("algorithms", "nested-v13.txt");
    text.replace (text.find ("cmname=\"Inner\""), 14, "cmname=\"Nowhere\"");

    EXPECT_FALSE (load (text));
    EXPECT_EQ (error, "Could not find module [Nowhere] in file");
    // A failed load is not rolled back at this level: the two modules built ahead of the nested
    // one stay in the root.
    EXPECT_EQ (root.modules.size(), 2u);
}

TEST_F (V13, ParameterAttributes)
{
    struct Case
    {
        const char* attributes;
        float min, max, value, smoothFactor;
    };
    // The rows run against parameter "A", built with the range -10..10. The file's range is cut to
    // that first and the value is then clamped to the result: -50..50 becomes -10..10, and -20
    // becomes -10. In the first row 5..5 becomes 5..6, so 7 ends at 6. The smoothing factor is
    // 0.001 when not given, and 7 is limited to 1.
    const Case cases[] = {
        { "min=\"5\" max=\"5\" val=\"7\"", 5.0f, 6.0f, 6.0f, 0.001f },       // equal bounds widen by one
        { "val=\"0.5\"", 0.0f, 1.0f, 0.5f, 0.001f },                           // no range: 0..1
        { "min=\"-50\" max=\"50\" val=\"-20\"", -10.0f, 10.0f, -10.0f, 0.001f }, // within construction range
        { "min=\"-1\" max=\"1\" val=\"0.25\" sfactor=\"0.5\"", -1.0f, 1.0f, 0.25f, 0.5f },
        { "min=\"-1\" max=\"1\" sfactor=\"7\" val=\"junk\"", -1.0f, 1.0f, 0.0f, 1.0f }, // bad number reads 0
        { "min=\"-1e999\" max=\"1e999\" val=\"3\"", -10.0f, 10.0f, 3.0f, 0.001f },
    };
    for (const auto& c : cases)
    {
        // A new compound for each row, so no range or value carries over from the row before.
        CompoundModule compound ("Pellaro", 44100, nullptr, true);
        std::string err;
        const auto text = algorithm (std::string ("<MODULE id=\"9001\"><PARAM name=\"P\" ") + c.attributes + "/></MODULE>");
        ASSERT_TRUE (compound.loadV13 (text, "Pellaro", err)) << c.attributes;
        // PARAM entries go to the module's parameters by position, not by name: the entry "P"
        // lands on the first parameter and renames it.
        const auto* p = knobsAt (compound, 0)->params[0];
        EXPECT_EQ (p->name, "P");
        EXPECT_FLOAT_EQ (p->min, c.min) << c.attributes;
        EXPECT_FLOAT_EQ (p->max, c.max) << c.attributes;
        EXPECT_FLOAT_EQ (p->value, c.value) << c.attributes;
        EXPECT_FLOAT_EQ (p->smoothFactor, c.smoothFactor) << c.attributes;
    }

    // Three entries for the three parameters in order: the third one, "Label", therefore falls on
    // the text parameter "S".
    ASSERT_TRUE (load (algorithm ("<MODULE id=\"9001\"><PARAM name=\"A\" ch=\"-51\" cc=\"7\" nrpn=\"300\" curve=\"2\" "
                                  "chaos=\"0\"/><PARAM name=\"B\" smooth=\"1\" val=\"40\" min=\"0\" max=\"100\"/>"
                                  "<PARAM name=\"Label\" strval=\"hello.png\" visible=\"1\"/></MODULE>")));
    auto* knobs = knobsAt (root, 0);
    auto* a = knobs->params[0];
    EXPECT_EQ (a->midiChannel, -51);
    EXPECT_EQ (a->midiController, 7);
    EXPECT_EQ (a->nrpn, 300);
    EXPECT_EQ (a->curve, 2);
    EXPECT_FALSE (a->chaos);
    // The parameter must be found in both of the root's lists, controller and NRPN, and not just
    // carry the numbers itself.
    for (const auto& list : { root.ccParams.list(), root.nrpnParams.list() })
        EXPECT_NE (std::find (list.begin(), list.end(), a), list.end());
    auto* b = knobs->params[1];
    EXPECT_TRUE (b->smoothing);
    // "B" is built with 50, so a target of 40 shows that smoothing starts out from the loaded
    // value.
    EXPECT_FLOAT_EQ (b->smoothTarget, 40.0f);
    auto* label = dynamic_cast<StringParam*> (knobs->params[2]);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->text, "hello.png");
    // Only "Label" has visible="1"; "A" and "B" say nothing about it and stay unpublished.
    EXPECT_EQ (namesOf (root.params), std::vector<juce::String> { "Label" });
}

TEST_F (V13, UniverseParametersArePublishedWhateverTheirEntriesSay)
{
    // "U1" and "U2" ask to be hidden and "U3" has no entry, yet all three are published. "A" in
    // the ordinary module asks the same and is obeyed, so the exception hangs on the class name
    // "DmxUniverse".
    ASSERT_TRUE (load (algorithm ("<MODULE id=\"9002\"><PARAM name=\"U1\" visible=\"0\"/><PARAM name=\"U2\" visible=\"0\"/>"
                                  "</MODULE><MODULE id=\"9001\"><PARAM name=\"A\" visible=\"0\"/></MODULE>")));
    EXPECT_EQ (namesOf (root.params), (std::vector<juce::String> { "U1", "U2", "U3" }));
}

TEST_F (V13, Connections)
{
    // Four of the seven connections can't be made: module index 2 of two modules, index -1, and
    // the names "Nope" and "Missing". The load succeeds all the same, so a true result doesn't
    // mean the error text is empty.
    ASSERT_TRUE (load (algorithm ("<MODULE id=\"9001\"/>"
                                  "<MODULE id=\"9001\"><IM name=\"X\"/><IM name=\"X\"/></MODULE>"
                                  "<MONOX srcname=\"Out\" src=\"0\" destname=\"X\" dest=\"1\"/>"
                                  "<MONOX srcname=\"Out\" src=\"0\" destname=\"A\" dest=\"1\"/>"
                                  "<MONOX srcname=\"Out\" src=\"0\" destname=\"X\" dest=\"2\"/>"
                                  "<MONOX srcname=\"Out\" src=\"-1\" destname=\"X\" dest=\"1\"/>"
                                  "<MONOX srcname=\"Nope\" src=\"0\" destname=\"X\" dest=\"1\"/>"
                                  "<MONOX srcname=\"Out\" src=\"0\" destname=\"Missing\" dest=\"1\"/>"
                                  "<STEREOX srcname=\"St Out\" src=\"1\" destname=\"St In\" dest=\"0\"/>")))
        << error;
    auto* from = knobsAt (root, 0);
    auto* to = knobsAt (root, 1);

    // The later of the two inputs named "X" is connected; "A" is a parameter: a modulation input.
    EXPECT_EQ (from->monoOut->inputs, std::vector<InputPinM*> { to->monoInputs[1] });
    EXPECT_EQ (from->monoOut->params, std::vector<ADspParam*> { to->params[0] });
    // This connection runs from the later module back to the earlier one; the order of the modules
    // doesn't restrict the direction.
    EXPECT_EQ (to->stereoOut->inputs, std::vector<InputPinS*> { from->stereoIn });
    // Out-of-range indexes are skipped silently; the error text holds the last missing pin.
    EXPECT_EQ (error, "Could not find mono input pin [Missing]");
}

TEST_F (V13, LayoutBackgroundAndTextView)
{
    // An image from before the load, so that the check further down proves it is replaced.
    root.mainPageImage = "old.png";
    ASSERT_TRUE (load (algorithm ("<MODULE id=\"9001\"><PARAM name=\"Level\" visible=\"1\"/></MODULE>"
                                  "<MODULE id=\"9001\"><PARAM name=\"Level\" visible=\"1\"/></MODULE>"
                                  "<MODULE id=\"9003\"><PARAM name=\"C1\" visible=\"1\"/><PARAM name=\"C2\" visible=\"1\"/></MODULE>"
                                  "<PUB-PARAM name=\"Level\" x=\"10\" y=\"20\" gfile=\"knob.png\" showname=\"0\" "
                                  "showval=\"1\" ctltype=\"3\"/>"
                                  "<BG mainpage=\"bg.png\"/>"
                                  "<PARAMVIS name=\"Level\" onp1=\"0\" onp2=\"1\"/>"
                                  "<TEXTVIEW visible=\"2\" x=\"1\" y=\"2\" onp1=\"1\" gfile=\"tv.png\">"
                                  "<TVPARAM name=\"Level\" intextview=\"1\"/><TVPARAM name=\"C1\" intextview=\"1\"/>"
                                  "</TEXTVIEW>")));
    // Published parameters follow module order, then parameter order. Equal names are allowed and
    // both are kept.
    ASSERT_EQ (namesOf (root.params), (std::vector<juce::String> { "Level", "Level", "C1", "C2" }));
    // One PUB-PARAM and one PARAMVIS entry reach every published parameter of that name. The
    // tweaks are keyed by parameter pointer, so the two "Level" parameters each have their own
    // record.
    for (int i = 0; i < 2; ++i)
    {
        const auto* t = root.paramTweaks.at (root.params[(size_t) i]);
        EXPECT_EQ (t->x, 10);
        EXPECT_EQ (t->y, 20);
        EXPECT_EQ (t->graphicFile, "knob.png");
        EXPECT_FALSE (t->showName);
        EXPECT_TRUE (t->showValue);
        EXPECT_EQ (t->controlBehaviour, 3);
        EXPECT_EQ (t->pageFlags, (std::vector<bool> { false, true }));
    }
    // The BG entry gives an image but no size, which leaves both dimensions at 0.
    EXPECT_EQ (root.bgWidth, 0);
    EXPECT_EQ (root.bgHeight, 0);
    EXPECT_EQ (root.mainPageImage, "bg.png");

    const auto& view = *root.textView;
    // visible="2" doesn't count as visible; the universe test below shows that "1" does.
    EXPECT_FALSE (view.visible);
    EXPECT_EQ (view.graphicFile, "tv.png");
    // The entry has onp1 only; the flag for the absent onp2 is false.
    EXPECT_EQ (view.pageFlags, (std::vector<bool> { true, false }));
    // Named entries first (channel parameters are not taken by name), then every channel parameter.
    EXPECT_EQ (namesOf (view.params), (std::vector<juce::String> { "Level", "Level", "C1", "C2" }));
}

TEST_F (V13, FactoryPresetsAreSnapshotsOfThePublishedParameters)
{
    ASSERT_TRUE (load (algorithm ("<MODULE id=\"9001\"><PARAM name=\"Level\" visible=\"1\" min=\"-1\" max=\"1\" val=\"0.5\" "
                                  "ch=\"-1\" cc=\"-1\" nrpn=\"-1\"/><PARAM name=\"Hidden\" min=\"0\" max=\"100\"/></MODULE>"
                                  "<FACT-PRESET name=\"Soft\"><FP-PARAM name=\"Level\" val=\"-0.25\" ch=\"2\" cc=\"7\" "
                                  "nrpn=\"-1\"/><FP-PARAM name=\"Hidden\" val=\"3\"/></FACT-PRESET>"
                                  "<FACT-PRESET name=\"Plain\"/>")));
    ASSERT_EQ (root.allPresets.size(), 2u);
    const auto& soft = *root.allPresets[0];
    EXPECT_EQ (soft.name, "Soft");
    // A preset starts from the published parameters and FP-PARAM entries then overwrite values by
    // name.
    ASSERT_EQ (soft.presetParams.size(), 1u); // only what is published; "Hidden" is ignored
    EXPECT_EQ (soft.presetParams[0].name, "Level");
    EXPECT_FLOAT_EQ (soft.presetParams[0].value, -0.25f);
    EXPECT_EQ (soft.presetParams[0].midiChannel, 2);
    EXPECT_EQ (soft.presetParams[0].midiController, 7);
    EXPECT_EQ (soft.presetParams[0].nrpn, -1);
    const auto& plain = *root.allPresets[1];
    EXPECT_EQ (plain.name, "Plain");
    // "Plain" has no entries, so it holds the values of the load itself: 0.5 and no controller.
    EXPECT_FLOAT_EQ (plain.presetParams.at (0).value, 0.5f);
    EXPECT_EQ (plain.presetParams.at (0).midiController, -1);
}

TEST_F (V13, BadTextsFailWithAnErrorText)
{
    struct Case
    {
        std::string text;
        const char* errorPart;
    };
    // None of these 100000 elements is closed, yet the expected error is the depth and not invalid
    // XML: the limit has to take effect before the end of the text is reached.
    std::string deep = "V|13\n";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // Twenty levels of two nested compounds each: a million modules from a short text.
    std::string doubling = "V|13\n<Oru4>";
    // Each level refers twice to the next and the last holds two plain modules, so the innermost
    // modules alone number 2^20 = 1048576, far above the limit of 100000. The count has to be
    // checked while building, not afterwards.
    for (int level = 0; level < 20; ++level)
    {
        const auto inner = level == 19 ? std::string ("<MODULE id=\"25\"/>")
                                       : "<MODULE id=\"20002\" cmname=\"L" + std::to_string (level + 1) + "\"/>";
        // Level 0 carries the name the load starts from; the others are found through cmname as
        // "L1" to "L19".
        doubling += "<ALGO name=\"" + (level == 0 ? std::string ("Pellaro") : "L" + std::to_string (level)) + "\">"
                    + inner + inner + "</ALGO>";
    }
    doubling += "</Oru4>";
    // The last two rows close a circle directly and by way of "B"; both errors name the algorithm
    // that turns up a second time. The entity in the DOCTYPE row is defined by itself, and the
    // text is refused for having a document type.
    const Case cases[] = {
        { doubling, "creates more than 100000 modules" },
        { "V|13\nno document", "no XML document" },
        { "V|13\n<Oru4><ALGO name=\"Pellaro\">", "not valid XML" },
        { "V|13\n<Oru4><ALGO name=Pellaro/></Oru4>", "not valid XML" },
        { "V|13\n<!DOCTYPE x [<!ENTITY a \"&a;\">]><Oru4/>", "document type" },
        { deep, "nested too deeply" },
        { algorithm ("<MODULE id=\"123456\"/>"), "Unknown module id 123456" },
        { algorithm ("<MODULE id=\"20002\" cmname=\"Pellaro\"/>"), "Algorithm [Pellaro] contains itself" },
        { "V|13\n<Oru4><ALGO name=\"Pellaro\"><MODULE id=\"20002\" cmname=\"B\"/></ALGO>"
          "<ALGO name=\"B\"><MODULE id=\"20002\" cmname=\"Pellaro\"/></ALGO></Oru4>",
          "Algorithm [Pellaro] contains itself" },
    };
    for (const auto& c : cases)
    {
        CompoundModule compound ("Pellaro", 44100, nullptr, true);
        std::string err;
        EXPECT_FALSE (compound.loadV13 (c.text, "Pellaro", err)) << c.errorPart;
        EXPECT_NE (err.find (c.errorPart), std::string::npos) << err;
    }
}

TEST_F (V13, FailedNestedCompoundLeavesNoMidiEntriesBehind)
{
    // "B" first builds a module with a controller assignment and then fails on the unknown id. The
    // unfinished compound isn't kept in the root, so entries left in the root's lists would point
    // to deleted parameters.
    const std::string text = "V|13\n<Oru4><ALGO name=\"Pellaro\"><MODULE id=\"20002\" cmname=\"B\"/></ALGO>"
                             "<ALGO name=\"B\"><MODULE id=\"9001\"><PARAM cc=\"7\"/></MODULE>"
                             "<MODULE id=\"999999\"/></ALGO></Oru4>";
    EXPECT_FALSE (load (text));
    EXPECT_TRUE (root.modules.empty());
    EXPECT_TRUE (root.ccParams.list().empty());
    EXPECT_TRUE (root.nrpnParams.list().empty());
}

// Loading again deletes the modules of the previous load: their MIDI assignments go with them, nested
// or not, and only the new load's parameters are listed.
TEST_F (V13, ReloadDropsTheMidiAssignmentsOfTheDeletedModules)
{
    // One assignment sits directly in the root and one inside the nested "B", because both kinds
    // register with the root's lists.
    const std::string text = "V|13\n<Oru4><ALGO name=\"Pellaro\"><MODULE id=\"9001\"><PARAM name=\"A\" cc=\"7\" "
                             "nrpn=\"300\"/></MODULE><MODULE id=\"20002\" cmname=\"B\"/></ALGO>"
                             "<ALGO name=\"B\"><MODULE id=\"9001\"><PARAM name=\"N\" cc=\"8\"/></MODULE></ALGO></Oru4>";
    ASSERT_TRUE (loadAlgorithm (root, text, error)) << error;
    ASSERT_EQ (root.ccParams.list().size(), 2u);
    // Two are expected although only "A" has an nrpn attribute.
    ASSERT_EQ (root.nrpnParams.list().size(), 2u);

    ASSERT_TRUE (loadAlgorithm (root, algorithm ("<MODULE id=\"9001\"><PARAM name=\"C\" cc=\"9\"/></MODULE>"), error))
        << error;
    auto* c = knobsAt (root, 0)->params[0];
    // Exactly one entry may remain; a leftover from the first load would be a pointer to a deleted
    // parameter.
    EXPECT_EQ (root.ccParams.list(), std::vector<ADspParam*> { c });
    for (auto* p : root.nrpnParams.list())
        EXPECT_EQ (p, c);
}

TEST_F (V13, EntitiesAndLatin1Bytes)
{
    // The character reference 233 and the raw byte E9 are the same Latin-1 letter, and both must
    // come out as its UTF-8 form C3 A9. An unknown entity stays as written instead of failing the
    // load.
    ASSERT_TRUE (load (algorithm ("<MODULE id=\"9001\" name=\"a &amp; b &#233; &bogus; \xE9\"/>")));
    EXPECT_EQ (root.modules[0]->name, juce::String (juce::CharPointer_UTF8 ("a & b \xC3\xA9 &bogus; \xC3\xA9")));
}
} // namespace

// The loader recognises the universe module and its channel parameters by their class names; this
// checks that against the real classes.
TEST (V13Universe, RealUniverseIsPublishedWholeAndListsItsChannelsInTheTextView)
{
    DmxChannelArrays arrays (1);
    juce::PropertySet settings;
    FxEngineState fx;
    // These are globals, so they are set back to their defaults to keep the result independent of
    // tests that ran before.
    dmxGlobals = DmxEngineGlobals {};
    oscillatorClock = OscillatorClock {};
    algorithm_loading::setExtraModuleMaker ([&] (CompoundModule& parent, DspId id) -> ADspModule*
    {
        // Null leaves an id to the loader's own modules.
        if (id != DmxUniverse::kModuleId)
            return nullptr;
        return new DmxUniverse (id, "DMX Univ", parent.sampleRate, &parent, DmxUniverseServices { &arrays, &settings, &fx });
    });
    {
        // The inner scope destroys the root, and the universe with it, while the arrays, settings
        // and effect state it was given still exist.
        CompoundModule root ("Pellaro", 44100, nullptr, true);
        std::string error;
        ASSERT_TRUE (root.loadV13 (algorithm ("<MODULE id=\"11006\" name=\"DMX Univ\"><PARAM name=\"1\" visible=\"0\" "
                                              "min=\"0\" max=\"1\"/></MODULE><TEXTVIEW visible=\"1\">"
                                              "<TVPARAM name=\"1\" intextview=\"1\"/><TVPARAM name=\"Page\" "
                                              "intextview=\"1\"/></TEXTVIEW>"),
                                   "Pellaro", error))
            << error;
        auto* universe = dynamic_cast<DmxUniverse*> (root.modules.at (0));
        ASSERT_NE (universe, nullptr);
        // The whole parameter list is published, including "1", whose entry says visible="0".
        EXPECT_EQ (root.params, universe->params);

        const auto& listed = root.textView->params;
        // "Page" is taken by name and comes first. "1" is a channel parameter, so its entry adds
        // nothing; the 512 channels follow in order, which puts channel n at index n.
        ASSERT_EQ (listed.size(), 1u + 512u);
        EXPECT_EQ (listed[0]->name, "Page");
        EXPECT_EQ (listed[1]->name, "1");
        EXPECT_EQ (listed[512]->name, "512");
        EXPECT_TRUE (root.textView->visible);
    }
    algorithm_loading::setExtraModuleMaker (nullptr);
}

TEST_F (V13, FirstSidechainModuleBecomesTheCompoundsSidechainUntilTheModulesGo)
{
    ASSERT_TRUE (load (algorithm ("<MODULE id=\"9001\"/><MODULE id=\"148\"/><MODULE id=\"147\"/>"))) << error;
    ASSERT_EQ (root.modules.size(), 3u);
    EXPECT_NE (root.sidechainModule, nullptr);
    // The link stays with the module at index 1 and is not taken over by id 147 after it. The cast
    // brings it to the type the module list holds, so that the two can be compared.
    EXPECT_EQ (dynamic_cast<ADspModule*> (root.sidechainModule), root.modules[1]);

    // Loading another algorithm into the root deletes the modules, and with them the sidechain link.
    ASSERT_TRUE (loadAlgorithm (root, algorithm ("<MODULE id=\"9001\"/>"), error)) << error;
    // Without this reset the root would keep a pointer to a deleted module.
    EXPECT_EQ (root.sidechainModule, nullptr);
}
