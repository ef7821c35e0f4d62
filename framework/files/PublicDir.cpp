#include "framework/files/PublicDir.h"

InstallDir installDir;

juce::String getPublicDir()
{
    return installDir.text() + "/";
}
