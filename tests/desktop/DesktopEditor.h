#pragma once

// The plug-in's editor in a host's window on the program's own desktop (an X server with a window
// manager, started by the program's main), driven by real X input. Components are looked up in the
// process only to learn where to click; what happens is read back from the X server (windows,
// their stacking, the active window, pixels) and from the engine.
#include "editor/EditorDialogs.h"
#include "editor/EditorGlobals.h"
#include "editor/LumorV2View.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "plugin/ShellFixture.h"
#include "support/desktop/XDesktop.h"
#include "support/gui/MessageLoop.h"

#include <functional>
#include <memory>
#include <set>

namespace desktop
{
// Generous bounds for what happens "eventually" on a busy machine; tests wait for conditions.
constexpr juce::uint32 kEventually = 30000;

inline WindowId nativeWindowOf (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? (WindowId) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

// The first child of root (depth first, root included) that is a T and passes the test.
template <class T>
T* findComponent (juce::Component& root, std::function<bool (T&)> test = {})
{
    if (auto* t = dynamic_cast<T*> (&root))
        if (! test || test (*t))
            return t;
    for (auto* child : root.getChildren())
        if (auto* found = findComponent<T> (*child, test))
            return found;
    return nullptr;
}

template <class T>
T* findShowing (juce::Component& root, std::function<bool (T&)> test = {})
{
    return findComponent<T> (root, [test] (T& t) { return t.isShowing() && (! test || test (t)); });
}

inline juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    return findShowing<juce::Button> (root, [text] (juce::Button& b) { return b.getButtonText() == text; });
}

// The host's window around the editor, as a plug-in host shows it: a top-level window with the
// desktop's own title bar, and the editor in an X window of its own inside it (the plug-in's view
// that a VST3 host embeds in its window).
struct HostWindow : juce::DocumentWindow
{
    explicit HostWindow (juce::Component& editor)
        : juce::DocumentWindow ("Host: Pellaro", juce::Colours::darkgrey, juce::DocumentWindow::closeButton, true)
    {
        setUsingNativeTitleBar (true);
        area.setSize (editor.getWidth(), editor.getHeight());
        setContentNonOwned (&area, true);
        setTopLeftPosition (60, 60);
        setVisible (true);
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0, getPeer()->getNativeHandle());
        editor.setVisible (true);
    }
    void closeButtonPressed() override {}

    juce::Component area;
};

struct DesktopEditor : ShellFixture
{
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_TRUE (x.connected());
        processor = std::make_unique<PluginAudioProcessor>();
    }

    void TearDown() override
    {
        closeEditor();
        // Windows the editor left open (a test that failed midway) go before the processor.
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* c = juce::Desktop::getInstance().getComponent (i))
                if (auto* modal = c->isCurrentlyModal (false) ? c : nullptr)
                    modal->exitModalState (0);
        deliverPostedMessages();
        processor.reset();
        ShellFixture::TearDown();
    }

    // Opens the editor in the host's window and waits until the window manager shows it, has
    // made it the active window and given it the keyboard.
    void openEditor()
    {
        editor.reset (static_cast<PluginAudioProcessorEditor*> (processor->createEditor()));
        window = std::make_unique<HostWindow> (*editor);
        ASSERT_TRUE (waitFor ([this] { return isInFrontWithKeyboard (*window); }, kEventually))
            << "the host's window never became the active window";
        ASSERT_TRUE (waitFor ([this] { return x.find (nativeWindowOf (*window)).has_value(); }, kEventually));
        // The first picture reached the server.
        deliverPostedMessages();
    }

    // As a host closes it: the editor goes, then its window.
    void closeEditor()
    {
        editor.reset();
        window.reset();
        deliverPostedMessages();
    }

    LumorV2View& view() { return *editor->view(); }
    VertPanel& tree() { return *view().vertPanel; }
    PrefsPanel& tabs() { return *tree().upperRow->settingsColumn->prefsPanel; }

    // Clicks the settings tab of that name and waits until it shows.
    void openTab (const juce::String& name)
    {
        auto* button = findShowing<juce::TabBarButton> (*editor, [name] (juce::TabBarButton& b) { return b.getButtonText() == name; });
        ASSERT_NE (button, nullptr) << name;
        click (*button);
        ASSERT_TRUE (waitFor ([this, name] { return tabs().getCurrentTabName() == name; }, kEventually)) << name;
    }

    // Waits until the window (a JUCE component on the desktop that passes the test) shows, then
    // until it is in front of every other window, the active window and holds the keyboard, and
    // returns it; null (with the reason) when it never gets there.
    juce::Component* waitForFrontWindow (std::function<bool (juce::Component&)> test, const std::string& what)
    {
        juce::Component* found = nullptr;
        if (! waitFor ([&] { return (found = desktopWindow (test)) != nullptr; }, kEventually))
        {
            ADD_FAILURE() << "no window " << what << describeWindows();
            return nullptr;
        }
        juce::Component::SafePointer<juce::Component> safe (found);
        if (! waitFor ([&] { return safe != nullptr && isInFrontWithKeyboard (*safe); }, kEventually))
        {
            ADD_FAILURE() << what << " is not in front with the keyboard:" << describeWindows();
            return nullptr;
        }
        return safe.getComponent();
    }
    juce::Component* waitForFrontWindow (const juce::String& title)
    {
        return waitForFrontWindow ([title] (juce::Component& c) { return c.getName() == title; },
                                   "\"" + title.toStdString() + "\"");
    }
    juce::AlertWindow* waitForFrontAlert()
    {
        return dynamic_cast<juce::AlertWindow*> (waitForFrontWindow (
            [] (juce::Component& c) { return dynamic_cast<juce::AlertWindow*> (&c) != nullptr; }, "message box"));
    }

    // The windows on the screen, bottom to top, and which is active and focused (for failures).
    std::string describeWindows()
    {
        std::string text;
        for (auto& w : x.windows())
            text += "\n  '" + w.name + "'" + (w.overrideRedirect ? " (menu)" : "")
                    + (w.client == x.activeWindow() ? " active" : "") + (w.client == x.focusedClient() ? " focused" : "");
        return text;
    }

    // Whether the component's window (the host's for the editor) is shown above every other managed
    // window, is the window manager's active window and holds the keyboard.
    bool isInFrontWithKeyboard (juce::Component& c)
    {
        auto* topLevel = c.getTopLevelComponent();
        const auto id = nativeWindowOf (topLevel == editor.get() && window != nullptr ? *window : *topLevel);
        if (id == 0)
            return false;
        const auto shown = x.windows();
        int top = -1, mine = -1;
        for (int i = 0; i < (int) shown.size(); ++i)
            if (! shown[(size_t) i].overrideRedirect)
            {
                top = i;
                if (shown[(size_t) i].client == id)
                    mine = i;
            }
        return mine >= 0 && mine == top && x.activeWindow() == id && x.focusedClient() == id;
    }

    // Where a component's point is on the screen (its centre by default): where the server has its
    // window, and the point's place in that window.
    juce::Point<int> onScreen (juce::Component& c, std::optional<juce::Point<int>> local = {})
    {
        auto* topLevel = c.getTopLevelComponent();
        const auto inWindow = topLevel->getLocalPoint (&c, local.value_or (c.getLocalBounds().getCentre()));
        return x.origin (nativeWindowOf (*topLevel)) + inWindow;
    }

    void click (juce::Component& c, std::optional<juce::Point<int>> local = {}) { x.click (onScreen (c, local)); }

    // The showing top-level JUCE component on the desktop that passes the test.
    static juce::Component* desktopWindow (std::function<bool (juce::Component&)> test)
    {
        auto& d = juce::Desktop::getInstance();
        for (int i = 0; i < d.getNumComponents(); ++i)
            if (auto* c = d.getComponent (i); c != nullptr && c->isShowing() && test (*c))
                return c;
        return nullptr;
    }
    static juce::Component* desktopWindowNamed (const juce::String& title)
    {
        return desktopWindow ([title] (juce::Component& c) { return c.getName() == title; });
    }
    static juce::AlertWindow* alertBox()
    {
        return dynamic_cast<juce::AlertWindow*> (desktopWindow ([] (juce::Component& c) { return dynamic_cast<juce::AlertWindow*> (&c) != nullptr; }));
    }

    // The override-redirect windows (menus) shown now; not the window manager's own, which sits
    // off the screen and is one pixel wide.
    std::set<WindowId> menuWindows()
    {
        std::set<WindowId> ids;
        for (auto& w : x.windows())
            if (w.overrideRedirect && w.bounds.getWidth() > 1)
                ids.insert (w.client);
        return ids;
    }

    XDesktop x;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<PluginAudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
};
} // namespace desktop
