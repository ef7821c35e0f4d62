#pragma once

#include <juce_core/juce_core.h>

// A file the program could not read (refused, unreadable or not its own kind) is moved out of the
// way before anything is written in its place, so that nothing in it is lost: it is renamed, not
// read or copied, to the first free name of "<name>.bak", "<name>.bak.1", "<name>.bak.2" ... beside
// it. A copy set aside earlier is never replaced. Links are renamed themselves, never followed;
// nothing is renamed in a folder of the public folder that leads outside it.
//
// Returns where the file went, or File() when nothing was at the path or it could not be moved (and
// then, where something was, whyNot says why, as a message goes on: "it cannot be renamed
// (Permission denied)").
juce::File setAsideUnreadFile (const juce::File& file);
juce::File setAsideUnreadFile (const juce::File& file, juce::String& whyNot);

// "<path> is kept as <new path>" for a status text, or that it could not be kept aside (and why).
juce::String setAsideText (const juce::File& file, const juce::File& keptAs, const juce::String& whyNot = {});
