// The effect shapes that cost the most: a star field's 3000-star rebuild (goal under 5 ms; it runs
// only when its inputs change), and one frame of a text, a mask and a star drawn into an 800 x 600
// video image, with the allocations of each frame after the first counted by bench/CountingNew.h
// (goal 0 for the text, whose picture is drawn once and reused).
#include "bench/CountingNew.h"
#include "video/FxLocks.h"
#include "video/FxMask.h"
#include "video/FxStar.h"
#include "video/FxStarField.h"
#include "video/FxText.h"

#include <benchmark/benchmark.h>

namespace
{
juce::Image videoImage()
{
    return juce::Image (juce::Image::ARGB, 800, 600, true, juce::SoftwareImageType());
}

// Draws a shape over the whole image as the render pass places it, once per iteration.
void drawFrames (benchmark::State& state, FxShape& shape)
{
    auto image = videoImage();
    shape.setPosition ({ 0.0f, 0.0f, 1.0f, 1.0f });
    auto frame = [&] {
        juce::Graphics g (image);
        g.reduceClipRegion (0, 0, 800, 600);
        const juce::ScopedLock sl (loadingCritSect);
        shape.pixelBounds = { 0, 0, 800, 600 };
        bench_allocations::arm();
        shape.drawShape (g, true);
        bench_allocations::disarm();
        return (long) bench_allocations::count;
    };
    frame();
    long allocations = 0;
    for (auto _ : state)
        allocations += frame();
    state.counters["allocs/frame"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
}
} // namespace

static void BM_StarFieldRebuild3000 (benchmark::State& state)
{
    FxStarField field;
    field.numStars->setValue (3000.0f);
    auto image = juce::Image (juce::Image::ARGB, 320, 240, true, juce::SoftwareImageType());
    float size = 0.01f;
    for (auto _ : state)
    {
        // A new size each time: the picture is scattered anew.
        size = size == 0.01f ? 0.011f : 0.01f;
        field.starSize->setValue (size);
        juce::Graphics g (image);
        field.pixelBounds = { 0, 0, 320, 240 };
        field.drawShape (g, false);
    }
}

static void BM_TextFrame800x600 (benchmark::State& state)
{
    FxText text;
    drawFrames (state, text);
}

static void BM_MaskFrame800x600 (benchmark::State& state)
{
    FxMask mask;
    drawFrames (state, mask);
}

static void BM_StarFrame800x600 (benchmark::State& state)
{
    FxStar star;
    drawFrames (state, star);
}

BENCHMARK (BM_StarFieldRebuild3000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TextFrame800x600)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MaskFrame800x600)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StarFrame800x600)->Unit (benchmark::kMicrosecond);
