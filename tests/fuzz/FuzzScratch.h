#pragma once

#include <juce_core/juce_core.h>

// Where a fuzzer keeps the files it writes for every input: shared memory when the machine has it
// (deleting files on some disks waits for the disk, which slows a run a hundredfold), else the
// system's temporary folder.
inline juce::File fuzzScratchFolder()
{
    const juce::File shm ("/dev/shm");
    return shm.isDirectory() && shm.hasWriteAccess() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
}
