#pragma once

#include "framework/graph/QObject.h"

#include <map>

// A compound's named in-memory files, shared by sample-playing modules. Values are reference
// counted: a module that takes a file retains it; the pool releases every file when it goes.
class FilePool
{
public:
    FilePool() = default;
    ~FilePool();

    FilePool (const FilePool&) = delete;
    FilePool& operator= (const FilePool&) = delete;

    std::map<juce::String, QObject*> files;
};
