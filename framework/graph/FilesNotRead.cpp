#include "framework/graph/FilesNotRead.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "framework/files/PathAccess.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

namespace
{
struct Gathering
{
    int depth = 0;
    juce::StringArray messages;
};

// Per root compound; only the message thread reaches it.
std::map<CompoundModule*, Gathering>& gatherings()
{
    static std::map<CompoundModule*, Gathering> open;
    return open;
}

CompoundModule* rootOf (CompoundModule* compound)
{
    while (compound != nullptr && compound->parent != nullptr)
        compound = compound->parent;
    return compound;
}

void show (CompoundModule* root, const juce::StringArray& messages)
{
    const auto text = messages.joinIntoString ("\n");
    std::printf ("%s\n", text.toRawUTF8());
    if (root != nullptr && root->errorParam != nullptr)
        root->errorParam->setValueX (text, true);
}

enum class Kept
{
    notRead,
    setAside,
    no
};

void tell (CompoundModule* compound, const juce::String& message, Kept kept)
{
    auto* root = rootOf (compound);
    if (root != nullptr && kept != Kept::no)
        root->filesNotRead.add (message, kept == Kept::setAside);
    const auto open = gatherings().find (root);
    if (open != gatherings().end())
        open->second.messages.add (message);
    else
        show (root, juce::StringArray (message));
}
} // namespace

void tellFileNotRead (CompoundModule* compound, const juce::String& message)
{
    tell (compound, message, Kept::notRead);
}

void tellFileSetAside (CompoundModule* compound, const juce::String& message)
{
    tell (compound, message, Kept::setAside);
}

void tellFileNotWritten (CompoundModule* compound, const juce::String& message)
{
    tell (compound, message, Kept::no);
}

bool tellIfOnlyTheCopyIsLeft (CompoundModule* compound, const juce::File& file, const juce::String& what,
                              const juce::String& consequence, const std::function<juce::String (const juce::File& copy)>& whyCopyNotRead)
{
    const auto copy = file.getFullPathName() + ".bak";
    struct stat st {};
    if (path_access::lookAt (file.getFullPathName().toStdString(), st) != -ENOENT || path_access::lookAt (copy.toStdString(), st) != 0)
        return false;
    auto* root = rootOf (compound);
    if (root == nullptr || ! root->filesNotRead.names (copy))
    {
        const auto why = whyCopyNotRead ? whyCopyNotRead (juce::File (copy)) : juce::String();
        tellFileNotRead (compound, what + " " + file.getFullPathName() + " is missing, only the copy set aside as " + copy + " is there ("
                                       + (why.isNotEmpty() ? "it could not be read: " + why : "it reads now; it was mended, but not renamed")
                                       + "): " + consequence);
    }
    return true;
}

FilesNotReadDuringLoad::FilesNotReadDuringLoad (CompoundModule* compound) : root (rootOf (compound))
{
    if (++gatherings()[root].depth == 1 && root != nullptr)
        root->filesNotRead.loadBegins();
}

FilesNotReadDuringLoad::~FilesNotReadDuringLoad()
{
    auto& gathering = gatherings()[root];
    if (--gathering.depth > 0)
        return;
    const auto messages = gathering.messages;
    gatherings().erase (root);
    if (! messages.isEmpty())
        show (root, messages);
}

void FilesNotReadNotices::add (const juce::String& message, bool setAside)
{
    const auto text = message.trimEnd().trimCharactersAtEnd (".");
    const std::lock_guard hold (lock);
    if (std::any_of (kept.begin(), kept.end(), [&text] (const Notice& n) { return n.text == text; }))
        return;
    const auto ofKind = std::count_if (kept.begin(), kept.end(), [setAside] (const Notice& n) { return n.setAside == setAside; });
    if (ofKind < kMostKept)
        kept.push_back ({ text, setAside });
    else
        ++beyond[setAside ? 1 : 0];
}

bool FilesNotReadNotices::names (const juce::String& part) const
{
    const std::lock_guard hold (lock);
    return std::any_of (kept.begin(), kept.end(), [&part] (const Notice& n) { return n.text.contains (part); });
}

void FilesNotReadNotices::loadBegins()
{
    const std::lock_guard hold (lock);
    std::erase_if (kept, [] (const Notice& n) { return ! n.setAside; });
    beyond[0] = 0;
}

juce::StringArray FilesNotReadNotices::texts() const
{
    const std::lock_guard hold (lock);
    juce::StringArray all;
    for (const auto& n : kept)
        all.add (n.text);
    if (const int more = beyond[0] + beyond[1]; more > 0)
        all.add (juce::String (more) + (more == 1 ? " more file was" : " more files were")
                 + " not read (the host's standard output names each)");
    return all;
}
