#include "gui/DesktopWindows.h"

#include "gui/JuceDisplay.h"
#include "gui/LumorLookAndFeel.h"
#include "platform/ChildProcesses.h"

bool readyDesktopForWindows()
{
    const bool display = readyJuceDisplayForWindows();
    // JUCE's desktop, made here if it is not yet: making it runs programs that ask the desktop's
    // theme and scale (gsettings, dconf), each given a moment to answer and then forgotten, running
    // on or ended unreaped. They end here, with nothing left in the host.
    ChildrenStartedBy ([] { juce::Desktop::getInstance(); }).end();
    LumorLookAndFeelHost::putOnDesktop();
    return display;
}
