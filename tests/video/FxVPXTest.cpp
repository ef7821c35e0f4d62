#include "tests/video/EffectFixtures.h"
#include "tests/video/MediaFixtures.h"
#include "video/FxSceneFormat.h"
#include "video/FxVPX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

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

// Watches the shape for a while, as a render pass would (publishing its values every 10 ms): the
// frames it shows in order with the milliseconds since the watch began when each first showed.
struct Shown
{
    int index;
    double ms;
};
// longestGapMs, when given, receives the longest time between two looks (a loaded machine or a
// sanitizer can make it longer than a frame, and a frame can then come and go unseen).
std::vector<Shown> watch (FxVPX& s, double ms, const std::function<void (double)>& during = {},
                          double* longestGapMs = nullptr)
{
    std::vector<Shown> seen;
    auto image = target (16, 12);
    const auto start = Clock::now();
    int last = -2;
    double previous = 0;
    for (double t = 0; t < ms; t = std::chrono::duration<double, std::milli> (Clock::now() - start).count())
    {
        if (longestGapMs != nullptr)
            *longestGapMs = std::max (*longestGapMs, t - previous);
        previous = t;
        {
            juce::Graphics g (image);
            s.pixelBounds = { 0, 0, 16, 12 };
            s.drawShape (g, true);
        }
        if (during)
            during (t);
        const int k = frameIndex (s.frame());
        if (k != last)
            seen.push_back ({ k, t });
        last = k;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return seen;
}

// The first time frame k showed after frame 0 did.
double firstAfterStart (const std::vector<Shown>& seen, int k)
{
    double start = -1;
    for (const auto& s : seen)
    {
        if (s.index == 0 && start < 0)
            start = s.ms;
        if (start >= 0 && s.index == k)
            return s.ms - start;
    }
    return -1;
}

// CPU time in milliseconds the decoder threads of this process have used so far (the scheduler's
// count, in nanoseconds).
double decoderThreadCpuMs()
{
    double total = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "FxVXP")
            total += task.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue() / 1e6;
    return total;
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
    for (int i = 0; i < 500 && decoderThreads() != expected; ++i)
        juce::Thread::sleep (10);
    return decoderThreads();
}

struct TenFrames : MediaPlaces
{
    TenFrames() { writeBytes (media.getChildFile ("ten.webm"), webmFile (encodeVideo (false, 64, 48, 10))); }
};
} // namespace

TEST (FxVPX, FramesComeDueAtTheirTimes)
{
    EffectClock clock;
    TenFrames media;
    for (double speed : { 1.0, 2.0 })
    {
        auto s = videoShapeFor ("ten.webm", { { "speed", speed }, { "loop", 0.0 } });
        ASSERT_TRUE (s->isLoaded());
        EXPECT_EQ (s->name, "Video: ten");
        double gap = 0;
        const auto seen = watch (*s, 1200 / speed, {}, &gap);
        int shown = 0;
        for (int k = 1; k < 10; ++k)
        {
            const double at = firstAfterStart (seen, k);
            // Unseen only when the watch itself looked away for longer than a frame lasts.
            if (at < 0 && gap >= 100.0 / speed)
                continue;
            ++shown;
            EXPECT_NEAR (at, 100.0 * k / speed, 50.0 + gap) << "speed " << speed << " frame " << k;
        }
        EXPECT_GE (shown, 3) << "speed " << speed;
    }
}

TEST (FxVPX, LoopRestartAndEnd)
{
    EffectClock clock;
    TenFrames media;
    // Looping: frame 0 follows frame 9 with nothing empty between.
    auto looping = videoShapeFor ("ten.webm");
    auto seen = watch (*looping, 1500);
    bool wrapped = false;
    for (size_t i = 1; i < seen.size(); ++i)
    {
        EXPECT_NE (seen[i].index, -1) << seen[i].ms;
        wrapped = wrapped || (seen[i - 1].index == 9 && seen[i].index == 0);
    }
    EXPECT_TRUE (wrapped);

    // A new speed plays from the start again: set halfway through the loop, the next frame shown is
    // frame 0, not the one after (however long a busy machine takes to show it).
    double setAt = -1;
    seen = watch (*looping, 1800, [&] (double t) {
        const int showing = frameIndex (looping->frame());
        if (t > 500 && setAt < 0 && showing >= 3 && showing <= 6)
        {
            looping->speed->setValue (1.5f);
            setAt = t;
        }
    });
    ASSERT_GE (setAt, 0) << "no frame of the middle of the loop showed";
    const auto next = std::find_if (seen.begin(), seen.end(), [&] (const Shown& s) { return s.ms > setAt; });
    ASSERT_NE (next, seen.end()) << "no frame showed after the new speed";
    EXPECT_EQ (next->index, 0) << "shown " << next->ms - setAt << " ms after the new speed";

    // Without loop: nothing after the end, and the thread rests.
    auto once = videoShapeFor ("ten.webm", { { "loop", 0.0 } });
    watch (*once, 1300);
    EXPECT_FALSE (once->frame().isValid());
    looping.reset();
    const double before = decoderThreadCpuMs();
    std::this_thread::sleep_for (std::chrono::seconds (1));
    EXPECT_LT (decoderThreadCpuMs() - before, 5.0);
    // Switching the loop on plays it again.
    once->loop->setValue (1.0f);
    seen = watch (*once, 300);
    EXPECT_TRUE (std::any_of (seen.begin(), seen.end(), [] (const Shown& s) { return s.index >= 0; }));
}

TEST (FxVPX, TintSizeAndPlaceholders)
{
    EffectClock clock;
    MediaPlaces media;
    writeBytes (media.media.getChildFile ("white.ivf"), ivfFile (encodeVideo (true, 320, 240, 3, 10, juce::Colours::white)));
    auto s = videoShapeFor ("white.ivf");
    s->colour.setColour (juce::Colours::red, juce::Colours::white);
    watch (*s, 250);
    const auto tinted = s->frame();
    ASSERT_TRUE (tinted.isValid());
    const auto p = tinted.getPixelAt (100, 100);
    EXPECT_GT (p.getRed(), 230);
    EXPECT_LT (p.getGreen(), 20);
    EXPECT_EQ (tinted.getBounds(), juce::Rectangle<int> (320, 240)); // 800 x 600: the file's size

    setFxVideoTargetSize ([] { return juce::Point<int> (640, 480); });
    watch (*s, 350);
    EXPECT_EQ (s->frame().getBounds(), juce::Rectangle<int> (640, 480));

    // No path: the placeholder. A path that names nothing: the cleared frame, and the path kept.
    auto fresh = videoShapeFor ({});
    EXPECT_EQ (fresh->frame().getBounds(), juce::Rectangle<int> (600, 400));
    EXPECT_EQ (fresh->frame().getPixelAt (3, 3), juce::Colours::darkorange);
    auto lost = videoShapeFor ("nowhere.webm");
    EXPECT_FALSE (lost->isLoaded());
    EXPECT_EQ (lost->frame().getPixelAt (300, 200).getAlpha(), 0);
    EXPECT_EQ (lost->toXml()->getStringAttribute ("path"), "nowhere.webm");
}

TEST (FxVPX, DeletingAPlayingShapeEndsItsThread)
{
    EffectClock clock;
    TenFrames media;
    // The decoders of earlier tests' shapes may still be on their way out.
    const int before = decoderThreadsSettlingAt (0);
    auto s = videoShapeFor ("ten.webm");
    auto copy = s->clone();
    watch (*s, 150);
    EXPECT_EQ (decoderThreads(), before + 2);
    s.reset();
    copy.reset();
    EXPECT_EQ (decoderThreadsSettlingAt (before), before);
}
