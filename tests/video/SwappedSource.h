#pragma once

#include "video/FxMedia.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

// A picture (0640) that is swapped for a link to a private file (0600) at the first picture read,
// the moment a check has read it: a copy made afterwards must hold the picture that was checked,
// with permissions no wider than the picture's.
class SourceSwappedAfterItsCheck
{
public:
    SourceSwappedAfterItsCheck (const juce::File& pictureFile, const juce::File& secretFile) : picture (pictureFile)
    {
        ::chmod (picture.getFullPathName().toRawUTF8(), 0640);
        picture.loadFileAsData (checked);
        secretFile.getParentDirectory().createDirectory();
        secretFile.replaceWithText ("-----BEGIN PRIVATE KEY-----");
        ::chmod (secretFile.getFullPathName().toRawUTF8(), 0600);
        setPictureReadObserver ([this, secret = secretFile.getFullPathName()] {
            if (! swapped.exchange (true) && picture.deleteFile())
                ::symlink (secret.toRawUTF8(), picture.getFullPathName().toRawUTF8());
        });
    }
    ~SourceSwappedAfterItsCheck() { setPictureReadObserver ({}); }

    void expectCopiedInto (const juce::File& copy) const
    {
        ASSERT_TRUE (swapped);
        ASSERT_TRUE (picture.isSymbolicLink());
        juce::MemoryBlock copied;
        EXPECT_TRUE (copy.loadFileAsData (copied));
        EXPECT_EQ (copied, checked);
        struct stat st {};
        ASSERT_EQ (::stat (copy.getFullPathName().toRawUTF8(), &st), 0);
        EXPECT_EQ (st.st_mode & 0777 & ~0640u, 0u) << std::oct << (st.st_mode & 0777);
    }

private:
    juce::File picture;
    juce::MemoryBlock checked;
    std::atomic<bool> swapped { false };
};
