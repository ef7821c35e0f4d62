#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// An open request for files: deleting it closes its window without an answer.
class FilePicker
{
public:
    virtual ~FilePicker() = default;
};

// Asks the user for one or more existing files, starting in the folder; patterns ("*.wav;*.aif")
// limit what is listed (empty: every file). A window of the plug-in's own with JUCE's file browser,
// whose file field takes a typed name or path as well as the files picked in the list (JUCE's own
// chooser makes that field read-only when several files may be chosen). The desktop's dialog is
// never asked: it is a program (zenity, kdialog) that would be started in the host's process. The
// answer comes once, on the message thread, while the picker lives: the files, or none when the
// user cancelled.
std::unique_ptr<FilePicker> pickFiles (const juce::String& title, const juce::File& startFolder,
                                       const juce::String& patterns, std::function<void (juce::Array<juce::File>)> answer);
