/*
 * Runs the media window in two modes: a library that imports and deletes files, and a picker that
 * reports the chosen name through change messages. setMode() picks the mode, starts the search for
 * used files in the library and builds the grid; startSelection() then marks a picker's current
 * file. Deleting and overwriting wait until usageFound() has the complete answer. Dialogs, file
 * reads and scans answer later, when the panel may be closed, so they reach it through a weak
 * pointer. Icon size, tip state and the list of live panels are shared by the whole process.
 */
#include "video/panels/MediaPanel.h"

#include "gui/EditorDialogs.h"
#include "gui/FilePicker.h"
#include "gui/LumorLookAndFeel.h"
#include "framework/files/BoundedRead.h"
#include "framework/files/PathAccess.h"
#include "framework/threads/UserNotifications.h"
#include "services/UserSettings.h"
#include "video/FxMedia.h"
#include "video/FxMediaUpgrade.h"
#include "video/FxMediaUsage.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <utility>

namespace
{
// Every live panel, entered by the constructor and removed by the destructor; not owned.
std::vector<MediaPanel*> activeMediaPanels;
// The last size chosen, which new panels start with: 0 small, 1 medium, 2 large, 3 list.
int lastIconSize = 1;
bool tipShownAlready = false;
// When set, answers at once in place of the scan of the presets.
std::function<juce::StringArray()> usageScan;
juce::PropertySet* settingsOverride = nullptr;

// Removes a file through its folder's descriptor (never through a folder swapped meanwhile for a
// link outside); true also when nothing was there.
bool removeIfThere (const juce::File& f)
{
    const auto path = f.getFullPathName().toStdString();
    struct stat st {};
    // Only -ENOENT means the file is absent. Another error returns false, so a file that could not
    // be looked at is not reported as gone.
    const int there = path_access::lookAt (path, st);
    return there == -ENOENT || (there == 0 && path_access::removeFile (path));
}

// Looked up on each call, so an override applies from the next read or write. The override is not
// owned and has to outlive its use.
juce::PropertySet& mediaSettings()
{
    return settingsOverride != nullptr ? *settingsOverride : user_settings::open();
}

const char* const tipText =
    "The media window is where you manage the images and videos available to your presets. Each show has its own "
    "private collection of media files.\n\nVideos must be in WebM format, encoded as VP8 or VP9. However, VP8 "
    "encoding is preferred as it is more CPU efficient.\n\nYou can add new media files by clicking 'Add new...' or "
    "delete files using 'Delete...'. Files marked with red bars are in use by at least one preset and cannot be "
    "deleted.";

// The usage tip, once per process and until the user asks not to see it again; then next runs
// (at once when no tip is due).
void showTipOnce (juce::Component* parent, std::function<void()> next)
{
    if (tipShownAlready || user_settings::intValue (mediaSettings(), "mediaWinTip", 0) != 0)
    {
        if (next)
            next();
        return;
    }
    // Set before the question is shown, so that a panel opened while the tip is still up does not
    // show it a second time.
    tipShownAlready = true;
    // next is moved into the answer and runs after either button; only the second button stores
    // the setting that silences later runs.
    EditorDialogs::current().askNoticeChoice ("Pellaro Tip", tipText, "OK", "Don't show tip again", parent,
                                              [next = std::move (next)] (bool ok) {
                                                  if (! ok)
                                                      mediaSettings().setValue ("mediaWinTip", 1);
                                                  if (next)
                                                      next();
                                              });
}
} // namespace

//==============================================================================
MediaPanel::MediaPanel()
{
    activeMediaPanels.push_back (this);
    hintLbl.setName ("hintLbl");
    hintLbl.setText ("Click 'Manage media...' button to add more media files.", juce::dontSendNotification);
    hintLbl.setFont (arialFont (14.0f).withExtraKerningFactor (0.079f));
    hintLbl.setJustificationType (juce::Justification::topLeft);
    hintLbl.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (hintLbl);
    scanStatus.setName ("scanStatus");
    scanStatus.setFont (arialFont (14.0f));
    scanStatus.setJustificationType (juce::Justification::topLeft);
    scanStatus.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    addChildComponent (scanStatus);
    addAndMakeVisible (grid);
    grid.addChangeListener (this);
    // The same sizes as in applySize(), set directly because the grid has no tiles to lay out yet.
    grid.content.tileSize = lastIconSize == 0 ? 80 : lastIconSize == 2 ? 160 : lastIconSize == 3 ? 70 : 120;
    grid.content.listMode = lastIconSize == 3;
    const std::pair<juce::TextButton*, const char*> buttons[] = { { &importBtn, "importBtn" }, { &deleteBtn, "deleteBtn" },
                                                                  { &useBtn, "useBtn" },       { &cancelBtn, "cancelBtn" },
                                                                  { &smallBtn, "smallBtn" },   { &medBtn, "medBtn" },
                                                                  { &largeBtn, "largeBtn" },   { &listBtn, "listBtn" } };
    for (auto [b, name] : buttons)
    {
        b->setName (name);
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    // A replaceable function, so the import can be driven without a real dialog. The default keeps
    // the picker in a member while it is open.
    chooseFiles = [this] (const juce::File& start, std::function<void (juce::Array<juce::File>)> answer) {
        chooser = pickFiles ("Choose one or more media files", start, {}, std::move (answer));
    };
    setSize (800, 500);

    // openMediaLibrary() has already dealt with the tip before it makes its panel, so there this
    // call does nothing; it matters for panels made elsewhere.
    showTipOnce (this, {});
}

MediaPanel::~MediaPanel()
{
    grid.removeChangeListener (this);
    // Done before the pickers are rebuilt, so the list no longer holds this panel when the posted
    // call walks it.
    activeMediaPanels.erase (std::remove (activeMediaPanels.begin(), activeMediaPanels.end(), this), activeMediaPanels.end());
    // The library window closing: what it imported or deleted shows in the open pickers.
    if (library)
        juce::MessageManager::callAsync ([] { rebuildOpenPickers(); });
}

void MediaPanel::setMode (bool selectionMode, bool showImages, bool showVideos)
{
    auto& c = grid.content;
    library = ! selectionMode;
    if (! selectionMode)
    {
        // Numbers the scan, so that an answer to an earlier setMode() call is told apart and
        // dropped.
        const int scan = ++scanNumber;
        bool scanning = false;
        if (usageScan)
            c.setUsedFiles (usageScan());
        else
        {
            // The presets' scan runs on its progress window's thread: the bars show as their files
            // are found, and a delete waits for the whole answer.
            c.setUsedFiles ({});
            const auto show = showMediaPlaces (fxMediaPlaces());
            if (show.usable)
            {
                scanning = true;
                // Set before the scan starts: from here on deletes and overwrites wait for
                // usageFound().
                usageKnown = false;
                const juce::Component::SafePointer<MediaPanel> safe (this);
                ScanPresetsForMedia::start (
                    show.showFolder,
                    [safe, scan] (const std::vector<juce::String>& soFar) {
                        if (auto* p = safe.getComponent(); p != nullptr && p->scanNumber == scan)
                            p->grid.content.setUsedFiles (juce::StringArray (soFar.data(), (int) soFar.size()));
                    },
                    [safe, scan] (const MediaUsage& usage) {
                        if (auto* p = safe.getComponent(); p != nullptr && p->scanNumber == scan)
                            p->usageFound (usage);
                    });
            }
        }
        // With no scan running the answer is already complete. This marks it known and runs
        // whatever was waiting.
        if (! scanning)
            usageFound ({ {}, {} });
    }
    // The mode and filters have to be set before initContents(), which may build the tiles at once
    // and gives them usage bars by the mode.
    c.selectionMode = selectionMode;
    c.showImages = showImages;
    c.showVideos = showVideos;
    // Tiles made by a worker arrive after startSelection() has looked for its file, and a rebuild
    // loses the marks, so the selection is repeated as long as the user has not chosen.
    c.onBuilt = [this] {
        if (selecting)
            selectByName (pendingSelection);
    };
    c.initContents();
    // Each mode shows its own buttons. The hint and the import and delete buttons share the same
    // place, so they must not show together.
    for (auto* b : { &useBtn, &cancelBtn })
        b->setVisible (selectionMode);
    hintLbl.setVisible (selectionMode);
    importBtn.setVisible (! selectionMode);
    deleteBtn.setVisible (! selectionMode);
    showScanStatus();
}

// Takes the complete answer about used files, then releases what waited for it.
void MediaPanel::usageFound (const MediaUsage& usage)
{
    // With usageScan set, setMode() has already stored the used files and passes an empty usage,
    // which must not overwrite them.
    if (! usageScan)
    {
        presetsOfPath = usage.presetsOf;
        grid.content.setUsedFiles (juce::StringArray (usage.paths.data(), (int) usage.paths.size()));
    }
    // Set before the actions run, so that one calling whenUsageKnown() again is served at once and
    // not queued with no scan left to release it.
    usageKnown = true;
    showScanStatus();
    // The queue is emptied first, so an action may add to it while the loop runs. The panel is
    // still used after the loop, so an action must not destroy it directly.
    for (auto& action : std::exchange (afterScan, {}))
        action();
    if (auto action = std::exchange (waitingDelete, {}))
        action();
}

// Runs the action now, or in order of arrival once the scan has ended. Queued actions are dropped
// with the panel, so they cannot run after it.
void MediaPanel::whenUsageKnown (std::function<void()> action)
{
    if (usageKnown)
    {
        action();
        return;
    }
    afterScan.push_back (std::move (action));
    showScanStatus();
}

void MediaPanel::showScanStatus()
{
    // The second text appears once something waits for the answer, so every change to the queue or
    // the waiting delete has to call this again.
    scanStatus.setText (afterScan.empty() && ! waitingDelete ? "Finding the media files your presets use..."
                                                             : "Waiting to learn which presets use the file...",
                        juce::dontSendNotification);
    scanStatus.setVisible (library && ! usageKnown);
}

// Clears the result of the previous selection and marks fileName. If the tiles are still being
// built nothing matches yet, and onBuilt repeats the search with the stored name.
void MediaPanel::startSelection (const juce::String& fileName)
{
    cancelled = false;
    previewOnly = false;
    selectedFile = {};
    grid.content.doubleClicked = false;
    pendingSelection = fileName;
    selecting = true;
    selectByName (fileName);
}

// Marks the tile with this exact name and unmarks the others, then scrolls to it. An unknown or
// empty name leaves nothing selected and the view at the top.
void MediaPanel::selectByName (const juce::String& name)
{
    juce::Point<int> first;
    bool found = false;
    for (auto& t : grid.content.tiles)
    {
        t->selected = t->fileName == name;
        if (t->selected && ! found)
            first = t->getPosition(), found = true;
        t->repaint();
    }
    grid.viewport.setViewPosition (first);
}

// The grid owns the tile and frees it on the next rebuild, so callers copy what they need before
// they wait for anything. Null when nothing is selected.
MediaItem* MediaPanel::firstSelected() const
{
    for (auto& t : grid.content.tiles)
        if (t->selected)
            return t.get();
    return nullptr;
}

void MediaPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // The grid leaves a 150 pixel column at the right for the buttons: at the default width of 800
    // it covers x 10 to 660, and the buttons start at 670.
    grid.setBounds (10, 10, W - 150, H - 20);
    smallBtn.setBounds (W - 130, 20, 25, 28);
    medBtn.setBounds (W - 98, 20, 25, 28);
    largeBtn.setBounds (W - 66, 20, 25, 28);
    listBtn.setBounds (W - 34, 20, 25, 28);
    importBtn.setBounds (W - 130, 80, 120, 28);
    deleteBtn.setBounds (W - 130, 120, 120, 28);
    hintLbl.setBounds (W - 130, 80, 120, H - 120);
    scanStatus.setBounds (W - 130, 160, 120, 80);
    useBtn.setBounds (W - 130, H - 85, 120, 28);
    cancelBtn.setBounds (W - 130, H - 45, 120, 28);
}

void MediaPanel::paint (juce::Graphics& g) { g.fillAll (mainColour); }

void MediaPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A single click only previews the file, while a double click in the picker chooses it.
    previewOnly = ! grid.content.doubleClicked;
    auto* t = firstSelected();
    selectedFile = t != nullptr ? t->fileName : juce::String();
    // The user has picked, so a later rebuild must not jump back to the file the selection started
    // with.
    selecting = false;
    sendChangeMessage();
}

void MediaPanel::applySize (int choice)
{
    auto& c = grid.content;
    c.tileSize = choice == 0 ? 80 : choice == 1 ? 120 : choice == 2 ? 160 : 70;
    c.listMode = choice == 3;
    // Called directly because the content's own bounds have not changed, so nothing else would lay
    // the tiles out again.
    c.resized();
    lastIconSize = choice;
}

void MediaPanel::buttonClicked (juce::Button* b)
{
    if (b == &useBtn)
    {
        // The button makes the current tile the final choice. With nothing selected the name is
        // empty.
        previewOnly = false;
        auto* t = firstSelected();
        selectedFile = t != nullptr ? t->fileName : juce::String();
        selecting = false;
        sendChangeMessage();
    }
    else if (b == &cancelBtn)
    {
        // selectedFile keeps its last value, so a listener has to look at cancelled first.
        cancelled = true;
        selecting = false;
        sendChangeMessage();
    }
    else if (b == &smallBtn)
        applySize (0);
    else if (b == &medBtn)
        applySize (1);
    else if (b == &largeBtn)
        applySize (2);
    else if (b == &listBtn)
        applySize (3);
    else if (b == &importBtn)
    {
        // Starts in the folder of the last import, or in the user's documents when none is stored.
        const auto stored = mediaSettings().getValue ("mediaImportDir");
        const auto start = stored.isNotEmpty() ? juce::File (stored) : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        chooseFiles (start, [safe = juce::Component::SafePointer<MediaPanel> (this)] (juce::Array<juce::File> files) {
            if (auto* p = safe.getComponent())
                p->importFiles (std::move (files));
        });
    }
    else if (b == &deleteBtn)
        deleteSelected();
}

void MediaPanel::importFiles (juce::Array<juce::File> files)
{
    // Stores the folder of the first file: "/home/me/a.png" gives "/home/me". A file directly
    // under the root gives an empty text, which counts as nothing stored.
    if (! files.isEmpty())
        mediaSettings().setValue ("mediaImportDir", files.getFirst().getFullPathName().upToLastOccurrenceOf ("/", false, false));
    // The list is shared because each file may wait for a read and for answers, long after this
    // call has returned.
    importNext (std::make_shared<juce::Array<juce::File>> (std::move (files)), 0);
}

// Handles one file and is called again by importRead() with the next index, so the questions come
// one after another. The grid is rebuilt once, after the last file; an empty list goes straight
// there.
void MediaPanel::importNext (std::shared_ptr<juce::Array<juce::File>> files, int index)
{
    if (index >= files->size())
    {
        grid.content.initContents();
        return;
    }
    const auto source = files->getReference (index);
    const auto name = source.getFileName();
    // Reading the file may take a while (a large picture or video): on a worker behind a progress
    // window, while the editor goes on answering.
    auto check = std::make_shared<MediaFileCheck>();
    // Filled on the worker and read on completion; sharing keeps both results alive even when the
    // panel is closed in between.
    auto opened = std::make_shared<OwnedFd>();
    UserNotifications::current().runWithProgress (
        "Reading '" + name + "'",
        [source, check, opened] (UserNotifications::ProgressReport&) {
            PlainFile file (source, "media file");
            if (! file.opened())
                return;
            *check = checkMediaFile (file, source);
            // Keeps the checked file open, so the copy later reads the very file that was checked,
            // even if its name leads to another one by then.
            opened->reset (file.release());
        },
        [safe = juce::Component::SafePointer<MediaPanel> (this), files, index, check, opened] {
            if (auto* p = safe.getComponent())
                p->importRead (files, index, *check, opened);
        });
}

// Puts one checked file into the show's folder, asking first when the name is taken. Each path
// that keeps the import going ends in next().
void MediaPanel::importRead (std::shared_ptr<juce::Array<juce::File>> files, int index, const MediaFileCheck& check,
                             std::shared_ptr<const OwnedFd> opened)
{
    auto& dialogs = EditorDialogs::current();
    const auto source = files->getReference (index);
    const auto name = source.getFileName();
    auto next = [safe = juce::Component::SafePointer<MediaPanel> (this), files, index] {
        if (auto* p = safe.getComponent())
            p->importNext (files, index + 1);
    };
    const auto folderPath = showMediaFolder();
    if (folderPath.isEmpty())
    {
        dialogs.showMessage ("Could not copy '" + name + "'", "This show's name cannot name a media folder.", this);
        // A missing folder would stop every remaining file too, so the import ends here without
        // calling next().
        grid.content.initContents();
        return;
    }
    if (! check.accepted)
    {
        dialogs.showMessage ("Could not load '" + name + "'", refusedMediaText (check), this);
        next();
        return;
    }
    // The folder may not exist before the first import, and the copy needs it.
    path_access::makeFolders (folderPath.toStdString());
    const juce::File target (CleanPath (folderPath + "/" + name));
    // Uses the panel directly, so a later callback has to check its weak pointer before calling
    // this. It also holds the open file until the question is answered.
    auto copyReporting = [this, name, opened] (const juce::File& to) {
        const bool copied = copyIntoPlace (opened->get(), to);
        if (! copied)
            EditorDialogs::current().showMessage ("Could not copy '" + name + "'",
                                                  "The file could not be copied into this show's media folder.", this);
        return copied;
    };
    if (! target.exists())
    {
        copyReporting (target);
        next();
        return;
    }
    const juce::StringArray choices { "Cancel", "Overwrite", "Keep both" };
    dialogs.askButtons (
        "'" + name + "' is already in the library.",
        "Select 'Cancel' to keep the existing file, or 'Overwrite' to replace it with the new file.\n\nAlternatively, "
        "select 'Keep both' to add the new file to the library under a different name.",
        choices, this,
        [safe = juce::Component::SafePointer<MediaPanel> (this), source, target, name, next, copyReporting] (int choice) {
            // choice is the index into choices: 1 overwrites, 2 keeps both, and 0 passes both
            // tests below and goes on to the next file.
            auto* p = safe.getComponent();
            if (p == nullptr)
                return;
            if (choice == 1)
            {
                // The question names the presets the new file would change: asked once they are known.
                p->whenUsageKnown ([safe, target, next, copyReporting] {
                    auto* q = safe.getComponent();
                    if (q == nullptr)
                        return;
                    EditorDialogs::current().askYesNo (
                        "", "Overwriting the existing media file will change any existing presets which use it. Do you really want to continue?"
                                + q->presetsUsing (target),
                        q, [safe, target, next, copyReporting] (bool yes) {
                            if (safe.getComponent() == nullptr)
                                return;
                            // The old thumbnails are removed only when the new file is in place,
                            // since they show the old picture. Both kinds are tried, and one that
                            // is not there does no harm.
                            if (yes && copyReporting (target))
                            {
                                removeIfThere (thumbnailFileOf (target, MediaType::image));
                                removeIfThere (thumbnailFileOf (target, MediaType::video));
                            }
                            next();
                        });
                });
                // The import goes on from the answer to the second question; falling through would
                // start the next file too early.
                return;
            }
            if (choice == 2)
            {
                juce::File free;
                // Takes the first free number: if "sun.png" and "sun-1.png" exist, the copy
                // becomes "sun-2.png". The limit ends the search when 10000 names are taken.
                for (int n = 1; n <= 10000 && free == juce::File(); ++n)
                {
                    const auto candidate = target.getSiblingFile (source.getFileNameWithoutExtension() + "-" + juce::String (n) + source.getFileExtension());
                    if (! candidate.exists())
                        free = candidate;
                }
                if (free == juce::File())
                    EditorDialogs::current().showMessage ("No free name for '" + name + "'",
                                                          "Every numbered name for this file is taken in this show's media folder.", p);
                else
                    copyReporting (free);
            }
            next();
        });
}

void MediaPanel::deleteSelected()
{
    auto* tile = firstSelected();
    if (tile == nullptr)
    {
        EditorDialogs::current().showMessage ("Nothing selected!", "Please select a media file to delete.", this);
        return;
    }
    // Decided on the whole answer of the presets' scan, never on a part of it; a second click
    // while the scan runs replaces the first.
    const juce::File file (tile->fullPath);
    // Path and name are copied, because the tile may be gone by the time the scan ends.
    const auto name = tile->fileName;
    if (usageKnown)
    {
        deleteUnlessUsed (file, name);
        return;
    }
    // The panel is captured directly: the action is a member, and usageFound() takes it out and
    // runs it while the panel exists.
    waitingDelete = [this, file, name] { deleteUnlessUsed (file, name); };
    showScanStatus();
}

// Refuses when a preset uses the file, otherwise asks and then removes the file with its
// thumbnails. To be called only once usageKnown is set.
void MediaPanel::deleteUnlessUsed (const juce::File& file, const juce::String& name)
{
    auto& dialogs = EditorDialogs::current();
    if (isUsed (file))
    {
        dialogs.showMessage ("Media file in use",
                             "'" + name + "' is used in at least one preset, it cannot be safely deleted." + presetsUsing (file), this);
        return;
    }
    dialogs.askYesNo ("Really delete selected media file?", "Do you really want to delete '" + name + "'?", this,
                      [safe = juce::Component::SafePointer<MediaPanel> (this), file, name] (bool yes) {
                          auto* p = safe.getComponent();
                          if (! yes || p == nullptr)
                              return;
                          // The media file goes first: if that fails, the tests stop and its
                          // thumbnails stay. Thumbnails that do not exist count as removed.
                          const bool deleted = removeIfThere (file) && removeIfThere (thumbnailFileOf (file, MediaType::image))
                                               && removeIfThere (thumbnailFileOf (file, MediaType::video));
                          if (! deleted)
                              EditorDialogs::current().showMessage ("Delete failed", "'" + name + "' is in use and cannot be deleted.", p);
                          // Rebuilt after a failure as well, since part of the files may be gone
                          // by then.
                          p->grid.content.initContents();
                      });
}

// A preset uses the file when its path leads to it as the shapes look media up.
bool MediaPanel::isUsed (const juce::File& file) const
{
    // Compares the file each used path leads to, and not just its name as the usage bar does, so a
    // file of the same name elsewhere does not block the delete.
    for (const auto& used : grid.content.usedFiles)
        if (const auto found = findMediaFile (CleanPath (used)); found && found->file == file)
            return true;
    return false;
}

// The sentence naming the presets that use the file, to be added to a message; empty when none is
// known.
juce::String MediaPanel::presetsUsing (const juce::File& file) const
{
    juce::StringArray presets;
    for (const auto& [path, names] : presetsOfPath)
        if (const auto found = findMediaFile (CleanPath (path)); found && found->file == file)
            presets.addArray (names);
    // Several paths can lead to the same file, and one preset may hold more than one of them.
    presets.removeDuplicates (false);
    if (presets.isEmpty())
        return {};
    constexpr int named = 10;
    auto text = "\n\nPresets that use it: " + presets.joinIntoString (", ", 0, named);
    // With 12 presets the text lists ten and ends in ", and 2 more."
    if (presets.size() > named)
        text << ", and " << (presets.size() - named) << " more";
    return text + ".";
}

void MediaPanel::setUsageScan (std::function<juce::StringArray()> scan) { usageScan = std::move (scan); }

// Null goes back to the user's own settings.
void MediaPanel::setSettings (juce::PropertySet* settings) { settingsOverride = settings; }

// Forgets the icon size and the tip, but keeps the usage scan and the settings set above.
void MediaPanel::resetProcessState()
{
    lastIconSize = 1;
    tipShownAlready = false;
}

void MediaPanel::rebuildOpenPickers()
{
    // Walks a copy, so a panel added or removed during a rebuild does not upset the loop. Library
    // panels are left alone.
    for (auto* p : std::vector<MediaPanel*> (activeMediaPanels))
        if (p->grid.content.selectionMode)
            p->grid.content.initContents();
}

void openMediaLibrary (juce::Component* centreAround)
{
    // The caller's component may close during any of the waits below, so it is held weakly.
    askMediaLibraryReady ([safe = juce::Component::SafePointer<juce::Component> (centreAround)] (bool ready) {
        if (! ready)
            return;
        // The tip (when due) comes first, over the editor, and the window once it is answered: a
        // modal window opened over the tip would leave it unanswerable.
        showTipOnce (safe.getComponent(), [safe, hadParent = safe != nullptr] {
            // hadParent tells a parent that has closed from none given: without a parent the
            // window still opens.
            if (hadParent && safe == nullptr)
                return; // the editor closed meanwhile
            // The window comes once the presets' scan has ended, with its whole answer; the scan's
            // progress window holds the input meanwhile. (Stacked, the two windows fought: the
            // progress window closing under the library reset a button held pressed there, and
            // left the library without the keyboard.)
            auto held = std::make_shared<std::unique_ptr<MediaPanel>> (std::make_unique<MediaPanel>());
            // The panel sits in a shared holder because the callback below has to be copyable and
            // still hand the panel over. While the scan runs, the callback queued in the panel is
            // what keeps the panel alive.
            auto& library = **held;
            // Has to come before whenUsageKnown(): it decides whether a scan is needed. Without
            // one the callback runs at once and the window opens directly.
            library.setMode (false, true, true);
            library.whenUsageKnown ([held, safe, hadParent] {
                if (hadParent && safe == nullptr)
                {
                    // The editor closed meanwhile; the panel goes after the call that told it.
                    juce::MessageManager::callAsync ([held] {});
                    return;
                }
                // Moves the panel out of the holder and into the window, so the callback no longer
                // owns it.
                EditorDialogs::current().showWindow ("Media Files", std::move (*held), safe.getComponent());
            });
        });
    });
}

