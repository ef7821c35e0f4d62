// A show switch under the open editor, as the bundle runs it: the view drawn through OpenGL on the
// editor's render thread, the effects renderer drawing, fixtures patched on the stage plot. The
// switch replaces the universe's fixtures, whose heads the plot's icons point at.
#include "EditorFixture.h"

#include "editor/DevicePanel.h"
#include "editor/FaderRack.h"
#include "framework/graph/CompoundModule.h"
#include "lighting/DmxUniverse.h"
#include "services/PluginEngine.h"
#include "support/gui/MessageLoop.h"
#include "video/FxFrames.h"

namespace
{
// The text button of the window in front (a dialog), or null.
juce::TextButton* buttonOfModalWindow (const juce::String& text)
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    if (modal == nullptr)
        return nullptr;
    std::function<juce::TextButton* (juce::Component&)> find = [&] (juce::Component& c) -> juce::TextButton* {
        for (auto* child : c.getChildren())
        {
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                return b;
            if (auto* b = find (*child))
                return b;
        }
        return nullptr;
    };
    return find (*modal);
}

// Clicks the button once a dialog shows it; whether one did.
bool clickInDialog (const juce::String& text)
{
    juce::TextButton* button = nullptr;
    if (! waitFor ([&] { return (button = buttonOfModalWindow (text)) != nullptr; }, 20000))
        return false;
    button->triggerClick();
    return true;
}

struct ShowSwitch : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        viewOglEnabled = true;
        savedVisOn = visOn;
        ASSERT_NE (theDU, nullptr);
        ASSERT_TRUE (publicDir.getChildFile ("Presets").createDirectory());
        const auto profile = publicDir.getChildFile ("DmxLibrary/Test/Rgb.dmx");
        ASSERT_TRUE (profile.getParentDirectory().createDirectory());
        ASSERT_TRUE (profile.replaceWithText ("Red\nD,0,255\nGreen\nD,0,255\nBlue\nD,0,255\n"));
        for (int i = 0, ch = 1; i < 4; ++i)
            ch += theDU->parseFixtureFile ("Par" + std::to_string (i + 1), profile.getFullPathName().toStdString(), ch, true,
                                           false, false);
        ASSERT_TRUE (theDU->doSave());
    }
    void TearDown() override
    {
        closeEditor();
        viewOglEnabled = false;
        visOn = savedVisOn;
        EditorFixture::TearDown();
    }

    // Every icon of the plot shows a head of the universe's fixtures as they are now.
    bool iconsShowTheFixtures (const DevicePanel& plot) const
    {
        size_t heads = 0;
        for (const auto& f : theDU->fixtures)
            heads += f.heads.size();
        if (plot.icons.size() != heads)
            return false;
        for (const auto& icon : plot.icons)
        {
            bool found = false;
            for (const auto& f : theDU->fixtures)
                for (const auto& h : f.heads)
                    found = found || icon->head == &h;
            if (! found)
                return false;
        }
        return true;
    }

    bool savedVisOn = true;
};
} // namespace

TEST_F (ShowSwitch, TheMediaLibrarysUpgradeUnderTheDrawnEditorKeepsTheShow)
{
    auto& window = openEditor();
    visOn = true; // the plot draws every head's live colour
    window.addToDesktop (0);
    window.setVisible (true);
    auto& plot = *tree().upperRow->devicePanel;
    ASSERT_EQ (plot.icons.size(), 4u);
    const auto drawn = [&plot] (int before) { return [&plot, before] { return plot.cacheRedraws() > before; }; };
    ASSERT_TRUE (waitFor (drawn (0), 20000)) << "the plot is drawn";
    ASSERT_TRUE (waitFor ([] { return fxImageCounter.load() > 2; }, 20000)) << "the effects renderer draws";

    const auto faders = view().faderRack()->controllers.size();
    const auto showLoads = processor->getRootModule()->showLoads;
    const auto mediaFolder = juce::File (::mediaFolder).getChildFile ("Default Show");
    ASSERT_FALSE (mediaFolder.exists());
    // An older show: a preset names a picture from elsewhere on disk.
    const auto picture = publicDir.getChildFile ("elsewhere/p.png");
    ASSERT_TRUE (picture.getParentDirectory().createDirectory());
    {
        juce::Image image (juce::Image::RGB, 4, 4, true);
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    ASSERT_TRUE (publicDir.getChildFile ("Presets/Old/p.prt").create());
    ASSERT_TRUE (publicDir.getChildFile ("Presets/Old/p.prt").replaceWithText ("<HarnwickPreset><DmxUniverse><SpaceFx><FxImage path=\""
                                                                              + picture.getFullPathName() + "\"/></SpaceFx></DmxUniverse></HarnwickPreset>"));
    strip().mediaButton->triggerClick();
    ASSERT_TRUE (clickInDialog ("Yes")) << "Old show detected (media library is empty)";
    ASSERT_TRUE (clickInDialog ("OK")) << "Media library initialised successfully";
    EXPECT_TRUE (mediaFolder.isDirectory());
    EXPECT_EQ (processor->getRootModule()->showLoads, showLoads) << "the show in memory is kept";

    // The plot still shows the fixtures' heads and draws them; the faders stay; the renderer goes on.
    EXPECT_TRUE (iconsShowTheFixtures (plot));
    EXPECT_EQ (view().faderRack()->controllers.size(), faders);
    const int redraws = plot.cacheRedraws(), frames = fxImageCounter.load();
    plot.markCacheStale();
    plot.repaint();
    EXPECT_TRUE (waitFor (drawn (redraws), 20000));
    EXPECT_TRUE (waitFor ([frames] { return fxImageCounter.load() > frames + 2; }, 20000));
}
