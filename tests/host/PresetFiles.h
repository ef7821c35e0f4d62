#pragma once
// Preset files for the host tests' public folders.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/ProcessState.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace hosttest
{
// A public folder of the test's own below the test home, emptied first, that bundles loaded
// meanwhile use; the one before is used again afterwards.
struct PublicFolderOfItsOwn
{
    explicit PublicFolderOfItsOwn (const std::string& name) : folder (std::filesystem::path (testHome()) / name)
    {
        const char* old = std::getenv ("PELLARO_PUBLIC_DIR");
        saved = old != nullptr ? old : "";
        std::filesystem::remove_all (folder);
        std::filesystem::create_directories (folder);
        setenv ("PELLARO_PUBLIC_DIR", folder.c_str(), 1);
    }
    ~PublicFolderOfItsOwn()
    {
        setenv ("PELLARO_PUBLIC_DIR", saved.c_str(), 1);
        std::filesystem::remove_all (folder);
    }
    PublicFolderOfItsOwn (const PublicFolderOfItsOwn&) = delete;
    PublicFolderOfItsOwn& operator= (const PublicFolderOfItsOwn&) = delete;

    std::filesystem::path folder;
    std::string saved;
};

// A preset that sets the root's parameter 1 to level.
inline std::string presetFile (const std::string& name, const char* level)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" "
           "patch=\"1\" name=\"" + name + "\" algoname=\"Pellaro\"><Params><Param nm=\"1\" v=\"" + level
         + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params></HarnwickPreset>\n";
}

inline void writeText (const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories (file.parent_path());
    std::ofstream (file) << text;
}

// A preset file that is a named pipe: a show's load that reaches it waits there until the test
// writes the preset into it, a latch the instrument's message thread meets in the middle of a show
// switch. Made before the switch, released (or at its end) after.
class PresetPipe
{
public:
    PresetPipe (std::filesystem::path file, std::string presetText) : path (std::move (file)), text (std::move (presetText))
    {
        std::filesystem::create_directories (path.parent_path());
        if (mkfifo (path.c_str(), 0600) == 0)
            end = open (path.c_str(), O_RDWR | O_CLOEXEC); // never waits: this end reads and writes
    }
    ~PresetPipe() { release(); }
    PresetPipe (const PresetPipe&) = delete;
    PresetPipe& operator= (const PresetPipe&) = delete;

    bool ready() const { return end >= 0; }

    // Whether another part of the process has the pipe open (the show's load, reading it).
    bool openedElsewhere() const
    {
        int ends = 0;
        for (const auto& fd : std::filesystem::directory_iterator ("/proc/self/fd"))
        {
            std::error_code error;
            if (std::filesystem::read_symlink (fd.path(), error) == path)
                ++ends;
        }
        return ends >= 2;
    }

    // Writes the preset into the pipe and closes this end: the reader gets it and then the end. A
    // plain file takes the pipe's place, for any later load. Whether the whole preset went in.
    bool release()
    {
        if (end < 0)
            return true;
        const bool written = write (end, text.data(), text.size()) == (ssize_t) text.size();
        close (end);
        end = -1;
        std::filesystem::remove (path);
        std::ofstream (path) << text;
        return written;
    }

private:
    std::filesystem::path path;
    std::string text;
    int end = -1;
};
} // namespace hosttest
