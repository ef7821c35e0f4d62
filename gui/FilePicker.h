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

// The folder a browser opens on: the one wanted when it is there, else its nearest parent that is
// (short of the file system's root), else the home folder (also for none).
juce::File folderToStartIn (const juce::File& wanted);

// Asks the user for one or more existing files, starting in the folder; patterns ("*.wav;*.aif")
// limit what is listed (empty: every file). A window of the plug-in's own with JUCE's file browser,
// whose file field takes a typed name or path as well as the files picked in the list (JUCE's own
// chooser makes that field read-only when several files may be chosen). The desktop's dialog is
// never asked: it is a program (zenity, kdialog) that would be started in the host's process. The
// answer comes once, on the message thread, while the picker lives: the files, or none when the
// user cancelled (the close button or Escape). It opens on folderToStartIn (startFolder). Ended with
// the editor, it answers nothing.
std::unique_ptr<FilePicker> pickFiles (const juce::String& title, const juce::File& startFolder,
                                       const juce::String& patterns, std::function<void (juce::Array<juce::File>)> answer);
