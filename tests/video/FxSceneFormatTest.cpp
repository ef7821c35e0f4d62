/*
 * Writes circles to XML, reads them back and compares the two, then feeds the reader elements that
 * are incomplete, misspelt or full of text that is no number. createShapeFromXml picks the kind
 * from the tag and returns null for a tag it does not build; otherwise attributes go into the
 * shape's tree and from there into its properties and oscillators. The rule running through the
 * tests is that the text survives as written while the value used for drawing is brought into
 * range.
 */
#include "tests/video/EffectFixtures.h"
#include "video/FxCircle.h"
#include "video/FxSceneFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    // juce::parseXML returns null for malformed text and callers dereference the result at once,
    // so the text passed in must be well formed. The element lives until the end of the caller's
    // full expression, long enough for createShapeFromXml to read it.
    return juce::parseXML (juce::String (text));
}

std::vector<juce::String> attributeNames (const juce::XmlElement& e)
{
    std::vector<juce::String> names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.push_back (e.getAttributeName (i));
    return names;
}

// A circle with a trigger, oscillators on a shape and a modifier property, and a name.
std::unique_ptr<FxCircle> dressedCircle()
{
    auto c = std::make_unique<FxCircle>();
    c->setPosition ({ 0.2f, 0.3f, 0.4f, 0.5f });
    c->size->setValue (1.5f);
    // The trigger goes in through the tree under its attribute name, the oscillator through
    // setters, so both ways of editing end up in the written element.
    c->tree.setProperty ("size-satype", 3, nullptr);
    c->tree.setProperty ("size-salevel", 0.7, nullptr);
    c->size->setOscType (4);
    c->size->setOscLevel (0.3f);
    c->size->setOscPhase (0.6f);
    c->size->setOscSpeed (12);
    c->colour.hueA->setOscType (2);
    c->colour.hueA->setOscSpeed (3);
    c->rotator.spin->setValue (-0.4f);
    // The name holds characters that XML must escape, which a plain name would not test.
    c->setName ("Sun & <Moon>");
    return c;
}
} // namespace

TEST (EffectSceneFormat, CircleWrittenAndReadBack)
{
    EffectClock clock;
    auto circle = dressedCircle();
    const auto written = circle->toXml();
    auto read = createShapeFromXml (*written);
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->tree.isEquivalentTo (circle->tree));
    const auto again = read->toXml();
    // Compares the names in sequence, so a change in the writer's attribute order fails here.
    EXPECT_EQ (attributeNames (*again), attributeNames (*written));
    EXPECT_EQ (read->name, "Sun & <Moon>");
    EXPECT_EQ (read->getPosition(), circle->getPosition());

    // The writer's order: the mix groups, the box, the circle's groups, then the name.
    const auto names = attributeNames (*written);
    // Each property writes nine attributes, its value and eight settings. Three mix groups fill 0
    // to 26, the four box attributes 27 to 30, then shape starts at 31 and size at 31 + 9 = 40.
    // Adding an attribute to the group shifts all these numbers.
    EXPECT_EQ (names.front(), "opacity");
    EXPECT_EQ (names[9], "video");
    EXPECT_EQ (names[27], "x");
    EXPECT_EQ (names[31], "shape");
    EXPECT_EQ (names[40], "size");
    EXPECT_EQ (names.back(), "name");

    // The oscillators of the copy run as the attributes say.
    auto& copy = static_cast<FxCircle&> (*read);
    // The wave shape is one below the stored type: 4 gives 3 here, and hueA's 2 gives 1.
    EXPECT_EQ (copy.size->mod.waveShape, 3);
    EXPECT_FLOAT_EQ (copy.size->mod.depth, 0.3f);
    EXPECT_FLOAT_EQ (copy.size->mod.phase, 0.6f);
    EXPECT_EQ (copy.size->mod.speedIndex, 12.0f);
    EXPECT_EQ (copy.colour.hueA->mod.waveShape, 1);

    // A clone is a write and a read.
    const auto cloned = circle->clone();
    EXPECT_TRUE (cloned->tree.isEquivalentTo (read->tree));
    EXPECT_EQ (cloned->toXml()->toString(), again->toString());
}

TEST (EffectSceneFormat, ElementsWithPartsMissingOrMisspelt)
{
    EffectClock clock;
    {
        auto c = createShapeFromXml (*parse (R"(<FxCircle x="0.3"/>)"));
        ASSERT_NE (c, nullptr);
        // Only x is given, so y, width and height keep the defaults of a new circle.
        EXPECT_EQ (c->getPosition(), juce::Rectangle<float> (0.3f, 0.1f, 0.8f, 0.8f));
        EXPECT_EQ (c->name, "Circle");
        EXPECT_EQ (c->opacity->getValueWithMods(), 1.0f);
    }
    {
        // A modifier tag in lower case is read; only the first "FxColour" counts.
        auto c = createShapeFromXml (*parse (R"(<FxCircle><fxcolour col1h="0.5"/><FxColour col1h="0.25"/>
                                                 <FxRotator rotation="0.5"/></FxCircle>)"));
        ASSERT_NE (c, nullptr);
        // The lower-case element comes first and wins, so the result is 0.5 and not the 0.25 of
        // the second one.
        EXPECT_FLOAT_EQ (c->colour.hueA->getValueWithMods(), 0.5f);
        EXPECT_FLOAT_EQ (c->rotator.rotation->getValueWithMods(), 0.5f);
    }
    {
        auto c = createShapeFromXml (*parse (R"(<FxCircle shape-osctype="2.0" shape-oscspeed="31" shape="0.2x"/>)"));
        auto& circle = static_cast<FxCircle&> (*c);
        EXPECT_EQ (circle.shape->mod.waveShape, 1);
        EXPECT_EQ (circle.shape->mod.speedIndex, 20.0f);
        // The speed in use is held to 20, but the attribute keeps 31. It reads "31.0" because it
        // was stored again as a number.
        EXPECT_EQ (circle.tree.getProperty ("shape-oscspeed").toString(), "31.0");
        // The number at the front of "0.2x" is used and the rest ignored.
        EXPECT_FLOAT_EQ (circle.shape->mirror (FxProperty::value), 0.2f);
        EXPECT_EQ (circle.toXml()->getStringAttribute ("shape"), "0.2x"); // kept as written
    }
    // A shape tag in lower case, or of no built kind, gives nothing.
    EXPECT_EQ (createShapeFromXml (*parse ("<fxcircle/>")), nullptr);
    EXPECT_EQ (createShapeFromXml (*parse ("<FxTeapot/>")), nullptr);
}

TEST (EffectSceneFormat, TextValuesThatAreNoNumbers)
{
    EffectClock clock;
    // A million digits (1 << 20 = 1048576), a number far beyond what a float or double can hold.
    const juce::String huge = juce::String::repeatedString ("9", 1 << 20);
    auto element = std::make_unique<juce::XmlElement> ("FxCircle");
    element->setAttribute ("opacity", "abc");
    element->setAttribute ("size", "1e999");
    element->setAttribute ("shape", "nan");
    element->setAttribute ("x", huge);
    for (const char* name : { "size-osclevel", "size-oscphase", "size-oscspeed", "shape-osctype" })
        element->setAttribute (name, huge);
    auto c = createShapeFromXml (*element);
    ASSERT_NE (c, nullptr);
    auto& circle = static_cast<FxCircle&> (*c);
    EXPECT_EQ (circle.toXml()->getStringAttribute ("opacity"), "abc");
    // Text with no number at all counts as 0, whereas text that overflows, as size does with
    // 1e999, gives the default.
    EXPECT_EQ (circle.opacity->getValueWithMods(), 0.0f);
    EXPECT_EQ (circle.size->getValueWithMods(), 1.0f); // the default
    for (auto& p : circle.properties())
    {
        p->tickMs (40.0f);
        const float v = p->getValueWithMods();
        // NaN fails both comparisons, so this catches it as well as values outside the limits.
        EXPECT_TRUE (v >= p->minimum && v <= p->maximum) << p->id;
    }
    auto image = juce::Image (juce::Image::ARGB, 64, 48, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // drawShape is called directly, so the pixel area is set by hand first. No pixel is checked;
    // the drawing only has to finish with these values.
    circle.pixelBounds = { 0, 0, 64, 48 };
    circle.drawShape (g, false);
}

TEST (EffectSceneFormat, NonFiniteNumbersAreWrittenAsTheirText)
{
    // Oscillator attributes read as numbers and set through the setters; a non-finite one must still
    // write out (and read back) as the text it came from.
    auto element = std::make_unique<juce::XmlElement> ("FxCircle");
    element->setAttribute ("size-oscphase", "nan");
    element->setAttribute ("size-osclevel", "inf");
    element->setAttribute ("size-oscspeed", "-inf");
    auto c = createShapeFromXml (*element);
    ASSERT_NE (c, nullptr);
    // Puts a NaN in through a setter too, so x has no source text and must be turned into "nan" by
    // the writer.
    c->setPosition ({ std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 1.0f });
    const auto written = c->toXml();
    EXPECT_EQ (written->getStringAttribute ("size-oscphase"), "nan");
    EXPECT_EQ (written->getStringAttribute ("size-osclevel"), "inf");
    EXPECT_EQ (written->getStringAttribute ("size-oscspeed"), "-inf");
    EXPECT_EQ (written->getStringAttribute ("x"), "nan");
    auto again = createShapeFromXml (*written);
    ASSERT_NE (again, nullptr);
    // With false as second argument the attribute order has to match as well.
    EXPECT_TRUE (again->toXml()->isEquivalentTo (written.get(), false));
}
