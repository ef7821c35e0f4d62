#pragma once

#include "support/PresetFakes.h"
#include "tests/video/InlinePictureDecodes.h"
#include "tests/video/VideoMedia.h"
#include "video/FxMedia.h"

// A public folder with its "Media" folder, a media folder with the show "Gig" in it, all below one
// temporary folder; image and video shapes look there while it lives, and decode at once.
struct MediaPlaces
{
    MediaPlaces()
    {
        for (auto* f : { &publicMedia, &media, &show })
            f->createDirectory();
        setFxMediaPlaces ([this] { return FxMediaPlaces { media.getFullPathName(), "Gig", publicFolder.getFullPathName() }; });
    }
    ~MediaPlaces()
    {
        setFxMediaPlaces ({});
        setFxVideoTargetSize ({});
    }
    MediaPlaces (const MediaPlaces&) = delete;
    MediaPlaces& operator= (const MediaPlaces&) = delete;

    static juce::Image solid (int w, int h, juce::Colour c)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), c);
        return image;
    }

    static juce::File writePng (const juce::File& f, const juce::Image& image)
    {
        f.deleteFile();
        juce::FileOutputStream out (f);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return f;
    }

    InlinePictureDecodes decodes;

    // Makes "Gig" an older show: a preset of it names a picture from elsewhere on disk.
    void makeOlderShow() const
    {
        const auto elsewhere = temp.dir.getChildFile ("Elsewhere");
        elsewhere.createDirectory();
        const auto picture = writePng (elsewhere.getChildFile ("old.png"), solid (2, 2, juce::Colours::red));
        const auto preset = publicFolder.getChildFile ("Shows/Gig/Old/old.prt");
        preset.getParentDirectory().createDirectory();
        preset.replaceWithText ("<HarnwickPreset><DmxUniverse><SpaceFx><FxImage path=\"" + picture.getFullPathName()
                                + "\"/></SpaceFx></DmxUniverse></HarnwickPreset>");
    }

    TempFolder temp;
    juce::File publicFolder = temp.dir.getChildFile ("Public");
    juce::File publicMedia = publicFolder.getChildFile ("Media");
    juce::File media = temp.dir.getChildFile ("Media Library");
    juce::File show = media.getChildFile ("Gig");
};
