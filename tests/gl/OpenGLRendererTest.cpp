// The OpenGL renderer on a display (Xvfb and Mesa's software OpenGL in the test runs). Without a
// context the test is skipped, except where CI is set: there it fails.
#include "support/gui/MessageLoop.h"
#include "lighting/DmxModules.h"
#include "video/FxFrames.h"
#include "video/FxSoftwareRenderer.h"
#include "video/PixelMapperOGL.h"
#include "video/SpaceFx.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// universe is declared last because its initialiser takes the addresses of root, arrays, settings
// and engine. It has to go first at the end too, while those four still exist.
struct GlStage
{
    GlStage() { engine.setTargetSize (160, 120); }
    ~GlStage() { universe.reset(); }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxChannelArrays arrays { 1 };
    juce::PropertySet settings;
    SpaceFx engine;
    std::unique_ptr<DmxUniverse> universe = std::make_unique<DmxUniverse> (
        DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root, DmxUniverseServices { &arrays, &settings, &engine });
};

// Target 0 is the lights frame, any other value the video frame. A juce::Image shares its pixels
// when copied, so the deep copy is made under the lock and the caller can read it afterwards
// without holding fxCritSect.
juce::Image grabbed (int target)
{
    const juce::ScopedLock sl (fxCritSect);
    return (target == 0 ? fxImageGrab : videoImageGrab).createCopy();
}

bool lit (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getAlpha() > 200;
}
} // namespace

TEST (OpenGLRenderer, DrawsBothTargetsTheWaySoftwareDoes)
{
    GlStage stage;
    // The rectangle covers the upper left quarter. In the 320 x 240 lights frame that is x below
    // 160 and y below 120, so (40, 30) is inside, (40, 200) below it and (280, 30) to its right.
    stage.engine.loadScene (juce::parseXML (R"(<SpaceFx><FxRect x="0" y="0" w="0.5" h="0.5"/></SpaceFx>)").get(), 0.0f);
    // The counters are global and may already have counted other tests' frames, so only the
    // differences are compared later.
    const int lightsBefore = fxImageCounter.load(), videoBefore = videoImageCounter.load();

    PixelMapperOGL gl (stage.engine);
    gl.start();
    const bool drew = waitFor ([&] { return gl.framesRendered() >= 3; });
    gl.stop();
    if (! drew)
    {
        if (std::getenv ("CI") != nullptr)
            FAIL() << "no OpenGL context drew a frame";
        GTEST_SKIP() << "no OpenGL context here";
    }
    // Read after stop(), so that the frame count and the two counters belong to the same run. One
    // rendered frame has to raise both counters by one.
    const int frames = gl.framesRendered();
    EXPECT_EQ (fxImageCounter.load() - lightsBefore, frames);
    EXPECT_EQ (videoImageCounter.load() - videoBefore, frames);

    const auto lights = grabbed (0), video = grabbed (1);
    ASSERT_EQ (lights.getBounds(), juce::Rectangle<int> (0, 0, 320, 240));
    ASSERT_EQ (video.getBounds(), juce::Rectangle<int> (0, 0, 160, 120));
    // Top left lit, the rows the right way up, red in the red byte.
    EXPECT_TRUE (lit (lights, 40, 30));
    EXPECT_FALSE (lit (lights, 40, 200));
    EXPECT_FALSE (lit (lights, 280, 30));
    EXPECT_EQ (lights.getPixelAt (40, 30).getBlue(), 0);

    // Two heads at the same x, one in the rectangle and one below it: 0.1 and 0.9 of 240 rows are
    // about rows 24 and 216. The first channel's level must be full and the second's zero.
    std::vector<DmxFixtureMapping> fixtures (2);
    for (int k = 0; k < 2; ++k)
    {
        auto& head = fixtures[(size_t) k].heads.emplace_back (1);
        head.dimmerCh = stage.universe->channels[(size_t) k];
        head.xpos = 0.1f;
        head.ypos = k == 0 ? 0.1f : 0.9f;
        head.sz = 0.0f;
    }
    float levels[2];
    mapPixels (lights, fixtures, levels, 2);
    EXPECT_FLOAT_EQ (levels[0], 1.0f);
    EXPECT_EQ (levels[1], 0.0f);

    // Inside the rectangle and away from it, the software renderer's pixels.
    FxSoftwareRenderer software (stage.engine);
    // The first call's result is left open; the one at 1000.0 has to render. It replaces the
    // global lights frame, which is why the OpenGL result was copied into lights before.
    software.renderIfDue (0.0);
    ASSERT_TRUE (software.renderIfDue (1000.0));
    const auto softLights = grabbed (0);
    for (auto p : { juce::Point<int> (20, 20), juce::Point<int> (100, 80), juce::Point<int> (250, 200) })
        EXPECT_EQ (lights.getPixelAt (p.x, p.y), softLights.getPixelAt (p.x, p.y)) << p.toString();
    clearFrames();
}
