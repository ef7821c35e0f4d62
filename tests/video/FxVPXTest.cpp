#include "tests/video/EffectFixtures.h"
#include "tests/video/MediaFixtures.h"
#include "tests/video/SteppedVideoClock.h"
#include "video/FxSceneFormat.h"
#include "video/FxVPX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{
std::unique_ptr<FxVPX> videoShapeFor (const juce::String& path, std::initializer_list<std::pair<const char*, double>> attributes = {})
{
    juce::XmlElement e ("FxVPX");
    if (path.isNotEmpty())
        e.setAttribute ("path", path);
    for (auto [name, value] : attributes)
        e.setAttribute (name, value);
    auto s = createShapeFromXml (e);
    return std::unique_ptr<FxVPX> (dynamic_cast<FxVPX*> (s.release()));
}

// The index of the test colour a frame shows, -1 for none (or no frame).
int frameIndex (const juce::Image& frame)
{
    if (! frame.isValid())
        return -1;
    const auto p = frame.getPixelAt (frame.getWidth() / 2, frame.getHeight() / 2);
    for (int k = 0; k < 10; ++k)
    {
        const auto c = frameColour (k);
        if (std::abs (p.getRed() - c.getRed()) < 40 && std::abs (p.getGreen() - c.getGreen()) < 40
            && std::abs (p.getBlue() - c.getBlue()) < 40)
            return k;
    }
    return -1;
}

// A render pass's view of a shape that plays on a stepped clock: the frames it showed in order,
// each with the clock's time when it first showed.
struct Shown
{
    int index;
    double ms;
    bool operator== (const Shown& o) const { return index == o.index && std::abs (ms - o.ms) < 1e-6; }
};

std::ostream& operator<< (std::ostream& out, const Shown& s)
{
    return out << "frame " << s.index << " at " << s.ms << " ms";
}

struct Player
{
    Player (FxVPX& shape, SteppedVideoClock& c) : s (shape), clock (c) {}

    // Draws the shape as a render pass does, which hands its thread the values it evaluates now.
    void draw()
    {
        juce::Graphics g (image);
        s.pixelBounds = { 0, 0, 16, 12 };
        s.drawShape (g, true);
    }

    // Once the shape's thread did what is due now, draws the shape and notes the frame it shows;
    // that frame's index.
    int look()
    {
        EXPECT_TRUE (clock.settle (1)) << "the decoder thread never came to wait at " << clock.nowMs() << " ms";
        draw();
        const int k = frameIndex (s.frame());
        if (seen.empty() || seen.back().index != k)
            seen.push_back ({ k, clock.nowMs() });
        return k;
    }

    // Moves the clock on to the next moment a thread waits for and looks; false (the clock kept)
    // when no thread waits for one before untilMs.
    bool step (double untilMs)
    {
        const double next = clock.nextMoment (1);
        if (next > untilMs)
            return false;
        clock.advanceTo (next);
        look();
        return true;
    }

    void playUntil (double untilMs)
    {
        look();
        while (step (untilMs))
        {
        }
    }

    // After a change of the shape's values: draws it (its thread learns the change) and waits for
    // the first frame other than the one shown before, the clock standing still; that frame's index.
    int firstFrameAfterAChange()
    {
        const int shown = frameIndex (s.frame());
        draw();
        EXPECT_TRUE (test_wait::eventually ([&] { return frameIndex (s.frame()) != shown; })) << "still frame " << shown;
        return look();
    }

    FxVPX& s;
    SteppedVideoClock& clock;
    juce::Image image = target (16, 12);
    std::vector<Shown> seen;
};

// Frames first..last of the ten-frame video, 100 ms apart at speed 1, from the clock's time from on.
std::vector<Shown> framesAt (int first, int last, double from, double speed)
{
    std::vector<Shown> frames;
    for (int k = first; k <= last; ++k)
        frames.push_back ({ k % 10, from + 100.0 * (k - first) / speed });
    return frames;
}

// Waits for a new shape's first frame: its thread then went past every wake-up its loading gave it.
void waitForTheFirstFrame (const FxVPX& s)
{
    EXPECT_TRUE (test_wait::eventually ([&] { return frameIndex (s.frame()) == 0; })) << "no first frame";
}

int decoderThreads()
{
    int n = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        n += task.getChildFile ("comm").loadFileAsString().trim() == "FxVXP" ? 1 : 0;
    return n;
}

// The decoder's run() has returned once the shape is gone, but JUCE detaches its threads: the
// system thread can outlive that by a moment on a busy machine.
int decoderThreadsSettlingAt (int expected)
{
    test_wait::eventually ([expected] { return decoderThreads() == expected; });
    return decoderThreads();
}

struct TenFrames : MediaPlaces
{
    TenFrames() { writeBytes (media.getChildFile ("ten.webm"), webmFile (encodeVideo (false, 64, 48, 10))); }
};
} // namespace

// Each frame shows at its own time over the speed, in order and once; without loop, the last one
// stays its time and then nothing is shown.
TEST (FxVPX, FramesComeDueAtTheirTimes)
{
    EffectClock clock;
    TenFrames media;
    for (double speed : { 1.0, 2.0 })
    {
        SCOPED_TRACE (speed);
        SteppedVideoClock time;
        auto s = videoShapeFor ("ten.webm", { { "speed", speed }, { "loop", 0.0 } });
        ASSERT_TRUE (s->isLoaded());
        EXPECT_EQ (s->name, "Video: ten");
        waitForTheFirstFrame (*s);
        Player player (*s, time);
        player.playUntil (5000);
        auto expected = framesAt (0, 9, 0.0, speed);
        expected.push_back ({ -1, 1000.0 / speed });
        EXPECT_EQ (player.seen, expected);
        EXPECT_EQ (time.resting (1), 1) << "after the end the thread waits for nothing but a change";
    }
}

TEST (FxVPX, LoopRestartAndEnd)
{
    EffectClock clock;
    TenFrames media;
    SteppedVideoClock time;
    // Looping: frame 0 follows frame 9 one frame time later, with nothing empty between.
    auto looping = videoShapeFor ("ten.webm");
    waitForTheFirstFrame (*looping);
    Player player (*looping, time);
    player.playUntil (1500);
    EXPECT_EQ (player.seen, framesAt (0, 15, 0.0, 1.0));

    // A new speed plays from the start again: set in the middle of the loop, the next frame shown
    // is frame 0, before the clock moves on, and the frames after it come at the new pace.
    ASSERT_EQ (frameIndex (looping->frame()), 5);
    looping->speed->setValue (1.5f);
    EXPECT_EQ (player.firstFrameAfterAChange(), 0);
    player.seen.clear();
    player.playUntil (1500 + 250);
    EXPECT_EQ (player.seen, framesAt (0, 3, 1500.0, 1.5));
    looping.reset();

    // Without loop: nothing after the end, and the thread rests.
    auto once = videoShapeFor ("ten.webm", { { "loop", 0.0 } });
    waitForTheFirstFrame (*once);
    Player ending (*once, time);
    ending.playUntil (10000);
    EXPECT_FALSE (once->frame().isValid());
    EXPECT_EQ (time.resting (1), 1) << "waits for nothing but a change";
    // Switching the loop on plays it again.
    once->loop->setValue (1.0f);
    EXPECT_EQ (ending.firstFrameAfterAChange(), 0);
}

TEST (FxVPX, TintSizeAndPlaceholders)
{
    EffectClock clock;
    MediaPlaces media;
    SteppedVideoClock time;
    writeBytes (media.media.getChildFile ("white.ivf"), ivfFile (encodeVideo (true, 320, 240, 3, 10, juce::Colours::white)));
    auto s = videoShapeFor ("white.ivf");
    s->colour.setColour (juce::Colours::red, juce::Colours::white);
    Player player (*s, time);
    ASSERT_TRUE (test_wait::eventually ([&] { return s->frame().getWidth() == 320; })) << "no first frame";
    player.look();
    // The first pass hands the thread the tint: the frames decoded before it (the one shown and two
    // waiting) show untinted.
    const auto red = [&s] { return s->frame().getPixelAt (100, 100).getGreen() < 20; };
    for (int frame = 0; frame < 3 && ! red(); ++frame)
        ASSERT_TRUE (player.step (1e9));
    const auto tinted = s->frame();
    ASSERT_TRUE (tinted.isValid());
    const auto p = tinted.getPixelAt (100, 100);
    EXPECT_GT (p.getRed(), 230);
    EXPECT_LT (p.getGreen(), 20);
    EXPECT_EQ (tinted.getBounds(), juce::Rectangle<int> (320, 240)); // 800 x 600: the file's size

    // A new size reaches the frames decoded after it.
    setFxVideoTargetSize ([] { return juce::Point<int> (640, 480); });
    for (int frame = 0; frame < 3 && s->frame().getWidth() != 640; ++frame)
        ASSERT_TRUE (player.step (1e9));
    EXPECT_EQ (s->frame().getBounds(), juce::Rectangle<int> (640, 480));
    s.reset();

    // No path: the placeholder. A path that names nothing: no frame at all, and the path kept.
    auto fresh = videoShapeFor ({});
    EXPECT_EQ (fresh->frame().getBounds(), juce::Rectangle<int> (600, 400));
    EXPECT_EQ (fresh->frame().getPixelAt (3, 3), juce::Colours::darkorange);
    auto lost = videoShapeFor ("nowhere.webm");
    EXPECT_FALSE (lost->isLoaded());
    EXPECT_FALSE (lost->frame().isValid());
    EXPECT_EQ (lost->toXml()->getStringAttribute ("path"), "nowhere.webm");
}

TEST (FxVPX, DeletingAPlayingShapeEndsItsThread)
{
    EffectClock clock;
    TenFrames media;
    SteppedVideoClock time;
    // The decoders of earlier tests' shapes may still be on their way out.
    const int before = decoderThreadsSettlingAt (0);
    auto s = videoShapeFor ("ten.webm");
    auto copy = s->clone();
    waitForTheFirstFrame (*s);
    waitForTheFirstFrame (dynamic_cast<FxVPX&> (*copy));
    ASSERT_TRUE (time.settle (2));
    EXPECT_EQ (decoderThreads(), before + 2);
    s.reset();
    copy.reset();
    EXPECT_EQ (decoderThreadsSettlingAt (before), before);
}
