#pragma once

// The plug-in's editor in a host's window on the program's own desktop (an X server with a window
// manager, started by the program's main), driven by real X input. Components are looked up in the
// process only to learn where to click; what happens is read back from the X server (windows,
// their stacking, the active window, pixels) and from the engine.
#include "gui/EditorDialogs.h"
#include "gui/PluginKnobView.h"
#include "gui/PluginLabelView.h"
#include "editor/DevicePanel.h"
#include "editor/EditorGlobals.h"
#include "editor/LumorV2View.h"
#include "framework/presets/CmPreset.h"
#include "framework/presets/PresetControl.h"
#include "lighting/DmxUniverse.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "services/ShellFixture.h"
#include "support/desktop/JuceXConnection.h"
#include "support/desktop/XDesktop.h"
#include "support/gui/MessageLoop.h"

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <typeinfo>

namespace desktop
{
// Tests wait for what they assert, as the X server and JUCE report it; this bound is only a watchdog
// that ends a test whose condition never comes (a loaded machine with two cores takes seconds where
// a quiet one takes milliseconds, never minutes). A wait of this bound that runs out fails its step,
// and every later wait of the test gives up at once (test_wait::StepWatch): a window that never
// comes to its size fails the test there, once, instead of holding every later step for the bound.
// Shorter bounds are for looks that may fail and be tried again.
constexpr juce::uint32 kEventually = 180000;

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

// Writes a small black picture (an 8 x 8 PNG) into a new file, making its folder; whether it worked.
inline bool writePicture (const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    juce::Image image (juce::Image::RGB, 8, 8, true);
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// Writes a preset named "Picture" that shows the picture at that path (as a preset stores it),
// making its folder; whether it worked.
inline bool writePicturePreset (const juce::File& file, const juce::String& picturePath)
{
    return file.getParentDirectory().createDirectory()
           && file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" "
                                    "name=\"Picture\" algoname=\"Pellaro\"><Params/><DmxUniverse><SpaceFx fxEnabled=\"1\">"
                                    "<FxImage name=\"Picture\" path=\"" + picturePath
                                    + "\"/></SpaceFx></DmxUniverse></HarnwickPreset>\n");
}

// Writes the presets of those names into the bank's folder of the default show under the public
// folder (each sets one parameter to 0.5), making the folder; whether it worked.
inline bool writeBank (const juce::File& publicDir, const juce::String& bank, std::initializer_list<const char*> presets)
{
    const auto folder = publicDir.getChildFile ("Presets").getChildFile (bank);
    if (! folder.createDirectory())
        return false;
    for (auto* name : presets)
        if (! folder.getChildFile (juce::String (name) + ".prt")
                  .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" "
                                    "major=\"2\" minor=\"3\" patch=\"1\" name=\""
                                    + juce::String (name)
                                    + "\" algoname=\"Pellaro\"><Params><Param nm=\"1\" v=\"0.5\" cc=\"-1\" "
                                      "nrpn=\"-1\" ch=\"-1\"/></Params></HarnwickPreset>\n"))
            return false;
    return true;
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
        wanted = getBounds();
        setVisible (true);
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0, getPeer()->getNativeHandle());
        editor.setVisible (true);
    }
    void closeButtonPressed() override {}

    juce::Component area;
    juce::Rectangle<int> wanted; // where the host put its window, before the window manager saw it
};

struct DesktopEditor : ShellFixture
{
    void SetUp() override
    {
        ShellFixture::SetUp();
        test_wait::stepWatch() = { kEventually, false };
        ASSERT_TRUE (x.connected());
        processor = std::make_unique<PluginAudioProcessor>();
    }

    void TearDown() override
    {
        // What the test left goes with waits of their own, whether or not a step of it never came.
        test_wait::stepWatch().stepNeverCame = false;
        closeEditor();
        // Windows the editor left open (a test that failed midway) go before the processor.
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* c = juce::Desktop::getInstance().getComponent (i))
                if (auto* modal = c->isCurrentlyModal (false) ? c : nullptr)
                    modal->exitModalState (0);
        expectPostedMessagesDelivered ("as the test ended");
        processor.reset();
        test_wait::stepWatch() = {};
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
        keepHostWindowAtItsSize();
        // The user clicks into the editor (the foot of the settings column, where nothing reacts),
        // which takes the keyboard from the host's window. Now and then the first click into a new
        // window goes nowhere, or openbox answers it by focusing none (its own window); the user
        // then clicks again. (The bounds below only decide when to click again on a busy machine.)
        // Where openbox has set the host's window to a size of its own meanwhile, the host sets its
        // size again first.
        auto& column = *tree().upperRow->settingsColumn;
        waitUntilShownAtItsSize (column);
        const auto neutral = juce::Point<int> (column.getWidth() / 2, column.getHeight() - 4);
        bool holds = false;
        constexpr int attempts = 5;
        for (int attempt = 0; attempt < attempts && ! holds; ++attempt)
        {
            const bool last = attempt == attempts - 1;
            keepHostWindowAtItsSize();
            clickReachesJuce (onScreen (column, neutral), last ? kEventually : 5000u);
            holds = waitFor ([this] { return x.focusWindow() == nativeWindowOf (*editor) && x.activeWindow() == nativeWindowOf (*window); },
                             last ? kEventually : 5000u);
        }
        ASSERT_TRUE (holds) << "the editor never took the keyboard:" << describeWindows();
    }

    // On a busy machine openbox now and then manages a new window before it has taken its first size
    // and keeps a size of its own (128 x 128), which JUCE then takes for the window's: the editor
    // hangs out of a small host window. A host whose window comes up at the wrong size sets it again.
    void keepHostWindowAtItsSize()
    {
        const auto wanted = window->wanted;
        const auto atItsSize = [&] {
            return shownAtSize (*window, wanted.getWidth(), wanted.getHeight()) && window->getWidth() == wanted.getWidth()
                   && window->getHeight() == wanted.getHeight();
        };
        ASSERT_TRUE (waitForSizeAskingAgain (*window, atItsSize, [&] { return wanted.withPosition (window->getPosition()); }))
            << "the host's window never came up at its size:" << describeWindows();
    }

    // Whether the server shows the window at that size.
    bool shownAtSize (juce::Component& topLevel, int width, int height)
    {
        const auto shownAt = x.viewableBounds (nativeWindowOf (topLevel));
        return shownAt.has_value() && shownAt->getWidth() == width && shownAt->getHeight() == height;
    }
    // Whether the server shows the window where and at the size JUCE has it; for the editor, inside
    // the host's window, its size (JUCE learns where such a window went only now and then).
    bool shownWhereJuceHasIt (juce::Component& topLevel)
    {
        if (&topLevel == editor.get())
            return shownAtSize (topLevel, topLevel.getWidth(), topLevel.getHeight());
        const auto shownAt = x.viewableBounds (nativeWindowOf (topLevel));
        return shownAt.has_value() && *shownAt == topLevel.getBounds();
    }

    // Waits until the window is at its size; twice, when it is not, sets the bounds anew, even where
    // JUCE has them already (it then sends the server nothing): one pixel wider first, then the
    // bounds. The bounds only decide when to ask again.
    // Whether a look saw it at its size.
    static bool waitForSizeAskingAgain (juce::Component& topLevel, const std::function<bool()>& atItsSize,
                                        const std::function<juce::Rectangle<int>()>& bounds)
    {
        juce::Component::SafePointer<juce::Component> safe (&topLevel);
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (waitFor (atItsSize, attempt < 2 ? 5000u : kEventually))
                return true;
            if (safe == nullptr)
                return false;
            const auto b = bounds();
            safe->setBounds (b.withWidth (b.getWidth() + 1));
            safe->setBounds (b);
        }
        return false;
    }

    // As a host closes it: the editor goes, then its window.
    void closeEditor()
    {
        editor.reset();
        window.reset();
        expectPostedMessagesDelivered ("as the editor closed");
    }

    // Runs the message loop until what was posted so far has been delivered (a few steps deep); a
    // message never delivered fails, named by when it was posted.
    void expectPostedMessagesDelivered (const char* when)
    {
        EXPECT_TRUE (deliverPostedMessages()) << "messages posted " << when << " were never delivered:" << describeWindows();
    }

    LumorV2View& view() { return *editor->view(); }
    // The name of the preset the engine has loaded; empty when none.
    juce::String loadedPresetName()
    {
        CmPreset* preset = nullptr;
        auto* control = view().presetControl;
        return control != nullptr && control->getLoadedPreset (preset, nullptr) ? juce::String::fromUTF8 (preset->name.c_str())
                                                                                : juce::String();
    }
    VertPanel& tree() { return *view().vertPanel; }
    PrefsPanel& tabs() { return *tree().upperRow->settingsColumn->prefsPanel; }

    DevicePanel& plot() { return *tree().upperRow->devicePanel; }

    // A fixture profile at the path under the public folder (dimmer, red, green, blue), and two
    // fixtures patched from it ("Par1", "Par2"); before the editor opens.
    void patchTwoFixtures (const juce::String& profilePath)
    {
        const auto profile = publicDir.getChildFile (profilePath);
        ASSERT_TRUE (profile.getParentDirectory().createDirectory());
        ASSERT_TRUE (profile.replaceWithText ("Dimmer\nD,0,255\nRed\nD,0,255\nGreen\nD,0,255\nBlue\nD,0,255\n"));
        ASSERT_NE (theDU, nullptr);
        for (int i = 0, channel = 1; i < 2; ++i)
            channel += theDU->parseFixtureFile ("Par" + std::to_string (i + 1), profile.getFullPathName().toStdString(),
                                                channel, true, false, false);
    }

    // The stage plot in edit mode with both fixtures selected by a rubber band drawn over the whole
    // plot; its toolbar shows.
    void selectAllFixtures()
    {
        click (plot().editButton);
        ASSERT_TRUE (waitFor ([this] { return plot().isEditMode(); }, kEventually));
        x.drag (onScreen (plot(), juce::Point<int> (4, 4)), onScreen (plot(), juce::Point<int> (plot().getWidth() - 50, plot().getHeight() - 4)));
        ASSERT_TRUE (waitFor ([this] { return plot().selectedIcons.size() == 2 && plot().colourButton.isShowing(); }, kEventually));
    }

    // Clicks the settings tab of that name and waits until it shows.
    void openTab (const juce::String& name)
    {
        auto* button = findShowing<juce::TabBarButton> (*editor, [name] (juce::TabBarButton& b) { return b.getButtonText() == name; });
        ASSERT_NE (button, nullptr) << name;
        click (*button);
        ASSERT_TRUE (waitFor ([this, name] { return tabs().getCurrentTabName() == name; }, kEventually)) << name;
    }

    // The value label of the parameter's knob or bar as the editor shows it: the editable label
    // within the control's bounds; null when the parameter has no control showing.
    PluginLabelView* valueLabelOf (const juce::String& paramName)
    {
        auto* knob = findShowing<PluginKnobView> (*editor, [paramName] (PluginKnobView& k) {
            return k.param != nullptr && k.param->name == paramName;
        });
        if (knob == nullptr)
            return nullptr;
        return findShowing<PluginLabelView> (*knob->getParentComponent(), [knob] (PluginLabelView& l) {
            return knob->getBounds().contains (l.getBounds()) && l.label->isEditableOnSingleClick();
        });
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

    // The windows on the screen, bottom to top, and which is active and focused; then JUCE's windows
    // as it has them (for failures).
    std::string describeWindows()
    {
        std::string text;
        for (auto& w : x.windows())
            text += "\n  '" + w.name + "' " + w.bounds.toString().toStdString() + (w.overrideRedirect ? " (menu)" : "")
                    + (w.client == x.activeWindow() ? " active" : "") + (w.client == x.focusedClient() ? " focused" : "");
        if (! x.windowManagerRunning())
            text += "\n  (no window manager runs)";
        text += "\n  " + x.pointerState();
        return text + describeJuceWindows();
    }

    static std::string windowId (juce::Component& c)
    {
        char id[32];
        std::snprintf (id, sizeof id, "0x%lx", (unsigned long) nativeWindowOf (c));
        return id;
    }

    static std::string describeJuceWindows()
    {
        std::string text = "\n JUCE:";
        auto& d = juce::Desktop::getInstance();
        for (int i = 0; i < d.getNumComponents(); ++i)
            if (auto* c = d.getComponent (i))
                text += "\n  '" + c->getName().toStdString() + "' " + windowId (*c) + " " + c->getBounds().toString().toStdString()
                        + (c->isShowing() ? " showing" : "") + (c->isCurrentlyModal (false) ? " modal" : "")
                        + (c->hasKeyboardFocus (true) ? " keyboard" : "");
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            text += "\n  keyboard focus: " + std::string (typeid (*focused).name()) + " '" + focused->getName().toStdString() + "' in '"
                    + focused->getTopLevelComponent()->getName().toStdString() + "'";
        if (! juce::Process::isForegroundProcess())
            text += "\n  (not the active application)";
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* c = modal.getModalComponent (i))
                text += "\n  modal: '" + c->getName().toStdString() + "'" + (c->isOnDesktop() ? "" : " (not on the desktop)")
                        + (c->isShowing() ? "" : " (not showing)");
        return text;
    }

    // Whether the component's window (the host's for the editor) is shown above every other managed
    // window and holds the server's keyboard focus, and JUCE has taken that in: a key typed now
    // reaches that window. (The window manager's active mark can stay on the window below when JUCE
    // gives a new window the keyboard itself.) Windows of a pixel (the effects renderer's) hide
    // nothing and do not count.
    bool isInFrontWithKeyboard (juce::Component& c)
    {
        auto* topLevel = c.getTopLevelComponent();
        auto& shownWindow = topLevel == editor.get() && window != nullptr ? *window : *topLevel;
        const auto id = nativeWindowOf (shownWindow);
        return id != 0 && keysReach (shownWindow) && isInFront (id) && x.focusedClient() == id;
    }

    // Whether JUCE hands a key that the server delivers to the window (a top-level component) to the
    // window or a component in it, as its peer picks the key's target: the focused component, else
    // the window itself; the modal component in place of one it blocks. Once the server's focus
    // change has reached JUCE, its focus is in the window; now and then JUCE ends such a change with
    // no component focused (the window that held the focus closed meanwhile), and keys still reach
    // the window.
    static bool keysReach (juce::Component& topLevel)
    {
        auto* target = juce::Component::getCurrentlyFocusedComponent();
        if (target == nullptr)
            target = &topLevel;
        if (target->isCurrentlyBlockedByAnotherModalComponent())
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                target = modal;
        return target == &topLevel || topLevel.isParentOf (target);
    }

    // Whether the server shows the client window above every other managed window (menus and
    // windows of a pixel aside).
    bool isInFront (WindowId id)
    {
        const auto shown = x.windows();
        int top = -1, mine = -1;
        for (int i = 0; i < (int) shown.size(); ++i)
            if (! shown[(size_t) i].overrideRedirect && shown[(size_t) i].bounds.getWidth() * shown[(size_t) i].bounds.getHeight() > 1)
            {
                top = i;
                if (shown[(size_t) i].client == id)
                    mine = i;
            }
        return mine >= 0 && mine == top;
    }

    // Where a component's point is on the screen (its centre by default): where the server has its
    // window, and the point's place in that window.
    juce::Point<int> onScreen (juce::Component& c, std::optional<juce::Point<int>> local = {})
    {
        auto* topLevel = c.getTopLevelComponent();
        const auto inWindow = topLevel->getLocalPoint (&c, local.value_or (c.getLocalBounds().getCentre()));
        return x.origin (nativeWindowOf (*topLevel)) + inWindow;
    }

    // A click as a hand makes it: the button goes down, JUCE takes that in (and what the window
    // manager does about it), then the button comes up. A click of no time at all opens a menu
    // before the focus changes that the press set off arrive, and JUCE then closes the menu as if
    // the application had lost the keyboard.
    // Whether JUCE saw the press and the release (the window manager may take a click that comes
    // while it is still placing a window), and, given a target, took the press within it. Given a
    // target, the button goes down only where the server has the target's window under the pointer
    // (another window may have come over it, or the window moved, since the click was aimed).
    enum class Landed { covered, nowhere, elsewhere, onTarget };
    Landed clickLands (juce::Point<int> at, juce::Component* target, juce::uint32 bound = kEventually)
    {
        x.moveTo (at);
        if (target != nullptr && ! x.isWithin (x.windowUnderPointer(), nativeWindowOf (*target->getTopLevelComponent())))
            return Landed::covered;
        const auto downs = mouse.downs, ups = mouse.ups;
        x.press();
        const bool pressed = waitFor ([&] { return mouse.downs > downs; }, bound);
        const bool inside = pressed && (target == nullptr || mouse.pressWithin (*target));
        expectPostedMessagesDelivered ("while the button was down");
        x.release();
        // JUCE has taken the release in once no button is down for it any more (the component
        // pressed may hear no release: the stage plot's press sometimes does not).
        const auto released = [&] { return mouse.ups > ups || (pressed && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()); };
        if (! waitFor (released, pressed ? kEventually : bound) || ! pressed)
            return Landed::nowhere;
        return inside ? Landed::onTarget : Landed::elsewhere;
    }
    bool clickReachesJuce (juce::Point<int> at, juce::uint32 bound = kEventually)
    {
        return clickLands (at, nullptr, bound) == Landed::onTarget;
    }
    // A quick click, the button down and up at once: JUCE counts a press held longer than 300 ms
    // as a drag, and on a busy machine a click that waits for JUCE to take in the press is held
    // longer (a label then opens no editor). For clicks into a window that already has the keyboard.
    // The click waits until no modal component blocks the target (a prompt just answered may stay
    // modal a moment after its window has gone) and the server has the target's window under the
    // pointer (a window closing above it may still cover it).
    void quickClick (juce::Component& c)
    {
        waitUntilShownAtItsSize (c);
        juce::Component::SafePointer<juce::Component> safe (&c);
        EXPECT_TRUE (waitFor ([&] { return safe == nullptr || ! safe->isCurrentlyBlockedByAnotherModalComponent(); }, kEventually))
            << "a modal component blocks the target:" << describeWindows();
        if (safe == nullptr)
            return;
        const auto at = onScreen (c);
        const auto targetWindow = nativeWindowOf (*c.getTopLevelComponent());
        x.moveTo (at);
        EXPECT_TRUE (waitFor ([&] { return x.isWithin (x.windowUnderPointer(), targetWindow); }, kEventually))
            << "the target's window is not under the pointer:" << describeWindows();
        const auto ups = mouse.ups;
        x.click (at);
        EXPECT_TRUE (waitFor ([&] { return mouse.ups > ups; }, kEventually)) << "the click never reached JUCE:" << describeWindows();
    }
    // Clicks the label and waits until its edit box shows and keys typed land there
    // (waitUntilKeysLand). Returns the box; null (with the reason) when it never gets there.
    juce::TextEditor* openEditBox (juce::Label& label)
    {
        quickClick (label);
        juce::Component::SafePointer<juce::Label> safe (&label);
        juce::TextEditor* box = nullptr;
        if (! waitFor ([&] { return (box = safe != nullptr ? safe->getCurrentTextEditor() : nullptr) != nullptr; }, kEventually))
        {
            ADD_FAILURE() << "no edit box opened:" << describeWindows();
            return nullptr;
        }
        return waitUntilKeysLand (*box) ? box : nullptr;
    }

    // Waits until keys typed now reach the component (an edit box, a window) as typed: the server's
    // keyboard is in its window and no modifier key or button is down there; JUCE has handled every
    // event the server sent it so far (a focus change under way among them), holds its keyboard in
    // the component (or, for a window, in it or nowhere) and takes no modifier key as down; and no
    // modal component blocks it. Whether they do; when not, the failure names what never came.
    bool waitUntilKeysLand (juce::Component& target)
    {
        juce::Component::SafePointer<juce::Component> safe (&target);
        std::string missing;
        const auto land = [&] {
            auto* top = safe != nullptr ? safe->getTopLevelComponent() : nullptr;
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            const auto held = x.heldKeysAndButtons();
            if (top == nullptr || ! safe->isShowing())
                missing = "the target does not show";
            else if (x.focusWindow() != nativeWindowOf (*top))
                missing = "the server's keyboard is not in the target's window";
            else if (! held.empty())
                missing = "the server has down: " + held;
            else if (! jucesXEventsAllHandled())
                missing = "JUCE has events of the server to handle";
            else if (safe == top ? focused != nullptr && ! top->isParentOf (focused) && focused != top : ! safe->hasKeyboardFocus (false))
                missing = "JUCE's keyboard is elsewhere";
            else if (juce::ModifierKeys::currentModifiers.isAnyModifierKeyDown())
                missing = "JUCE takes a modifier key as down";
            else if (safe->isCurrentlyBlockedByAnotherModalComponent())
                missing = "a modal component blocks the target";
            else
                return true;
            return false;
        };
        if (waitFor (land, kEventually))
            return true;
        ADD_FAILURE() << "keys typed into '" << (safe != nullptr ? safe->getTopLevelComponent()->getName().toStdString() : std::string ("a window gone"))
                      << "' would not land: " << missing << describeWindows();
        return false;
    }
    void click (juce::Point<int> at) { EXPECT_TRUE (clickReachesJuce (at)) << "the click at " << at.toString() << " never reached JUCE:" << describeWindows(); }
    // Waits until the server shows the component's window (and the host's around the editor) where
    // and at the size JUCE has it: the window manager may place a window after it came up, and JUCE
    // learns of that a little later. On a busy machine the window manager now and then keeps the
    // size a window was mapped with and JUCE does not hear of it: the window's bounds are then asked
    // for again, as a host does when its window comes up at the wrong size.
    void waitUntilShownAtItsSize (juce::Component& c)
    {
        std::vector<juce::Component*> shown { c.getTopLevelComponent() };
        if (shown[0] == editor.get() && window != nullptr)
            shown.push_back (window.get());
        for (auto* top : shown)
        {
            juce::Component::SafePointer<juce::Component> safe (top);
            const auto atItsSize = [&] { return safe == nullptr || shownWhereJuceHasIt (*safe); };
            const bool shown = waitForSizeAskingAgain (*top, atItsSize, [&] { return safe != nullptr ? safe->getBounds() : juce::Rectangle<int>(); });
            if (! shown && safe != nullptr)
            {
                const auto shownAt = x.viewableBounds (nativeWindowOf (*safe));
                ADD_FAILURE() << "'" << safe->getName() << "' never showed where JUCE has it, " << safe->getBounds().toString()
                              << ", but at " << (shownAt.has_value() ? shownAt->toString() : juce::String ("no place")) << describeWindows();
            }
        }
    }

    // A click on the component; when it reaches no window of ours (the window manager was still
    // placing the component's window) or JUCE took it elsewhere (the window moved after the click
    // was aimed), the user looks again where it is and clicks there. Returns where the last click
    // went.
    // Until the target's window is under the aimed point, the click waits (and aims again) rather
    // than going to the window in front of it.
    juce::Point<int> click (juce::Component& c, std::optional<juce::Point<int>> local = {})
    {
        juce::Component::SafePointer<juce::Component> target (&c);
        constexpr int attempts = 3;
        const auto giveUp = juce::Time::getMillisecondCounter() + kEventually;
        for (int attempt = 0; attempt < attempts && target != nullptr;)
        {
            waitUntilShownAtItsSize (c);
            if (target == nullptr)
                break;
            const auto at = onScreen (c, local);
            const auto landed = clickLands (at, target, attempt < attempts - 1 ? kEventually / 3 : kEventually);
            if (landed == Landed::onTarget || target == nullptr)
                return at;
            if (landed == Landed::covered && juce::Time::getMillisecondCounter() < giveUp)
            {
                runLoop (5);
                continue;
            }
            if (++attempt == attempts || landed == Landed::covered)
            {
                ADD_FAILURE() << "the click at " << at.toString()
                              << (landed == Landed::covered   ? " never found its target's window under the pointer"
                                  : landed == Landed::nowhere ? " never reached JUCE"
                                                              : " reached JUCE outside its target")
                              << describeWindows();
                break;
            }
        }
        return target != nullptr ? onScreen (c, local) : juce::Point<int>();
    }

    // Counts the presses and releases JUCE handled, on any of its windows, and keeps where the last
    // press went: the component that took it and the point in it.
    struct MouseCount : juce::MouseListener
    {
        MouseCount() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
        ~MouseCount() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }
        void mouseDown (const juce::MouseEvent& e) override
        {
            ++downs;
            pressedOn = e.originalComponent;
            pressedAt = e.getEventRelativeTo (e.originalComponent).getPosition();
        }
        void mouseUp (const juce::MouseEvent&) override { ++ups; }
        // Whether the last press went to the component: to it, one inside it, or one around it that
        // takes its clicks, at a point within it. (What the press did may have moved or resized the
        // component since.)
        bool pressWithin (juce::Component& target) const
        {
            if (pressedOn == nullptr)
                return false;
            if (pressedOn == &target || target.isParentOf (pressedOn))
                return true;
            return pressedOn->isParentOf (&target)
                   && target.getLocalBounds().contains (target.getLocalPoint (pressedOn.getComponent(), pressedAt));
        }
        int downs = 0, ups = 0;
        juce::Component::SafePointer<juce::Component> pressedOn;
        juce::Point<int> pressedAt;
    };
    MouseCount mouse;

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

    XDesktop x;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<PluginAudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
};
} // namespace desktop
