/*
 * Saves presets to files and host chunks, reads them back and checks exact bytes, parsed fields
 * and refusals. A fixture builds a root module with a host module below it and a temporary folder;
 * a second fixture adds parameters whose values strain the writer. Tests give the host its
 * parameters, save through the root, then look at both the file and the preset object, because a
 * save reloads that object from what was written. Further tests feed stored or inline texts to the
 * readers, covering the XML layout, two older line layouts, damaged input and the rule for
 * accepting an algorithm name.
 */
#include "framework/presets/PresetFile.h"
#include "support/DecimalCommaLocale.h"
#include "support/Fixtures.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <optional>

namespace
{
// Compares files byte for byte, so line ends, padding and zero bytes count. The result of the load
// is dropped, and a file that can't be read gives an empty block.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

// The root as the processor sets it up, with a show folder to save into.
struct PresetFileFixture : ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so a test may change the root, such as its
    // algorithm version, without affecting the next one.
    PresetFileFixture()
    {
        root.product = "Pellaro";
        root.versionMajor = 2;
        root.versionMinor = 3;
        root.versionPatch = 1;
        root.presetsFolder = show.path();
        show.dir.getChildFile ("Bank").createDirectory();
    }

    // Must stay declared before host: members are initialised in declaration order, and host is
    // built from the address of root.
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    TempFolder show;
    PresetHostModule* host = new PresetHostModule (&root);
};

// The graph of the golden file: values that test the number format, a zero left out, MIDI fields,
// a text parameter and custom data with a non-ASCII character.
struct GoldenGraph : PresetFileFixture
{
    // The order of the calls matters: the tests find parameters by index, and the saved file
    // follows the same order.
    GoldenGraph()
    {
        host->add ("Crossfade", 0, 30, 2.5f);
        host->add ("MasterTempo", 60, 300, 128)->setMidiCC (1, 7);
        host->add ("Zero", 0, 1, 0);
        host->add ("Fine", 0, 2, 1.0416667f);
        auto* tiny = host->add ("Tiny", 0, 1, 1e-6f);
        tiny->setMidiNRPN (2, 300);
        host->addText ("Label", "some text");
        host->customValue = juce::String::fromUTF8 ("\xc3\xa9");
    }
};
} // namespace

TEST_F (GoldenGraph, SavedPresetMatchesGoldenBytesAndReadsBack)
{
    // The name mixes a two-byte UTF-8 character with characters that XML must escape, so a wrong
    // escape shows up both in the bytes and in the name read back.
    CmPreset preset (std::string ("Caf\xc3\xa9 <&> \"q\" ^`"));
    preset.algorithmName = "Pellaro";
    preset.bankName = "Bank";
    const auto path = show.path ("Bank/Intro.prt");
    ASSERT_TRUE (root.savePreset (&preset, path));

    EXPECT_EQ (bytesOf (juce::File (path)), bytesOf (fixtureFolder ("presets").getChildFile ("golden-intro.prt")));

    // The preset now holds what the file holds: live values, no text entries, the whole document.
    EXPECT_EQ (preset.name, "Caf\xc3\xa9 <&> \"q\" ^`");
    EXPECT_EQ (preset.bankName, "Bank");
    EXPECT_TRUE (preset.textParams.empty());
    // rfind with position 0 can match only at the start, so this is a prefix test: the custom data
    // must begin with the XML declaration, a blank line and the root element.
    EXPECT_EQ (preset.customData.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<HarnwickPreset", 0), 0u);
    // Five numeric parameters were added, but "Zero" is left out of the file. The entries are
    // therefore Crossfade 0, MasterTempo 1, Fine 2 and Tiny 3, which the indices below rely on.
    ASSERT_EQ (preset.presetParams.size(), 4u);
    const auto& tempo = preset.presetParams[1];
    EXPECT_EQ (tempo.name, "MasterTempo");
    EXPECT_FLOAT_EQ (tempo.value, 128.0f);
    EXPECT_EQ (tempo.midiChannel, 1);
    EXPECT_EQ (tempo.midiController, 7);
    EXPECT_EQ (preset.presetParams[3].nrpn, 300);
    // Compared with a tolerance, unlike the tempo, because the value passes through decimal text
    // that need not carry every digit of the float.
    EXPECT_NEAR (preset.presetParams[2].value, 1.0416667f, 1e-5f);

    // Applying the saved preset hands the modules the document element.
    root.doLoadPreset (&preset);
    EXPECT_EQ (host->receivedTag, "HarnwickPreset");
    EXPECT_EQ (host->receivedValue, juce::String::fromUTF8 ("\xc3\xa9"));
}

TEST_F (GoldenGraph, HostStateChunkIsTheSnapshotInTheXmlLayout)
{
    std::unique_ptr<CmPreset> snapshot (root.getCurrentPreset());
    EXPECT_EQ (snapshot->name, "Current Preset");
    EXPECT_EQ (snapshot->algorithmName, "Pellaro");
    ASSERT_EQ (snapshot->textParams.size(), 1u);
    EXPECT_EQ (snapshot->textParams[0].text, "some text");
    EXPECT_EQ (snapshot->presetParams.size(), 5u); // the zero is kept in a snapshot
    // A snapshot's custom data is the bare element without an XML declaration, and the character
    // U+00E9 appears as the numeric reference 233, which keeps the text plain ASCII.
    EXPECT_EQ (snapshot->customData, "<HarnwickPreset>\r\n  <FakeData v=\"&#233;\"/>\r\n</HarnwickPreset>\r\n");

    char* chunk = nullptr;
    unsigned length = 0;
    root.presetToChunkV4 (snapshot.get(), chunk, length);
    // The chunk comes back through the out parameters as an array the caller must free, hence the
    // array form of unique_ptr.
    std::unique_ptr<char[]> owned (chunk);
    ASSERT_GT (length, 1u);
    // The length counts the closing zero byte, so the text is one shorter; the search below makes
    // sure no other zero byte cuts it short.
    EXPECT_EQ (chunk[length - 1], '\0');
    const std::string text (chunk, length - 1);
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_NE (text.find ("name=\"Current Preset\" algoname=\"Pellaro\">"), std::string::npos);
    // The snapshot still held "Zero", so it is the writing of the XML that drops parameters at
    // zero.
    EXPECT_EQ (text.find ("nm=\"Zero\""), std::string::npos);
}

// Crossfade is the exception to leaving zeros out: it is written even at 0, and the reader appends
// it with value 0 and no MIDI assignment when the text has none.
TEST_F (PresetFileFixture, CrossfadeIsWrittenAtZeroAndAddedWhenMissing)
{
    host->add ("Crossfade", 0, 30, 0);
    CmPreset preset ("P");
    preset.algorithmName = "Pellaro";
    ASSERT_TRUE (root.savePreset (&preset, show.path ("Bank/P.prt")));
    const auto text = juce::File (show.path ("Bank/P.prt")).loadFileAsString();
    EXPECT_TRUE (text.contains ("<Param nm=\"Crossfade\" v=\"0\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>"));

    std::unique_ptr<CmPreset> read (readPresetText ("<HarnwickPreset name=\"N\" algoname=\"Pellaro\"/>", 13));
    ASSERT_EQ (read->presetParams.size(), 1u);
    const auto& c = read->presetParams[0];
    EXPECT_EQ (c.name, "Crossfade");
    EXPECT_EQ (c.value, 0.0f);
    EXPECT_EQ (c.midiChannel, -1);
    EXPECT_EQ (c.midiController, -1);
    EXPECT_EQ (c.nrpn, -1);
}

// Each reader layout and the acceptance rule, through the compound's file reader.
TEST_F (PresetFileFixture, ReaderLayoutsAndAcceptance)
{
    const auto dir = fixtureFolder ("presets").getChildFile ("readers");
    // createPreset runs in its own statement because it fills p; as arguments of one call, the
    // pointer might be wrapped before it was set. The unique_ptr then owns whatever came back.
    const auto read = [&] (const char* file) {
        CmPreset* p = nullptr;
        const bool ok = root.createPreset (dir.getChildFile (file).getFullPathName().toStdString(), p);
        return std::make_pair (ok, std::unique_ptr<CmPreset> (p));
    };

    auto [lineOk, line] = read ("line-layout.prt");
    ASSERT_TRUE (lineOk);
    ASSERT_EQ (line->presetParams.size(), 2u);
    EXPECT_EQ (line->presetParams[0].name, "Crossfade");
    EXPECT_FLOAT_EQ (line->presetParams[0].value, 1.5f);
    EXPECT_EQ (line->presetParams[1].name, "Grand Master");
    EXPECT_EQ (line->presetParams[1].midiController, 65);
    // A line layout has one MIDI field for each parameter, the controller, so the channel stays at
    // -1.
    EXPECT_EQ (line->presetParams[1].midiChannel, -1);
    EXPECT_EQ (line->algorithmName, "Pellaro");
    EXPECT_EQ (line->name, "Current");

    auto [oldOk, old] = read ("lumor-mixed-case.prt");
    ASSERT_TRUE (oldOk);
    EXPECT_EQ (old->name, "Old");
    ASSERT_EQ (old->presetParams.size(), 2u); // "Broken" lacks nrpn, the third lacks nm
    EXPECT_EQ (old->presetParams[0].name, "Dimmer");
    EXPECT_FLOAT_EQ (old->presetParams[0].value, 0.75f);
    EXPECT_EQ (old->presetParams[0].midiController, 12);
    EXPECT_EQ (old->presetParams[0].midiChannel, 3);
    EXPECT_EQ (old->presetParams[1].name, "Crossfade");

    for (const char* refused : { "other-algorithm.prt", "wrong-root-tag.prt", "leading-zero.prt", "too-short.prt", "missing.prt" })
    {
        auto [ok, p] = read (refused);
        EXPECT_FALSE (ok) << refused;
        EXPECT_EQ (p, nullptr) << refused;
    }
    CmPreset* p = nullptr;
    EXPECT_FALSE (root.createPreset (dir.getFullPathName().toStdString(), p)); // a folder
}

TEST (PresetFile, LineLayoutStopsAtTheEndOfTheText)
{
    const auto text = fixtureFolder ("presets").getChildFile ("readers/line-layout-crlf.prt").loadFileAsString().toStdString();
    // Starts non-empty, so the check for an empty error further down can pass only if a reader has
    // cleared it.
    std::string error = "x";
    std::unique_ptr<CmPreset> p (readLineLayout (text, (unsigned) text.size(), error));
    ASSERT_EQ (p->presetParams.size(), 1u); // the count says 7
    EXPECT_EQ (p->presetParams[0].name, "Dimmer");
    // The controller is stored as a single character whose code is the number: 'B' stands for 66.
    EXPECT_EQ (p->presetParams[0].midiController, 'B');
    EXPECT_TRUE (p->algorithmName.empty());

    // The count promises one parameter, but the text ends within its name. The unfinished entry is
    // dropped without an error.
    std::unique_ptr<CmPreset> shortOne (CompoundModule::chunkToPresetV2 ("1\nA", 3, error));
    EXPECT_TRUE (error.empty());
    EXPECT_TRUE (shortOne->presetParams.empty());
}

// Damaged files read promptly: no hang on a processing instruction before text, no expansion of a
// document type's entities, no number that is not finite, no overflow; and the same where the C
// library's decimal point is a comma.
TEST (PresetFile, DamagedTextsReadPromptlyWithFiniteNumbers)
{
    // Puts one value text into v and the same integer text into cc, nrpn and ch, so a single row
    // covers all the integer fields.
    const auto xml = [] (const char* value, const char* ints = "-1") {
        return juce::String ("<HarnwickPreset name=\"P\" algoname=\"Pellaro\"><Params><Param nm=\"A\" v=\"") + value
               + "\" cc=\"" + ints + "\" nrpn=\"" + ints + "\" ch=\"" + ints + "\"/></Params></HarnwickPreset>";
    };
    // Values that are not finite, or whose exponent is absurd, read as 0, while 3.5e39, just
    // beyond the float range, is held at FLT_MAX. The integer rows match keeping the low eight
    // bits: -2147483648 ends in 00 and gives 0, 99999999999 ends in FF and gives -1.
    const struct
    {
        juce::String text;
        float value;
        int8_t ints;
    } cases[] = {
        { xml ("2.5"), 2.5f, -1 },
        { xml ("nan"), 0.0f, -1 },
        { xml ("-inf"), 0.0f, -1 },
        { xml ("1e99999999999"), 0.0f, -1 },
        { xml ("3.5e39"), FLT_MAX, -1 },
        { xml ("0.5", "-2147483648"), 0.5f, 0 },
        { xml ("0.5", "99999999999"), 0.5f, -1 },
        { "<HarnwickPreset algoname=\"Pellaro\"><?pi?>text<Params><Param nm=\"A\" v=\"1\" cc=\"1\" nrpn=\"1\" "
          "ch=\"1\"/></Params></HarnwickPreset>", 1.0f, 1 },
    };
    for (const bool comma : { false, true })
    {
        // Lives for one pass of the loop. Where no such locale can be activated, the break skips
        // only the comma pass, and the entity check after the loop still runs.
        std::optional<DecimalCommaLocale> locale;
        if (comma && ! locale.emplace().active())
            break;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            std::unique_ptr<CmPreset> p (readPresetText (c.text, 13));
            EXPECT_EQ (p->algorithmName, "Pellaro");
            // Found by name rather than by index, since the reader may add a Crossfade entry of
            // its own.
            const auto* a = p->findParam ("A");
            ASSERT_NE (a, nullptr);
            EXPECT_EQ (a->value, c.value);
            EXPECT_EQ (a->midiController, c.ints);
        }
        // Two entries of name, value and controller character follow the count, then the algorithm
        // name. The "nan" must become 0 without disturbing the lines after it.
        const std::string lines = "2\nA\n1.5\nB\nB\nnan\nC\nPellaro\n";
        std::string error;
        std::unique_ptr<CmPreset> line (readLineLayout (lines, (unsigned) lines.size(), error));
        ASSERT_EQ (line->presetParams.size(), 2u);
        EXPECT_EQ (line->presetParams[0].value, 1.5f);
        EXPECT_EQ (line->presetParams[1].value, 0.0f);
    }

    // Entities of a document type could expand without bound: such a text is not a preset document.
    const juce::String laughs = R"(<!DOCTYPE p [<!ENTITY a "xxxxxxxxxx"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
        <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
        <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">]>
        <HarnwickPreset name="&f;&f;&f;&f;&f;" algoname="Pellaro"/>)";
    // Each entity holds ten of the one before: a is 10 characters, f is 1,000,000, and five of f
    // would make a name of 5,000,000. The reader still returns a preset, but with a name under 100
    // characters and an algorithm that is refused.
    std::unique_ptr<CmPreset> expanded (readPresetText (laughs, 13));
    EXPECT_FALSE (presetAccepted (expanded->algorithmName, "Pellaro"));
    EXPECT_TRUE (expanded->name.size() < 100);
}

TEST (PresetFile, AcceptanceRule)
{
    EXPECT_TRUE (presetAccepted ("Pellaro", "Pellaro"));
    // The LUMOR names are accepted for Pellaro alone, either bare or with a second word; otherwise
    // the names must match exactly, including case.
    EXPECT_TRUE (presetAccepted ("LUMOR", "Pellaro"));
    EXPECT_TRUE (presetAccepted ("LUMOR Zirconel", "Pellaro"));
    EXPECT_TRUE (presetAccepted ("Reverb", "Reverb"));
    EXPECT_FALSE (presetAccepted ("LUMOR", "Reverb"));
    EXPECT_FALSE (presetAccepted ("", "Pellaro"));
    EXPECT_FALSE (presetAccepted ("pellaro", "Pellaro"));
}

TEST_F (PresetFileFixture, OlderAlgorithmVersionsWriteTheLineLayouts)
{
    host->add ("Crossfade", 0, 30, 1.5f);
    CmPreset preset ("P");
    preset.algorithmName = "Pellaro";
    // Controller 65 is set only here, not on the host's parameter, so the 'A' in the file shows
    // that the line layout writes the preset's own entries.
    preset.addCmPresetParam ("Crossfade", 1.5f, -1, 65, -1);

    // Selects the layout savePreset writes, so it has to be set before each save that needs
    // another one.
    root.algorithmVersion = 10;
    const auto path = show.path ("Bank/P.prt");
    ASSERT_TRUE (root.savePreset (&preset, path));
    const auto bytes = bytesOf (juce::File (path));
    ASSERT_EQ (bytes.getSize(), 5000u);
    // Building the string from a bare pointer stops at the first zero byte, so this compares the
    // text alone and leaves out the rest of the 5000-byte block.
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData())), "1\nCrossfade\n1.5\nA\nPellaro\n");
    ASSERT_EQ (preset.presetParams.size(), 1u); // reloaded from the file, which keeps no name
    EXPECT_EQ (preset.presetParams[0].midiController, 65);
    EXPECT_EQ (preset.name, "Current");

    // The headed layout begins with four zero bytes, so its text reads as empty and is refused.
    root.algorithmVersion = 11;
    // The save before this one reloaded the preset and replaced its name "P", which is why the
    // headed text below contains "Current".
    ASSERT_TRUE (root.savePreset (&preset, path));
    const auto headed = bytesOf (juce::File (path));
    // The explicit length keeps the leading zero bytes, at which a plain C string would end. The
    // literal is split because "\0" directly followed by "1" would be read as one octal escape.
    const std::string expected ("\0\0\0\0" "1\nCrossfade\n1.5\nA\nCurrent\nPellaro\n\n", 39);
    EXPECT_EQ (std::string (static_cast<const char*> (headed.getData()), headed.getSize()), expected + std::string (1, '\0'));
    CmPreset* read = nullptr;
    EXPECT_FALSE (root.createPreset (path, read));

    // A line layout longer than its block is not written at all.
    root.algorithmVersion = 10;
    CmPreset big ("Big");
    big.algorithmName = "Pellaro";
    for (int i = 0; i < 600; ++i)
        big.addCmPresetParam ("Parameter " + std::to_string (i), 1.0f, -1, 1, -1);
    // An entry takes at least 16 bytes, such as "Parameter 0", "1" and the controller character
    // with their line ends, so 600 entries need over 9600 bytes against a block of 5000.
    EXPECT_FALSE (root.savePreset (&big, path));
    // A refused save must leave the earlier file as it was, here the headed one.
    EXPECT_EQ (bytesOf (juce::File (path)), headed);
}
