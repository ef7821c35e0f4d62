#pragma once

#include <juce_core/juce_core.h>

#include <string>

// A file system of a few blocks (tmpfs) over a folder, for the length of a test: a disk that fills
// up at a block count the test chooses. It is mounted in a mount namespace of the calling thread's
// own, which no other process sees and which goes with the test program whatever happens to it;
// that takes the superuser's rights. Where it cannot be mounted, mounted() is false and why() says
// what failed (a reason to skip).
class SmallFileSystem
{
public:
    SmallFileSystem (const juce::File& folder, int blocks);
    ~SmallFileSystem(); // unmounts: the folder is as it was

    SmallFileSystem (const SmallFileSystem&) = delete;
    SmallFileSystem& operator= (const SmallFileSystem&) = delete;

    bool mounted() const { return isMounted; }
    const std::string& why() const { return failure; }

    int blockSize() const;
    int freeBlocks() const;
    // Fills the disk but for this many blocks (a file of the test's at the folder's top), or frees
    // what it took.
    void leaveFree (int blocks);
    void freeAll();

private:
    juce::File folder;
    juce::File filler;
    bool isMounted = false;
    std::string failure;
};
