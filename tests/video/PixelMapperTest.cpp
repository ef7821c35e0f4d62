/*
 * Checks the way from a drawn frame to channel levels: the renderer draws the scene when a frame
 * is due, and the mapper samples the published image at each head's point and hands the levels to
 * the universe. Demand runs the other way: a mapper pass also makes known whether a head wants the
 * lights image, so the renderer tests call mapPass before rendering and again to read the result.
 * Pacing and the row flip of read-back frames are tested on their own. Published frames outlive a
 * test's objects, so tests that publish or render end with clearFrames.
 */
#include "tests/video/EffectsRig.h"
#include "video/FxFrames.h"
#include "video/FxPixelMapper.h"
#include "video/FxSoftwareRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
// A lights image of one colour.
juce::Image filled (juce::Colour c)
{
    // The last pixel is (319, 239), where the sampling test expects a head at (1, 1) to look.
    juce::Image image (juce::Image::ARGB, 320, 240, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), c);
    return image;
}

// Which channels the head has; false leaves the pointer null.
struct HeadChannels
{
    bool red, green, blue, dimmer;
};

// One fixture with one head on channels 1 (red), 2 (green), 3 (blue), 4 (dimmer), as asked.
std::vector<DmxFixtureMapping> oneHead (DmxUniverse& u, HeadChannels c, float x = 0.5f, float y = 0.5f, float s = 0.0f)
{
    std::vector<DmxFixtureMapping> fixtures (1);
    auto& head = fixtures[0].heads.emplace_back (1);
    // The pointers lead into the universe's channels, so the fixtures are usable only as long as
    // that universe lives.
    head.redCh = c.red ? u.channels[0] : nullptr;
    head.greenCh = c.green ? u.channels[1] : nullptr;
    head.blueCh = c.blue ? u.channels[2] : nullptr;
    head.dimmerCh = c.dimmer ? u.channels[3] : nullptr;
    head.xpos = x;
    head.ypos = y;
    head.sz = s;
    return fixtures;
}
} // namespace

TEST (PixelMapper, LevelsOfHeadsByTheirChannels)
{
    EffectsRig rig;
    auto& u = *rig.universe;
    struct Case
    {
        const char* what;
        juce::Colour pixel;
        HeadChannels head;
        float r, g, b, dimmer;
    };
    const juce::Colour halfRed (juce::Colours::red.withAlpha (0.5f));
    // A head with all three colours takes them times alpha and leaves its dimmer at 0. With a
    // colour missing, only the dimmer is driven, by the largest component: red gives 1, grey 0x80
    // gives 128 / 255, about 0.5. Without a dimmer such a head gets nothing.
    const Case cases[] = {
        { "RGB under red", juce::Colours::red, { true, true, true, false }, 1.0f, 0.0f, 0.0f, 0.0f },
        { "RGB under half-alpha red", halfRed, { true, true, true, true }, 0.5f, 0.0f, 0.0f, 0.0f },
        { "dimmer under red", juce::Colours::red, { false, false, false, true }, 0.0f, 0.0f, 0.0f, 1.0f },
        { "dimmer under grey", juce::Colour (0xff808080u), { false, false, false, true }, 0.0f, 0.0f, 0.0f, 0.5f },
        { "red and green with a dimmer", juce::Colours::red, { true, true, false, true }, 0.0f, 0.0f, 0.0f, 1.0f },
        { "red and green alone", juce::Colours::red, { true, true, false, false }, 0.0f, 0.0f, 0.0f, 0.0f },
    };
    float levels[8];
    for (const auto& c : cases)
    {
        // 7 is outside the range of levels, so a channel that mapPixels leaves unwritten shows up.
        std::fill (std::begin (levels), std::end (levels), 7.0f);
        mapPixels (filled (c.pixel), oneHead (u, c.head), levels, 8);
        EXPECT_NEAR (levels[0], c.r, 0.01f) << c.what;
        EXPECT_NEAR (levels[1], c.g, 0.01f) << c.what;
        EXPECT_NEAR (levels[2], c.b, 0.01f) << c.what;
        EXPECT_NEAR (levels[3], c.dimmer, 0.01f) << c.what;
        EXPECT_EQ (levels[7], 0.0f) << c.what << ": a channel no head samples";
    }
}

TEST (PixelMapper, HeadsSampleTheirPointAndOutsideReadsBlack)
{
    EffectsRig rig;
    auto& u = *rig.universe;
    // Only three single pixels are lit, so a sample one pixel off reads 0.
    auto image = filled (juce::Colours::transparentBlack);
    image.setPixelAt (0, 0, juce::Colours::white);
    image.setPixelAt (319, 239, juce::Colours::white);
    image.setPixelAt (159, 119, juce::Colours::white);   // (319 x 0.5, 239 x 0.5) truncated
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float x, y, s, level;
    };
    // Half of s is added to each coordinate: 0.25 + 0.5 / 2 = 0.5 hits the middle pixel. Points
    // beyond the image and values that are not finite must give 0.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 1.0f }, { 1.0f, 1.0f, 0.0f, 1.0f }, { 0.25f, 0.25f, 0.5f, 1.0f },
        { 1.2f, 1.0f, 0.0f, 0.0f }, { nan, 0.0f, 0.0f, 0.0f },  { 0.0f, inf, 0.0f, 0.0f },
        { 0.0f, 0.0f, -1e30f, 0.0f }, { 0.5f, 0.5f, nan, 0.0f },
    };
    float levels[4];
    for (const auto& c : cases)
    {
        mapPixels (image, oneHead (u, { false, false, false, true }, c.x, c.y, c.s), levels, 4);
        EXPECT_NEAR (levels[3], c.level, 1e-6f) << c.x << " " << c.y << " " << c.s;
    }

    // A channel beyond the count is skipped.
    mapPixels (image, oneHead (u, { false, false, false, true }, 0.0f, 0.0f), levels, 3);
}

TEST (PixelMapper, PassHandsLevelsToTheUniverseAndClearsWhatNoHeadLights)
{
    EffectsRig rig;
    auto& u = *rig.universe;
    FxPixelMapper mapper (rig.engine);
    publishFrame (0, filled (juce::Colours::red));
    u.fixtures = oneHead (u, { true, true, true, false });
    mapper.mapPass();
    EXPECT_FLOAT_EQ (u.pixelMapValues[0], 1.0f);
    // The next pass must write a zero although no head is left to name the channel.
    u.fixtures.clear();
    mapper.mapPass();
    EXPECT_EQ (u.pixelMapValues[0], 0.0f) << "a removed head's channels go dark";
    clearFrames();
}

TEST (FramePacing, DrawsAtTheRateAndCatchesUpAtMostOneSecond)
{
    FxFramePacing pacing;
    std::string drawn;
    for (int k = 0; k < 12; ++k)
        drawn += pacing.due (1000.0 * k / 60.0, 20) ? 'x' : '.';
    // Calls come every 16.7 ms and a frame lasts 50 ms, so calls 3, 6 and 9 (at 50, 100 and 150
    // ms) draw.
    EXPECT_EQ (drawn, "...x..x..x..") << "the first call starts the clock";

    // A stall of a second: the next 20 calls draw, then the rate again.
    const double after = 1000.0 * 11 / 60.0 + 1000.0;
    int inARow = 0;
    // Each call that returns true uses up one frame; the time stands still, so the loop ends when
    // no frame is owed.
    while (pacing.due (after, 20))
        ++inARow;
    EXPECT_EQ (inARow, 20);

    // Ten minutes asleep: still no more than a second's worth.
    inARow = 0;
    // 600 s would owe 12000 frames; those beyond 20 are dropped.
    while (pacing.due (after + 600000.0, 20))
        ++inARow;
    EXPECT_EQ (inARow, 20);
}

TEST (FramePacing, ReadBackRowsAreFlippedBytesKept)
{
    const int w = 3, h = 2;
    std::vector<juce::uint8> buffer ((size_t) w * h * 4);
    // The bytes run from 1 to 24, all different, so a swapped row or colour byte can't go
    // unnoticed.
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = (juce::uint8) (i + 1);
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    copyFlippedRows (buffer.data(), w, h, image);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Image row 0 must hold bytes 13 to 24, the second row of the buffer. Rows are compared one by
    // one because an image line may be padded.
    EXPECT_EQ (0, std::memcmp (data.getLinePointer (0), buffer.data() + w * 4, (size_t) w * 4));
    EXPECT_EQ (0, std::memcmp (data.getLinePointer (1), buffer.data(), (size_t) w * 4));
}

TEST (SoftwareRenderer, RectangleOverAHeadLightsItsChannels)
{
    EffectsRig rig;
    auto& u = *rig.universe;
    u.fixtures = oneHead (u, { true, true, true, false }, 0.1f, 0.1f);
    rig.load (R"(<SpaceFx><FxRect x="0" y="0" w="0.5" h="0.5"/></SpaceFx>)", 0.0f);
    // The counter is global and may have run on in earlier tests, so only its growth is checked.
    const int before = fxImageCounter.load();
    FxSoftwareRenderer renderer (rig.engine);
    FxPixelMapper mapper (rig.engine);
    mapper.mapPass(); // the head wants the lights image
    // The first call starts the clock, 50 ms later one frame is due, and 10 ms after that none.
    EXPECT_FALSE (renderer.renderIfDue (0.0));
    EXPECT_TRUE (renderer.renderIfDue (50.0));
    EXPECT_FALSE (renderer.renderIfDue (60.0));
    EXPECT_EQ (fxImageCounter.load(), before + 1);
    mapper.mapPass();
    EXPECT_FLOAT_EQ (u.pixelMapValues[0], 1.0f);
    EXPECT_EQ (u.pixelMapValues[1], 0.0f);

    u.fixtures = oneHead (u, { true, true, true, false }, 0.9f, 0.9f);
    // No new frame is drawn: the moved head samples the same image at its new point.
    mapper.mapPass();
    EXPECT_EQ (u.pixelMapValues[0], 0.0f) << "a head outside the rectangle";
    clearFrames();
}

namespace
{
// 30 rectangles over the whole stage, each turning (spin 0.5: 0.0625 rad a pass at 20 passes a
// second).
juce::String turningRectangles (int count)
{
    juce::String xml ("<SpaceFx>");
    for (int k = 0; k < count; ++k)
        xml << "<FxRect x=\"0\" y=\"0\" w=\"1\" h=\"1\"><FxRotator speed=\"0.5\"/></FxRect>";
    return xml + "</SpaceFx>";
}

bool blankGrab (int target)
{
    // Held for the whole look, so code that takes the same lock can't change the image meanwhile.
    // Only every seventh pixel each way is read, and an image without pixels counts as blank.
    const juce::ScopedLock sl (fxCritSect);
    const auto& grab = target == 0 ? fxImageGrab : videoImageGrab;
    for (int y = 0; y < grab.getHeight(); y += 7)
        for (int x = 0; x < grab.getWidth(); x += 7)
            if (grab.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace

// The work of the renderer with 30 shapes: frames come due at the rate whoever looks, the scene
// goes on turning at its pace and a crossfade runs its course, but a target is drawn only while a
// head takes levels from it (lights) or the projector shows it (video). A target no one looks at
// any more is left blank once, so nothing of it is sampled or shown later.
TEST (SoftwareRenderer, DrawsOnlyWhatAHeadOrAWindowTakes)
{
    EffectsRig rig;
    auto& u = *rig.universe;
    rig.load (turningRectangles (30).toRawUTF8(), 0.0f);
    FxPixelMapper mapper (rig.engine);
    FxSoftwareRenderer renderer (rig.engine);
    std::optional<FxFrameViewer> projector;
    double now = 0.0;
    // Starts the clock at 0, so each step of 50 ms below is due.
    renderer.renderIfDue (now);

    struct Case
    {
        const char* who;
        bool head, projectorOpen;
        int lightsDrawn, videoDrawn;
    };
    const Case cases[] = {
        { "nobody", false, false, 0, 0 },
        { "a head under the scene", true, false, 10, 0 },
        { "a head and the projector", true, true, 10, 10 },
        { "the projector alone", false, true, 0, 10 },
        { "nobody again", false, false, 0, 0 },
    };
    int frames = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.who);
        u.fixtures = c.head ? oneHead (u, { true, true, true, false }) : std::vector<DmxFixtureMapping>();
        if (c.projectorOpen && ! projector)
            projector.emplace().want (false, true);
        if (! c.projectorOpen)
            projector.reset();
        // Lets the renderer know, before the frames are counted, whether a head takes the lights
        // image.
        mapper.mapPass();
        const int lights = renderer.framesDrawn (0), video = renderer.framesDrawn (1);
        for (int k = 0; k < 10; ++k)
            EXPECT_TRUE (renderer.renderIfDue (now += 50.0));
        // Ten frames are 20 turns of 0.0625, or 1.25 rad; after all five cases the angle is 6.25,
        // just short of a full turn.
        frames += 10;
        EXPECT_EQ (renderer.framesDrawn (0) - lights, c.lightsDrawn);
        EXPECT_EQ (renderer.framesDrawn (1) - video, c.videoDrawn);
        // Every frame turned every shape twice (once a target), drawn or not.
        EXPECT_NEAR (rig.engine.liveScene->shapes[0]->spinAngle, std::fmod (frames * 2 * 0.0625, 6.283185307179586), 1e-3);
        mapper.mapPass();
        EXPECT_NEAR (u.pixelMapValues[0], c.head ? 1.0f : 0.0f, 0.01f) << "the rectangle's white under the head";
    }
    EXPECT_TRUE (blankGrab (0));
    EXPECT_TRUE (blankGrab (1));

    // A crossfade no one sees runs its course in its time (0.25 s: five lights passes).
    rig.load (turningRectangles (1).toRawUTF8(), 0.25f);
    ASSERT_TRUE (rig.engine.fading);
    for (int k = 0; k < 6; ++k)
        renderer.renderIfDue (now += 50.0);
    EXPECT_FALSE (rig.engine.fading);
    // The cases above drew 20 lights and 20 video frames; the six frames of the fade add none.
    EXPECT_EQ (renderer.framesDrawn (0) + renderer.framesDrawn (1), 40);
    clearFrames();
}
