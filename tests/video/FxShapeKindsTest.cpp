/*
 * Takes text, mask, star and star field shapes through a whole scene: dress fills in their
 * attributes, each shape becomes a child of one element, and that element is turned into text,
 * parsed and read back child by child. Both the trees and the running oscillator state are
 * compared, since a correct tree does not prove that the loader applied it.
 */
#include "tests/video/EffectFixtures.h"
#include "video/FxMask.h"
#include "video/FxSceneFormat.h"
#include "video/FxStar.h"
#include "video/FxStarField.h"
#include "video/FxText.h"

#include <gtest/gtest.h>

namespace
{
// Sets every property of a shape and its modifiers to a value of its own, with a trigger on some
// and an oscillator on others.
void dress (FxShape& s, float seed)
{
    // Counts on across the shape and its modifiers, so properties at the same place in different
    // trackers get different values.
    int k = 0;
    for (FxAudioTracker* t : std::initializer_list<FxAudioTracker*> { &s, &s.colour, &s.rotator, &s.scroller, &s.trails })
        for (const auto& p : t->properties())
        {
            ++k;
            // The fraction of seed * k lies in 0..1 and is stretched over the property's range.
            // With seed 0.48 and k = 3, 1.44 leaves 0.44, which is 0.44 of the way from minimum to
            // maximum.
            p->setValue (p->minimum + (p->maximum - p->minimum) * std::fmod (seed * (float) k, 1.0f));
            if (k % 3 == 0)
            {
                // Goes through p->tracker because the property may belong to a modifier, whose
                // attributes are in a tree of its own. The types run through 1 to 4: k = 3 gives
                // 4, k = 6 gives 3.
                p->tracker->tree.setProperty (p->attributeName (FxProperty::saType), k % 4 + 1, nullptr);
                p->tracker->tree.setProperty (p->attributeName (FxProperty::saLevel), 0.25, nullptr);
            }
            // Where k is a multiple of 12, a property gets both a trigger and an oscillator.
            if (k % 4 == 0)
            {
                p->setOscType (k % 5 + 1);
                p->setOscSpeed ((float) (k % 21));
                p->setOscPhase (0.125f);
            }
        }
    s.setPosition ({ 0.1f * seed, 0.2f, 0.3f, 0.4f });
    s.setName ("Shape " + juce::String (seed));
}
} // namespace

TEST (EffectSceneFormat, EveryNewKindWrittenAndReadBackInOrder)
{
    EffectClock clock;
    std::vector<std::unique_ptr<FxShape>> scene;
    scene.push_back (std::make_unique<FxText>());
    scene.push_back (std::make_unique<FxMask>());
    scene.push_back (std::make_unique<FxStar>());
    scene.push_back (std::make_unique<FxStarField>());
    float seed = 0.37f;
    for (auto& s : scene)
        dress (*s, seed += 0.11f);
    auto& text = dynamic_cast<FxText&> (*scene[0]);
    // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
    // and the "e" is one.
    text.setText (juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e & <Tsch\xc3\xbcss>"));
    text.setFontName ("DejaVu Serif");

    juce::XmlElement written ("SpaceFx");
    // addChildElement takes ownership, so the pointer is released to it and the parent deletes the
    // child.
    for (auto& s : scene)
        written.addChildElement (s->toXml().release());
    const auto parsed = juce::parseXML (written.toString());
    ASSERT_NE (parsed, nullptr);
    const std::vector<juce::String> tags { "FxText", "FxMask", "FxStar", "FxStarField" };
    ASSERT_EQ (parsed->getNumChildElements(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const auto* e = parsed->getChildElement (i);
        EXPECT_EQ (e->getTagName(), tags[(size_t) i]);
        auto read = createShapeFromXml (*e);
        ASSERT_NE (read, nullptr) << tags[(size_t) i];
        EXPECT_TRUE (read->tree.isEquivalentTo (scene[(size_t) i]->tree)) << tags[(size_t) i];
        EXPECT_EQ (read->shapeType, scene[(size_t) i]->shapeType);
        EXPECT_EQ (read->name, scene[(size_t) i]->name);
        for (size_t p = 0; p < read->properties().size(); ++p)
        {
            const auto& a = *read->properties()[p];
            const auto& b = *scene[(size_t) i]->properties()[p];
            // Wave shape and speed index are worked out from the attributes, so equality shows
            // that loading set up the oscillator too.
            EXPECT_EQ (a.mod.waveShape, b.mod.waveShape) << a.id;
            EXPECT_EQ (a.mod.speedIndex, b.mod.speedIndex) << a.id;
            // Nothing has ticked since the shapes were dressed, so the values can be compared
            // exactly.
            EXPECT_EQ (a.getValueWithMods(), b.getValueWithMods()) << a.id;
        }
    }
    auto readText = createShapeFromXml (*parsed->getChildElement (0));
    EXPECT_EQ (dynamic_cast<FxText&> (*readText).getText(), text.getText());
    EXPECT_EQ (dynamic_cast<FxText&> (*readText).getFontName(), "DejaVu Serif");

    // Kinds, names and defaults of new shapes.
    EXPECT_EQ (FxText().shapeType, fxShapeText);
    EXPECT_EQ (FxMask().name, "Mask");
    EXPECT_EQ (FxStar().shapeType, fxShapeStar);
    EXPECT_EQ (FxStarField().name, "Starfield");
}
