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

void KeyboardHome::awayWindowCloses()
{
    watch (nullptr);
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0)
        takeHome();
}

void KeyboardHome::takeHome()
{
    inHome = true;
    if (home.isShowing())
        home.grabKeyboardFocus();
}
