// Every pop-up menu of the editor, opened by a real click: the menu's window comes up with its
// top-left corner at the click. Sub-menus of the Macros and fixture-profile menus are drawn in the
// popup look (a 12-pixel font), read from the screen.
#include "DesktopEditor.h"
#include "editor/ChannelsWindow.h"
#include "editor/ControlsPanel.h"
#include "editor/DevicePanel.h"
#include "editor/NewFixtureChooser.h"
#include "editor/TweakChannelsPanel.h"
#include "gui/PopupLF.h"
#include "services/PluginEngine.h"

using namespace desktop;

namespace
{
// A label wide enough to tell the fonts apart by the width it is drawn with.
constexpr const char* kWideLabel = "MMMMMMMMMMMMMMMM";

struct PopupMenus : DesktopEditor
{
    void SetUp() override
    {
        DesktopEditor::SetUp();
        // A macro in a sub-folder: the Macros menu holds one sub-menu.
        ASSERT_TRUE (publicDir.getChildFile ("Macros/Lights").createDirectory());
        ASSERT_TRUE (publicDir.getChildFile (juce::String ("Macros/Lights/") + kWideLabel + ".py").replaceWithText ("pass\n"));
        // Fixture profiles in a sub-folder of the library, and two fixtures patched from one.
        patchTwoFixtures (juce::String ("DmxLibrary/Test/") + kWideLabel + ".dmx");
    }

    struct Menu
    {
        juce::Component* component;   // JUCE's menu window
        ShownWindow window;            // as the server shows it
    };

    // The menus shown, as JUCE has them: their X windows may be made afresh while they open.
    std::vector<Menu> menus()
    {
        std::vector<Menu> shown;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing() && c->getName() == "menu")
                if (auto w = x.find (nativeWindowOf (*c)); w && w->overrideRedirect)
                    shown.push_back ({ c, *w });
        return shown;
    }

    // Clicks the component (its centre) and returns the menu that opens; fails unless the menu's
    // top-left corner is within 20 pixels of the click. (On a busy machine the window manager may
    // move a new window after it came up: the click goes where the component is then.)
    std::optional<Menu> expectMenuAtClick (juce::Component& target, const std::string& what)
    {
        const auto at = click (target);
        std::vector<Menu> open;
        if (! waitFor ([&] { return (open = menus()).size() == 1; }, kEventually))
        {
            ADD_FAILURE() << "no menu for " << what << describeWindows();
            return std::nullopt;
        }
        const auto& bounds = open[0].window.bounds;
        EXPECT_LE (bounds.getTopLeft().getDistanceFrom (at), 20.0f)
            << what << ": clicked at " << at.toString() << ", the menu is at " << bounds.toString();
        return open[0];
    }

    // Escape closes the open menus.
    void closeMenus()
    {
        x.keys ({ "Escape" });
        EXPECT_TRUE (waitFor ([this] { return menus().empty(); }, kEventually)) << describeWindows();
    }

    // Hovers over the first item of the menu (a sub-menu) and returns the sub-menu's window.
    std::optional<ShownWindow> openFirstSubMenu (const Menu& menu)
    {
        const auto& bounds = menu.window.bounds;
        x.moveTo (bounds.getTopLeft() + juce::Point<int> (bounds.getWidth() / 2, 12));
        std::optional<ShownWindow> sub;
        waitFor ([&] {
            for (auto& m : menus())
                if (m.component != menu.component)
                    sub = m.window;
            return sub.has_value();
        }, kEventually);
        return sub;
    }

    // The width of the text drawn in the window's first item row: its columns with a pixel far from
    // the row's own background (the colour at its left end, highlighted or not), leftmost to
    // rightmost.
    int drawnTextWidth (const ShownWindow& menu)
    {
        const auto shot = x.screenshot (menu.bounds);
        int left = shot.getWidth(), right = -1;
        for (int y = 3; y < std::min (shot.getHeight() - 3, 24); ++y)
        {
            const auto background = shot.getPixelAt (3, y);
            for (int px = 4; px < shot.getWidth() - 3; ++px)
                if (std::abs (shot.getPixelAt (px, y).getBrightness() - background.getBrightness()) > 0.4f)
                {
                    left = std::min (left, px);
                    right = std::max (right, px);
                }
        }
        return right >= left ? right - left + 1 : 0;
    }

    // The sub-menu's label is drawn with the popup look's font, not the editor's own menu font.
    void expectPopupLook (const ShownWindow& subMenu)
    {
        const float popupWidth = PopupLF().getPopupMenuFont().getStringWidthFloat (kWideLabel);
        const float editorWidth = editor->getLookAndFeel().getPopupMenuFont().getStringWidthFloat (kWideLabel);
        ASSERT_GT (editorWidth - popupWidth, 20.0f) << "the fonts differ enough to be told apart";
        // The label shows once the window has been painted.
        float drawn = 0.0f;
        EXPECT_TRUE (waitFor ([&] { return (drawn = (float) drawnTextWidth (subMenu)) > 0.0f; }, kEventually));
        EXPECT_LT (std::abs (drawn - popupWidth), std::abs (drawn - editorWidth))
            << "drawn " << drawn << " pixels wide; " << popupWidth << " in the popup look, " << editorWidth << " in the editor's";
    }
};
} // namespace

TEST_F (PopupMenus, MacrosMenuAtTheClickWithItsSubMenuInThePopupLook)
{
    openEditor();
    auto menu = expectMenuAtClick (*tabs().controlsPage->macrosButton, "Macros");
    ASSERT_TRUE (menu.has_value());
    auto sub = openFirstSubMenu (*menu);
    ASSERT_TRUE (sub.has_value()) << "the sub-menu \"Lights\" never opened" << describeWindows();
    expectPopupLook (*sub);
    closeMenus();
}

TEST_F (PopupMenus, UniverseAndChannelProfileMenusAtTheClick)
{
    openEditor();
    auto* universe = findButton (*editor, "Select\n universe: 1");
    ASSERT_NE (universe, nullptr);
    expectMenuAtClick (*universe, "Select universe");
    closeMenus();

    auto* modify = findButton (*editor, "Modify\nchannels");
    ASSERT_NE (modify, nullptr);
    click (*modify);
    ASSERT_NE (waitForFrontWindow ([] (juce::Component& c) { return &c == channelTweakWindow; }, "Modify Channels"), nullptr);
    expectMenuAtClick (channelTweakWindow->panel().profileButton, "channel profiles");
    closeMenus();
}

TEST_F (PopupMenus, StagePlotMenusAtTheClick)
{
    openEditor();
    selectAllFixtures();
    const std::pair<juce::Button*, const char*> menus[] = { { &plot().colourButton, "Colour" },
                                                            { &plot().layoutButton, "Layout" },
                                                            { &plot().alignButton, "Align" } };
    for (auto [button, name] : menus)
    {
        expectMenuAtClick (*button, name);
        closeMenus();
    }
}

TEST_F (PopupMenus, FixtureProfileMenuAtTheClickWithItsSubMenuInThePopupLook)
{
    openEditor();
    click (plot().editButton);
    ASSERT_TRUE (waitFor ([this] { return plot().isEditMode() && plot().newFixtureButton.isShowing(); }, kEventually));
    click (plot().newFixtureButton);
    auto* window = waitForFrontWindow ("Creating new fixture");
    ASSERT_NE (window, nullptr);
    auto* profiles = findShowing<FixButton> (*window);
    ASSERT_NE (profiles, nullptr);
    auto menu = expectMenuAtClick (*profiles, "fixture profiles");
    ASSERT_TRUE (menu.has_value());
    auto sub = openFirstSubMenu (*menu);
    ASSERT_TRUE (sub.has_value()) << "the sub-menu \"Test\" never opened" << describeWindows();
    expectPopupLook (*sub);
    closeMenus();
}
