// The embedded algorithm text as the processor finds it: the binary resource "Pellaro_pub",
// checked byte by byte and as an XML document, without the loader.

#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The length comes from the resource table and not from a terminating zero, so a zero byte inside
// the resource would stay in the string and reach the byte checks. An unknown resource name gives
// an empty string, which SetUp rejects.
std::string embeddedText()
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("Pellaro_pub", size);
    return data != nullptr ? std::string (data, (size_t) size) : std::string();
}

// Parses the resource afresh for each test. The document owns the whole tree; root, nested and the
// pointers the helpers return only point into it and die with the fixture. The assertions in SetUp
// are fatal, so a test body runs only when both algorithm elements exist and may use them without
// a null check.
class EmbeddedAlgorithmText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        text = embeddedText();
        ASSERT_FALSE (text.empty());
        // The version line in front of the markup is not XML, so the parser gets the text from the
        // first '<' onwards.
        document = juce::parseXML (juce::String (text.substr (text.find ('<'))));
        ASSERT_NE (document, nullptr);
        root = document->getChildByName ("ALGO");
        ASSERT_NE (root, nullptr);
        // The search runs along the siblings that follow root, so the second algorithm sits beside
        // the first under the document element, not inside it.
        nested = root->getNextElementWithTagName ("ALGO");
        ASSERT_NE (nested, nullptr);
    }

    // Collects direct children only, in document order. The tests rely on that order when they
    // pick a module or parameter by its index.
    static std::vector<juce::XmlElement*> children (const juce::XmlElement* e, const char* tag)
    {
        std::vector<juce::XmlElement*> r;
        for (auto* c : e->getChildWithTagNameIterator (tag))
            r.push_back (c);
        return r;
    }

    // An element without the attribute adds an empty string and still takes its place, so
    // comparing two lists also compares their lengths and positions.
    static std::vector<juce::String> names (const std::vector<juce::XmlElement*>& elements)
    {
        std::vector<juce::String> r;
        for (auto* e : elements)
            r.push_back (e->getStringAttribute ("name"));
        return r;
    }

    // Gives the first match in document order, or null when no direct child with that tag has the
    // name.
    static juce::XmlElement* named (const juce::XmlElement* parent, const char* tag, const char* name)
    {
        for (auto* c : parent->getChildWithTagNameIterator (tag))
            if (c->getStringAttribute ("name") == name)
                return c;
        return nullptr;
    }

    std::string text;
    std::unique_ptr<juce::XmlElement> document;
    juce::XmlElement* root = nullptr;
    juce::XmlElement* nested = nullptr;
};

TEST_F (EmbeddedAlgorithmText, HasTheShippedSizeLinesAndVersionLine)
{
    EXPECT_EQ (text.size(), 188119u);
    // Together with the check of the last character this means 2381 complete lines. A conversion
    // of line ends would show in the size and in the search for carriage returns.
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 2381);
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    EXPECT_EQ (text.back(), '\n');
    EXPECT_EQ (text.substr (0, 5), "V|13\n");
    // Where char is signed, c > 0 lets only 1 to 127 pass: plain ASCII without a zero byte, which
    // would end the text early for code that reads it as a C string.
    EXPECT_TRUE (std::all_of (text.begin(), text.end(), [] (char c) { return c > 0; }));
}

TEST_F (EmbeddedAlgorithmText, HoldsTheRootAndTheMultibandAlgorithms)
{
    EXPECT_EQ (document->getTagName(), "Oru4");
    EXPECT_EQ (document->getNumChildElements(), 2);
    EXPECT_EQ (root->getStringAttribute ("name"), "Pellaro");
    // A missing attribute also reads as an empty string, so its presence is checked apart from its
    // value.
    EXPECT_TRUE (root->hasAttribute ("desc"));
    EXPECT_EQ (root->getStringAttribute ("desc"), "");
    EXPECT_EQ (nested->getStringAttribute ("name"), "Oru Classic Multiband");
    EXPECT_FALSE (nested->getStringAttribute ("desc").isEmpty());
}

TEST_F (EmbeddedAlgorithmText, RootModulesInIndexOrder)
{
    struct Row
    {
        const char* name;
        int id, x, y, params;
        std::vector<juce::String> pins;
    };
    // The order matters beyond this test, because others address these modules by position: 3 to 6
    // are the preset controller, the universe, the fade and the volume. The parameter counts add
    // up to 566, the root's share of the total in the next test.
    const std::vector<Row> expected {
        { "Audio In", 0, 89, 6410, 1, { "St In", "St Out" } },
        { "Audio Out", 1, 293, 6404, 1, { "St In", "St Out" } },
        { "X-Y Control", 11005, 168, 31, 2, {} },
        { "Preset Controller", 11001, 296, 30, 23, {} },
        { "DMX Univ", 11006, 447, 29, 518, { "In", "Out" } },
        { "Global Fade", 11002, 37, 30, 17, {} },
        { "Vol Stereo", 3, 75, 6548, 1, { "In", "Out" } },
        { "Oru Classic Multiband", 20002, 221, 6539, 3, { "St In", "St Out" } },
    };
    auto modules = children (root, "MODULE");
    // Fatal, because the loop uses the same index for both lists.
    ASSERT_EQ (modules.size(), expected.size());
    for (size_t i = 0; i < modules.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        auto* m = modules[i];
        EXPECT_EQ (m->getStringAttribute ("name"), expected[i].name);
        EXPECT_EQ (m->getIntAttribute ("id"), expected[i].id);
        EXPECT_EQ (m->getIntAttribute ("x"), expected[i].x);
        EXPECT_EQ (m->getIntAttribute ("y"), expected[i].y);
        EXPECT_EQ ((int) children (m, "PARAM").size(), expected[i].params);
        // Whatever is not a PARAM counts as a pin, so an unexpected kind of child element would
        // show up as an extra name here.
        std::vector<juce::String> pins;
        for (auto* c : m->getChildIterator())
            if (c->getTagName() != "PARAM")
            {
                pins.push_back (c->getStringAttribute ("name"));
                EXPECT_EQ (c->getStringAttribute ("visible"), "0");
            }
        EXPECT_EQ (pins, expected[i].pins);
        EXPECT_EQ (m->hasAttribute ("cmname"), expected[i].id == 20002);
    }
    EXPECT_EQ (modules[7]->getStringAttribute ("cmname"), "Oru Classic Multiband");
    EXPECT_TRUE (children (root, "MONOX").empty());
    EXPECT_TRUE (children (root, "FACT-PRESET").empty());
}

TEST_F (EmbeddedAlgorithmText, EveryParamEntryHasTheCommonAttributes)
{
    // The count proves that the loops visited entries at all: 566 in the root and 20 in the
    // multiband. With an empty list the checks inside would pass unseen.
    int count = 0;
    for (auto* algo : { root, nested })
        for (auto* m : children (algo, "MODULE"))
            for (auto* p : children (m, "PARAM"))
            {
                ++count;
                // These compare the stored text, not the number, so "1.0" in place of "1" would
                // fail.
                EXPECT_EQ (p->getStringAttribute ("smooth"), "0");
                EXPECT_EQ (p->getStringAttribute ("sfactor"), "1");
                EXPECT_EQ (p->getStringAttribute ("chaos"), "1");
                EXPECT_EQ (p->getStringAttribute ("nrpn"), "-1");
                EXPECT_FALSE (p->hasAttribute ("strval"));
            }
    EXPECT_EQ (count, 566 + 20);
}

TEST_F (EmbeddedAlgorithmText, UniverseEntriesRenameAndPresetChannels)
{
    auto params = children (children (root, "MODULE")[4], "PARAM");
    // The fixed indices and the tail range starting at 512 below depend on this size.
    ASSERT_EQ (params.size(), 518u);
    // Channel n sits at index n - 1, so index 80 further down is channel 81.
    for (int n = 1; n <= 512; ++n)
        ASSERT_EQ (params[(size_t) n - 1]->getStringAttribute ("name"), juce::String (n));
    EXPECT_EQ (params[80]->getStringAttribute ("val"), "0.001952999969944357872"); // channel 81
    EXPECT_EQ (params[95]->getStringAttribute ("val"), "0.001952999969944357872"); // channel 96
    EXPECT_EQ (params[96]->getStringAttribute ("val"), "0");
    EXPECT_EQ (params[3]->getIntAttribute ("cc"), -76);
    EXPECT_EQ (params[16]->getIntAttribute ("cc"), 5);
    // These six fill indices 512 to 517, which makes 515 "Master Speed" and 516 "MasterTempo".
    const std::vector<juce::String> tail { "Page", "DmxNextPage", "DmxPrevPage", "Master Speed", "MasterTempo", "Macros" };
    EXPECT_EQ (names ({ params.begin() + 512, params.end() }), tail);
    EXPECT_EQ (params[515]->getStringAttribute ("val"), "1.0416699647903442383");
    EXPECT_EQ (params[516]->getIntAttribute ("ch"), 1);

    auto fade = children (children (root, "MODULE")[5], "PARAM");
    EXPECT_EQ (fade[1]->getStringAttribute ("name"), "Fade In");
    EXPECT_EQ (fade[12]->getStringAttribute ("name"), "Dir");
    EXPECT_EQ (children (children (root, "MODULE")[3], "PARAM")[6]->getStringAttribute ("name"), "Next");
    EXPECT_EQ (children (children (root, "MODULE")[6], "PARAM")[0]->getStringAttribute ("val"), "9.5367431640625e-07");
}

TEST_F (EmbeddedAlgorithmText, RootLayoutSectionsListTheSameNamesInOrder)
{
    auto pub = names (children (root, "PUB-PARAM"));
    auto vis = names (children (root, "PARAMVIS"));
    auto* textView = root->getChildByName ("TEXTVIEW");
    ASSERT_NE (textView, nullptr);
    auto tv = names (children (textView, "TVPARAM"));
    // Checked before the fixed indices below are used. Channels 1 to 512 take indices 17 to 528,
    // since 17 + 511 = 528.
    ASSERT_EQ (pub.size(), 548u);
    EXPECT_EQ (vis, pub);
    EXPECT_EQ (tv, pub);
    EXPECT_EQ (pub[0], "X Value");
    EXPECT_EQ (pub[16], "OverwrtPst");
    EXPECT_EQ (pub[17], "1");
    EXPECT_EQ (pub[528], "512");
    EXPECT_EQ (pub[529], "DmxNextPage");
    EXPECT_EQ (pub.back(), "Enabled");

    auto* ch33 = named (root, "PUB-PARAM", "33");
    ASSERT_NE (ch33, nullptr);
    EXPECT_EQ (ch33->getIntAttribute ("x"), 22);
    EXPECT_EQ (ch33->getIntAttribute ("y"), 92);
    auto* ch64 = named (root, "PUB-PARAM", "64");
    // Fifteen steps of 46 from the left column at 22 give 712, the sixteenth column.
    EXPECT_EQ (ch64->getIntAttribute ("x"), 22 + 46 * 15);
    EXPECT_EQ (ch64->getIntAttribute ("y"), 286);
    auto* crossfade = named (root, "PUB-PARAM", "Crossfade");
    ASSERT_NE (crossfade, nullptr);
    EXPECT_EQ (crossfade->getIntAttribute ("x"), 693);
    EXPECT_EQ (crossfade->getIntAttribute ("y"), 176);

    EXPECT_EQ (textView->getIntAttribute ("x"), 357);
    EXPECT_EQ (textView->getStringAttribute ("gfile"), "LUMOR\\remote.png");
    auto* bg = root->getChildByName ("BG");
    ASSERT_NE (bg, nullptr);
    EXPECT_EQ (bg->getIntAttribute ("w"), 765);
    EXPECT_EQ (bg->getIntAttribute ("h"), 596);
}

TEST_F (EmbeddedAlgorithmText, MultibandAlgorithm)
{
    auto modules = children (nested, "MODULE");
    // The four limiters share one name, so only their positions, 2 to 5, tell them apart.
    const std::vector<juce::String> moduleNames { "Input", "Output", "Limiter", "Limiter", "Limiter", "Limiter", "3-way", "Mixer" };
    EXPECT_EQ (names (modules), moduleNames);
    // The id repeats for modules of the same name and so cannot serve as a key for one of them.
    const std::vector<int> ids { 0, 1, 10, 10, 10, 10, 39, 30 };
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (modules[i]->getIntAttribute ("id"), ids[i]);
    EXPECT_EQ (names (children (modules[6], "OS")), (std::vector<juce::String> { "Out L", "Out M", "Out H" }));
    EXPECT_EQ (names (children (modules[7], "IS")), (std::vector<juce::String> { "In 1", "In 2", "In 3" }));

    auto connections = children (nested, "STEREOX");
    ASSERT_EQ (connections.size(), 9u);
    // Read as positions in the module list above, 7 is the mixer and 5 the last of the limiters.
    EXPECT_EQ (connections.back()->getIntAttribute ("src"), 7);
    EXPECT_EQ (connections.back()->getIntAttribute ("dest"), 5);

    auto presets = children (nested, "FACT-PRESET");
    EXPECT_EQ (names (presets), (std::vector<juce::String> { "Reset", "3dB boost", "Mid boost", "Loudness", "12dB boost" }));
    // With the same eight names in the same order in each preset, index 5 below is "Low".
    for (auto* p : presets)
        EXPECT_EQ (names (children (p, "FP-PARAM")),
                   (std::vector<juce::String> { "Ceiling", "F1", "F2", "Release", "Attack", "Low", "Mid", "High" }));
    EXPECT_EQ (children (presets[4], "FP-PARAM")[5]->getStringAttribute ("val"), "12.0149993896484375");

    auto* textView = nested->getChildByName ("TEXTVIEW");
    ASSERT_NE (textView, nullptr);
    EXPECT_EQ (textView->getStringAttribute ("visible"), "0");
    EXPECT_EQ (names (children (nested, "PUB-PARAM")), (std::vector<juce::String> { "Ceiling", "F1", "F2" }));
}
} // namespace
