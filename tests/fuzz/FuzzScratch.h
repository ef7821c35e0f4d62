#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

// Where a fuzzer keeps the files it writes for every input: shared memory when the machine has it
// (deleting files on some disks waits for the disk, which slows a run a hundredfold), else the
// system's temporary folder.
inline juce::File fuzzScratchFolder()
{
    const juce::File shm ("/dev/shm");
    return shm.isDirectory() && shm.hasWriteAccess() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
}

// A fresh folder of this process's own below the scratch folder: fuzzers run side by side (libFuzzer's
// -jobs, two build trees) must never share the files one of them is checking.
inline juce::File fuzzProcessFolder (const juce::String& name)
{
    auto folder = fuzzScratchFolder().getChildFile (name + "-" + juce::String (::getpid()));
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}
