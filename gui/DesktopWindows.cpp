#include "gui/DesktopWindows.h"

#include "gui/JuceDisplay.h"
#include "gui/LumorLookAndFeel.h"

namespace juce
{
// How JUCE finds a font's typeface: set by every look-and-feel JUCE makes, to ask the default
// look-and-feel, which makes JUCE's desktop on whatever thread draws text.
// Unset, JUCE takes the typeface the default look-and-feel would give.
using GetTypefaceForFont = Typeface::Ptr (*) (const Font&);
extern GetTypefaceForFont juce_getTypefaceForFont;
} // namespace juce

namespace
{
// From the first window readied until JUCE's shutdown, which ends the desktop (a plug-in's JUCE
// shuts down with its last instance and starts again with the next). Going first, before the
// desktop, it leaves JUCE's typeface look-up to the fonts alone: text drawn in the next life of
// JUCE before a window of ours opens (by the effects' thread, say) makes no desktop.
class DesktopLife : private juce::DeletedAtShutdown
{
public:
    DesktopLife() { current = this; }
    ~DesktopLife() override
    {
        current = nullptr;
        juce::juce_getTypefaceForFont = nullptr;
    }
    static bool exists() { return current != nullptr; }

private:
    static inline DesktopLife* current = nullptr; // message thread
};
} // namespace

bool readyDesktopForWindows()
{
    const bool display = readyJuceDisplayForWindows();
    if (! DesktopLife::exists())
    {
        // JUCE's desktop, made here if it is not yet. Making it asks the desktop's theme and scale
        // of the settings daemon; the programs JUCE would run where none answers (gsettings, dconf)
        // do not start in a bundle (its fork() fails: plugin/ProgramStartsRefused.cpp).
        juce::Desktop::getInstance();
        new DesktopLife();
    }
    LumorLookAndFeelHost::putOnDesktop();
    return display;
}
