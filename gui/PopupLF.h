#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

// The look of the editor's popup sub-menus: JUCE's V2 look with a 12-pixel menu font.
class PopupLF : public juce::LookAndFeel_V2
{
public:
    juce::Font getPopupMenuFont() override { return juce::Font (popupFontHeight); }

    float popupFontHeight = 12.0f;
};

// Gives the menu the shared popup look. Every caller holds the look while its menus are shown;
// the last holder frees it. The size is not used: the font is always 12 pixels.
std::shared_ptr<PopupLF> setPopupLF (juce::PopupMenu* menu, float size);

// Fills menu with the fixture profiles under folder: every child whose name contains ".dmx" (shown
// without its extension), and a sub-menu for every sub-folder holding any, all sorted by path
// without regard to case. Item ids count up from nextId; ids maps each to its profile's path.
// Hidden entries are skipped, and a folder already on the path (a link loop) is not entered again.
// subMenus keeps the sub-menus made. The result is the popup look they use (null without any): keep
// it while the menu is shown.
std::shared_ptr<PopupLF> buildDmxDeviceMenu (juce::PopupMenu* menu, const juce::String& folder,
                                             std::map<int, juce::String>& ids,
                                             std::vector<std::unique_ptr<juce::PopupMenu>>& subMenus, int& nextId);
