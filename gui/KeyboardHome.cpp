#include "gui/KeyboardHome.h"

KeyboardHome::KeyboardHome (juce::Component& h) : home (h)
{
    home.setWantsKeyboardFocus (true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardHome::~KeyboardHome()
{
    watch (nullptr);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void KeyboardHome::watch (juce::Component* window)
{
    if (awayWindow == window)
        return;
    if (awayWindow != nullptr)
        awayWindow->removeComponentListener (this);
    awayWindow = window;
    if (window != nullptr)
        window->addComponentListener (this);
}

void KeyboardHome::globalFocusChanged (juce::Component* focused)
{
    auto* homeWindow = home.getTopLevelComponent();
    if (focused != nullptr)
    {
        auto* window = focused->getTopLevelComponent();
        inHome = window == homeWindow;
        watch (inHome ? nullptr : window);
        return;
    }
    // Nothing holds the keyboard: an edit box (or another holder) in the home's window went while
    // the window kept the server's keyboard. (A home window without it: another program took it.)
    auto* peer = homeWindow != nullptr ? homeWindow->getPeer() : nullptr;
    if (inHome && peer != nullptr && peer->isFocused())
        takeHome();
}

void KeyboardHome::componentVisibilityChanged (juce::Component& c)
{
    if (&c == awayWindow.getComponent() && ! c.isVisible())
        awayWindowCloses();
}

void KeyboardHome::componentBeingDeleted (juce::Component& c)
{
    if (&c == awayWindow.getComponent())
        awayWindowCloses();
}

namespace
{
// Whether another window of ours than the home's and the closing one is on the screen: the keyboard
// goes back to the window behind, as the window manager hands it on, not to the home. A window
// that holds the home's own is not such a window.
bool anotherWindowShows (const juce::Component* homeWindow, const juce::Component* closing)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);
        if (c == nullptr || c == homeWindow || c == closing || ! c->isShowing())
            continue;
        const auto bounds = c->getScreenBounds();
        // A window that holds the home's (a host's window around the editor) is not behind it.
        if (homeWindow != nullptr && bounds.contains (homeWindow->getScreenBounds()))
            continue;
        if (bounds.getWidth() > 1 && bounds.getHeight() > 1 && bounds.getRight() > 0 && bounds.getBottom() > 0)
            return true;
    }
    return false;
}
} // namespace

void KeyboardHome::awayWindowCloses()
{
    auto* closing = awayWindow.getComponent();
    watch (nullptr);
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0
        && ! anotherWindowShows (home.getTopLevelComponent(), closing))
        takeHome();
}

void KeyboardHome::takeHome()
{
    inHome = true;
    if (home.isShowing())
        home.grabKeyboardFocus();
}
