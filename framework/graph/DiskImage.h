#pragma once

#include "framework/graph/QObject.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A named file read either from disk (opened on demand) or from bytes held in memory, shared
// through the reference count. Reads lock the wrapper for their duration; seeks and tells do not,
// so one reader uses a wrapper at a time.
class HarnwickFileWrapper : public QObject
{
public:
    HarnwickFileWrapper();
    ~HarnwickFileWrapper() override;

    // A disk wrapper for path: it exists when the file opens for reading (its length is then the
    // file's size); the file is closed again until open().
    static HarnwickFileWrapper* onDisk (const std::string& path);
    // A memory wrapper holding a copy of size bytes.
    static HarnwickFileWrapper* inMemoryCopy (const std::string& name, const void* bytes, size_t size);

    // A memory wrapper fails without bytes, else rewinds to 0. A disk wrapper fails with the
    // no-read flag set or when the file does not exist, else opens it for reading unless it is open.
    bool open();
    // Up to n bytes into destination: the count read; 0 with the no-read flag; -1 for a disk
    // wrapper whose file is not open.
    int64_t read (void* destination, int64_t n);
    // Moves the read position (SEEK_SET, SEEK_CUR or SEEK_END); a memory wrapper keeps it inside
    // 0..length.
    bool seek (int64_t offset, int whence);
    int64_t tell();
    // A disk wrapper closes its file; a memory wrapper rewinds.
    void close();
    bool isMemory() const { return inMemory != 0 || noFile; }

    std::vector<uint8_t> data;
    int32_t length = 0;
    std::string name;
    int32_t inMemory = 0;
    int32_t readPosition = 0;
    FILE* file = nullptr;
    bool exists = false;
    bool noFile = false;   // the no-read flag
    std::mutex readLock;
};

// A packed archive of named files at known offsets. Names in the maps are in lookup form
// (backslashes as slashes, ASCII lower case).
class DiskImage
{
public:
    virtual ~DiskImage();

    std::mutex imageLock;
    bool isOpen = false;
    std::map<std::string, int32_t> fileLengths;
    std::map<std::string, int32_t> fileOffsets;
    int32_t baseOffset = 0;
    FILE* imageFile = nullptr;
};

// Process-wide lookup of named files in packed disk images. Nothing in the system opens an image,
// so every lookup misses and callers read their files from disk.
class DiskImageStore
{
public:
    virtual ~DiskImageStore();

    // The store, created on the first call. That call also checks the installation folder and,
    // when it is missing, writes "The installation directory is not available." into error.
    static DiskImageStore* instance (std::string& error);

    // A new in-memory wrapper with a copy of the named file, or null when no open image holds it.
    // The caller owns the wrapper.
    HarnwickFileWrapper* getFile (std::string name);

    static std::string normaliseName (std::string name);

    std::vector<DiskImage*> images;

    static DiskImageStore* disinst;
};
