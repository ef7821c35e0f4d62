/*
 * Messages about refused files are routed to the root compound, where they are either printed and
 * shown at once or held back. The outermost FilesNotReadDuringLoad releases held messages as one
 * text.
 */
#include "framework/FilesNotRead.h"

#include "framework/CompoundModule.h"
#include "framework/TypedParams.h"

#include <cstdio>
#include <map>

namespace
{
struct Gathering
{
    // Counts nested loads: with two alive, the first to end takes it from 2 to 1 and shows
    // nothing.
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
} // namespace

void tellFileNotRead (CompoundModule* compound, const juce::String& message)
{
    // A null compound gives a null root, whose messages are only printed.
    auto* root = rootOf (compound);
    const auto open = gatherings().find (root);
    if (open != gatherings().end())
        open->second.messages.add (message);
    else
        show (root, juce::StringArray (message));
}

FilesNotReadDuringLoad::FilesNotReadDuringLoad (CompoundModule* compound) : root (rootOf (compound))
{
    ++gatherings()[root].depth;
}

FilesNotReadDuringLoad::~FilesNotReadDuringLoad()
{
    auto& gathering = gatherings()[root];
    if (--gathering.depth > 0)
        return;
    // Copied because erasing ends the gathering. Erasing before showing lets a message raised
    // meanwhile go straight out.
    const auto messages = gathering.messages;
    gatherings().erase (root);
    if (! messages.isEmpty())
        show (root, messages);
}
