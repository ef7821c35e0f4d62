// libFuzzer target: any bytes as a preset file of a show, read by the media usage scan and then by
// the media upgrade of that show. The scan lists distinct non-empty paths. The upgrade copies only
// pictures and videos, only into the show media folder, and writes nothing else but the preset.
// References that resolve to real files are likely: the show's public folder holds a picture, a
// text file, a folder and a FIFO, at paths the dictionary names ("../pic.png", "../secret.txt",
// "../folder", "../pipe").
#include "fuzz/FuzzScratch.h"
#include "video/FxMedia.h"
#include "video/FxMediaUpgrade.h"
#include "video/FxMediaUsage.h"
#include "video/VpxDecoder.h"

#include <cstdint>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
void check (bool ok)
{
    if (! ok)
        __builtin_trap();
}

struct Places
{
    Places()
    {
        publicMedia.createDirectory();
        showFolder.createDirectory();
        juce::Image image (juce::Image::ARGB, 2, 2, true, juce::SoftwareImageType());
        juce::FileOutputStream out (publicMedia.getChildFile ("pic.png"));
        juce::PNGImageFormat().writeImageToStream (image, out);
        out.flush();
        publicMedia.getChildFile ("secret.txt").replaceWithText ("secret");
        publicMedia.getChildFile ("folder").createDirectory();
        ::mkfifo (publicMedia.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600);
        setFxMediaPlaces ([this] { return FxMediaPlaces { media.getFullPathName(), "Show", publicFolder.getFullPathName() }; });
    }
    ~Places()
    {
        setFxMediaPlaces ({});
        root.deleteRecursively();
    }

    // Every regular file outside the show media folder with its size and time.
    std::map<juce::String, std::pair<juce::int64, juce::Time>> outside() const
    {
        std::map<juce::String, std::pair<juce::int64, juce::Time>> files;
        for (auto& f : root.findChildFiles (juce::File::findFiles, true))
            if (! f.isAChildOf (showMedia) && f != preset)
                files[f.getFullPathName()] = { f.getSize(), f.getLastModificationTime() };
        return files;
    }

    // First: the places below are made from it as the object is built.
    juce::File root = fuzzProcessFolder ("media-scan");
    juce::File publicFolder = root.getChildFile ("Public");
    juce::File publicMedia = publicFolder.getChildFile ("Media");
    juce::File showFolder = publicFolder.getChildFile ("Shows/Show");
    juce::File preset = showFolder.getChildFile ("Bank/p.prt");
    juce::File media = root.getChildFile ("Media Library");
    juce::File showMedia = media.getChildFile ("Show");
};

struct Silent : UserNotifications::ProgressReport
{
    void setStatus (const juce::String&) override {}
    void setProgress (double) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Places places;
    places.preset.getParentDirectory().createDirectory();
    places.preset.replaceWithData (data, size);

    const auto used = scanPresetsForMedia ({ places.preset });
    for (size_t k = 0; k < used.size(); ++k)
    {
        check (used[k].isNotEmpty());
        for (size_t j = 0; j < k; ++j)
            check (used[j] != used[k]);
    }

    const auto before = places.outside();
    Silent report;
    upgradeMediaWork (showMediaPlaces (fxMediaPlaces()), report);
    check (places.outside() == before);
    for (auto& f : places.showMedia.findChildFiles (juce::File::findFilesAndDirectories, true))
    {
        VpxDecoder decoder;
        check (f.existsAsFile() && (readPicture (f).isValid() || decoder.loadFile (f.getFullPathName())));
    }
    places.showMedia.deleteRecursively();
    return 0;
}
