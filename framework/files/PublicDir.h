#pragma once

#include "framework/threads/PublishedText.h"

#include "framework/files/PublicFolder.h"

extern template class PublishedText<PublicFolder>;

// The installation folder (the public folder), set by the processor at each engine start before
// anything asks for the public folder, and published as a whole PublicFolder: readers on any thread
// (picture decoders, the audio pass) take the folder in force, never a text being replaced.
class InstallDir : public PublishedText<PublicFolder>
{
public:
    // Any text (a path, or empty for none); "= {}" clears it.
    template <typename Text>
        requires std::convertible_to<const Text&, juce::String> && (! std::same_as<Text, InstallDir>)
    InstallDir& operator= (const Text& path)
    {
        PublishedText::operator= (path);
        return *this;
    }

    // A path whose folder is used only while the claim holds it (the working engine's lock).
    void set (const juce::String& path, std::shared_ptr<PublicFolderClaim> claim)
    {
        publish (std::make_shared<const PublicFolder> (path, std::move (claim)));
    }

    // The folder as published last (never null).
    std::shared_ptr<const PublicFolder> folder() const { return value(); }
};

extern InstallDir installDir;

// The installation folder followed by "/": shows, presets, macros, fixture profiles and media lie
// below it.
juce::String getPublicDir();
