// The media library over 200 files (150 pictures of 1920 x 1080, half JPEG, half PNG; 50 VP8 WebM
// videos of 10 s at 640 x 480): the cold build that makes every thumbnail on a worker, with the
// longest stretch the message thread was busy meanwhile; a warm open of the library window to a
// laid-out grid (thumbnails on disk, nothing decoded in memory yet); a picker rebuilt with the
// decoded thumbnails cached. Goals: no stretch over 50 ms; cold 20 s on 2 cores; warm 300 ms;
// cached 30 ms.
#include "video/FxMedia.h"
#include "video/VideoMedia.h"
#include "video/panels/MediaPanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::File library;

void makeLibrary (const juce::File& show)
{
    show.deleteRecursively();
    show.createDirectory();
    juce::Image picture (juce::Image::RGB, 1920, 1080, true);
    {
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::purple, 1920, 1080, false));
        g.fillAll();
    }
    juce::MemoryOutputStream jpeg, png;
    juce::JPEGImageFormat().writeImageToStream (picture, jpeg);
    juce::PNGImageFormat().writeImageToStream (picture, png);
    const auto clip = webmFile (encodeVideo (false, 640, 480, 100, 10));
    for (int i = 0; i < 150; ++i)
    {
        const bool isJpeg = i % 2 == 0;
        auto& bytes = isJpeg ? jpeg : png;
        show.getChildFile ("pic" + juce::String (i) + (isJpeg ? ".jpg" : ".png")).replaceWithData (bytes.getData(), bytes.getDataSize());
    }
    for (int i = 0; i < 50; ++i)
        writeBytes (show.getChildFile ("clip" + juce::String (i) + ".webm"), clip);
}

void removeThumbnails (const juce::File& show)
{
    for (const auto& f : show.findChildFiles (juce::File::findFiles, false, "*"))
        if (isThumbnailName (f.getFileName()))
            f.deleteFile();
}

void coldBuild (benchmark::State& state)
{
    double longest = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        removeThumbnails (library.getChildFile ("Bench"));
        clearThumbnailCache();
        state.ResumeTiming();
        MediaPanel panel;
        panel.setMode (false, true, true);
        while (panel.grid.content.isBuilding())
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            longest = std::max (longest, juce::Time::getMillisecondCounterHiRes() - start - 1.0);
        }
        benchmark::DoNotOptimize (panel.grid.content.tiles.size());
    }
    state.counters["longest_busy_ms"] = longest;
}

void warmOpen (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        clearThumbnailCache();
        state.ResumeTiming();
        MediaPanel panel;
        panel.setMode (false, true, true);
        benchmark::DoNotOptimize (panel.grid.content.getHeight());
    }
}

void cachedPicker (benchmark::State& state)
{
    MediaPanel panel;
    panel.setMode (true, true, false);
    for (auto _ : state)
    {
        panel.grid.content.initContents();
        benchmark::DoNotOptimize (panel.grid.content.getHeight());
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::PropertySet settings;
    settings.setValue ("mediaWinTip", 1);
    MediaPanel::setSettings (&settings);
    library = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("media-bench", {}, false);
    makeLibrary (library.getChildFile ("Bench"));
    setFxMediaPlaces ([] { return FxMediaPlaces { library.getFullPathName(), "Bench", library.getFullPathName() }; });

    benchmark::RegisterBenchmark ("media/cold build", coldBuild)->Unit (benchmark::kMillisecond)->Iterations (1);
    benchmark::RegisterBenchmark ("media/warm open", warmOpen)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("media/cached picker rebuild", cachedPicker)->Unit (benchmark::kMillisecond);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setFxMediaPlaces ({});
    MediaPanel::setSettings (nullptr);
    library.deleteRecursively();
    return 0;
}
