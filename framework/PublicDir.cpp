/*
 * Holds the process-wide installation folder as a shared pointer swapped under a mutex. Readers
 * copy the pointer through folder(), and text, comparison and streaming all go through it, so a
 * folder in use outlives its replacement.
 */
#include "framework/PublicDir.h"

#include "framework/PublicFolder.h"

#include <ostream>

InstallDir installDir;

namespace
{
// Stands in while nothing has been assigned, so callers of folder() need no null check.
const std::shared_ptr<const PublicFolder>& noFolder()
{
    static const auto none = std::make_shared<const PublicFolder> (juce::String());
    return none;
}
} // namespace

InstallDir::InstallDir (const InstallDir& other) : current (other.folder())
{
}

InstallDir& InstallDir::operator= (const InstallDir& other)
{
    if (this != &other)
    {
        // The other object's lock is taken and released before this one's, so two objects assigned
        // to each other concurrently cannot deadlock.
        auto next = other.folder();
        const std::lock_guard<std::mutex> held (lock);
        current = std::move (next);
    }
    return *this;
}

InstallDir& InstallDir::assign (const juce::String& path)
{
    auto next = std::make_shared<const PublicFolder> (path);
    // Declared outside the locked block so that a last reference is dropped, and the folder
    // destroyed, after the mutex is released.
    std::shared_ptr<const PublicFolder> old;
    {
        const std::lock_guard<std::mutex> held (lock);
        old = std::exchange (current, std::move (next));
    }
    return *this; // the old folder closes once its last reader lets go
}

std::shared_ptr<const PublicFolder> InstallDir::folder() const
{
    const std::lock_guard<std::mutex> held (lock);
    return current != nullptr ? current : noFolder();
}

juce::String InstallDir::text() const
{
    return folder()->text();
}

bool operator== (const InstallDir& a, const juce::String& b)
{
    return a.text() == b;
}

std::ostream& operator<< (std::ostream& out, const InstallDir& dir)
{
    return out << dir.text().toStdString();
}

juce::String getPublicDir()
{
    return installDir.text() + "/";
}
