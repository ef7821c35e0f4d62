// What every selection of a shape on the Effects tab costs: its editor panel built, laid out at the
// tab's size and destroyed again, for each kind of shape; the image and video panels over a
// library of 200 media files whose thumbnails are on disk. Goal: 20 ms each; image and video 50 ms.
#include "video/FxCircle.h"
#include "video/FxImage.h"
#include "video/FxMask.h"
#include "video/FxMedia.h"
#include "video/FxRect.h"
#include "video/FxStar.h"
#include "video/FxStarField.h"
#include "video/FxText.h"
#include "video/FxVPX.h"
#include "video/FxVideo.h"
#include "video/panels/FxShapePanel.h"
#include "video/panels/MediaPanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
void selectShape (benchmark::State& state, FxShape& shape)
{
    juce::Component tab;
    tab.setBounds (0, 0, 1020, 300);
    std::vector<FxShape*> shapes { &shape };
    for (auto _ : state)
    {
        auto panel = createEditPanel (shapes, 0, tab);
        panel->setBounds (tab.getLocalBounds());
        benchmark::DoNotOptimize (panel->panel.get());
    }
}

// 200 media files (150 pictures, 50 videos, which need no decoding here) with their thumbnails.
void makeLibrary (const juce::File& show)
{
    show.createDirectory();
    juce::Image thumb (juce::Image::ARGB, 256, 256, true);
    thumb.clear (thumb.getBounds(), juce::Colours::teal);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (thumb, png);
    for (int i = 0; i < 200; ++i)
    {
        const bool picture = i < 150;
        const auto media = show.getChildFile ((picture ? "pic" : "clip") + juce::String (i) + (picture ? ".png" : ".webm"));
        media.replaceWithData (png.getData(), png.getDataSize());
        juce::File (media.getFullPathName() + (picture ? ".thumb" : ".vthumb")).replaceWithData (png.getData(), png.getDataSize());
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    installShapePanels();
    juce::PropertySet settings;
    settings.setValue ("mediaWinTip", 1);
    MediaPanel::setSettings (&settings);
    juce::TemporaryFile folder;
    const auto media = folder.getFile();
    makeLibrary (media.getChildFile ("Bench"));
    setFxMediaPlaces ([media] { return FxMediaPlaces { media.getFullPathName(), "Bench", media.getFullPathName() }; });

    FxCircle circle;
    FxText text;
    FxRect rect;
    FxMask mask;
    FxStar star;
    FxStarField field;
    FxVideo marker;
    FxImage image;
    FxVPX video;
    const std::pair<const char*, FxShape*> kinds[] = { { "circle", &circle }, { "text", &text },   { "rectangle", &rect },
                                                       { "mask", &mask },     { "star", &star },   { "star field", &field },
                                                       { "marker", &marker }, { "image", &image }, { "video", &video } };
    for (auto [name, shape] : kinds)
        benchmark::RegisterBenchmark ((juce::String ("select/") + name).toRawUTF8(), [shape = shape] (benchmark::State& s) { selectShape (s, *shape); })
            ->Unit (benchmark::kMillisecond);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setFxMediaPlaces ({});
    MediaPanel::setSettings (nullptr);
    media.deleteRecursively();
    return 0;
}
