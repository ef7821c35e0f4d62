#include "video/FxMediaUpgrade.h"

#include "framework/files/BoundedRead.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/files/PathAccess.h"
#include "framework/files/SafeFiles.h"
#include "framework/presets/ShowManager.h"
#include "framework/text/TextBytes.h"
#include "framework/text/WrappedXml.h"
#include "video/FxImage.h"
#include "video/FxMediaUsage.h"
#include "video/FxVPX.h"
#include "video/SpaceFx.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>

namespace
{
std::mutex reloadLock;
std::function<void (const juce::String&)> reloadSource;

// The media paths of a preset's text with each element's tag, in the order mediaElementsOfPreset
// gives them; none when the text does not parse.
std::vector<std::pair<juce::String, juce::String>> taggedMediaPaths (const juce::String& text)
{
    std::vector<std::pair<juce::String, juce::String>> found;
    if (auto xml = parseXmlText (text))
        for (auto* e : mediaElementsOfPreset (*xml))
            found.emplace_back (e->getTagName(), e->getStringAttribute ("path"));
    return found;
}

// The show in memory takes in what the upgrade wrote, without being loaded again: a load would
// rebuild the stage plot, reload the universe configuration and apply the first preset, changing
// what is on stage. Each preset of the show whose file now names copies where the preset in memory
// names their originals (element for element, nothing else told apart) takes the file's text, and
// the image and video shapes of the scenes in force are pointed at the copies by name; their
// pictures and videos stay loaded (the copies hold the same bytes). Nothing is applied: the live
// look, the selected bank and preset and what goes out stay as they are.
void adoptUpgradedShow (const juce::String& showName)
{
    auto* shows = ShowManager::getInstance();
    auto* root = shows->rootModule;
    if (root == nullptr || showMediaPlaces (fxMediaPlaces()).showName != showName)
        return;

    std::map<juce::String, juce::String> copies; // original path -> the copy's name
    for (auto* bank : root->presetBanks)
        for (auto* preset : bank->bankPresets)
        {
            const auto path = root->getFullPresetPath (preset);
            if (path.empty() || ! juce::File::isAbsolutePath (path))
                continue;
            const auto read = readBoundedFile (juce::File (path), file_kinds::preset);
            if (! read.ok())
                continue;
            const auto& bytes = read.bytes;
            const auto fileText = textFromBytes (static_cast<const char*> (bytes.getData()), bytes.getSize());
            const auto held = taggedMediaPaths (textFromBytes (preset->customData));
            const auto written = taggedMediaPaths (fileText);
            if (held.size() != written.size() || held.empty())
                continue;
            std::map<juce::String, juce::String> renames;
            bool sameShapes = true;
            for (size_t i = 0; i < held.size(); ++i)
            {
                sameShapes = sameShapes && held[i].first == written[i].first;
                const auto& before = held[i].second;
                const auto& after = written[i].second;
                if (before != after && after.isNotEmpty() && ! after.containsChar ('/'))
                    renames[before] = after;
            }
            if (! sameShapes || renames.empty())
                continue;
            copies.insert (renames.begin(), renames.end());
            preset->customData = fileText.toStdString();
        }

    auto* fx = spaceFxInstance();
    if (fx == nullptr || copies.empty())
        return;
    const juce::Identifier pathId ("path");
    for (auto* scene : { fx->scene.get(), fx->liveScene.get(), fx->fadingScene.get() })
        if (scene != nullptr)
            for (auto& shape : scene->shapes)
            {
                const auto type = shape->tree.getType().toString();
                if (type != FxImage::tag && type != FxVPX::tag)
                    continue;
                if (const auto found = copies.find (shape->tree.getProperty (pathId).toString()); found != copies.end())
                    shape->tree.setProperty (pathId, found->second, nullptr);
            }
}

void reloadShow (const juce::String& showName)
{
    {
        const std::lock_guard<std::mutex> held (reloadLock);
        if (reloadSource)
        {
            reloadSource (showName);
            return;
        }
    }
    adoptUpgradedShow (showName);
}

bool statOf (const juce::File& f, struct stat& info)
{
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0;
}

bool anythingAt (const juce::File& f)
{
    struct stat info {};
    return statOf (f, info);
}

bool sameFolder (const juce::File& a, const juce::File& b)
{
    struct stat ia {}, ib {};
    return statOf (a, ia) && statOf (b, ib) && S_ISDIR (ia.st_mode) && ia.st_dev == ib.st_dev && ia.st_ino == ib.st_ino;
}

// Only pictures and videos are copied: a crafted preset must not make the upgrade copy any file
// the user can read into a folder that may be shared. Empty when the opened file is one, else why
// not; the copy then reads the same descriptor, so what was checked is what is copied.
juce::String whyNotMedia (const PlainFile& opened, const juce::File& f, const juce::String& value)
{
    if (! opened.opened())
        return "Not a picture or video: " + value;
    const auto check = checkMediaFile (opened, f);
    if (check.accepted)
        return {};
    if (check.picture.problem == PictureProblem::notAPicture || check.picture.problem == PictureProblem::unreadable)
        return "Not a picture or video: " + value;
    return "The picture " + value + " cannot be read: " + describePictureProblem (check.picture) + ".";
}

bool makeFolder (const juce::File& folder)
{
    return path_access::makeFolders (folder.getFullPathName().toStdString());
}

// The sources handled so far in one upgrade and the name each received, shared by every preset
// and by pictures and videos alike.
struct AssignedNames
{
    juce::StringArray sources, names;
};

const juce::String upgradeTitle = "Media library not fully initialised";
} // namespace

ShowMediaPlaces showMediaPlaces (const FxMediaPlaces& places)
{
    ShowMediaPlaces show;
    show.showName = places.showName.isEmpty() ? juce::String (ShowManager::kDefaultShow) : places.showName;
    show.publicFolder = places.publicFolder;
    show.usable = isSafeName (show.showName.toStdString()) && juce::File::isAbsolutePath (places.mediaFolder)
                  && juce::File::isAbsolutePath (places.publicFolder);
    if (! show.usable)
        return show;
    const juce::File publicFolder (places.publicFolder);
    show.showFolder = show.showName == ShowManager::kDefaultShow ? publicFolder.getChildFile ("Presets")
                                                                 : publicFolder.getChildFile ("Shows").getChildFile (show.showName);
    show.showMediaFolder = juce::File (CleanPath (places.mediaFolder + "/" + show.showName));
    return show;
}

void setShowReloadAfterUpgrade (std::function<void (const juce::String&)> reload)
{
    const std::lock_guard<std::mutex> held (reloadLock);
    reloadSource = std::move (reload);
}

bool copyFileToMediaFolder (const juce::File& showMediaFolder, const juce::File& source, const juce::String& fileName)
{
    const PlainFile opened (source, "media file");
    return copyOpenedFileToMediaFolder (showMediaFolder, opened, fileName);
}

bool copyOpenedFileToMediaFolder (const juce::File& showMediaFolder, const PlainFile& source, const juce::String& fileName)
{
    if (! isSafeName (fileName.toStdString()) || ! source.opened() || ! makeFolder (showMediaFolder))
        return false;
    return copyOpenedFileAtomically (source.fd, showMediaFolder.getChildFile (fileName));
}

juce::String upgradeMediaWork (const ShowMediaPlaces& show, UserNotifications::ProgressReport& report)
{
    const auto& showMediaFolder = show.showMediaFolder;
    if (! makeFolder (showMediaFolder))
        return "Could not create the media folder " + showMediaFolder.getFullPathName() + ".";

    const auto presets = presetFilesBelow (show.showFolder);
    report.setStatus ("Processing show " + show.showName);
    const auto& publicFolder = show.publicFolder;
    AssignedNames assigned;
    juce::StringArray failures;

    // The name a source takes in the media folder: its own when free, else numbered; empty when
    // all numbered names are taken.
    auto freeName = [&] (const juce::File& source, const juce::String& wanted) -> juce::String {
        auto taken = [&] (const juce::String& name) {
            return assigned.names.contains (name) || anythingAt (showMediaFolder.getChildFile (name));
        };
        if (! taken (wanted))
            return wanted;
        for (int k = 1; k <= 10000; ++k)
            if (auto name = source.getFileNameWithoutExtension() + "-" + juce::String (k) + source.getFileExtension(); ! taken (name))
                return name;
        return {};
    };

    for (int k = 0; k < presets.size(); ++k)
    {
        report.setProgress ((double) (k + 1) / presets.size());
        const auto& presetFile = presets.getReference (k);
        const auto read = readBoundedFile (presetFile, file_kinds::preset);
        if (! read.ok())
        {
            if (read.outcome == BoundedRead::Outcome::refused)
                failures.add (read.message);
            continue;
        }
        const auto& bytes = read.bytes;
        auto preset = parseXmlText (textFromBytes (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        if (preset == nullptr)
            continue;

        bool changed = false;
        for (auto* element : mediaElementsOfPreset (*preset))
        {
            if (! element->hasAttribute ("path"))
                continue;
            const auto value = element->getStringAttribute ("path");
            const auto wanted = CleanPath (value).fromLastOccurrenceOf ("/", false, false);
            const auto sourcePath = value.startsWith ("../") ? value.replace ("../", publicFolder + "/Media/") : value;
            if (! juce::File::isAbsolutePath (sourcePath) || ! isSafeName (wanted.toStdString()))
                continue;
            const juce::File source (sourcePath);
            if (! anythingAt (source))
                continue;

            juce::String name, why;
            std::unique_ptr<PlainFile> opened; // the source as checked, and copied
            if (const int seen = assigned.sources.indexOf (source.getFullPathName()); seen >= 0)
                name = assigned.names[seen];
            else if (sameFolder (source.getParentDirectory(), showMediaFolder))
                name = source.getFileName(); // already in the library
            else if (opened = std::make_unique<PlainFile> (source, "media file"); (why = whyNotMedia (*opened, source, value)).isNotEmpty())
            {
                failures.add (why);
                continue;
            }
            else if (name = freeName (source, wanted); name.isEmpty())
            {
                failures.add ("No free name in the media library for " + value);
                continue;
            }
            else if (! copyOpenedFileToMediaFolder (showMediaFolder, *opened, name))
            {
                failures.add ("Could not copy " + value);
                continue;
            }
            if (! assigned.sources.contains (source.getFullPathName()))
            {
                assigned.sources.add (source.getFullPathName());
                assigned.names.add (name);
            }
            if (value != name)
            {
                element->setAttribute ("path", name);
                changed = true;
            }
        }

        if (changed)
        {
            const auto text = preset->toString();
            if (! writeFileAtomically (presetFile, text.toRawUTF8(), text.getNumBytesAsUTF8()))
                failures.add ("Could not write the preset " + presetFile.getFullPathName());
        }
    }
    return failures.joinIntoString ("\n");
}

bool showHasMediaToBringIn (const juce::File& showFolder)
{
    return showHasMediaToBringIn (showFolder, fxMediaPlaces().publicFolder);
}

bool showHasMediaToBringIn (const juce::File& showFolder, const juce::String& publicFolder)
{
    for (const auto& presetFile : presetFilesBelow (showFolder))
    {
        const auto read = readBoundedFile (presetFile, file_kinds::preset);
        if (! read.ok())
            continue;
        const auto text = textFromBytes (static_cast<const char*> (read.bytes.getData()), read.bytes.getSize());
        if (! text.containsIgnoreCase ("FxImage") && ! text.containsIgnoreCase ("FxVPX"))
            continue;
        const auto preset = parseXmlText (text);
        if (preset == nullptr)
            continue;
        for (auto* element : mediaElementsOfPreset (*preset))
        {
            const auto value = element->getStringAttribute ("path");
            const auto sourcePath = value.startsWith ("../") ? value.replace ("../", publicFolder + "/Media/") : value;
            if (juce::File::isAbsolutePath (sourcePath) && anythingAt (juce::File (sourcePath)))
                return true;
        }
    }
    return false;
}

namespace
{
void askToBringIn (const ShowMediaPlaces& show, const std::function<void (bool)>& call)
{
    UserNotifications::current().askYesNo (
        "Old show detected (media library is empty)",
        "The media library needs to be initialised once to work with this older show. Proceed?", [show, call] (bool yes) {
            auto& n = UserNotifications::current();
            if (! yes)
            {
                n.showWarning ("Operation cancelled",
                               "You need to initialise the media library before you can edit images or videos in this older show.");
                call (false);
                return;
            }
            auto failures = std::make_shared<juce::String>();
            auto finish = [show, call, failures] {
                reloadShow (show.showName);
                // What the caller opens next (the library, its tip) comes once this message is
                // closed: a modal window opened over it would leave it unanswerable.
                const bool failed = failures->isNotEmpty();
                UserNotifications::current().showMessageThen (
                    failed, failed ? juce::String (upgradeTitle) : "Media library initialised successfully",
                    failed ? *failures
                           : "You can now add images & videos to your presets, and manage your media files from the 'Manage media...' button.",
                    [call] { call (true); });
            };
            if (anythingAt (show.showMediaFolder))
            {
                finish();
                return;
            }
            n.runWithProgress (
                "Upgrading show",
                [show, failures] (UserNotifications::ProgressReport& report) {
                    *failures = upgradeMediaWork (show, report);
                },
                finish);
        });
}
} // namespace

void upgradeMediaFolderIfNeeded (std::function<void (bool)> answer)
{
    std::function<void (bool)> call = [answer] (bool proceed) {
        if (answer)
            answer (proceed);
    };
    const auto show = showMediaPlaces (fxMediaPlaces());
    auto& notifications = UserNotifications::current();
    if (! show.usable)
    {
        notifications.showWarning ("Media library", "The show \"" + show.showName + "\" has no usable media folder.");
        call (false);
        return;
    }
    if (anythingAt (show.showMediaFolder))
    {
        call (true);
        return;
    }
    // Only a show whose presets use pictures or videos from elsewhere on disk is an older show with
    // media to bring into the library; any other show (a new one, or one without pictures and
    // videos) gets its media folder without a question. Its presets are read on a worker: a show
    // folder may hold anything.
    auto hasMedia = std::make_shared<bool> (false);
    notifications.runWithProgress (
        "Checking show",
        [folder = show.showFolder, publicFolder = show.publicFolder, hasMedia] (UserNotifications::ProgressReport&) {
            *hasMedia = showHasMediaToBringIn (folder, publicFolder);
        },
        [show, call, hasMedia] {
            if (! *hasMedia && makeFolder (show.showMediaFolder))
                call (true);
            else
                askToBringIn (show, call);
        });
}
