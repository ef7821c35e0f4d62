#pragma once

#include <juce_core/juce_core.h>

class CompoundModule;

// Tells the user about files that were refused (framework/BoundedRead.h), through the root
// compound's status text. While a show loads, the messages of the whole load are gathered and go
// out as one text once it is done; otherwise each goes out at once. Message thread.
void tellFileNotRead (CompoundModule* compound, const juce::String& message);

// Gathers the messages while it lives, for the compound's root.
class FilesNotReadDuringLoad
{
public:
    explicit FilesNotReadDuringLoad (CompoundModule* compound);
    ~FilesNotReadDuringLoad();

    FilesNotReadDuringLoad (const FilesNotReadDuringLoad&) = delete;
    FilesNotReadDuringLoad& operator= (const FilesNotReadDuringLoad&) = delete;

private:
    CompoundModule* root;
};
