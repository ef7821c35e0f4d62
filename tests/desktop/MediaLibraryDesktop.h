#pragma once

// The editor on the desktop with a show that has its media folder: two pictures (pic.png,
// second.png) where the media library's file chooser starts, the media window's tip seen before.
#include "DesktopEditor.h"
#include "services/UserSettings.h"
#include "video/FxMedia.h"
#include "video/FxMediaUpgrade.h"
#include "video/panels/MediaPanel.h"

namespace desktop
{
struct MediaLibraryDesktop : DesktopEditor
{
    void SetUp() override
    {
        DesktopEditor::SetUp();
        pictures = publicDir.getParentDirectory().getChildFile ("pictures");
        ASSERT_TRUE (pictures.createDirectory());
        for (auto* name : { "pic.png", "second.png" })
            ASSERT_TRUE (writePicture (pictures.getChildFile (name)));
        user_settings::open().setValue ("mediaImportDir", pictures.getFullPathName());
        user_settings::open().setValue ("mediaWinTip", 1);
        MediaPanel::resetProcessState();
        const auto places = showMediaPlaces (fxMediaPlaces());
        ASSERT_TRUE (places.usable);
        showFolder = places.showFolder;
        mediaFolder = places.showMediaFolder;
        ASSERT_TRUE (mediaFolder.createDirectory());
    }

    // "Add new..." in the media window: the chooser, in front with the keyboard.
    juce::Component* openChooser()
    {
        auto* media = waitForFrontWindow ("Media Files");
        if (media == nullptr)
            return nullptr;
        auto* add = findButton (*media, "Add new...");
        EXPECT_NE (add, nullptr);
        if (add == nullptr)
            return nullptr;
        click (*add);
        return waitForFrontWindow ("Choose one or more media files");
    }

    juce::File pictures, showFolder, mediaFolder;
};
} // namespace desktop
