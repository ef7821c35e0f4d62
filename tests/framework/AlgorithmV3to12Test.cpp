/*
 * Builds small algorithm texts line by line, loads them into a CompoundModule and checks the
 * resulting modules, parameters, presets and error texts across the old format versions. A shared
 * builder supplies a section with one module, and several tests swap its first line to send the
 * same body through another version's layout. Some tests call loadV10, loadV8 or addModuleV8
 * directly, while others go through loadAlgorithm, which picks the loader from the header. Tests
 * driven by a table create a new CompoundModule for each row, so a field seen at its default
 * cannot be a value left by an earlier row.
 */
#include "framework/algorithms/AlgorithmText.h"
#include "support/Fixtures.h"
#include "tests/framework/AlgorithmFakes.h"

#include <gtest/gtest.h>

namespace
{
// The last line gets its newline too, so further text can be appended directly and starts on a
// line of its own.
std::string lines (std::initializer_list<const char*> all)
{
    std::string text;
    for (auto* l : all)
        text += std::string (l) + "\n";
    return text;
}

// A section "Pellaro" with one knob module whose first parameter line is paramLine, no pins and no
// connections, followed by the given lines.
std::string oneKnob (const char* paramLine, const std::string& rest = "0\n")
{
    // The "0" that closes this list is the mono connection count. rest therefore has to begin with
    // the next connection count, and its default "0\n" ends the text right there.
    return lines ({ "V|10", "N|Pellaro", "1", "9001|0|0|Knobs", "1", paramLine, "IM|0", "IS|0", "OM|0", "OS|0", "0" })
           + rest;
}

// GoogleTest constructs the fixture anew for every test, so root starts without modules each time.
// ids is declared before root, so it is constructed first and destroyed last.
struct Legacy : ::testing::Test
{
    FakeModuleIds ids;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    std::string error;
};

TEST_F (Legacy, Version10FixtureLoadsEverySection)
{
    auto text = fixtureText ("algorithms", "nested-v10.txt");
    ASSERT_TRUE (root.loadV10 (text, "Pellaro", error)) << error;

    // These have to be ASSERTs: the code below indexes modules and dereferences both casts, so
    // going on after a mismatch would crash instead of reporting it.
    ASSERT_EQ (root.modules.size(), 2u);
    auto* first = knobsAt (root, 0);
    auto* nest = dynamic_cast<CompoundModule*> (root.modules[1]);
    ASSERT_TRUE (first && nest);
    EXPECT_EQ (first->x, 5);
    EXPECT_EQ (nest->name, "Nest");
    EXPECT_EQ (nest->x, 7);

    // 13 fields at the root: channel, controller and NRPN. The nested section is read with the
    // version 8 layout: the controller on any channel, no NRPN.
    auto* gain = first->params[0];
    EXPECT_EQ (gain->name, "Gain");
    EXPECT_FLOAT_EQ (gain->value, 1.0f);
    EXPECT_EQ (gain->midiChannel, 3);
    EXPECT_EQ (gain->midiController, 7);
    EXPECT_EQ (gain->nrpn, 300);
    // at() throws if the nested section published no parameter, which gives a test failure instead
    // of a read past the end.
    auto* depth = nest->params.at (0);
    EXPECT_EQ (depth->name, "Depth");
    EXPECT_EQ (depth->midiChannel, -1);
    EXPECT_EQ (depth->midiController, 7);
    EXPECT_EQ (depth->nrpn, -1);

    EXPECT_EQ (first->monoInputs[0]->name, "Side");
    EXPECT_EQ (first->monoInputs[1]->name, "Other");
    // The vectors compare pointers, so this demands that the root publishes the module's own pin
    // object and not a copy with the same name. "Other" must stay unpublished.
    EXPECT_EQ (root.monoInputs, std::vector<InputPinM*> { first->monoInputs[0] });
    EXPECT_EQ (first->monoOut->inputs, std::vector<InputPinM*> { first->monoInputs[0] });

    ASSERT_EQ (namesOf (root.params), (std::vector<juce::String> { "Gain", "Gain" }));
    // paramTweaks is keyed by parameter pointer. at() throws for a parameter without tweaks, so
    // both entries named "Gain" must have them, with the same settings.
    for (auto* p : root.params)
    {
        const auto* t = root.paramTweaks.at (p);
        EXPECT_EQ (t->x, 10);
        EXPECT_EQ (t->graphicFile, "knob.png");
        EXPECT_FALSE (t->showName);
        EXPECT_EQ (t->controlBehaviour, 3);
        EXPECT_EQ (t->pageFlags, (std::vector<bool> { false, true }));
    }
    EXPECT_EQ (root.bgWidth, 640);
    EXPECT_EQ (root.mainPageImage, "main.png");
    EXPECT_EQ (root.presetPageImage, "preset.png");
    EXPECT_TRUE (root.textView->visible);
    EXPECT_EQ (root.textView->graphicFile, "panel.png");
    EXPECT_EQ (root.textView->params.size(), 2u);
    EXPECT_EQ (root.algorithmDescription, "first line\nsecond line");
}

// A parameter line may stop early, and the fields it leaves out keep their defaults. For "3" only
// the value is read, and the minimum stays at -10.
TEST_F (Legacy, ParameterLineFieldCounts)
{
    struct Case
    {
        const char* line;
        float value, min;
        int channel, controller, nrpn;
    };
    // In the line the controller comes before the channel, the reverse of the order in Case. For
    // "...|7|3|300" field 11 gives controller 7, field 12 channel 3 and field 13 NRPN 300. The
    // last row shows that a negative channel such as -51 is kept as it is and that an NRPN can
    // stand without a controller.
    const Case cases[] = {
        { "3", 3.0f, -10.0f, -1, -1, -1 },                       // value only
        { "0.5|0.2", 0.5f, 0.2f, -1, -1, -1 },                   // value and minimum
        { "0.5|-1|1|0|0|P|0|1|0|1", 0.5f, -1.0f, -1, -1, -1 },   // 10 fields: no MIDI
        { "0.5|-1|1|0|0|P|0|1|0|1|7", 0.5f, -1.0f, -1, 7, -1 },  // controller on any channel
        { "0.5|-1|1|0|0|P|0|1|0|1|7|3", 0.5f, -1.0f, 3, 7, -1 }, // controller and channel
        { "0.5|-1|1|0|0|P|0|1|0|1|7|3|300", 0.5f, -1.0f, 3, 7, 300 },
        { "0.5|-1|1|0|0|P|0|1|0|1|-1|-51|300", 0.5f, -1.0f, -51, -1, 300 },
    };
    for (const auto& c : cases)
    {
        CompoundModule compound ("Pellaro", 44100, nullptr, true);
        std::string err;
        auto text = oneKnob (c.line);
        ASSERT_TRUE (compound.loadV10 (text, "Pellaro", err)) << c.line << ": " << err;
        const auto* p = knobsAt (compound, 0)->params[0];
        EXPECT_FLOAT_EQ (p->value, c.value) << c.line;
        EXPECT_FLOAT_EQ (p->min, c.min) << c.line;
        EXPECT_EQ (p->midiChannel, c.channel) << c.line;
        EXPECT_EQ (p->midiController, c.controller) << c.line;
        EXPECT_EQ (p->nrpn, c.nrpn) << c.line;
    }
}

// Every row loads the same 13-field parameter line, so differences in smoothing and MIDI values
// come from the version in the header alone.
TEST_F (Legacy, HeaderDispatchChoosesTheLoaderOfTheVersion)
{
    struct Case
    {
        const char* header;
        bool loads;
        float smoothFactor;
        int channel, controller, nrpn;
    };
    // The rejected rows leave the remaining members zero-initialised. Those zeros are not
    // expectations, because the loop moves on before it compares them.
    const Case cases[] = {
        { "V|3", true, 1.0f, -1, -1, -1 },   // field 7 is a text: no smoothing, no MIDI
        { "V|7", true, 0.5f, -1, -1, -1 },   // up to the chaos flag
        { "V|8", true, 0.5f, -1, 7, -1 },    // the controller on any channel
        { "V|10", true, 0.5f, 3, 7, 300 },   // channel, controller and NRPN
        { "V|12\r", true, 0.5f, 3, 7, 300 }, // CR LF header
        { "V|13", false }, { "V|2", false }, { "V|14", false }, { "v|10", false }, { "X|10", false }, { "", false },
    };
    for (const auto& c : cases)
    {
        CompoundModule compound ("Pellaro", 44100, nullptr, true);
        RecordingObserver observer;
        compound.addObs (&observer);
        auto text = oneKnob ("0.5|-1|1|0|0|P|1|0.5|0|1|7|3|300");
        // Replaces only the characters before the first newline. "V|12\r" therefore produces a CR
        // LF line end, and "" leaves an empty first line.
        text.replace (0, text.find ('\n'), c.header);
        std::string err;
        EXPECT_EQ (loadAlgorithm (compound, text, err), c.loads) << c.header << ": " << err;
        // A successful load must notify exactly once, with obsGraphLoaded. Comparing the whole
        // list also catches a repeated or additional notification.
        EXPECT_EQ (observer.reasons() == std::vector<ObsReason> { obsGraphLoaded }, c.loads) << c.header;
        if (! c.loads)
        {
            EXPECT_FALSE (err.empty()) << c.header;
            continue;
        }
        // Skips the two characters "V|". atoi stops at the first non-digit, so "V|12\r" still
        // gives 12.
        EXPECT_EQ (compound.algorithmVersion, std::atoi (c.header + 2));
        const auto* p = knobsAt (compound, 0)->params[0];
        EXPECT_FLOAT_EQ (p->smoothFactor, c.smoothFactor) << c.header;
        EXPECT_EQ (p->midiChannel, c.channel) << c.header;
        EXPECT_EQ (p->midiController, c.controller) << c.header;
        EXPECT_EQ (p->nrpn, c.nrpn) << c.header;
    }
}

// How description lines are joined depends on the version. Versions 8 and 10 put a newline between
// them, while 7 and 3 run them together. In version 3 a carriage return inside a line becomes CR
// LF, so "a\rb" and "cd" give "a\r\nbcd".
TEST_F (Legacy, DescriptionJoining)
{
    struct Case
    {
        const char* header;
        std::string tail;
        const char* description;
    };
    // Versions 9 to 12 read three more items between the background and the description.
    const std::string v10Items = "preset.png\n0\nTV|0|0|0|0|0|0|x\n";
    const Case cases[] = {
        { "V|10", v10Items + "[D]\nab\ncd\n[EOD]\n", "ab\ncd" },
        { "V|8", "[D]\nab\ncd\n[EOD]\n", "ab\ncd" },
        { "V|7", "[D]\nab\ncd\n[EOD]\n", "abcd" },
        { "V|3", "[D]\na\rb\ncd\n[EOD]\n", "a\r\nbcd" },
        { "V|10", v10Items + "[D]\nab\ncd\n", "ab\ncd" }, // no [EOD]: to the end of the text
    };
    for (const auto& c : cases)
    {
        CompoundModule compound ("Pellaro", 44100, nullptr, true);
        // The rest supplies the second connection count, one more zero count, an empty factory
        // preset list and the background line. The tail must then match what the row's version
        // reads next, which is why only the version 10 rows carry the extra items.
        auto text = oneKnob ("1", "0\n0\nFP|0\n1|2|bg.png\n" + c.tail);
        text.replace (0, text.find ('\n'), c.header);
        std::string err;
        ASSERT_TRUE (loadAlgorithm (compound, text, err)) << c.header << ": " << err;
        EXPECT_EQ (compound.algorithmDescription, juce::String (c.description)) << c.header;
    }
}

TEST_F (Legacy, TextMayEndAfterTheConnections)
{
    // A description is set beforehand so that the last check can tell clearing it from leaving it
    // alone.
    root.algorithmDescription = "old";
    auto text = oneKnob ("0.5|-1|1|0|1|Level");
    ASSERT_TRUE (root.loadV10 (text, "Pellaro", error)) << error;
    EXPECT_EQ (namesOf (root.params), std::vector<juce::String> { "Level" });
    // With no background line in the text, the size after loading is 500 by 200.
    EXPECT_EQ (root.bgWidth, 500);
    EXPECT_EQ (root.bgHeight, 200);
    EXPECT_TRUE (root.algorithmDescription.isEmpty());
}

TEST_F (Legacy, SectionLinesAndOrder)
{
    // Surplus parameter lines are read and ignored; the next line is the pin count as usual.
    const auto body = lines ({ "1", "9001|0|0|Knobs", "5", "1", "2", "3", "4", "5", "IM|1", "1|Renamed", "IS|0",
                               "OM|0", "OS|0", "0", "0" });
    // Every item of a version 10 section, so that another section can follow.
    const std::string fullTail = "0\nFP|0\n1|1|x\np.png\n0\nTV|0|0|0|0|0|0|x\n";
    struct Case
    {
        std::string text;
        bool loads;
    };
    // Section headers are matched exactly apart from a carriage return at the line end: a trailing
    // space or a lower-case "n" makes the section count as not found. In the nested row the line
    // after the 20002 module line names the section to load, "Inner", while "Nest" is the module's
    // own name.
    const Case cases[] = {
        { "V|10\nN|Main\r\n" + body, true },
        { "V|10\nN|Main \n" + body, false },
        { "V|10\nn|Main\n" + body, false },
        // A nested section may stand after the one that uses it.
        { "V|10\nN|Main\n1\n20002|0|0|Nest\nInner\n0\nIM|0\nIS|0\nOM|0\nOS|0\n0\n0\n" + fullTail + "N|Inner\n" + body,
          true },
    };
    for (const auto& c : cases)
    {
        CompoundModule compound ("Main", 44100, nullptr, true);
        std::string err;
        auto text = c.text;
        EXPECT_EQ (compound.loadV10 (text, "Main", err), c.loads) << c.text;
        if (! c.loads)
        {
            EXPECT_EQ (err, "Could not find module [Main] in file");
            continue;
        }
        // The knob module, at the top or inside the nested compound, publishes its renamed pin.
        auto* holder = &compound;
        // In the first row the cast yields null and the knob module sits directly in compound. In
        // the nested row the checks move one level down.
        if (auto* nest = dynamic_cast<CompoundModule*> (compound.modules.at (0)))
            holder = nest;
        EXPECT_EQ (holder->modules.at (0)->monoInputs[0]->name, "Renamed");
        EXPECT_EQ (holder->monoInputs.size(), 1u);
    }
}

TEST_F (Legacy, FactoryPresetCountAndBackgroundLine)
{
    // The preset line is consumed even when it is not a valid count. "XYZ" acts like "FP|0", and
    // the line after it is still read as the background.
    for (const char* presetLine : { "FP|0", "XYZ" })
    {
        CompoundModule compound ("Pellaro", 44100, nullptr, true);
        compound.mainPageImage = "keep.png";
        // "300|400" has no third field, so the size is taken over and the image set above must
        // survive.
        auto text = oneKnob ("1", std::string ("0\n0\n") + presetLine + "\n300|400\n");
        // The builder's header "V|10" is four characters long, hence the fixed length here.
        text.replace (0, 4, "V|8");
        std::string err;
        ASSERT_TRUE (compound.loadV8 (text, "Pellaro", err)) << err;
        EXPECT_EQ (compound.bgWidth, 300) << presetLine;
        EXPECT_EQ (compound.bgHeight, 400) << presetLine;
        EXPECT_EQ (compound.mainPageImage, "keep.png") << presetLine;
    }
}

// The controller in a preset's value line is one raw byte, not digits: \x07 means controller 7.
// Channel and NRPN follow as decimal text. Version 8 takes only the controller and version 7 none
// of the three, even when the line holds them.
TEST_F (Legacy, FactoryPresetValueLines)
{
    struct Case
    {
        const char* header;
        const char* valueLine;
        int channel, controller, nrpn;
    };
    // A \x escape takes in every hex digit after it, so the byte must be followed by something
    // else, here "|" or the closing quote.
    const Case cases[] = {
        { "V|10", "Level|0.25|\x07|2|300", 2, 7, 300 },
        { "V|10", "Level|0.25|\x07|2", 2, 7, -1 },
        { "V|10", "Level|0.25|\xFF", -1, -1, -1 }, // byte 255: no controller
        { "V|8", "Level|0.25|\x07|2|300", -1, 7, -1 },
        { "V|7", "Level|0.25|\x07|2|300", -1, -1, -1 },
    };
    for (const auto& c : cases)
    {
        CompoundModule compound ("Pellaro", 44100, nullptr, true);
        // "Soft|2" announces two value lines, but "None" matches no parameter of this algorithm,
        // so just the "Level" line may yield an entry.
        auto text = oneKnob ("0.5|-1|1|0|1|Level", std::string ("0\n0\nFP|1\nSoft|2\n") + c.valueLine + "\nNone|1\n1|2|x\n");
        text.replace (0, text.find ('\n'), c.header);
        std::string err;
        ASSERT_TRUE (loadAlgorithm (compound, text, err)) << c.valueLine << ": " << err;
        ASSERT_EQ (compound.allPresets.size(), 1u);
        const auto& preset = *compound.allPresets[0];
        EXPECT_EQ (preset.name, "Soft");
        ASSERT_EQ (preset.presetParams.size(), 1u);
        const auto& entry = preset.presetParams[0];
        EXPECT_FLOAT_EQ (entry.value, 0.25f) << c.valueLine;
        EXPECT_EQ (entry.midiChannel, c.channel) << c.header << " " << c.valueLine;
        EXPECT_EQ (entry.midiController, c.controller) << c.header << " " << c.valueLine;
        EXPECT_EQ (entry.nrpn, c.nrpn) << c.header << " " << c.valueLine;
        // Width 1 shows that both value lines were consumed, the unmatched one included, and that
        // reading went on at "1|2|x".
        EXPECT_EQ (compound.bgWidth, 1) << c.header;
    }
}

TEST_F (Legacy, MalformedTextsFailWithAnErrorText)
{
    struct Case
    {
        std::string text;
        const char* errorPart;
    };
    const auto module = "9001|0|0|K\n0\nIM|0\nIS|0\nOM|0\nOS|0\n";
    // A chain of forty algorithms, each nesting the next.
    std::string chain = "V|8\n";
    // Section i names A(i+1) as its nested algorithm: Pellaro uses A1, A1 uses A2 and so on. A40
    // has no section, so the expected message also requires the depth limit to strike before that
    // name is looked up.
    for (int i = 0; i < 40; ++i)
        chain += (i == 0 ? std::string ("N|Pellaro") : "N|A" + std::to_string (i)) + "\n1\n20002|0|0|K\nA"
                 + std::to_string (i + 1) + "\n";
    // The count 2147483647 must fail just as 2 does, when the text runs out after one module. The
    // last two rows cover a cycle of one section and a cycle through a second section, B.
    const Case cases[] = {
        { chain, "is nested too deeply" },
        { "V|10\n", "Could not find module [Pellaro] in file" },
        { "V|10\nN|Pellaro\n", "ends before its modules" },
        { "V|10\nN|Pellaro\nmany\n", "has no number of modules" },
        { "V|10\nN|Pellaro\n2\n" + std::string (module), "ends inside its module list" },
        { "V|10\nN|Pellaro\n2147483647\n" + std::string (module), "ends inside its module list" },
        { "V|10\nN|Pellaro\n1\n9001|0|0\n", "malformed module line" },
        { "V|10\nN|Pellaro\n1\n9001|0|0|K\n3\n1\n", "ends inside a parameter list" },
        { "V|10\nN|Pellaro\n1\n9001|0|0|K\n0\nIM|1\n1\n", "malformed pin line" },
        { "V|10\nN|Pellaro\n1\n" + std::string (module), "ends before its mono connections" },
        { "V|10\nN|Pellaro\n1\n" + std::string (module) + "1\n0|Out|0\n", "malformed connection line" },
        { "V|10\nN|Pellaro\n1\n777777|0|0|K\n", "Unknown module id 777777" },
        { "V|10\nN|Pellaro\n1\n20002|0|0|K\nPellaro\n", "Algorithm [Pellaro] contains itself" },
        { "V|4\nN|Pellaro\n1\n20002|0|0|K\nB\nN|B\n1\n20002|0|0|K\nPellaro\n", "Algorithm [Pellaro] contains itself" },
    };
    for (const auto& c : cases)
    {
        CompoundModule compound ("Pellaro", 44100, nullptr, true);
        std::string err;
        auto text = c.text;
        EXPECT_FALSE (loadAlgorithm (compound, text, err)) << c.text;
        // Looks for a part of the message, so the wording around it may change without breaking
        // the test.
        EXPECT_NE (err.find (c.errorPart), std::string::npos) << c.text << " -> " << err;
    }
}

// A nested compound is added to its parent only once its section has loaded. The failing call for
// "Nowhere" must return null, set the error and leave the module count at 1, with no half-loaded
// module behind.
TEST_F (Legacy, AddModuleV8LoadsANestedCompoundBeforeRegisteringIt)
{
    const auto text = fixtureText ("algorithms", "nested-v10.txt");
    auto* nest = dynamic_cast<CompoundModule*> (root.addModuleV8 (CompoundModule::kModuleId, text, "Inner", error));
    ASSERT_NE (nest, nullptr) << error;
    EXPECT_EQ (root.modules, std::vector<ADspModule*> { nest });
    EXPECT_EQ (nest->modules.size(), 1u);

    EXPECT_EQ (root.addModuleV8 (CompoundModule::kModuleId, text, "Nowhere", error), nullptr);
    EXPECT_EQ (error, "Could not find module [Nowhere] in file");
    EXPECT_EQ (root.modules.size(), 1u);
    // A module that is not a compound needs no section name, so null is accepted for it.
    EXPECT_NE (dynamic_cast<KnobsModule*> (root.addModuleV8 (kKnobsId, text, nullptr, error)), nullptr);
}
} // namespace
