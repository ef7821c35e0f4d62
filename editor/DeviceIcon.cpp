/*
 * Draws one fixture head on the stage plot in two layers: a cached picture with its label, and a
 * live layer with the colour and beam its channels make. The constructor copies the head's
 * settings into the icon, and the setters write changes back, so the head keeps them when the
 * icons are rebuilt. Places and sizes are fractions of the plot and become pixels only while
 * drawing. For the live layer readChannels has to run first, with the engine lock held; renderLive
 * then mixes the colour and draws from those readings.
 */
#include "editor/DeviceIcon.h"

#include "gui/DmxChannelController.h"
#include "lighting/DmxChannelArrays.h"
#include "lighting/DmxChannelParam.h"
#include "lighting/DmxRecords.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

// Divides red, green and blue by 1.4 and drops the fraction, so 255 becomes 182; alpha stays. The
// cached picture and the unlit body in renderLive both use it and so match.
juce::Colour darkened (juce::Colour c)
{
    const auto part = [] (juce::uint8 v) { return (juce::uint8) ((float) v / 1.4f); };
    return juce::Colour (part (c.getRed()), part (c.getGreen()), part (c.getBlue()), c.getAlpha());
}

float radians (float degrees)
{
    return degrees * kPi / 180.0f;
}

// The label metrics of bold 12-point "Arial", measured once.
struct LabelMetrics
{
    float charWidth, height;
};
// The local static puts the measuring off until the first icon is built. The constructor
// multiplies the width of one bold X by the name's length, so a label's width is an estimate, not
// its measured size.
const LabelMetrics& labelMetrics()
{
    static const LabelMetrics m = [] {
        const juce::Font f ("Arial", 12.0f, juce::Font::bold);
        return LabelMetrics { std::ceil (f.getStringWidthFloat ("X")), f.getHeight() };
    }();
    return m;
}

// A point of a beam or of the orientation cube, turned by the head's orientation and projected.
struct Placer
{
    float bx, by, orientX, orientY, orientZ, depth;
    bool limitDepth, turnY;

    // Turns the point about the z, y and x axes in that order, each turn working on the result of
    // the one before, then projects it with y as the depth. A turn whose angle is not above zero
    // is skipped.
    juce::Point<float> place (float x, float y, float z) const
    {
        if (turnY && orientY > 0.0f)
        {
            const float c = std::cos (orientY), s = std::sin (orientY);
            const float nx = x * c + y * s, ny = y * c - x * s;
            x = nx;
            y = ny;
        }
        if (orientZ > 0.0f)
        {
            const float c = std::cos (orientZ), s = std::sin (orientZ);
            const float nx = x * c - z * s, nz = x * s + z * c;
            x = nx;
            z = nz;
        }
        if (limitDepth)
            y = std::min (y, 1000.0f);
        // The added half circle makes z point up: with orientX at 0, a z of 100 becomes about
        // -100, which lands above the fixture because screen y grows downwards.
        const float ox = orientX + kPi;
        if (ox > 0.0f)
        {
            const float c = std::cos (ox), s = std::sin (ox);
            const float nz = z * c - y * s, ny = z * s + y * c;
            z = nz;
            y = ny;
        }
        // Held at 1 or more, so a point level with the eye or behind it neither divides by zero
        // nor flips to the other side. At y = 0 the divisor equals depth, and x and z keep their
        // size.
        const float d = std::max (1.0f, y + depth);
        return { bx + depth * x / d, by + depth * z / d };
    }
};
} // namespace

juce::Colour wheelColour (const juce::String& slotName)
{
    const auto text = slotName.toLowerCase();
    static const struct
    {
        const char* word;
        juce::uint8 r, g, b;
    } words[] = { { "black", 0, 0, 0 },      { "off", 0, 0, 0 },       { "red", 255, 0, 0 },
                  { "green", 0, 255, 0 },    { "blue", 0, 0, 255 },    { "white", 255, 255, 255 },
                  { "yell", 255, 255, 0 },   { "pink", 255, 0, 128 },  { "mag", 255, 0, 255 },
                  { "cya", 0, 255, 255 },    { "ora", 255, 128, 0 },   { "purp", 255, 0, 255 } };
    // The order of the table decides, not the place in the text: "Yellow Green" holds both words
    // but gives green, which is listed first. The text was put in lower case because contains is
    // case-sensitive.
    for (const auto& w : words)
        if (text.contains (w.word))
            return juce::Colour (w.r, w.g, w.b);
    return juce::Colours::white;
}

// Takes the colour from the RGB channels, else from the wheel, else from plain, then dims it and
// fits the sum into bytes. Amber and white count only beside a full set of RGB channels.
LiveColour mixLiveColour (const HeadReading& r, juce::Colour plain, const juce::String& wheelText)
{
    LiveColour out;
    int red = plain.getRed(), green = plain.getGreen(), blue = plain.getBlue(), amber = 0, white = 0;
    if (r.hasRgb)
    {
        red = dmxByteOf (r.red);
        green = dmxByteOf (r.green);
        blue = dmxByteOf (r.blue);
        amber = r.hasAmber ? dmxByteOf (r.amber) : 0;
        white = r.hasWhite ? dmxByteOf (r.white) : 0;
        out.hasColour = true;
    }
    else if (r.hasWheel)
    {
        const auto c = wheelColour (wheelText);
        red = c.getRed();
        green = c.getGreen();
        blue = c.getBlue();
        out.hasColour = true;
    }
    out.level = r.hasDimmer ? (float) dmxByteOf (r.dimmer) / 255.0f : 1.0f;
    const auto dim = [&] (int v) { return (float) (int) ((float) v * out.level); };
    const float a = dim (amber), wh = dim (white);
    // Amber goes whole into red, 0.66 into green and 0.33 into blue; white goes equally into all
    // three. Red 255 with amber 255 at full level gives 510, 168.3 and 84.15.
    float mixed[] = { wh + dim (red) + a, wh + dim (green) + 0.66f * a, wh + dim (blue) + 0.33f * a };
    const float largest = std::max ({ mixed[0], mixed[1], mixed[2] });
    // One factor for all three keeps the hue, which clamping each alone would shift. The sums 510,
    // 168.3 and 84.15 are halved here and end as 255, 84 and 42.
    if (largest > 255.0f)
        for (auto& m : mixed)
            m *= 255.0f / largest;
    out.red = juce::jlimit (0, 255, (int) mixed[0]);
    out.green = juce::jlimit (0, 255, (int) mixed[1]);
    out.blue = juce::jlimit (0, 255, (int) mixed[2]);
    // The strongest colour becomes the alpha, so a dim head fades into what lies beneath it
    // instead of being painted black.
    out.alpha = std::max ({ out.red, out.green, out.blue });
    return out;
}

//==============================================================================
DeviceIcon::DeviceIcon (DmxFixtureHead& h, const DmxFixtureMapping& fixture, int headIndex, int headCount,
                        float width, float height)
    : head (&h), panelWidth (width), panelHeight (height)
{
    name = juce::String::fromUTF8 (fixture.dispName.c_str());
    if (headCount > 1)
        name << "-" << (headIndex + 1);
    firstChannel = fixture.firstCh;
    labelMode = h.showLbl;
    beamHue = h.beamHue;
    beamSat = h.beamSat;
    beamDist = h.beamDist;
    beamDir = h.beamDir;
    beamWidth = h.beamWidth;
    panRange = h.panRange;
    tiltRange = h.tiltRange;
    orientX = h.orientX;
    orientY = h.orientY;
    orientZ = h.orientZ;
    panRev = h.panRev;
    tiltRev = h.tiltRev;
    movingYoke = h.movingYoke;
    // A stored scale outside 0.2 to 3 is clamped and written back, so head and icon agree from the
    // start.
    scale = juce::jlimit (0.2f, 3.0f, h.scale);
    h.scale = scale;
    x = h.xpos;
    y = h.ypos;
    colour = getDmxCol (fixture.colour);
    charWidth = labelMetrics().charWidth;
    fontHeight = labelMetrics().height;
    labelWidth = charWidth * (float) name.length() / std::max (1.0f, width);
    labelHeight = fontHeight / std::max (1.0f, height);
    h.sz = scale * baseSize;
    createDeviceIconImages();
}

stage_layout::IconBox DeviceIcon::box() const
{
    return { x, y, w(), h(), labelMode, labelWidth, labelHeight };
}

bool DeviceIcon::contains (float u, float v) const
{
    return u >= x && u <= x + w() && v >= y && v <= y + h();
}

// The lower limit of 1 keeps a tiny plot from asking for an image without pixels. At scale 1 on a
// plot of 1000 by 800 the side is 40.
int DeviceIcon::side() const
{
    return std::max (1, (int) std::floor (std::min (panelWidth, panelHeight) * scale * baseSize));
}

bool DeviceIcon::isSelected() const
{
    return head->selected;
}

// The flag is set each time, but the list is searched first. Repeated calls therefore add no
// duplicate, and an icon whose head was already flagged still gets listed. New entries go to the
// end, so the list keeps the order of selection.
void DeviceIcon::select (bool on, std::vector<DeviceIcon*>& list)
{
    head->selected = on;
    const auto at = std::find (list.begin(), list.end(), this);
    if (on && at == list.end())
        list.push_back (this);
    else if (! on && at != list.end())
        list.erase (at);
}

void DeviceIcon::moveTo (float newX, float newY)
{
    x = newX;
    y = newY;
    writePlaceToHead();
}

void DeviceIcon::writePlaceToHead()
{
    head->xpos = x;
    head->ypos = y;
    head->sz = baseSize * scale;
}

// The beam fields are copied whether they changed or not, so the icon's copies must be current: a
// stale one would overwrite the head's value.
void DeviceIcon::writeBeamToHead()
{
    head->beamHue = beamHue;
    head->beamSat = beamSat;
    head->beamDist = beamDist;
    head->beamDir = beamDir;
    head->beamWidth = beamWidth;
    head->panRange = panRange;
    head->tiltRange = tiltRange;
    head->orientX = orientX;
    head->orientY = orientY;
    head->orientZ = orientZ;
    head->panRev = panRev;
    head->tiltRev = tiltRev;
    head->movingYoke = movingYoke;
}

void DeviceIcon::setScale (float newScale)
{
    scale = juce::jlimit (0.2f, 3.0f, newScale);
    head->scale = scale;
    head->sz = baseSize * scale;
    labelWidth = charWidth * (float) name.length() / std::max (1.0f, panelWidth);
    createDeviceIconImages();
}

void DeviceIcon::setLabelMode (int mode)
{
    labelMode = mode;
    head->showLbl = mode;
}

// Stores the size only. The pictures fit the old size until createDeviceIconImages runs, so call
// that before drawStatic.
void DeviceIcon::setPanelSize (float width, float height)
{
    panelWidth = width;
    panelHeight = height;
}

void DeviceIcon::createDeviceIconImages()
{
    // The colour is not compared: after a change of colour, imagesValid must be cleared or the old
    // pictures stay.
    if (imagesValid && imagesScale == scale && imagesWidth == panelWidth && imagesHeight == panelHeight)
        return;
    const int s = side();
    // Rounded corners of radius 12 need room, so a side of 30 pixels or less gets a plain square.
    // renderLive follows the same flag.
    rounded = s > 30;
    const auto body = darkened (colour);
    const auto draw = [&] (bool selected) {
        juce::Image image (juce::Image::ARGB, s, s, true);
        juce::Graphics g (image);
        g.setColour (body);
        if (rounded)
            g.fillRoundedRectangle (0.0f, 0.0f, (float) s, (float) s, (float) cornerSize);
        else
            g.fillAll();
        if (selected)
        {
            g.setColour (juce::Colours::white);
            if (rounded)
                g.drawRoundedRectangle (1.0f, 1.0f, (float) s - 2.0f, (float) s - 2.0f, (float) cornerSize, 2.0f);
            else
                g.drawRect (0, 0, s, s, 1);
        }
        return image;
    };
    normalImage = draw (false);
    selectedImage = draw (true);
    imagesScale = scale;
    imagesWidth = panelWidth;
    imagesHeight = panelHeight;
    imagesValid = true;
}

void DeviceIcon::drawStatic (juce::Graphics& g) const
{
    const float shorter = std::min (panelWidth, panelHeight);
    const int s = (int) std::floor (shorter * baseSize * scale);
    const int x0 = (int) std::floor (x * panelWidth), y0 = (int) std::floor (y * panelHeight);
    g.drawImageAt (isSelected() ? selectedImage : normalImage, x0, y0);
    // Mode 1 puts the label below the icon, 2 to its right and 3 over its middle; other values
    // draw none.
    if (labelMode < 1 || labelMode > 3)
        return;
    // The size follows the plot but stays within 10 to 12: at scale 1 a shorter side of 300 gives
    // 7, raised to 10, and one of 480 gives 11.2.
    const juce::Font font ("Arial", juce::jlimit (10.0f, 12.0f, shorter * 7.0f / 300.0f * scale), juce::Font::plain);
    const float a = font.getAscent();
    const float cx = (float) x0 + (float) s / 2.0f, cy = (float) y0 + (float) s / 2.0f;
    juce::Rectangle<float> area;
    auto justification = juce::Justification::centred;
    if (labelMode == 1)
        area = { cx - 2.0f * (float) s, (float) (y0 + s + 2), 4.0f * (float) s, a };
    else if (labelMode == 2)
    {
        area = { (float) (x0 + s), cy - a / 2.0f, 4.0f * (float) s, a };
        justification = juce::Justification::centredLeft;
    }
    else
        area = { cx - 2.0f * (float) s, cy - a / 2.0f, 4.0f * (float) s, a };
    g.setFont (font);
    g.setColour (juce::Colours::white);
    g.drawText (name, area, justification, true);
}

//==============================================================================
void DeviceIcon::readChannels (const DmxChannelArrays* arrays)
{
    // A missing channel clears its flag but leaves the old value, so a value counts only together
    // with its has flag.
    const auto read = [arrays] (DmxChannelParam* p, float& value, bool& present) {
        present = p != nullptr;
        if (p == nullptr)
            return;
        // Channels count from 1, the arrays from 0. Without arrays, or with an index outside them,
        // the parameter's own value is used with no override or inversion.
        const int i = p->channel - 1;
        const bool known = arrays != nullptr && i >= 0 && i < arrays->numChannels();
        // An override is shown as it stands: it returns before the inversion below.
        if (known && arrays->chMod (i).overrideOn)
        {
            value = (float) arrays->chMod (i).overrideByte() / 255.0f;
            return;
        }
        value = p->getModulatedVal (0);
        // Inverted: 255 minus the byte the channel sends.
        if (known && arrays->invert[(size_t) i] != 0)
            value = (float) (255 - dmxByteOf (value)) / 255.0f;
    };
    auto& r = reading;
    bool red, green, blue;
    read (head->dimmerCh, r.dimmer, r.hasDimmer);
    read (head->panCh, r.pan, r.hasPan);
    read (head->tiltCh, r.tilt, r.hasTilt);
    read (head->redCh, r.red, red);
    read (head->greenCh, r.green, green);
    read (head->blueCh, r.blue, blue);
    read (head->amberCh, r.amber, r.hasAmber);
    read (head->whiteCh, r.white, r.hasWhite);
    read (head->colourCh, r.wheel, r.hasWheel);
    // One or two of the colours are not enough; such a head is drawn from its wheel or its beam
    // colour.
    r.hasRgb = red && green && blue;
}

juce::Colour DeviceIcon::beamColour() const
{
    return juce::Colour::fromHSV (beamHue, beamSat, 1.0f, 1.0f);
}

LiveColour DeviceIcon::liveColour() const
{
    juce::String wheelText;
    if (reading.hasWheel && head->colourCh != nullptr)
        wheelText = head->colourCh->convertNormValToDispVal (reading.wheel, false);
    return mixLiveColour (reading, beamColour(), wheelText);
}

void DeviceIcon::renderLive (juce::Graphics& g, bool beamWindowOpen, bool perspective, int parts) const
{
    const float shorter = std::min (panelWidth, panelHeight);
    const int s = (int) std::floor (shorter * scale * baseSize);
    const int x0 = (int) std::floor (x * panelWidth), y0 = (int) std::floor (y * panelHeight);
    const auto& r = reading;
    const auto mixed = liveColour();
    const bool lit = mixed.hasColour || r.hasDimmer;

    // Body.
    if ((parts & liveBody) == 0)
    {
    }
    else if (lit)
    {
        // The fill starts one pixel inside the picture, so the outermost pixel of the white
        // selection border stays visible.
        g.setColour (juce::Colour ((juce::uint8) mixed.red, (juce::uint8) mixed.green, (juce::uint8) mixed.blue,
                                   (juce::uint8) mixed.alpha));
        if (rounded)
            g.fillRoundedRectangle ((float) x0 + 1.0f, (float) y0 + 1.0f, (float) s - 2.0f, (float) s - 2.0f, (float) cornerSize);
        else
            g.fillRect (x0 + 1, y0 + 1, s - 2, s - 2);
    }
    else
    {
        g.setColour (darkened (colour));
        const float sixth = (float) s / 6.0f, twoThirds = 2.0f * (float) s / 3.0f;
        if (rounded)
            g.drawRoundedRectangle ((float) x0 + sixth, (float) y0 + sixth, twoThirds, twoThirds, (float) cornerSize, 2.0f);
        else
            g.drawRect ((float) x0 + sixth, (float) y0 + sixth, twoThirds, twoThirds, 2.0f);
    }

    // Beam.
    const float alpha = (float) mixed.alpha / 255.0f * mixed.level;
    // The colour is raised to full brightness and the dimness goes into the alpha. At level 1,
    // (128, 0, 0) becomes pure red at about half strength, a fainter beam rather than a darker
    // one.
    const auto beam = juce::Colour ((juce::uint8) mixed.red, (juce::uint8) mixed.green, (juce::uint8) mixed.blue)
                          .withBrightness (1.0f)
                          .withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
    const float length = beamDist * panelWidth;
    const float c = 0.5f * scale * baseSize * panelHeight;
    const float bx = x * panelWidth + c, by = y * panelHeight + c;
    const bool mover = r.hasPan || r.hasTilt;
    if (mover && beamDist > 0.0f)
    {
        const int pan = r.hasPan ? dmxByteOf (r.pan) : 0;
        const int tilt = r.hasTilt ? dmxByteOf (r.tilt) : 220;
        // Only the perspective beam tests this flag. In the flat view such a beam has an alpha of
        // 0 anyway.
        const bool dark = (r.hasDimmer && dmxByteOf (r.dimmer) == 0)
                          || (r.hasRgb && dmxByteOf (r.red) == 0 && dmxByteOf (r.green) == 0 && dmxByteOf (r.blue) == 0
                              && (! r.hasAmber || dmxByteOf (r.amber) == 0) && (! r.hasWhite || dmxByteOf (r.white) == 0));
        drawMover (g, beam, bx, by, length, pan, tilt, dark, beamWindowOpen, perspective, parts);
    }
    else if ((parts & liveBeam) != 0 && ! mover && beamDist > 0.0f && lit && alpha > 0.0f)
    {
        drawWash (g, beam, alpha, bx, by, length);
    }
}

void DeviceIcon::drawMover (juce::Graphics& g, juce::Colour beam, float bx, float by, float length, int pan,
                            int tilt, bool dark, bool beamWindowOpen, bool perspective, int parts) const
{
    const float width = radians (beamWidth);
    if (! perspective)
    {
        if ((parts & liveBeam) == 0)
            return;
        // Pan and tilt become offsets from the middle byte 128. Pan 192 and tilt 192 give 64 and
        // 64, so 45 degrees, up and to the right, since path angles run clockwise from the top. An
        // exact 0 becomes 0.01, which avoids dividing by zero.
        const float dp = (float) (pan - 128), dtRaw = (float) (tilt - 128);
        const float dt = dtRaw == 0.0f ? 0.01f : dtRaw;
        float d = std::atan ((dp == 0.0f ? 0.01f : dp) / dt);
        // atan covers only half the circle. Pan 192 with tilt 64 gives -45 degrees, and the half
        // turn makes it 135, down and to the right.
        if (dt < 0.0f)
            d += kPi;
        juce::Path pie;
        pie.addPieSegment (bx - length, by - length, 2.0f * length, 2.0f * length, d - width / 2.0f, d + width / 2.0f, 0.0f);
        g.setGradientFill (juce::ColourGradient (beam, bx, by, beam.withAlpha (0.0f), bx - length, by - length, true));
        g.fillPath (pie);
        return;
    }

    const float oX = radians (orientX), oY = radians (orientY), oZ = radians (orientZ);
    if ((parts & liveCube) != 0 && beamWindowOpen && isSelected())
    {
        // The orientation cube, with a green mark on the fixture's front.
        const Placer cube { bx, by, oX, oY, oZ, 100.0f, false, true };
        // Bits 0, 1 and 2 of k choose the sign of x, y and z, so corner 5 is (20, -20, 20).
        juce::Point<float> corner[8];
        for (int k = 0; k < 8; ++k)
            corner[k] = cube.place ((k & 1) ? 20.0f : -20.0f, (k & 2) ? 20.0f : -20.0f, (k & 4) ? 20.0f : -20.0f);
        // Each face names its corners in order around its edge; 0, 1, 2, 3 would cross over
        // itself.
        static const int faces[6][4] = { { 0, 1, 3, 2 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
                                         { 2, 3, 7, 6 }, { 0, 2, 6, 4 }, { 1, 3, 7, 5 } };
        juce::Path facePaths[6];
        for (int f = 0; f < 6; ++f)
        {
            facePaths[f].startNewSubPath (corner[faces[f][0]]);
            for (int k = 1; k < 4; ++k)
                facePaths[f].lineTo (corner[faces[f][k]]);
            facePaths[f].closeSubPath();
        }
        // The faces are all filled before an edge is drawn, so no fill hides an edge and the rear
        // ones show through.
        g.setColour (juce::Colours::black);
        for (auto& p : facePaths)
            g.fillPath (p);
        g.setColour (juce::Colours::grey);
        for (auto& p : facePaths)
            g.strokePath (p, juce::PathStrokeType (1.0f));
        juce::Path front;
        front.addTriangle (cube.place (0, 20, 20), cube.place (-10, 20, 10), cube.place (10, 20, 10));
        g.setColour (juce::Colour (144, 238, 144).withAlpha (0.4f));
        g.fillPath (front);
    }
    if (dark || (parts & liveBeam) == 0)
        return;

    const float range = radians (panRange);
    float p = (panRev ? -1.0f : 1.0f) * (float) pan / 255.0f * range + oY;
    // Without movingYoke and panRev, half the pan range plus this term comes to kPi whatever the
    // range, so the range is centred there, before oY is added.
    if (! movingYoke)
        p += panRev ? range / 2.0f : kPi - range / 2.0f;
    const float tValue = tiltRev ? (float) tilt : 255.0f - (float) tilt;
    // The middle of the tilt range gives 0 and its ends half of tiltRange either way: with a range
    // of 270, tilt 0 without tiltRev gives 135 degrees.
    float t = radians (tiltRange) * (tValue / 255.0f - 0.5f);
    if (! movingYoke)
        t += kPi / 2.0f;
    // t is measured from the z axis. At 0 the whole length lies along z; at 90 degrees rho takes
    // it all and phi steers it.
    const float rho = length * std::sin (t), z = length * std::cos (t), phi = -kPi / 2.0f - p;
    const float bxp = rho * std::cos (phi), byp = rho * std::sin (phi);
    // orientY is already part of p, so the placer gets 0 for it; otherwise the beam would turn
    // twice.
    const Placer placer { bx, by, oX, 0.0f, oZ, 1000.0f, true, false };
    // Half the width of the cone's far end: a beam of 30 degrees spreads a quarter of its length
    // to either side.
    const float half = 0.5f * length * std::abs (std::sin (width));
    juce::Path cone;
    cone.addTriangle ({ bx, by }, placer.place (bxp - half, byp, z), placer.place (bxp + half, byp, z));
    const float d = placer.place (bxp, byp, z).y - by;
    g.setGradientFill (juce::ColourGradient (beam, bx, by, beam.withAlpha (0.0f), bx, by + d, false));
    g.fillPath (cone);
}

void DeviceIcon::drawWash (juce::Graphics& g, juce::Colour beam, float alpha, float bx, float by, float length) const
{
    const float a = 0.75f * alpha;
    const auto centre = beam.withAlpha (a >= 1.0f ? 1.0f : a);
    g.setGradientFill (juce::ColourGradient (centre, bx, by, centre.withAlpha (0.0f), bx + length, by, true));
    // A full circle has no direction, so beamDir plays no part here.
    if (beamWidth == 360.0f)
    {
        g.fillEllipse (bx - length, by - length, 2.0f * length, 2.0f * length);
        return;
    }
    juce::Path pie;
    const float dir = radians (beamDir), width = radians (beamWidth);
    pie.addPieSegment (bx - length, by - length, 2.0f * length, 2.0f * length, dir - width / 2.0f, dir + width / 2.0f, 0.0f);
    g.fillPath (pie);
}
