/*
 * Keeps the state of a shape and its four modifiers in property trees, and turns their values into
 * the colours, gradient and alpha that drawing needs. For the box and the name the tree is the
 * master copy: setters and XML loading write to it, and the listener callback carries the change
 * into the fields. The modifiers' trees hang below the shape's tree, so one saved element holds
 * them all. Each tick passes through the shape first and its modifiers after it, and a later draw
 * reads the modulated values.
 */
#include "video/FxShape.h"

// Only the declaration of the panels' base class: a panel's destructor is virtual, so handing one
// back needs none of the window library's code.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier boxX ("x"), boxY ("y"), boxW ("w"), boxH ("h"), nameId ("name");

// The first child whose tag matches, ignoring case.
const juce::XmlElement* childTagged (const juce::XmlElement& e, const juce::String& tag)
{
    for (const auto* c : e.getChildIterator())
        if (c->getTagName().equalsIgnoreCase (tag))
            return c;
    return nullptr;
}

// 0 .. 255 from a 0 .. 1 brightness, then times alpha, capped at 255.
juce::uint8 alphaByte (float brightness, float alpha)
{
    // Rounds once here and again after the alpha, so brightness 0.5 gives 128 and with alpha 0.5
    // the result is 64.
    const float a = brightness <= 0.0f ? 0.0f : brightness >= 1.0f ? 255.0f : std::round (255.0f * brightness);
    const float scaled = std::round (a * alpha);
    // A negative or NaN product fails both comparisons and ends as 0; it never reaches the int
    // cast, which is undefined for NaN.
    return (juce::uint8) (scaled >= 255.0f ? 255 : scaled > 0.0f ? (int) scaled : 0);
}
} // namespace

//==============================================================================
FxModifier::FxModifier (const juce::String& treeType) : FxAudioTracker (juce::Identifier (treeType))
{
    tree.addListener (this);
}

FxModifier::~FxModifier()
{
    tree.removeListener (this);
}

void FxModifier::loadFromXml (const juce::XmlElement* e)
{
    for (auto& p : properties())
        p->loadFromXml (e);
}

FxTrails::FxTrails() : FxModifier ("FxTrails")
{
    // Called from this constructor and not from FxModifier's, where the virtual call could not
    // reach this class yet. The other modifiers do the same.
    createDefaultAttributes();
}

void FxTrails::createDefaultAttributes()
{
    amount = addProperty ("Trails : Amount", "trails", 0.0f, 0.0f, 0.98f);
}

FxScroller::FxScroller() : FxModifier ("FxScroller")
{
    createDefaultAttributes();
}

void FxScroller::createDefaultAttributes()
{
    speedH = addProperty ("Scrolling : H", "speedh", 0.0f, 0.0f, 1.0f);
    speedV = addProperty ("Scrolling : V", "speedv", 0.0f, 0.0f, 1.0f);
    reverseH = addProperty ("Scrolling : H Dir", "hreverse", 0.0f, 0.0f, 1.0f);
    reverseV = addProperty ("Scrolling : V Dir", "vreverse", 0.0f, 0.0f, 1.0f);
}

FxRotator::FxRotator() : FxModifier ("FxRotator")
{
    createDefaultAttributes();
}

void FxRotator::createDefaultAttributes()
{
    rotation = addProperty ("Rotation : Rotate", "rotation", 0.0f, -1.0f, 1.0f);
    spin = addProperty ("Rotation : Spin", "speed", 0.0f, -1.0f, 1.0f);
}

//==============================================================================
FxColour::FxColour() : FxModifier ("FxColour")
{
    createDefaultAttributes();
}

void FxColour::createDefaultAttributes()
{
    hueA = addProperty ("Colour : Hue A", "col1h", 0.0f, 0.0f, 1.0f);
    saturationA = addProperty ("Colour : Saturation A", "col1s", 1.0f, 0.0f, 1.0f);
    brightnessA = addProperty ("Colour : Brightness A", "col1v", 1.0f, 0.0f, 1.0f);
    hueB = addProperty ("Colour : Hue B", "col2h", 0.0f, 0.0f, 1.0f);
    saturationB = addProperty ("Colour : Saturation B", "col2s", 1.0f, 0.0f, 1.0f);
    brightnessB = addProperty ("Colour : Brightness B", "col2v", 1.0f, 0.0f, 1.0f);
    repeat = addProperty ("Colour : Repeat", "colRepeat", 0.0f, 0.0f, 40.0f);
    blur = addProperty ("Colour : Blur", "colBlur", 0.5f, 0.0f, 1.0f);
    // Stored as a float like the other properties; applyGradient uses its whole part to choose the
    // layout.
    style = addProperty ("Colour : Style", "colStype", 0.0f, 0.0f, 6.0f);
}

// Converts RGB to hue and saturation by hand. For 0xff8888ff the highest channel is 255 and the
// lowest 136, so saturation is 119 / 255 = 0.467 and hue is (4 + 1 - 1) / 6 = 0.667, a blue.
void FxColour::setColour (juce::Colour a, juce::Colour b)
{
    auto set = [] (juce::Colour c, FxProperty* hue, FxProperty* saturation, FxProperty* brightness) {
        const int r = c.getRed(), g = c.getGreen(), bl = c.getBlue();
        const int hi = std::max ({ r, g, bl }), lo = std::min ({ r, g, bl });
        const float s = hi == 0 ? 0.0f : (float) (hi - lo) / (float) hi;
        float hu = 0.0f;
        // Greys and black have no spread between channels: hue stays 0 and the division by d,
        // which would be 0, is skipped.
        if (s != 0.0f)
        {
            const auto d = (float) (hi - lo);
            const float rr = (float) (hi - r) / d, gg = (float) (hi - g) / d, bb = (float) (hi - bl) / d;
            hu = r == hi ? (bb - gg) / 6.0f : g == hi ? (2.0f + rr - bb) / 6.0f : (4.0f + gg - rr) / 6.0f;
            // Happens when red is highest and blue exceeds green. Magenta (255, 0, 255) gives
            // -1/6, which wraps to 0.833.
            if (hu < 0.0f)
                hu += 1.0f;
        }
        hue->setValue (hu);
        saturation->setValue (s);
        brightness->setValue ((float) c.getAlpha() / 255.0f);
    };
    set (a, hueA, saturationA, brightnessA);
    set (b, hueB, saturationB, brightnessB);
}

std::pair<juce::Colour, juce::Colour> FxColour::colours (float alpha) const
{
    // The HSB brightness is fixed at 1 because the brightness property acts as opacity here:
    // lowering it fades the colour out instead of darkening it.
    return { juce::Colour (hueA->getValueWithMods(), saturationA->getValueWithMods(), 1.0f,
                           alphaByte (brightnessA->getValueWithMods(), alpha)),
             juce::Colour (hueB->getValueWithMods(), saturationB->getValueWithMods(), 1.0f,
                           alphaByte (brightnessB->getValueWithMods(), alpha)) };
}

// Lays stripes of A and B in turn, centred on multiples of the spacing, each a flat band between
// two stops with a blend to the next. With repeat 2 and blur 0.5 the spacing is 0.5 and half is
// 0.5 / 16.05 = 0.031, so A holds 0 to 0.031, B 0.469 to 0.531 and A again 0.969 to 1.
juce::ColourGradient FxColour::gradient (juce::Point<float> from, juce::Point<float> to, bool radial, float alpha) const
{
    const auto [a, b] = colours (alpha);
    juce::ColourGradient fill (a, from, a, to, radial);
    fill.clearColours();
    const float r = repeat->getValueWithMods();
    // With repeat at 0 the spacing of 100 makes half at least 100 / 30 for a blur up to 1, so the
    // first stripe covers the whole range and the fill is plain A. It also avoids dividing by 0.
    const double spacing = r > 0.0f ? 1.0 / (double) r : 100.0;
    // Blur 0 divides by 2.1, so neighbouring bands nearly touch and the edges are sharp; blur 1
    // divides by 30 and leaves mostly blend.
    const double half = spacing / ((double) blur->getValueWithMods() * 27.9 + 2.1);
    for (int k = 0;; ++k)
    {
        const double centre = k * spacing;
        const auto c = k % 2 == 0 ? a : b;
        // Stop positions must lie within 0 to 1, and stripes at either end reach beyond that. The
        // first stripe, centred on 0, also supplies the stop at 0 that a gradient needs after
        // clearColours.
        fill.addColour (std::clamp (centre - half, 0.0, 1.0), c);
        fill.addColour (std::clamp (centre + half, 0.0, 1.0), c);
        if (centre + half > 1.0)
            break;
    }
    return fill;
}

void FxColour::applyGradient (juce::Graphics* g, int x, int y, int w, int h, float alpha) const
{
    using P = juce::Point<float>;
    const auto fx = (float) x, fy = (float) y, fr = (float) x + (float) w, fb = (float) y + (float) h;
    // A style outside 1 .. 6 (as stored, before the range applies) draws as style 0.
    const float s = style->unlimitedValueWithMods();
    P from { fx, fy }, to { fr, fy };
    bool radial = true;
    // The cast drops the fraction, so 2.9 is style 2. Styles 0 and 1 are linear, to the right and
    // downwards; 2 is radial from the centre out to a corner; 3 to 6 are radial from one corner to
    // the opposite one.
    switch (s >= 0.0f && s < 7.0f ? (int) s : 0)
    {
        case 1: to = { fx, fb }; radial = false; break;
        case 2: from = { (float) (x + w / 2), (float) (y + h / 2) }; to = { fx, fy }; break;
        case 3: to = { fr, fb }; break;
        case 4: from = { fr, fy }; to = { fx, fb }; break;
        case 5: from = { fx, fb }; to = { fr, fy }; break;
        case 6: from = { fr, fb }; to = { fx, fy }; break;
        default: radial = false; break;
    }
    g->setGradientFill (gradient (from, to, radial, alpha));
}

//==============================================================================
FxShape::FxShape (FxShapeType type, const juce::String& tag, const juce::String& shapeName)
    : FxAudioTracker (juce::Identifier (tag)), shapeType (type), name (shapeName.isEmpty() ? tag : shapeName)
{
    colour.setColour (juce::Colours::red, juce::Colours::blue);
    // Both listeners are attached before the first property is written, so the box set below
    // already reaches the fields through the callback.
    tree.addListener (this);
    tree.addListener (&editCount);
    // Inside this constructor the call runs FxShape's own version, even for a class that overrides
    // it, so derived shapes add their properties in their own constructors.
    createDefaultAttributes();
    // As children, the modifiers' trees report their changes to this tree's listeners too, which
    // is how editCount sees an edited colour or rotation.
    for (FxModifier* m : std::initializer_list<FxModifier*> { &colour, &scroller, &rotator, &trails })
        tree.appendChild (m->tree, nullptr);
    setPosition ({ 0.1f, 0.1f, 0.8f, 0.8f });
}

FxShape::~FxShape()
{
    // editCount is a member and is destroyed before the inherited tree, so it must be detached
    // while both still exist.
    tree.removeListener (&editCount);
    tree.removeListener (this);
}

void FxShape::createDefaultAttributes()
{
    // The pointers are null on the first call; on a repeat the old properties go first, so none is
    // there twice.
    for (auto* p : { opacity, video, lights })
        if (p != nullptr)
            removeProperty (p);
    opacity = addProperty ("Effect : Mix", "opacity", 1.0f, 0.0f, 1.0f);
    video = addProperty ("Effect : Video", "video", 1.0f, 0.0f, 1.0f);
    lights = addProperty ("Effect : Lights", "lights", 1.0f, 0.0f, 1.0f);
    setPosition ({ 0.0f, 0.0f, 1.0f, 1.0f });
}

void FxShape::resyncOscs()
{
    rotator.resyncOscs();
    scroller.resyncOscs();
    trails.resyncOscs();
    colour.resyncOscs();
    resyncProperties();
}

void FxShape::setPosition (juce::Rectangle<float> box)
{
    tree.setProperty (boxX, fxStoredNumber (box.getX()), nullptr);
    tree.setProperty (boxY, fxStoredNumber (box.getY()), nullptr);
    tree.setProperty (boxW, fxStoredNumber (box.getWidth()), nullptr);
    tree.setProperty (boxH, fxStoredNumber (box.getHeight()), nullptr);
}

void FxShape::setName (const juce::String& newName)
{
    tree.setProperty (nameId, newName, nullptr);
}

void FxShape::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Changes in the modifiers' trees arrive here as well; the filter drops those, and the values
    // below are read from the shape's own tree whichever tree reported.
    if (property != boxX && property != boxY && property != boxW && property != boxH && property != nameId)
        return;
    x = (float) fxNumber (tree.getProperty (boxX));
    y = (float) fxNumber (tree.getProperty (boxY));
    w = (float) fxNumber (tree.getProperty (boxW));
    h = (float) fxNumber (tree.getProperty (boxH));
    // The constructor sets the name field without storing it in the tree, so without this test the
    // first change of the box would blank it.
    if (tree.hasProperty (nameId))
        name = tree.getProperty (nameId).toString();
}

void FxShape::loadFromXml (const juce::XmlElement* e)
{
    if (e == nullptr)
        return;
    // A missing or empty attribute leaves the value as it was: loading only x="0.25" into a new
    // shape keeps y at 0.1 and the size at 0.8. Values go in as text, and the callback converts
    // them to numbers.
    for (const auto& id : { boxX, boxY, boxW, boxH, nameId })
        if (auto text = e->getStringAttribute (id.toString()); text.isNotEmpty())
            tree.setProperty (id, text, nullptr);
    for (auto* p : { opacity, video, lights })
        p->loadFromXml (e);
    // A modifier without an element keeps its current values. Tags match without regard to case
    // here, unlike the shape tags, and the first match counts.
    for (FxModifier* m : std::initializer_list<FxModifier*> { &colour, &rotator, &scroller, &trails })
        if (const auto* child = childTagged (*e, m->tree.getType().toString()))
            m->loadFromXml (child);
}

float FxShape::drawingAlpha (bool videoTarget) const
{
    if (muted.load() || alpha == 0.0f)
        return 0.0f;
    // The cast makes these properties switches: within 0 to 1 only a full 1 lets the shape draw,
    // and 0.99 still counts as off.
    if ((int) (videoTarget ? video : lights)->getValueWithMods() == 0)
        return 0.0f;
    // A crossfade of 0.5 and a mix of 0.5 give 0.25.
    return alpha * opacity->getValueWithMods();
}

void tickShape (FxShape& shape, const float (&levels)[4], float ms)
{
    for (FxAudioTracker* t : std::initializer_list<FxAudioTracker*> { &shape, &shape.rotator, &shape.scroller,
                                                                       &shape.trails, &shape.colour })
    {
        std::copy (std::begin (levels), std::end (levels), t->levels);
        t->elapsedMs = ms;
        t->doTick (ms);
    }
}

std::unique_ptr<juce::Component> (*FxShape::panelMaker) (FxShape&) = nullptr;

// The pointer stays null until a maker is installed, so this test is what lets shapes work without
// panels.
std::unique_ptr<juce::Component> FxShape::createPanel() { return panelMaker != nullptr ? panelMaker (*this) : nullptr; }
