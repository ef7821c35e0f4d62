#include "framework/presets/PresetControl.h"
#include "framework/files/PublicDir.h"
#include "framework/presets/ShowManager.h"
#include "support/FakeNotifications.h"
#include "support/HostileMedia.h"
#include "tests/video/MediaFixtures.h"
#include "tests/video/SwappedSource.h"
#include "video/FxMediaUpgrade.h"
#include "video/FxMediaUsage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String presetText (const juce::String& shapes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset name=\"P\"><DmxUniverse><SpaceFx fxEnabled=\"1\">" + shapes
           + "</SpaceFx></DmxUniverse></HarnwickPreset>\n";
}

// The "path" of every video and image element of a preset file, in document order.
juce::StringArray pathsIn (const juce::File& preset)
{
    juce::StringArray paths;
    auto xml = juce::parseXML (preset);
    if (xml == nullptr)
        return { "unreadable" };
    for (auto* e : xml->getChildByName ("DmxUniverse")->getChildByName ("SpaceFx")->getChildIterator())
        paths.add (e->getStringAttribute ("path"));
    return paths;
}

// Every file below a folder with its bytes.
std::map<juce::String, juce::MemoryBlock> filesBelow (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (auto& f : folder.findChildFiles (juce::File::findFiles, true))
        f.loadFileAsData (files[f.getRelativePathFrom (folder)]);
    return files;
}

// What the process has read so far through read calls of any kind (the kernel's count).
long long bytesReadByProcess()
{
    std::ifstream io ("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

struct MediaUpgrade : ::testing::Test
{
    MediaUpgrade()
    {
        places.show.deleteRecursively();
        setShowReloadAfterUpgrade ([this] (const juce::String& show) { reloads.add (show); });
    }
    ~MediaUpgrade() override { setShowReloadAfterUpgrade ({}); }

    juce::File sources (const juce::String& relative) const { return places.temp.dir.getChildFile ("Sources").getChildFile (relative); }

    juce::File picture (const juce::File& f, juce::Colour c = juce::Colours::red) const
    {
        f.getParentDirectory().createDirectory();
        return MediaPlaces::writePng (f, MediaPlaces::solid (4, 4, c));
    }

    juce::File preset (const juce::String& relative, const juce::String& shapes) const
    {
        const auto f = places.publicFolder.getChildFile ("Shows/Gig").getChildFile (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (presetText (shapes));
        return f;
    }

    // Runs the check, answering the question with yes; the check's answer, or -1 when none came.
    int check (bool yes)
    {
        notifications.scriptedAnswers.push_back (yes);
        int answered = -1;
        upgradeMediaFolderIfNeeded ([&] (bool ok) { answered = ok ? 1 : 0; });
        return answered;
    }

    MediaPlaces places;
    FakeNotifications notifications;
    juce::StringArray reloads;
};
} // namespace

TEST_F (MediaUpgrade, NoWarnsAndChangesNothing)
{
    const auto a = preset ("Bank/a.prt", "<FxImage path=\"" + picture (sources ("x/p.png")).getFullPathName() + "\"/>");
    const auto before = filesBelow (places.temp.dir);
    EXPECT_EQ (check (false), 0);
    ASSERT_EQ (notifications.questions.size(), 1u);
    EXPECT_EQ (notifications.questions[0].title, "Old show detected (media library is empty)");
    ASSERT_EQ (notifications.warnings.size(), 1u);
    EXPECT_EQ (notifications.warnings[0].title, "Operation cancelled");
    EXPECT_FALSE (places.show.exists());
    EXPECT_TRUE (reloads.isEmpty());
    EXPECT_EQ (filesBelow (places.temp.dir), before);

    // Once the show media folder exists (even as a file) no question comes.
    places.show.replaceWithText ("x");
    EXPECT_EQ (check (true), 1);
    EXPECT_EQ (notifications.questions.size(), 1u);
}

TEST_F (MediaUpgrade, YesCopiesEachSourceOnceAndRewritesThePresets)
{
    const auto shared = picture (sources ("one/shared.png"));
    const juce::File sameName[] = { picture (sources ("a/N.png"), juce::Colours::red), picture (sources ("b/N.png"), juce::Colours::green),
                                    picture (sources ("c/N.png"), juce::Colours::blue) };
    picture (places.publicMedia.getChildFile ("old.png"), juce::Colours::yellow);
    // A video with a picture's name: one name space for both.
    const auto video = sources ("v/shared.png");
    video.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBytes (video, ivfFile (encodeVideo (false, 16, 16, 1))));
    const auto missing = sources ("gone/none.png").getFullPathName();

    const auto first = preset ("Bank 1/a.prt", "<FxImage path=\"" + shared.getFullPathName() + "\"/><FxImage path=\"" + sameName[0].getFullPathName()
                                                   + "\"/><FxVPX path=\"" + video.getFullPathName() + "\"/><FxRect/>");
    const auto second = preset ("Bank 2/deep/b.prt", "<FxImage path=\"" + shared.getFullPathName() + "\"/><FxImage path=\"" + sameName[1].getFullPathName()
                                                         + "\"/><FxImage path=\"" + sameName[2].getFullPathName() + "\"/><FxImage path=\"../old.png\"/>"
                                                         + "<FxImage path=\"" + missing + "\"/>");
    const auto plain = preset ("Bank 1/plain.prt", "<FxRect name=\"R\"/>");
    juce::MemoryBlock plainBefore;
    plain.loadFileAsData (plainBefore);

    EXPECT_EQ (check (true), 1);
    EXPECT_EQ (notifications.progressTitles, juce::StringArray ({ "Checking show", "Upgrading show" }));
    EXPECT_EQ (notifications.progressStatus, juce::StringArray ("Processing show Gig"));
    ASSERT_EQ (notifications.messages.size(), 1u);
    EXPECT_EQ (notifications.messages[0].title, "Media library initialised successfully");
    EXPECT_TRUE (notifications.warnings.empty());
    EXPECT_EQ (reloads, juce::StringArray ("Gig"));

    // Videos are handled before pictures in each file.
    EXPECT_EQ (pathsIn (first), juce::StringArray ({ "shared-1.png", "N.png", "shared.png", "" }));
    juce::StringArray secondPaths { "shared-1.png", "N-1.png", "N-2.png", "old.png" };
    secondPaths.add (missing);
    EXPECT_EQ (pathsIn (second), secondPaths);
    juce::MemoryBlock plainAfter;
    plain.loadFileAsData (plainAfter);
    EXPECT_EQ (plainAfter, plainBefore);

    auto copied = filesBelow (places.show);
    EXPECT_EQ (copied.size(), 6u);
    for (const auto& [name, source] : std::map<juce::String, juce::File> { { "shared-1.png", shared }, { "N.png", sameName[0] },
                                                                           { "N-1.png", sameName[1] }, { "N-2.png", sameName[2] },
                                                                           { "shared.png", video } })
    {
        juce::MemoryBlock original;
        source.loadFileAsData (original);
        EXPECT_EQ (copied[name], original) << name;
    }
    // Rewritten in the XML writer's default form.
    EXPECT_TRUE (first.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
}

TEST_F (MediaUpgrade, TheShowFolderFollowsTheShowName)
{
    struct Case
    {
        juce::String show, folder;
    };
    for (const auto& c : { Case { "", "Presets" }, Case { "Default Show", "Presets" }, Case { "Tour", "Shows/Tour" } })
    {
        const auto show = showMediaPlaces ({ places.media.getFullPathName(), c.show, places.publicFolder.getFullPathName() });
        EXPECT_TRUE (show.usable);
        EXPECT_EQ (show.showFolder, places.publicFolder.getChildFile (c.folder)) << c.show;
        EXPECT_EQ (show.showMediaFolder, places.media.getChildFile (c.show.isEmpty() ? "Default Show" : c.show)) << c.show;
    }

    // A show name that cannot be a folder name: refused with a text, nothing asked.
    setFxMediaPlaces ([this] { return FxMediaPlaces { places.media.getFullPathName(), "../Gig", places.publicFolder.getFullPathName() }; });
    EXPECT_EQ (check (true), 0);
    EXPECT_TRUE (notifications.questions.empty());
    EXPECT_EQ (notifications.warnings.size(), 1u);
}

// A show whose presets use no picture or video from elsewhere (a new show, one without media, one
// whose media are gone) is no older show: its folder is made without a question or a reload.
TEST_F (MediaUpgrade, AShowWithoutMediaToBringInGetsItsFolderWithoutAQuestion)
{
    for (const char* shapes : { "", "<FxRect/>", "<FxImage path=\"/nowhere/gone.png\"/><FxVPX/>" })
    {
        SCOPED_TRACE (shapes);
        places.show.deleteRecursively();
        if (*shapes != 0)
            preset ("Bank/a.prt", shapes);
        notifications.scriptedAnswers.clear();
        EXPECT_EQ (check (true), 1);
        EXPECT_TRUE (places.show.isDirectory());
        EXPECT_TRUE (notifications.questions.empty());
        EXPECT_TRUE (notifications.messages.empty());
        EXPECT_TRUE (reloads.isEmpty());
    }
    // A picture from elsewhere makes it an older show again.
    places.show.deleteRecursively();
    preset ("Bank/b.prt", "<FxImage path=\"" + picture (sources ("p.png")).getFullPathName() + "\"/>");
    EXPECT_EQ (check (true), 1);
    EXPECT_EQ (notifications.questions.size(), 1u);
}

TEST_F (MediaUpgrade, FailuresAreReportedAndKeepTheirReferences)
{
    // The media folder cannot be made: a file stands where its parent should be.
    const auto p = picture (sources ("p.png"));
    const auto a = preset ("Bank/a.prt", "<FxImage path=\"" + p.getFullPathName() + "\"/>");
    const auto before = filesBelow (places.publicFolder);
    places.media.deleteRecursively();
    places.media.replaceWithText ("not a folder");
    EXPECT_EQ (check (true), 1);
    ASSERT_EQ (notifications.warnings.size(), 1u);
    EXPECT_TRUE (notifications.warnings[0].text.contains ("Could not create the media folder"));
    EXPECT_TRUE (notifications.messages.empty());
    EXPECT_EQ (filesBelow (places.publicFolder), before);
    EXPECT_EQ (reloads.size(), 1);
}

// A picture wider than the largest held whole is copied like any other; one past the largest read
// keeps its reference and the report says why.
TEST_F (MediaUpgrade, WidePicturesAreCopiedAndTooLargeOnesSayWhy)
{
    const auto wide = sources ("wide.png");
    wide.getParentDirectory().createDirectory();
    MediaPlaces::writePng (wide, MediaPlaces::solid (16500, 4, juce::Colours::red));
    const auto huge = sources ("huge.gif");
    ASSERT_TRUE (writeBytes (huge, hostile_media::tinyGif (65535, 65535)));
    const auto a = preset ("Bank/a.prt", "<FxImage path=\"" + wide.getFullPathName() + "\"/><FxImage path=\"" + huge.getFullPathName() + "\"/>");

    EXPECT_EQ (check (true), 1);
    EXPECT_EQ (pathsIn (a), juce::StringArray (juce::String ("wide.png"), huge.getFullPathName()));
    EXPECT_TRUE (places.show.getChildFile ("wide.png").existsAsFile());
    ASSERT_EQ (notifications.warnings.size(), 1u);
    EXPECT_TRUE (notifications.warnings[0].text.contains ("The picture " + huge.getFullPathName() + " cannot be read: it is 65535 x 65535 pixels"))
        << notifications.warnings[0].text;
}

TEST_F (MediaUpgrade, HostileReferencesAreNeverCopied)
{
    const auto secret = sources ("keys/id_secret");
    secret.getParentDirectory().createDirectory();
    secret.replaceWithText ("-----BEGIN PRIVATE KEY-----");
    const auto pipe = sources ("pipe.png");
    ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600);
    const juce::String hostile[] = { secret.getFullPathName(), sources ("keys").getFullPathName(), pipe.getFullPathName(),
                                     "../../../../../../../../etc/passwd", "/etc/passwd", "../", "relative/p.png",
                                     secret.getFullPathName() + "/..", "" };
    juce::String shapes;
    for (auto& path : hostile)
        shapes += "<FxImage path=\"" + path + "\"/><FxVPX path=\"" + path + "\"/>";
    const auto a = preset ("Bank/a.prt", shapes);
    juce::MemoryBlock before;
    a.loadFileAsData (before);

    EXPECT_EQ (check (true), 1);
    EXPECT_TRUE (places.show.isDirectory());
    EXPECT_TRUE (filesBelow (places.show).empty());
    EXPECT_EQ (places.show.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
    EXPECT_EQ (filesBelow (places.media).size(), 0u);
    juce::MemoryBlock after;
    a.loadFileAsData (after);
    EXPECT_EQ (after, before);
    ASSERT_EQ (notifications.warnings.size(), 1u);
    EXPECT_TRUE (notifications.warnings[0].text.contains ("Not a picture or video: " + secret.getFullPathName()));
}

TEST_F (MediaUpgrade, EveryNumberedNameTakenKeepsTheReference)
{
    places.show.createDirectory();
    for (int k = 0; k <= 10000; ++k)
        places.show.getChildFile (k == 0 ? juce::String ("N.png") : "N-" + juce::String (k) + ".png").create();
    const auto p = picture (sources ("N.png"));
    const auto a = preset ("Bank/a.prt", "<FxImage path=\"" + p.getFullPathName() + "\"/>");
    struct Silent : UserNotifications::ProgressReport
    {
        void setStatus (const juce::String&) override {}
        void setProgress (double) override {}
    } report;
    const auto failures = upgradeMediaWork (showMediaPlaces (fxMediaPlaces()), report);
    EXPECT_TRUE (failures.contains ("No free name in the media library for " + p.getFullPathName()));
    EXPECT_EQ (pathsIn (a), juce::StringArray (p.getFullPathName()));
    EXPECT_EQ (places.show.getChildFile ("N.png").getSize(), 0);
}

// The upgrade works for the show it was asked for with the places the message thread took then: a
// show switched meanwhile (here as the work begins) changes neither where "../" leads nor where the
// copies go.
TEST_F (MediaUpgrade, TheWorkKeepsThePlacesItWasHandedWhenTheShowSwitches)
{
    picture (places.publicMedia.getChildFile ("old.png"), juce::Colours::yellow);
    const auto a = preset ("Bank/a.prt", "<FxImage path=\"../old.png\"/>");
    const auto asked = showMediaPlaces (fxMediaPlaces());
    struct ShowSwitchedAsTheWorkBegins : UserNotifications::ProgressReport
    {
        explicit ShowSwitchedAsTheWorkBegins (juce::String elsewhere) : other (std::move (elsewhere)) {}
        void setStatus (const juce::String&) override
        {
            setFxMediaPlaces ([o = other] { return FxMediaPlaces { o + "/Media Library", "Other", o + "/Public" }; });
        }
        void setProgress (double) override {}
        juce::String other;
    } report { places.temp.dir.getChildFile ("Other").getFullPathName() };
    EXPECT_EQ (upgradeMediaWork (asked, report), "");
    EXPECT_EQ (pathsIn (a), juce::StringArray ("old.png"));
    EXPECT_TRUE (places.show.getChildFile ("old.png").existsAsFile());
}

TEST_F (MediaUpgrade, TheUpgradeLoadsNoShowAndAppliesNoPreset)
{
    setShowReloadAfterUpgrade ({});
    const auto savedInstallDir = installDir;
    installDir = places.publicFolder.getFullPathName();
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    root.product = "Pellaro";
    for (auto name : { "First", "Second" })
    {
        const auto bank = places.publicFolder.getChildFile ("Shows/Gig/Bank");
        bank.createDirectory();
        root.presetsFolder = places.publicFolder.getFullPathName().toStdString();
        CmPreset preset (name);
        preset.algorithmName = "Pellaro";
        root.savePreset (&preset, bank.getChildFile (juce::String (name) + ".prt").getFullPathName().toStdString());
    }
    auto* pc = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &root);
    root.registerModule (pc);
    auto* manager = ShowManager::getInstance();
    const auto saved = std::make_tuple (manager->rootModule, manager->presetControl, manager->showNames, manager->currentShowName);
    manager->rootModule = &root;
    manager->presetControl = pc;
    manager->showNames = { "Gig" };

    // The upgrade copies; it loads no show and applies no preset (that would change the stage).
    const auto showLoads = root.showLoads;
    EXPECT_EQ (check (true), 1);
    EXPECT_EQ (manager->currentShowName, "");
    EXPECT_EQ (root.showLoads, showLoads);
    EXPECT_TRUE (root.presetBanks.empty());

    std::tie (manager->rootModule, manager->presetControl, manager->showNames, manager->currentShowName) = saved;
    installDir = savedInstallDir;
}

// A source is checked and copied through one descriptor: swapped for a link to a private file
// outside once the check has read it, the copy still holds the picture that was checked, with
// permissions no wider than the source's.
TEST_F (MediaUpgrade, ASourceSwappedForALinkAfterItsCheckCopiesNothingFromOutside)
{
    const auto p = picture (sources ("p.png"));
    const SourceSwappedAfterItsCheck swap (p, sources ("keys/id_secret"));
    preset ("Bank/a.prt", "<FxImage path=\"" + p.getFullPathName() + "\"/>");
    EXPECT_EQ (check (true), 1);
    swap.expectCopiedInto (places.show.getChildFile ("p.png"));
}

// The check for media to bring in reads every preset within its bound, on the progress window's
// worker, and its walk stays inside the public folder: a 1 GB preset is refused unread and a link
// to the root of the file system, or to presets elsewhere, is not followed.
TEST_F (MediaUpgrade, TheCheckReadsWithinBoundsAndNeverLeavesThePublicFolder)
{
    const auto savedInstallDir = installDir;
    installDir = places.publicFolder.getFullPathName();
    const auto show = places.publicFolder.getChildFile ("Shows/Gig");
    const auto plain = preset ("Bank/a.prt", "<FxRect/>");
    const auto huge = show.getChildFile ("Bank/huge.prt");
    {
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
    }
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 1ll << 30), 0);
    ASSERT_EQ (::symlink ("/", show.getChildFile ("Root").getFullPathName().toRawUTF8()), 0);
    const auto away = sources ("Away/old.prt");
    away.getParentDirectory().createDirectory();
    away.replaceWithText (presetText ("<FxImage path=\"" + picture (sources ("p.png")).getFullPathName() + "\"/>"));
    ASSERT_EQ (::symlink (away.getParentDirectory().getFullPathName().toRawUTF8(), show.getChildFile ("Elsewhere").getFullPathName().toRawUTF8()), 0);

    const auto listed = presetFilesBelow (show);
    EXPECT_EQ (listed, juce::Array<juce::File> ({ plain, huge }));

    const auto before = bytesReadByProcess();
    EXPECT_FALSE (showHasMediaToBringIn (show));
    EXPECT_EQ (check (true), 1);
    const auto read = bytesReadByProcess() - before;
    EXPECT_LT (read, 1 << 20) << "bytes read by the check";
    EXPECT_TRUE (places.show.isDirectory());
    EXPECT_TRUE (notifications.questions.empty());
    EXPECT_EQ (notifications.progressTitles, juce::StringArray ("Checking show"));
    installDir = savedInstallDir;
}
