#pragma once

#include <juce_core/juce_core.h>

#include <concepts>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

class PublicFolder;

// The installation folder (the public folder), set by the processor at each engine start before
// anything asks for the public folder. Every assignment publishes a new PublicFolder as a whole;
// readers on any thread (picture decoders, the audio pass) take the copy in force, never a text
// being replaced.
class InstallDir
{
public:
    InstallDir() = default;
    InstallDir (const InstallDir& other);
    InstallDir& operator= (const InstallDir& other);
    // Any text (a path, or empty for none); "= {}" clears it.
    template <typename Text>
        requires std::convertible_to<const Text&, juce::String> && (! std::same_as<Text, InstallDir>)
    InstallDir& operator= (const Text& path)
    {
        return assign (juce::String (path));
    }

    // The folder as published last (never null).
    std::shared_ptr<const PublicFolder> folder() const;

    juce::String text() const;
    operator juce::String() const { return text(); }
    std::string toStdString() const { return text().toStdString(); }
    bool isEmpty() const { return text().isEmpty(); }
    bool isNotEmpty() const { return ! isEmpty(); }

private:
    InstallDir& assign (const juce::String& path);

    std::shared_ptr<const PublicFolder> current;
    mutable std::mutex lock;
};

bool operator== (const InstallDir& a, const juce::String& b);
std::ostream& operator<< (std::ostream& out, const InstallDir& dir);

extern InstallDir installDir;

// The installation folder followed by "/": shows, presets, macros, fixture profiles and media lie
// below it.
juce::String getPublicDir();
