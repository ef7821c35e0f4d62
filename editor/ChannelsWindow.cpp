#include "editor/ChannelsWindow.h"

#include "gui/EditorDialogs.h"
#include "gui/LumorLookAndFeel.h"
#include "gui/PluginWindows.h"
#include "gui/WindowAtItsSize.h"

ChannelsWindow* channelTweakWindow = nullptr;

ChannelsWindow::ChannelsWindow()
    : juce::DocumentWindow ("Modify Channels", mainColour, juce::DocumentWindow::closeButton,
                            EditorDialogs::current().windowsOnScreen())
{
    setUsingNativeTitleBar (false);
    setContentOwned (new TweakChannelsPanel(), false);
    setResizeLimits (700, 600, 10000, 10000);
    setResizable (true, false);
    // Centred on the screen; without a display (a headless run) only sized.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        centreWithSize (kWidth, kHeight);
    else
        setSize (kWidth, kHeight);
    window_at_its_size::renewNativeWindow (*this);
    setVisible (true);
}

ChannelsWindow::~ChannelsWindow()
{
    if (channelTweakWindow == this)
        channelTweakWindow = nullptr;
}

ChannelsWindow* ChannelsWindow::open (juce::Component* openedOver)
{
    if (channelTweakWindow == nullptr)
    {
        channelTweakWindow = new ChannelsWindow();
        // Deleted with its editor: unsaved edits stay in the editing profile.
        plugin_windows::add (*channelTweakWindow, {}, openedOver);
    }
    channelTweakWindow->setVisible (true);
    channelTweakWindow->toFront (true);
    return channelTweakWindow;
}

void ChannelsWindow::closeButtonPressed()
{
    if (closing || panel().questionOpen())
        return;
    closing = true;
    panel().saveOrCancel ([safe = juce::Component::SafePointer<ChannelsWindow> (this)] { delete safe.getComponent(); });
    // A question not answered leaves the window open until it is.
}

void ChannelsWindow::closeWithoutAsking()
{
    delete channelTweakWindow;
}
