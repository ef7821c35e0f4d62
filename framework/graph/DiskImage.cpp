/*
 * Gives callers one way to read a named file, whether its bytes come from disk or from memory. A
 * disk wrapper only probes its file when made and holds a stream between open() and close(), while
 * a memory wrapper moves readPosition over its own data. The image store copies a file out of a
 * packed image into such a memory wrapper, so later reads need neither the image nor its lock.
 */
#include "framework/graph/DiskImage.h"

#include "framework/files/BoundedRead.h"
#include "framework/files/PublicDir.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <sys/stat.h>

HarnwickFileWrapper::HarnwickFileWrapper()
{
    className = "HarnwickFileWrapper";
}

HarnwickFileWrapper::~HarnwickFileWrapper()
{
    if (inMemory == 0 && file != nullptr)
        std::fclose (file);
}

HarnwickFileWrapper* HarnwickFileWrapper::onDisk (const std::string& path)
{
    auto* wrapper = new HarnwickFileWrapper();
    wrapper->name = path;
    if (const PlainFile plain (juce::File (juce::String::fromUTF8 (path.c_str())), "sound file"); plain.opened())
    {
        wrapper->exists = true;
        // length is 32 bits wide, so a file of 3 GiB reports 2147483647 instead of wrapping to a
        // negative number.
        wrapper->length = (int32_t) std::min<juce::int64> (plain.size, std::numeric_limits<int32_t>::max());
    }
    return wrapper;
}

HarnwickFileWrapper* HarnwickFileWrapper::inMemoryCopy (const std::string& name, const void* bytes, size_t size)
{
    auto* wrapper = new HarnwickFileWrapper();
    wrapper->name = name;
    wrapper->inMemory = 1;
    wrapper->exists = true;
    // Capping size before the copy keeps length equal to the number of bytes held.
    size = std::min<size_t> (size, (size_t) std::numeric_limits<int32_t>::max());
    wrapper->data.assign (static_cast<const uint8_t*> (bytes), static_cast<const uint8_t*> (bytes) + size);
    wrapper->length = (int32_t) size;
    return wrapper;
}

bool HarnwickFileWrapper::open()
{
    if (inMemory != 0)
    {
        if (data.empty())
            return false;
        readPosition = 0;
        return true;
    }
    if (noFile || ! exists)
        return false;
    if (file == nullptr)
    {
        PlainFile plain (juce::File (juce::String::fromUTF8 (name.c_str())), "sound file");
        // Once fdopen succeeds the stream owns the descriptor, so plain must let go of it or it
        // would be closed twice. When fdopen fails, plain keeps it and file stays null.
        if (plain.opened() && (file = ::fdopen (plain.fd, "rb")) != nullptr)
            plain.release();
    }
    return file != nullptr;
}

int64_t HarnwickFileWrapper::read (void* destination, int64_t n)
{
    const std::lock_guard<std::mutex> lock (readLock);
    if (n <= 0)
        return 0;
    if (inMemory != 0)
    {
        // With length 10 and readPosition 8, a request for 5 bytes copies 2 and moves to 10; the
        // next read returns 0.
        const int64_t available = std::max<int64_t> (0, std::min<int64_t> (length, (int64_t) data.size()) - readPosition);
        const int64_t count = std::min (n, available);
        if (count > 0)
            std::memcpy (destination, data.data() + readPosition, (size_t) count);
        readPosition += (int32_t) count;
        return count;
    }
    if (noFile)
        return 0;
    if (file == nullptr)
        return -1;
    return (int64_t) std::fread (destination, 1, (size_t) n, file);
}

bool HarnwickFileWrapper::seek (int64_t offset, int whence)
{
    // A wrapper with the no-read flag also lands here, so it tracks a position within length
    // without having a stream.
    if (isMemory())
    {
        const int64_t base = whence == SEEK_CUR ? readPosition : whence == SEEK_END ? length : 0;
        // With length 100, SEEK_END and offset -30 give 70, while offset 10 gives 110 and is held
        // at 100.
        readPosition = (int32_t) std::clamp<int64_t> (base + offset, 0, std::max<int32_t> (0, length));
        return true;
    }
    return file != nullptr && ::fseeko (file, (off_t) offset, whence) == 0;
}

int64_t HarnwickFileWrapper::tell()
{
    if (isMemory())
        return readPosition;
    return file != nullptr ? (int64_t) ::ftello (file) : -1;
}

void HarnwickFileWrapper::close()
{
    if (inMemory != 0)
        readPosition = 0;
    else if (file != nullptr)
    {
        std::fclose (file);
        file = nullptr;
    }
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
    // Being a function static, the guard is built on the first call and deletes the store at exit.
    static Guard guard;
    if (disinst == nullptr)
    {
        // A missing folder only sets the error text; the store is still created, so later calls
        // return it and leave error untouched.
        if (installDir.isEmpty() || ! juce::File (installDir).isDirectory())
            error = "The installation directory is not available.";
        disinst = new DiskImageStore();
    }
    return disinst;
}

std::string DiskImageStore::normaliseName (std::string name)
{
    // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
    // accept. "Kits\Snare.WAV" becomes "kits/snare.wav".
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
        // Held across the seek and the read, because both depend on the image's single stream
        // position.
        std::lock_guard<std::mutex> lock (image->imageLock);
        if (! image->isOpen || image->imageFile == nullptr)
            continue;
        auto offset = image->fileOffsets.find (key);
        auto length = image->fileLengths.find (key);
        if (offset == image->fileOffsets.end() || length == image->fileLengths.end() || length->second < 0)
            continue;

        std::vector<uint8_t> bytes ((size_t) length->second);
        // A failed seek or short read moves on to the next image, so a caller never gets a partly
        // filled wrapper.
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
