/*
 * Checks how media paths are collected from preset files: which elements count, in what order the
 * paths come out, and which files below a show folder are listed. The tests write small presets
 * into a temporary folder, run the scan and compare the lists. The last test runs the scan with
 * its progress window, which stores its result in the global usedMediaFiles, so that list is
 * filled beforehand and checked after each run.
 */
#include "framework/presets/PresetFile.h"
#include "support/FakeNotifications.h"
#include "tests/video/EffectsRig.h"
#include "video/FxMedia.h"
#include "video/FxMediaUsage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The children are pasted in unescaped, so they must be well-formed XML. The two tags can be
// replaced to spell them in another case.
juce::String presetWithScene (const juce::String& sceneChildren, const char* universeTag = "DmxUniverse",
                              const char* sceneTag = "SpaceFx")
{
    return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset name=\"P\"><") + universeTag + "><" + sceneTag + ">"
           + sceneChildren + "</" + sceneTag + "></" + universeTag + "></HarnwickPreset>";
}

juce::File writeText (const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
    return f;
}

juce::StringArray relativeNames (const juce::Array<juce::File>& files, const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : files)
        names.add (f.getRelativePathFrom (folder));
    return names;
}
} // namespace

TEST (MediaUsage, PathsInOrderOfFirstAppearanceEachOnce)
{
    TempFolder show;
    const auto a = writeText (show.dir.getChildFile ("Bank A/1.prt"),
                              presetWithScene (R"(<FxImage path="logo.png"/><FxVPX path="clip.webm"/><FxImage path="../old.png"/>
                                                 <FxVPX path="second.webm"/><FxVPX/><FxImage path=""/><FxRect path="rect.png"/>)"));
    // Lower-case tags count like the others, but paths are compared with case: Logo.png is a new
    // entry beside logo.png, while clip.webm is a repeat.
    const auto b = writeText (show.dir.getChildFile ("Bank B/2.prt"),
                              presetWithScene (R"(<fxvpx path="clip.webm"/><fximage path="Logo.png"/><fxvpx path="b.webm"/>)",
                                               "dmxuniverse", "spacefx"));
    // Without its last three characters the closing root tag is incomplete, so the XML doesn't
    // parse and x.png must not turn up.
    const auto damaged = writeText (show.dir.getChildFile ("Bank B/3.prt"), presetWithScene ("<FxImage path=\"x.png\"/>").dropLastCharacters (3));
    const auto nested = writeText (show.dir.getChildFile ("Bank B/4.prt"),
                                   "<HarnwickPreset><Other><DmxUniverse><SpaceFx><FxImage path=\"deep.png\"/></SpaceFx></DmxUniverse></Other></HarnwickPreset>");
    const auto missing = show.dir.getChildFile ("gone.prt");

    const auto found = scanPresetsForMedia ({ a, b, damaged, nested, missing });
    // Within a file the clips come before the images, although logo.png stands first in its scene;
    // the files follow the order of the argument. Missing or empty paths and the path of FxRect
    // add nothing.
    EXPECT_EQ (found, (std::vector<juce::String> { "clip.webm", "second.webm", "logo.png", "../old.png", "b.webm", "Logo.png" }));
    EXPECT_TRUE (scanPresetsForMedia ({}).empty());

    // Each path with the presets that name it, by their names below the show folder; the list of
    // paths as it grows, file by file.
    std::vector<size_t> sizes;
    const auto usage = mediaUsageOfPresets ({ a, b, damaged, nested, missing }, show.dir, nullptr,
                                            [&sizes] (const std::vector<juce::String>& soFar) { sizes.push_back (soFar.size()); });
    EXPECT_EQ (usage.paths, found);
    EXPECT_EQ (usage.presetsOf.at ("clip.webm"), juce::StringArray ({ "Bank A/1", "Bank B/2" }));
    EXPECT_EQ (usage.presetsOf.at ("Logo.png"), juce::StringArray ("Bank B/2"));
    // The callback runs after the first preset with 4 paths and after the second with 2 more; the
    // damaged, nested and missing files bring no call.
    EXPECT_EQ (sizes, (std::vector<size_t> { 4, 6 }));
}

TEST (MediaUsage, PresetsFromThePresetWriterAreRead)
{
    EffectsRig rig;
    rig.load (R"(<SpaceFx><FxImage path="/media/a.png"/><FxVPX path="b.ivf"/></SpaceFx>)", 0.0f);
    auto root = makePresetElement ({ "Pellaro", 1, 0, 0, "P", "Pellaro" }, {});
    rig.universe->getCustomData (root.get());
    TempFolder show;
    const auto file = show.dir.getChildFile ("P.prt");
    // Both temporary chunks live until the end of the statement, so the data pointer stays valid
    // during the write.
    file.replaceWithData (xmlPresetChunk (*root).getData(), xmlPresetChunk (*root).getSize());
    EXPECT_EQ (scanPresetsForMedia ({ file }), (std::vector<juce::String> { "b.ivf", "/media/a.png" }));
}

TEST (MediaUsage, PresetFilesBelowAShowFolder)
{
    TempFolder show;
    for (auto name : { "B/2.prt", "A/1.prt", "A/.hidden.prt", ".hidden/3.prt", "A/deep/4.prt", "A/x.PRT", "A/y.prt.bak", "0.prt" })
        writeText (show.dir.getChildFile (name), "x");
    // A folder and a pipe with the right ending must be left out; opening a pipe to read can block
    // until a writer comes.
    show.dir.getChildFile ("A/folder.prt").createDirectory();
    ::mkfifo (show.dir.getChildFile ("A/pipe.prt").getFullPathName().toRawUTF8(), 0600);
    // A link back up: a cycle the listing must not follow more than once.
    ::symlink (show.dir.getFullPathName().toRawUTF8(), show.dir.getChildFile ("A/loop").getFullPathName().toRawUTF8());

    // Sorted by path, hidden files and folders included. The ending is matched with case, so x.PRT
    // is left out, as is y.prt.bak.
    EXPECT_EQ (relativeNames (presetFilesBelow (show.dir), show.dir),
               juce::StringArray ({ ".hidden/3.prt", "0.prt", "A/.hidden.prt", "A/1.prt", "A/deep/4.prt", "B/2.prt" }));
    EXPECT_TRUE (presetFilesBelow (show.dir.getChildFile ("none")).isEmpty());
}

TEST (MediaUsage, TheScanBehindItsProgressWindowReplacesTheList)
{
    FakeNotifications notifications;
    TempFolder show;
    writeText (show.dir.getChildFile ("A/1.prt"), presetWithScene (R"(<FxImage path="a.png"/>)"));
    writeText (show.dir.getChildFile ("A/2.prt"), presetWithScene (R"(<FxImage path="b.png"/>)"));
    usedMediaFiles = { "stale" };
    bool done = false;
    ScanPresetsForMedia::start (show.dir, {}, [&] (const MediaUsage&) { done = true; });
    EXPECT_TRUE (done);
    EXPECT_EQ (usedMediaFiles, (std::vector<juce::String> { "a.png", "b.png" }));
    EXPECT_EQ (notifications.progressTitles, juce::StringArray ("Scanning media library"));
    // The share of files done before each one: 0 of 2, then 1 of 2.
    EXPECT_EQ (notifications.progressValues, (std::vector<double> { 0.0, 0.5 }));

    // A folder that doesn't exist empties the list rather than leaving the former result in place.
    ScanPresetsForMedia::start (show.dir.getChildFile ("none"), {}, {});
    EXPECT_TRUE (usedMediaFiles.empty());
}
