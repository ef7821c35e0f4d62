/*
 * Checks the process-wide store of disk images: it is created on first request, and a lookup turns
 * a file name into a byte range within an open image. The first test replaces the shared instance
 * to observe its creation; the second puts a handmade image into the store and has to take it out
 * again, since the store outlives the test.
 */
#include "framework/graph/DiskImage.h"
#include "framework/files/PublicDir.h"

#include <cstring>
#include <gtest/gtest.h>

TEST (DiskImageStore, EmptyStoreMissesAndReportsAMissingInstallFolderOnce)
{
    // The store is process-wide and only its creation checks the folder: start from none, whatever
    // ran before.
    delete DiskImageStore::disinst;
    // Without this, instance would find the old pointer and hand back the deleted store.
    DiskImageStore::disinst = nullptr;
    const auto savedInstallDir = installDir;
    installDir = "/nonexistent/pellaro-install";
    std::string error;
    auto* store = DiskImageStore::instance (error);
    ASSERT_NE (store, nullptr);
    EXPECT_EQ (error, "The installation directory is not available.");

    // A marker text: it survives because a call that finds the store already made leaves the error
    // alone.
    std::string second = "untouched";
    EXPECT_EQ (DiskImageStore::instance (second), store);
    EXPECT_EQ (second, "untouched");
    installDir = savedInstallDir;

    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (store->getFile ("Images/Knob.PNG"), nullptr);
}

TEST (DiskImageStore, LookupNormalisesTheName)
{
    std::string error;
    auto* store = DiskImageStore::instance (error);

    const char packed[] = "headerKNOBDATAtail";
    auto* image = new DiskImage();
    image->imageFile = std::tmpfile();
    ASSERT_NE (image->imageFile, nullptr);
    std::fwrite (packed, 1, std::strlen (packed), image->imageFile);
    image->isOpen = true;
    // Skips the 6 bytes of "header"; offset 0 and length 8 then cover bytes 6 to 13, which are
    // "KNOBDATA".
    image->baseOffset = 6;
    image->fileOffsets["images/knob.png"] = 0;
    image->fileLengths["images/knob.png"] = 8;
    store->images.push_back (image);

    for (const char* name : { "Images\\Knob.PNG", "images/knob.png" })
    {
        std::unique_ptr<HarnwickFileWrapper> file (store->getFile (name));
        ASSERT_NE (file, nullptr) << name;
        EXPECT_EQ (std::string (file->data.begin(), file->data.end()), "KNOBDATA");
        EXPECT_EQ (file->length, 8);
        EXPECT_EQ (file->name, "images/knob.png");
        EXPECT_EQ (file->inMemory, 1);
        EXPECT_EQ (file->className, "HarnwickFileWrapper");
    }
    EXPECT_EQ (store->getFile ("images/knob.pn"), nullptr);

    image->fileLengths["images/knob.png"] = 100; // past the end of the image: a miss, not garbage
    EXPECT_EQ (store->getFile ("images/knob.png"), nullptr);

    image->isOpen = false;
    EXPECT_EQ (store->getFile ("images/knob.png"), nullptr);

    // Emptied before the delete, so the store keeps no pointer to a dead image.
    store->images.clear();
    delete image;
}
