/*
 * Named files are looked up in the store's images and handed out as in-memory copies. The name is
 * normalised first, then the images are tried in order and the first that can deliver the whole
 * file wins.
 */
#include "framework/DiskImage.h"

#include "framework/PublicDir.h"

#include <cctype>

HarnwickFileWrapper::HarnwickFileWrapper()
{
    className = "HarnwickFileWrapper";
}

HarnwickFileWrapper::~HarnwickFileWrapper()
{
    if (inMemory == 0 && file != nullptr)
        std::fclose (file);
}

DiskImage::~DiskImage()
{
    if (imageFile != nullptr)
        std::fclose (imageFile);
}

//==============================================================================
DiskImageStore* DiskImageStore::disinst = nullptr;

namespace
{
// Destroys the store at exit.
struct Guard
{
    ~Guard()
    {
        delete DiskImageStore::disinst;
        DiskImageStore::disinst = nullptr;
    }
};
} // namespace

DiskImageStore::~DiskImageStore()
{
    for (auto* image : images)
        delete image;
}

DiskImageStore* DiskImageStore::instance (std::string& error)
{
    // Constructed on the first call, so its destructor deletes the store at exit.
    static Guard guard;
    if (disinst == nullptr)
    {
        // Checked only while no store exists. The store is made even when this fails, so callers
        // must look at error, not for a null result.
        if (installDir.isEmpty() || ! juce::File (installDir).isDirectory())
            error = "The installation directory is not available.";
        disinst = new DiskImageStore();
    }
    return disinst;
}

std::string DiskImageStore::normaliseName (std::string name)
{
    // "Kits\Snare.WAV" becomes "kits/snare.wav". The cast matters because tolower is undefined for
    // negative char values.
    for (auto& c : name)
        c = c == '\\' ? '/' : (char) std::tolower ((unsigned char) c);
    return name;
}

HarnwickFileWrapper* DiskImageStore::getFile (std::string name)
{
    if (images.empty())
        return nullptr;
    const auto key = normaliseName (std::move (name));
    for (auto* image : images)
    {
        std::lock_guard<std::mutex> lock (image->imageLock);
        if (! image->isOpen || image->imageFile == nullptr)
            continue;
        auto offset = image->fileOffsets.find (key);
        auto length = image->fileLengths.find (key);
        // A negative length must be caught here, before the cast to size_t would make it huge.
        if (offset == image->fileOffsets.end() || length == image->fileLengths.end() || length->second < 0)
            continue;

        std::vector<uint8_t> bytes ((size_t) length->second);
        // Seek and read share one file position, so imageLock covers both. A short read moves on
        // to the next image.
        if (std::fseek (image->imageFile, (long) image->baseOffset + offset->second, SEEK_SET) != 0
            || std::fread (bytes.data(), 1, bytes.size(), image->imageFile) != bytes.size())
            continue;

        auto* wrapper = new HarnwickFileWrapper();
        wrapper->name = key;
        wrapper->length = length->second;
        wrapper->inMemory = 1;
        wrapper->data = std::move (bytes);
        return wrapper;
    }
    return nullptr;
}
