#pragma once

// Each show's media library: the pictures and WebM videos of the show media folder as a grid of
// tiles with thumbnails. In library mode (the "Media Files" window) users add and delete files;
// in selection mode it is the picker of the image and video shapes' panels, reporting choices by
// change messages.

#include "gui/FilePicker.h"
#include "video/FxMedia.h"
#include "video/FxMediaUsage.h"
#include "video/panels/MediaGrid.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class OwnedFd;

class MediaPanel : public juce::Component,
                   public juce::ChangeBroadcaster,
                   public juce::ChangeListener,
                   public juce::Button::Listener
{
public:
    MediaPanel();
    ~MediaPanel() override;

    // Library (false) or picker (true) mode and the kinds listed; fills the grid (in library mode
    // after finding what the presets use).
    void setMode (bool selectionMode, bool showImages, bool showVideos);
    // Prepares one choice: no answer yet, the tile of that file name selected and scrolled to.
    void startSelection (const juce::String& fileName);

    void resized() override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* b) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The answer a change message carries.
    bool cancelled = false;
    bool previewOnly = false;
    juce::String selectedFile;

    juce::Label hintLbl;
    // In library mode, while the presets' scan runs: says so, and that a delete or an overwrite
    // waits for it.
    juce::Label scanStatus;
    MediaGrid grid;
    juce::TextButton importBtn { "Add new..." }, deleteBtn { "Delete..." }, useBtn { "Use selected" },
        cancelBtn { "Cancel" }, smallBtn { "S" }, medBtn { "M" }, largeBtn { "L" }, listBtn { "?" };

    // Asks for the files to import, starting in the folder; the answer is empty when cancelled.
    // JUCE's own chooser unless replaced.
    std::function<void (const juce::File& startFolder, std::function<void (juce::Array<juce::File>)>)> chooseFiles;

    // The media files the presets of the current show use, found as the library opens: the scan of
    // the show's presets behind its progress window, unless one is set here (tests).
    static void setUsageScan (std::function<juce::StringArray()> scan);
    // Where the panel keeps its settings ("mediaWinTip", "mediaImportDir"): the user settings
    // unless replaced (tests); null restores them.
    static void setSettings (juce::PropertySet* settings);
    // Forgets the tip and the tile size of this process (tests).
    static void resetProcessState();
    // Every picker rebuilds its grid (after the library window closed).
    static void rebuildOpenPickers();

    // Runs the action once the presets' usage is complete: now, or when the scan has ended.
    void whenUsageKnown (std::function<void()> action);

private:
    void applySize (int choice);
    void importFiles (juce::Array<juce::File> files);
    void importNext (std::shared_ptr<juce::Array<juce::File>> files, int index);
    // The rest of importing files[index], once a worker has read it (accepted: a picture or video).
    // source: the file as opened for the check; the copy reads that descriptor.
    void importRead (std::shared_ptr<juce::Array<juce::File>> files, int index, const MediaFileCheck& check,
                     std::shared_ptr<const OwnedFd> source);
    void deleteSelected();
    void deleteUnlessUsed (const juce::File& file, const juce::String& name);
    void usageFound (const MediaUsage& usage);
    void showScanStatus();
    bool isUsed (const juce::File& file) const;
    // The presets that name the file, as a sentence to add to a warning (empty when none is known).
    juce::String presetsUsing (const juce::File& file) const;
    MediaItem* firstSelected() const;
    void selectByName (const juce::String& name);

    juce::String pendingSelection;
    bool selecting = false;
    bool library = false; // set to library mode: its closing rebuilds the pickers
    bool usageKnown = true;
    int scanNumber = 0;   // the scan whose answers count
    std::map<juce::String, juce::StringArray> presetsOfPath;
    std::vector<std::function<void()>> afterScan;
    std::function<void()> waitingDelete; // the last delete asked for while the scan runs
    std::unique_ptr<FilePicker> chooser;
};

// Opens the "Media Files" window over centreAround once the library may be used; when it closes,
// every open picker rebuilds its grid.
void openMediaLibrary (juce::Component* centreAround);
