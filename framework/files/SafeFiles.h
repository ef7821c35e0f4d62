#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <sys/stat.h>

// Show, bank and preset names come from files, settings, the host and scripts. A name is usable as
// one path component only when it is not empty, not "." or "..", and holds no "/", "\" or NUL.
bool isSafeName (const std::string& name);

// folder + "/" + name, or an empty text when the name is not a safe single component or the folder
// text is empty.
std::string childPath (const std::string& folder, const std::string& name);

// folder followed by every component of a relative path whose components are separated by "\" or
// "/" (macro files name their sub-folders either way), or an empty text when the folder text is
// empty or the path is empty, starts with a separator, or has a component that is not a safe name
// (empty, "." or "..").
std::string relativeChildPath (const std::string& folder, const std::string& relative);

// Whether path names the folder itself or something below it (texts compared after normalising
// doubled separators; "." and ".." components are refused).
bool isInsideFolder (const std::string& path, const std::string& folder);

// Writes the bytes to a hidden temporary file made in the target's folder (".<name>.temp-<hex>")
// and renames it over the target, both through that folder's descriptor (framework/files/PathAccess.h):
// below the public folder nothing is written into a folder that leads outside it, whatever is
// swapped on the way meanwhile. On any failure the old file stays as it was, the result is false and
// errno says why; a target that is a link is replaced, its destination left alone. A new file has
// mode 0644 (less the process's file-creation mask); one that replaces a plain file keeps its
// permissions, and its owner and group as far as this user may give them (where its group cannot be
// given, that group's permissions are not given either). The temporary file is never readable by
// more than the file it becomes.
bool writeFileAtomically (const juce::File& target, const void* data, size_t size);

// The same, the new file taking the permissions, owner and group of the file examined as form
// rather than of the one it replaces; its bytes are on the disk before it takes the target's name,
// and the name after.
bool writeFileAtomically (const juce::File& target, const void* data, size_t size, const struct stat& form);

// Removes the temporary files that writes of the target cut short (their process ended) left beside
// it: plain files of this user named as above. Only where no write of the target can be under way.
void removeLeftoverTemporaries (const juce::File& target);

// The same for what an opened file holds, from its start (the descriptor that was checked, never
// its path again); the copy's permissions are never wider than the source's.
bool copyOpenedFileAtomically (int source, const juce::File& target);

// Reads an opened file from its start, handing each piece read to take. False when a read fails
// (errno says why) or take refuses a piece.
bool readOpenedFile (int fd, const std::function<bool (const char*, size_t)>& take);
