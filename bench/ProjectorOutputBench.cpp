// The projector window showing video frames: a thread publishes a video image (800 x 600 or
// 1920 x 1080) at 20, 30 or 60 frames a second for two seconds while the message loop runs, the
// window windowed or full screen. Counters: "shown/s" frames the panel painted per second (goal:
// every frame at 20 and 30, 55 or more at 60 at 800 x 600), "published/s", "paint ms" the panel's
// drawing per frame (on its OpenGL context's thread, without the message thread's lock), "message
// us" what a new frame costs the message thread (the window's refresh of the panel), and for the
// idle window (nothing published for a second) "idle paints" (goal: 0). Needs a display: run under
// xvfb-run -a -s "-screen 0 1280x1024x24" with LIBGL_ALWAYS_SOFTWARE=1.
#include "tests/video/ProjectorFixtures.h"
#include "video/VideoOutput.h"
#include "video/VideoPanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

void runLoop (double ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

juce::Image videoFrame (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::purple, (float) width, (float) height, false));
    g.fillAll();
    return image;
}

// Arguments: video setting (4: 800 x 600, 8: 1920 x 1080), frames per second, full screen (0, 1).
void BM_ProjectorShowsFrames (benchmark::State& state)
{
    if (! haveDisplay())
    {
        state.SkipWithError ("no display");
        return;
    }
    // Never shut down: JUCE's lists of what it deletes at shutdown would be gone before a static
    // initialiser made here ends at exit.
    static const auto* gui = new juce::ScopedJuceInitialiser_GUI();
    (void) gui;
    const auto size = fxVideoSize ((int) state.range (0));
    const int fps = (int) state.range (1);
    const bool fullScreen = state.range (2) != 0;
    ProjectedUniverse projected;
    struct CloseProjector
    {
        ~CloseProjector() { VideoOutput::close(); }
    } closeBeforeTheEngineGoes;
    const auto frame = videoFrame (size.width, size.height);
    publishFrame (1, frame);

    VideoOutput::open();
    auto* panel = videoOp->panel();
    if (fullScreen)
        videoOp->maximiseButtonPressed();
    // Whatever painting opening (and going full screen) asked for is done first.
    runLoop (1000);
    if (panel->paints() == 0)
    {
        state.SkipWithError ("the projector's OpenGL context never painted");
        return;
    }

    constexpr double seconds = 2.0;
    for (auto _ : state)
    {
        const int paintsBefore = panel->paints();
        runLoop (1000);
        const int idlePaints = panel->paints() - paintsBefore;

        const int shownBefore = panel->paints();
        const double paintMsBefore = panel->paintingMs();
        std::atomic<bool> publishing { true };
        std::atomic<int> published { 0 };
        std::thread publisher ([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int k = 1; publishing; ++k)
            {
                publishFrame (1, frame);
                ++published;
                std::this_thread::sleep_until (start + std::chrono::microseconds (1000000LL * k / fps));
            }
        });
        runLoop (seconds * 1000.0);
        publishing = false;
        publisher.join();
        const int shown = panel->paints() - shownBefore;

        state.SetIterationTime (seconds);
        state.counters["shown/s"] = shown / seconds;
        state.counters["published/s"] = published.load() / seconds;
        state.counters["paint ms"] = shown > 0 ? (panel->paintingMs() - paintMsBefore) / shown : 0.0;
        state.counters["idle paints"] = idlePaints;
    }
    // The message thread's part of a frame, alone: the refresh the window's timer makes.
    constexpr int refreshes = 1000;
    const double refreshStart = juce::Time::getMillisecondCounterHiRes();
    for (int k = 0; k < refreshes; ++k)
        panel->refresh();
    state.counters["message us"] = (juce::Time::getMillisecondCounterHiRes() - refreshStart) * 1000.0 / refreshes;
    state.counters["videoWidth"] = size.width;
    state.counters["fullScreen"] = fullScreen ? 1 : 0;
}
BENCHMARK (BM_ProjectorShowsFrames)
    ->ArgsProduct ({ { 4, 8 }, { 20, 30, 60 }, { 0, 1 } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
} // namespace
