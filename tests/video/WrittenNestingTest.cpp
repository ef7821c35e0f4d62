// What the program writes nests far below the depth its readers keep to, and reads back through
// them: a preset whose universe data holds a scene of every kind of shape with all its modifiers,
// and the bank file beside it.
#include "framework/files/BoundedRead.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/presets/PresetFile.h"
#include "framework/files/SafeFiles.h"
#include "framework/text/WrappedXml.h"
#include "framework/text/XmlNesting.h"
#include "support/PresetFakes.h"
#include "tests/video/EffectsRig.h"

#include <gtest/gtest.h>

namespace
{
// A scene of every kind of shape the editor adds, each written as the shape writes itself (with
// its colour, rotator, scroller and trails).
juce::String sceneOfEveryKind()
{
    juce::String scene ("<SpaceFx fxEnabled=\"1\">");
    for (auto* tag : { "FxCircle", "FxRect", "FxText", "FxMask", "FxStar", "FxStarField", "FxImage" })
        if (auto shape = createShapeFromXml (juce::XmlElement (tag)))
            scene << shape->toXml()->toString (juce::XmlElement::TextFormat().withoutHeader());
    return scene + "</SpaceFx>";
}
} // namespace

TEST (WrittenNesting, APresetWithAFullSceneAndItsBankFileNestFarBelowTheBoundAndReadBack)
{
    EffectsRig rig;
    rig.load (sceneOfEveryKind().toRawUTF8(), 0.0f);
    TempFolder show;
    auto& root = rig.clock.root;
    root.presetsFolder = show.path();
    const auto bankFolder = show.dir.getChildFile ("Bank");
    ASSERT_TRUE (bankFolder.createDirectory());
    const auto file = bankFolder.getChildFile ("Full.prt");
    // As a preset save writes it: the values and every module's data (here the universe's).
    auto element = makePresetElement ({ "Pellaro", 2, 3, 1, "Full", "Pellaro" }, { CmPresetParam ("Level", 0.5f, -1, -1, -1) });
    rig.universe->getCustomData (element.get());
    const auto bytes = xmlPresetChunk (*element);
    ASSERT_TRUE (writeFileAtomically (file, bytes.getData(), bytes.getSize()));
    CmPreset preset ("Full");
    CmPresetBank bank;
    bank.name = "Bank";
    bank.folder = bankFolder.getFullPathName().toStdString();
    bank.add (&preset);
    ASSERT_TRUE (bank.saveConfigFile());
    bank.bankPresets.clear();

    const auto written = file.loadFileAsString();
    const auto presetDepth = xmlNestingDepth (written);
    const auto bankDepth = xmlNestingDepth (bankFolder.getChildFile ("bank.xml").loadFileAsString());
    RecordProperty ("presetDepth", (int) presetDepth);
    RecordProperty ("bankDepth", (int) bankDepth);
    EXPECT_GE (presetDepth, 5u) << "the preset, its universe data, the scene, a shape and its modifiers";
    EXPECT_LE (presetDepth, kMaxXmlNesting / 16);
    EXPECT_LE (bankDepth, kMaxXmlNesting / 16);

    CmPreset* read = nullptr;
    ASSERT_TRUE (root.createPreset (file.getFullPathName().toStdString(), read));
    const std::unique_ptr<CmPreset> readBack (read);
    const auto data = parseXmlText (juce::String::fromUTF8 (readBack->customData.c_str()));
    ASSERT_NE (data, nullptr);
    const auto* universe = data->getChildByName ("DmxUniverse");
    ASSERT_NE (universe, nullptr);
    const auto* scene = universe->getChildByName ("SpaceFx");
    ASSERT_NE (scene, nullptr);
    EXPECT_EQ (scene->getNumChildElements(), 7);

    auto bankRead = readBoundedFile (bankFolder.getChildFile ("bank.xml"), file_kinds::bankFile);
    refuseIfUnreadableXml (bankRead, bankFolder.getChildFile ("bank.xml"), file_kinds::bankFile, XmlForm::wrapped);
    ASSERT_TRUE (bankRead.ok()) << bankRead.message;
    const auto contents = readBankFileText (bankRead.text());
    ASSERT_EQ (contents.presetOrder.size(), 1u);
    EXPECT_EQ (contents.presetOrder[0].name, "Full");
}
