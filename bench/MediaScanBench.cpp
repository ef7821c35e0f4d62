// The media usage scan over 1000 preset files of a show (goal: under 2 s), the media upgrade of a
// show of 100 presets that use 50 pictures (reported), and the check for media to bring in on a
// hostile show: 100 presets beside a 1 GB preset and a link to the root of the file system (goal:
// under 1 s; the big preset is refused unread, the link not followed).
#include "framework/files/PublicDir.h"
#include "video/FxMedia.h"
#include "video/FxMediaUpgrade.h"
#include "video/FxMediaUsage.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace
{
juce::File scratch (const juce::String& name)
{
    // The process id in the name keeps two runs at the same time out of each other's folders.
    // Deleting first clears what an earlier process with the same id may have left, so each
    // benchmark starts from an empty folder.
    auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + "-" + juce::String (::getpid()));
    f.deleteRecursively();
    f.createDirectory();
    return f;
}

// A preset of the usual size: 200 stored parameters and a scene of a few shapes, two of them media.
juce::String presetText (const juce::String& image, const juce::String& video)
{
    juce::String params;
    for (int k = 0; k < 200; ++k)
        params << "<Param name=\"Ch " << k << "\" value=\"0.5\" mcc=\"-1\" mch=\"-1\" nrpn=\"-1\"/>\n";
    // Both paths go into the XML as they are, without escaping, so a caller must pass names free
    // of quotes, ampersands and angle brackets.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset name=\"P\"><Params>" + params
           + "</Params><DmxUniverse><SpaceFx fxEnabled=\"1\"><FxRect name=\"R\"/><FxImage path=\"" + image
           + "\"/><FxCircle/><FxVPX path=\"" + video + "\"/></SpaceFx></DmxUniverse></HarnwickPreset>\n";
}

struct Silent : UserNotifications::ProgressReport
{
    void setStatus (const juce::String&) override {}
    void setProgress (double) override {}
};
} // namespace

static void BM_MediaScanOf1000Presets (benchmark::State& state)
{
    const auto show = scratch ("media-scan-bench");
    for (int k = 0; k < 1000; ++k)
    {
        // 50 presets to a bank: k = 0 to 49 land in "Bank 0" and k = 999 in "Bank 19", 20 folders
        // in all.
        const auto f = show.getChildFile ("Bank " + juce::String (k / 50)).getChildFile ("P" + juce::String (k) + ".prt");
        f.getParentDirectory().createDirectory();
        // The names repeat, so the 1000 files hold 2000 references to only 70 + 30 = 100 different
        // paths.
        f.replaceWithText (presetText ("image" + juce::String (k % 70) + ".png", "clip" + juce::String (k % 30) + ".webm"));
    }
    size_t found = 0;
    for (auto _ : state)
    {
        // Listing the preset files is inside the timed loop, so the figure covers the folder walk
        // as well as the reading.
        const auto used = scanPresetsForMedia (presetFilesBelow (show));
        found = used.size();
        benchmark::DoNotOptimize (used.data());
    }
    state.counters["paths"] = (double) found;
    show.deleteRecursively();
}
BENCHMARK (BM_MediaScanOf1000Presets)->Unit (benchmark::kMillisecond)->Iterations (5);

static void BM_MediaUpgradeOf100PresetsWith50Pictures (benchmark::State& state)
{
    const auto root = scratch ("media-upgrade-bench");
    const auto sources = root.getChildFile ("Sources");
    sources.createDirectory();
    juce::Image picture (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
    for (int k = 0; k < 50; ++k)
    {
        // Each picture gets its own colour, so no two files hold the same pixels. The largest
        // value, 49 * 4999 = 244951, fits in the lower 24 bits and leaves the alpha byte at ff.
        picture.clear (picture.getBounds(), juce::Colour ((juce::uint32) (0xff000000u | (unsigned) (k * 4999))));
        juce::FileOutputStream out (sources.getChildFile ("pic" + juce::String (k) + ".png"));
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }
    const auto showFolder = root.getChildFile ("Public/Shows/Show");
    const auto showMedia = root.getChildFile ("Media/Show");
    // The lambda holds its own copy of root and stays installed beyond this scope until it is
    // replaced, hence the reset after the loop. It has to be set before fxMediaPlaces() is asked
    // below.
    setFxMediaPlaces ([root] { return FxMediaPlaces { root.getChildFile ("Media").getFullPathName(), "Show", root.getChildFile ("Public").getFullPathName() }; });
    const auto show = showMediaPlaces (fxMediaPlaces());
    for (auto _ : state)
    {
        // Outside the timing, the show's media folder is removed and all presets are written anew.
        // Without this, later passes would start from the result of the first one.
        state.PauseTiming();
        showMedia.deleteRecursively();
        for (int k = 0; k < 100; ++k)
        {
            const auto f = showFolder.getChildFile ("Bank").getChildFile ("P" + juce::String (k) + ".prt");
            f.getParentDirectory().createDirectory();
            // Two presets share each picture: P0 and P50 both name pic0.png. No file is made for
            // gone.webm, so every preset also carries a path without a file.
            f.replaceWithText (presetText (sources.getChildFile ("pic" + juce::String (k % 50) + ".png").getFullPathName(), "gone.webm"));
        }
        state.ResumeTiming();
        Silent report;
        const auto failures = upgradeMediaWork (show, report);
        benchmark::DoNotOptimize (failures.length());
    }
    setFxMediaPlaces ({});
    root.deleteRecursively();
}
BENCHMARK (BM_MediaUpgradeOf100PresetsWith50Pictures)->Unit (benchmark::kMillisecond)->Iterations (3);

static void BM_MediaCheckOfAHostileShow (benchmark::State& state)
{
    const auto root = scratch ("media-check-bench");
    const auto show = root.getChildFile ("Shows/Show");
    for (int k = 0; k < 100; ++k)
    {
        const auto f = show.getChildFile ("Bank").getChildFile ("P" + juce::String (k) + ".prt");
        f.getParentDirectory().createDirectory();
        f.replaceWithText (presetText ("image.png", "clip.webm"));
    }
    const auto huge = show.getChildFile ("Bank/Huge.prt");
    huge.create();
    // truncate extends the empty file to 1 GiB without writing its contents, and needs the file to
    // exist, hence create() before it. If it fails, the link is not attempted and "made" reports
    // 0: the timing then lacks the hostile parts.
    const bool made = ::truncate (huge.getFullPathName().toRawUTF8(), 1ll << 30) == 0
                      && ::symlink ("/", show.getChildFile ("Root").getFullPathName().toRawUTF8()) == 0;
    // installDir is shared by the whole process, so it is put back after the loop for whatever
    // runs next.
    const auto savedInstallDir = installDir;
    installDir = root.getFullPathName();
    bool found = true;
    for (auto _ : state)
        benchmark::DoNotOptimize (found = showHasMediaToBringIn (show, root.getFullPathName()));
    state.counters["made"] = made ? 1.0 : 0.0;
    state.counters["found"] = found ? 1.0 : 0.0;
    state.counters["presets"] = (double) presetFilesBelow (show).size();
    installDir = savedInstallDir;
    // deleteRecursively does not follow symbolic links by default, so the link to "/" is removed
    // and its target left alone. Passing true here would start deleting at the root of the file
    // system.
    root.deleteRecursively();
}
BENCHMARK (BM_MediaCheckOfAHostileShow)->Unit (benchmark::kMillisecond)->Iterations (5);
