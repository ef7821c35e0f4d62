#pragma once

#include "framework/files/PublicFolder.h"

#include <juce_core/juce_core.h>

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// framework/files/: paths as the program reaches them (the public folder and its descriptor,
// bounded reads of files from outside, safe names, files set aside). The rule: it uses only
// framework/threads/ below it, never the text readers, the graph, presets or algorithms.

// Paths as the program reaches them. A path below the public folder (framework/files/PublicDir.h) is
// opened through the public folder's descriptor and never leaves it (framework/files/PublicFolder.h);
// any other path as it says, its links followed (a folder outside the public folder, such as the
// settings folder or a media folder set elsewhere, is the user's choice). Writes, removals and
// renames happen in the descriptor of the folder that holds the name, opened the same way, so
// nothing swapped on the way meanwhile can redirect them. Results are descriptors or -errno.
namespace path_access
{
int open (const std::string& path, int flags, mode_t mode = 0);

// The folder holding a path's last component, opened (O_PATH | O_DIRECTORY), and that component.
struct Parent
{
    OwnedFd folder;
    std::string name;
    int error = 0; // errno when the folder could not be opened or the name is no single component
    bool ok() const { return folder.valid(); }
};
Parent openParent (const std::string& path);

// What is at a path itself, a link as a link (fstatat in its folder): 0 or -errno.
int lookAt (const std::string& path, struct stat& st);

// Makes a folder and every missing folder above it, each with mkdirat in the folder opened before
// it (mode before the process's file-creation mask). True when the folder is there at the end.
bool makeFolders (const std::string& path, mode_t mode = 0777);

bool removeFile (const std::string& path);
bool removeEmptyFolder (const std::string& path);
// Renames within one file system (renameat between the two folders' descriptors).
bool rename (const std::string& from, const std::string& to);

struct Entry
{
    enum class Kind
    {
        file,
        folder,
        other,  // a pipe, a device, a socket
        refused // a link that leads outside, loops or leads nowhere: error says which
    };
    std::string name; // the bytes of the name, which need not be UTF-8
    Kind kind = Kind::other;
    bool link = false;
    int error = 0;
    dev_t device = 0;
    ino_t inode = 0; // of what a link leads to

    bool hidden() const { return ! name.empty() && name[0] == '.'; }
    bool utf8() const;
};
// The entries of a folder, read from its descriptor, without "." and ".."; a link is resolved as
// any path below the folder is. error receives -errno when the folder could not be read.
std::vector<Entry> list (const std::string& folder, int* error = nullptr);

// Why a path could not be reached: "it is a link that leads outside the public folder" (EXDEV),
// "it is a link that loops" (ELOOP), "it is a link that leads nowhere" (ENOENT, ENOTDIR), the public
// folder replaced by one this instance does not hold (ESTALE), or the system's own text.
juce::String whyNotReached (int error);

// A name for messages: the name's text where it is UTF-8, its other bytes written as \xNN.
juce::String printableName (const std::string& name);
} // namespace path_access
