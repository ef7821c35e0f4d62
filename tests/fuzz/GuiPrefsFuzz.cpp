// libFuzzer target: any bytes as the GUI preferences text. Every reader answers, sides of controls
// stay within their limit and the message box keeps a usable font size.
#include "gui/GuiPrefs.h"
#include "framework/text/TextBytes.h"

#include <climits>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = textFromBytes (reinterpret_cast<const char*> (data), size);
    for (auto* name : { "Level", "Grand Master", "" })
    {
        const auto look = ControlLook::read (text, name, 12.0f);
        if (look.w > ControlLook::kMaxSide || look.h > ControlLook::kMaxSide)
            __builtin_trap();
    }
    const auto box = DialogBoxPrefs::read (text);
    if (box.fontSize == INT_MIN)
        __builtin_trap();
    RemoteDisplayPrefs::read (text);
    gui_prefs::nameList (text, "HIDDENPARAMS");
    gui_prefs::nameList (text, "PARAMORDER");
    return 0;
}
