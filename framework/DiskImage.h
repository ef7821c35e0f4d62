#pragma once

#include "framework/QObject.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A file held in memory (or, for a file on disk, opened on first read), shared through the
// reference count.
class HarnwickFileWrapper : public QObject
{
public:
    HarnwickFileWrapper();
    ~HarnwickFileWrapper() override;

    std::vector<uint8_t> data;
    int32_t length = 0;
    std::string name;
    int32_t inMemory = 0;
    int32_t readPosition = 0;
    FILE* file = nullptr;
    bool noFile = false;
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
