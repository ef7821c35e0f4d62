/*
 * Holds the process-wide installation folder and the template instantiation its header declares
 * extern.
 */
#include "framework/files/PublicDir.h"

template class PublishedText<PublicFolder>;

InstallDir installDir;

juce::String getPublicDir()
{
    return installDir.text() + "/";
}
