#pragma once

// The media library under test: a show media folder in a temporary folder, pictures and videos
// made by the test, settings kept in memory, and dialogs answered from queues.

#include "fxpanels/FxPanelFixtures.h"
#include "gui/EditorDialogs.h"
#include "support/FakeNotifications.h"
#include "support/PresetFakes.h"
#include "video/FxMedia.h"
#include "video/panels/MediaPanel.h"
#include "video/InlinePictureDecodes.h"
#include "video/VideoMedia.h"

#include <deque>

namespace fx_test
{
struct QueuedDialogs : EditorDialogs
{
    void showMessage (const juce::String& title, const juce::String& text, juce::Component*) override
    {
        messages.add (title + " | " + text);
    }
    void askYesNo (const juce::String& title, const juce::String& text, juce::Component*, std::function<void (bool)> answer) override
    {
        questions.add (title);
        questionTexts.add (text);
        answer (next (yesNo, true));
    }
    void askChoice (const juce::String& title, const juce::String&, const juce::String&, const juce::String&, juce::Component*,
                    std::function<void (bool)> answer) override
    {
        questions.add (title);
        answer (next (choices, true));
    }
    void askButtons (const juce::String& title, const juce::String&, const juce::StringArray&, juce::Component*,
                     std::function<void (int)> answer) override
    {
        questions.add (title);
        answer (next (buttons, 0));
    }
    bool windowsOnScreen() const override { return false; }

    template <typename T>
    static T next (std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        const T v = queue.front();
        queue.pop_front();
        return v;
    }

    std::deque<bool> yesNo, choices;
    std::deque<int> buttons;
    juce::StringArray messages, questions;
    juce::StringArray questionTexts; // of the yes/no questions
};

// A show "Live" whose media folder is empty at start, in a public folder without presets; dialogs,
// notifications, settings and the process state of the media library are the test's own.
struct MediaLibrary : ::testing::Test
{
    void SetUp() override
    {
        installShapePanels();
        EditorDialogs::install (&dialogs);
        MediaPanel::setSettings (&settings);
        MediaPanel::resetProcessState();
        settings.setValue ("mediaWinTip", 1);
        showFolder().createDirectory();
        setFxMediaPlaces ([this] { return FxMediaPlaces { temp.dir.getChildFile ("media").getFullPathName(), showName, temp.dir.getFullPathName() }; });
    }
    void TearDown() override
    {
        setFxMediaPlaces ({});
        setMediaLibraryCheck ({});
        MediaPanel::setUsageScan ({});
        MediaPanel::setSettings (nullptr);
        EditorDialogs::install (nullptr);
        lastProp = nullptr;
        pump (10);
    }

    juce::File showFolder() const { return temp.dir.getChildFile ("media").getChildFile (showName); }

    juce::File picture (const juce::String& name, juce::Colour colour = juce::Colours::red, int w = 64, int h = 48) const
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), colour);
        const auto f = showFolder().getChildFile (name);
        gui_test::writePng (image, f);
        return f;
    }

    // seconds frames of one second each, frame k of frameColour (k).
    juce::File video (const juce::String& name, int seconds = 2) const
    {
        const auto f = showFolder().getChildFile (name);
        writeBytes (f, webmFile (encodeVideo (false, 64, 48, seconds, 1)));
        return f;
    }

    InlinePictureDecodes decodes; // shapes show their pictures at once
    TempFolder temp;
    juce::String showName = "Live";
    QueuedDialogs dialogs;
    FakeNotifications notifications; // the presets' scan and the upgrade question
    juce::PropertySet settings;
};

inline std::vector<juce::String> tileNames (const MediaGridContent& c)
{
    std::vector<juce::String> names;
    for (auto& t : c.tiles)
        names.push_back (t->fileName);
    return names;
}

// Waits for a worker's tiles and their stored thumbnails.
inline void waitForTiles (MediaGridContent& c)
{
    EXPECT_TRUE (waitFor ([&c] { return ! c.isBuilding() && ! c.isReadingThumbnails(); }));
}

// Builds the grid and waits for its tiles.
inline void buildGrid (MediaPanel& p, bool selection, bool images, bool videos)
{
    p.setMode (selection, images, videos);
    waitForTiles (p.grid.content);
}
} // namespace fx_test
