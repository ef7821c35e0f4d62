/*
 * Keeps one process-wide pointer that the getter reads on each call, so a reference kept from
 * before an install still names the earlier interface.
 */
#include "lighting/DmxUserInterface.h"

#include <cstdio>

namespace
{
class ConsoleInterface : public DmxUserInterface
{
public:
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        std::printf ("%s %s\n", title.toRawUTF8(), text.toRawUTF8());
    }

    bool isMouseButtonDown() override { return false; }
};

DmxUserInterface* installedInterface = nullptr;
} // namespace

DmxUserInterface& dmxUserInterface()
{
    static ConsoleInterface console;
    return installedInterface != nullptr ? *installedInterface : console;
}

void setDmxUserInterface (DmxUserInterface* ui)
{
    // The caller must pass null before destroying an installed interface, or the pointer dangles.
    installedInterface = ui;
}
