#pragma once

#include "editor/TweakChannelsPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The "Modify Channels" window around its TweakChannelsPanel. At most one is open, held by
// channelTweakWindow. It is one of the plug-in's windows (gui/PluginWindows.h): when its editor
// closes or its host hides it, the window closes without a question, as closeWithoutAsking does.
class ChannelsWindow : public juce::DocumentWindow
{
public:
    static constexpr int kWidth = 800, kHeight = 700;

    ChannelsWindow();
    ~ChannelsWindow() override;

    // Opens the window (one of the editor's whose component holds openedOver), or brings the open
    // one to the front.
    static ChannelsWindow* open (juce::Component* openedOver = nullptr);
    // Settles unsaved edits (one question), then closes. Ignored while a question is open.
    void closeButtonPressed() override;
    // Closes the open window without a question: unsaved edits stay in the editing profile. For
    // the editor closing, which takes the universe and root along at shutdown.
    static void closeWithoutAsking();

    TweakChannelsPanel& panel() { return *static_cast<TweakChannelsPanel*> (getContentComponent()); }

private:
    bool closing = false;
};

extern ChannelsWindow* channelTweakWindow;
