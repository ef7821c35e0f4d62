#include "framework/PublicDir.h"

juce::String installDir;

juce::String getPublicDir()
{
    return installDir + "/";
}
