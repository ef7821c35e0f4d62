/*
 * Checks that FxVideo shapes act as markers for the universe's projectedArea. A marker takes the
 * area when it is made, and moving it writes the area back and asks for a save. Loading a scene
 * adds a marker and writing one leaves markers out, so the area is kept in the universe and not in
 * the scene. The last test sends a preset through two universes to show that the other shapes
 * survive in order.
 */
#include "tests/video/EffectsRig.h"
#include "video/FxVideo.h"

#include <gtest/gtest.h>

TEST (ProjectedArea, MarkerFollowsAndMovesTheUniversesArea)
{
    EffectsRig rig;
    auto& u = *rig.universe;
    // Left, top, width and height as fractions of the video image; index 2 matches the tree's w.
    const float area[4] = { 0.1f, 0.2f, 0.5f, 0.4f };
    std::copy (std::begin (area), std::end (area), u.projectedArea);

    FxVideo marker (&rig.engine);
    EXPECT_TRUE (std::equal (std::begin (area), std::end (area), marker.area));
    EXPECT_EQ ((double) marker.tree["w"], (double) 0.5f);
    EXPECT_FALSE (u.saveRequested.load()) << "taking the area changes nothing";

    marker.setPosition ({ 0.25f, 0.25f, 0.5f, 0.5f });
    const float moved[4] = { 0.25f, 0.25f, 0.5f, 0.5f };
    EXPECT_TRUE (std::equal (std::begin (moved), std::end (moved), u.projectedArea));
    // exchange also clears the flag, so the check below sees only what the next step asks for.
    EXPECT_TRUE (u.saveRequested.exchange (false));

    // 0.5 is exact both as float and as double, so it equals the value in the tree and no change
    // is reported.
    marker.tree.setProperty ("w", 0.5, nullptr);
    EXPECT_FALSE (u.saveRequested.load()) << "the same width again";
}

TEST (ProjectedArea, MarkerWithoutUniverseKeepsItsOwnArea)
{
    EffectsRig rig;
    // Must come before the marker is made, so that it finds no universe to take an area from.
    rig.universe.reset();
    FxVideo marker (&rig.engine);
    const float whole[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
    EXPECT_TRUE (std::equal (std::begin (whole), std::end (whole), marker.area));
    EXPECT_EQ (marker.tree["x"], FxVideo().tree["x"]) << "its tree as every shape starts";
    // With no universe to write to, even a move leaves area at the whole image.
    marker.setPosition ({ 0.5f, 0.5f, 0.1f, 0.1f });
    EXPECT_TRUE (std::equal (std::begin (whole), std::end (whole), marker.area));
}

TEST (ProjectedArea, MarkersAreNeitherDrawnNorSavedAndAStoredOneAddsASecond)
{
    EffectsRig rig;
    // Differs from the stored w of 1, so the check below can tell which of the two a marker took.
    rig.universe->projectedArea[2] = 0.5f;
    rig.load (R"(<SpaceFx><FxVideo x="0" y="0" w="1" h="1"/><FxRect/></SpaceFx>)", 0.0f);
    const auto& shapes = rig.engine.scene->shapes;
    // The stored marker, the rectangle and the marker that loading adds.
    ASSERT_EQ (shapes.size(), 3u);
    int markers = 0;
    for (auto& s : shapes)
        if (auto* m = dynamic_cast<FxVideo*> (s.get()))
        {
            ++markers;
            EXPECT_EQ (m->area[2], 0.5f) << "the universe's area, not the stored one";
        }
    EXPECT_EQ (markers, 2);

    juce::XmlElement parent ("DmxUniverse");
    rig.engine.writeScene (parent);
    const auto* saved = parent.getChildByName ("SpaceFx");
    ASSERT_NE (saved, nullptr);
    ASSERT_EQ (saved->getNumChildElements(), 1);
    EXPECT_EQ (saved->getChildElement (0)->getTagName(), "FxRect");
}

TEST (ProjectedArea, PresetThroughTheUniverseKeepsEveryShapeInOrder)
{
    EffectsRig rig;
    rig.universe->setCustomData (juce::parseXML (R"(<HarnwickPreset><DmxUniverse><spacefx fxEnabled="1">
        <FxStar npoints="5" name="Gold"><FxColour col1h="0.1"/></FxStar>
        <FxCircle name="Moon" size="0.5"/>
        <FxCompoundShape name="Group"><FxRect w="0.5"/></FxCompoundShape>
        <Unknown/>
        <FxVPX path="clip.webm"/>
        <FxRect name="Bar" width="0.25"/>
        <FxText text="Hello"/>
      </spacefx></DmxUniverse></HarnwickPreset>)").get());
    const juce::StringArray expected { "FxStar", "FxCircle", "FxCompoundShape", "FxVPX", "FxRect", "FxText" };
    // Unknown is dropped, and the marker added on loading comes last. It isn't in expected because
    // it isn't written.
    EXPECT_EQ (tagsOf (*rig.engine.scene), juce::StringArray ({ "FxStar", "FxCircle", "FxCompoundShape", "FxVPX",
                                                                "FxRect", "FxText", "FxVideo" }));

    juce::XmlElement first ("HarnwickPreset");
    rig.universe->getCustomData (&first);
    // Read from the lower-case spacefx, the scene is written as SpaceFx. The pointer leads into
    // first, which has to outlive it.
    const auto* scene = first.getChildByName ("DmxUniverse")->getChildByName ("SpaceFx");
    ASSERT_NE (scene, nullptr);
    juce::StringArray written;
    for (const auto* c : scene->getChildIterator())
        written.add (c->getTagName());
    EXPECT_EQ (written, expected);
    EXPECT_EQ (scene->getChildElement (0)->getStringAttribute ("npoints"), "5");
    EXPECT_EQ (scene->getChildElement (0)->getChildByName ("FxColour")->getStringAttribute ("col1h"), "0.1");
    EXPECT_EQ (scene->getChildElement (2)->getChildByName ("FxRect")->getStringAttribute ("w"), "0.5");
    EXPECT_EQ (scene->getChildElement (3)->getStringAttribute ("path"), "clip.webm");

    EffectsRig other;
    other.universe->setCustomData (&first);
    juce::XmlElement second ("HarnwickPreset");
    other.universe->getCustomData (&second);
    // With false the order of attributes counts too, so the second trip must give the same XML as
    // the first.
    EXPECT_TRUE (second.getChildByName ("DmxUniverse")->getChildByName ("SpaceFx")->isEquivalentTo (scene, false));
}
