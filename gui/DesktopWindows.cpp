#include "gui/DesktopWindows.h"

#include "gui/JuceDisplay.h"
#include "gui/LumorLookAndFeel.h"

bool readyDesktopForWindows()
{
    const bool display = readyJuceDisplayForWindows();
    LumorLookAndFeelHost::putOnDesktop();
    return display;
}
