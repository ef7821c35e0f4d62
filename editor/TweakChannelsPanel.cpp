/*
 * Runs the window in which the user picks a profile of channel modifications, lists the channels
 * and edits the selected ones. The universe object theDU holds the profiles and the working copy,
 * editingModPreset; the panel keeps only the current name, the last seen main selection and the
 * asking flag. Switching, creating and duplicating first settle unsaved edits through
 * saveOrCancel, then end in loadProfile, which activates the profile, rebuilds the list and saves.
 * A timer polls the main window's selection, which passes through the list to the editor. Answers
 * arrive in callbacks that check again whether the panel and theDU still exist.
 */
#include "editor/TweakChannelsPanel.h"

#include "editor/EditorGlobals.h"
#include "editor/LumorV2View.h"
#include "framework/graph/CompoundModule.h"
#include "gui/EditorDialogs.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxUniverse.h"
#include "services/PluginEngine.h"

#include <algorithm>

namespace
{
constexpr int kPanelMargin = 10, kPanelRow = 34;
constexpr const char* kDefaultProfile = "Default";

// Profile names are UTF-8 bytes in theDU and juce::String in the interface. These two helpers
// convert between them, so a name with accents still matches its stored entry.
juce::String profileText (const std::string& s) { return juce::String::fromUTF8 (s.c_str(), (int) s.size()); }
std::string profileBytes (const juce::String& s) { return s.toStdString(); }

// Compares the exact bytes, so "Stage" and "stage" count as different names. Without a universe no
// name is taken, and the callbacks that follow test theDU themselves.
bool profileNameTaken (const juce::String& name)
{
    if (theDU == nullptr)
        return false;
    const auto names = theDU->getChannelPresets();
    return std::find (names.begin(), names.end(), profileBytes (name)) != names.end();
}
} // namespace

TweakChannelsPanel::TweakChannelsPanel()
{
    currentName = theDU != nullptr ? profileText (theDU->currentModPreset) : juce::String (kDefaultProfile);
    profileButton.setButtonText (currentName);
    saveButton.setEnabled (false);
    discardButton.setEnabled (false);
    for (auto* b : { (juce::Button*) &profileButton, (juce::Button*) &saveButton, (juce::Button*) &discardButton,
                     (juce::Button*) &onlyModified })
        b->addListener (this);
    for (auto* c : { (juce::Component*) &list, (juce::Component*) &editor, (juce::Component*) &profileLabel,
                     (juce::Component*) &profileButton, (juce::Component*) &saveButton, (juce::Component*) &discardButton,
                     (juce::Component*) &onlyModified })
        addAndMakeVisible (c);
    // Added without being shown, because initTweakList decides whether the message or the list is
    // visible.
    addChildComponent (emptyMessage);
    initTweakList();
    startTimer (kTimerMs);
}

TweakChannelsPanel::~TweakChannelsPanel()
{
    stopTimer();
}

// Sets the flag at once and returns the function that clears it. Callbacks call that function
// first, before any follow-up step: a follow-up may open a question of its own, and clearing late
// would wipe the flag that question has just set.
std::function<void()> TweakChannelsPanel::beginQuestion()
{
    asking = true;
    return [safe = juce::Component::SafePointer<TweakChannelsPanel> (this)] {
        if (safe != nullptr)
            safe->asking = false;
    };
}

void TweakChannelsPanel::reloadMainView()
{
    if (lumorView != nullptr)
        lumorView->requestReload();
}

void TweakChannelsPanel::updateSaveButtons()
{
    const bool edited = theDU != nullptr && theDU->modEdited();
    saveButton.setEnabled (edited);
    discardButton.setEnabled (edited);
}

//==============================================================================
void TweakChannelsPanel::saveOrCancel (std::function<void()> next)
{
    // With nothing to settle, next runs immediately, even when theDU is null, so next has to cope
    // with that. Otherwise it runs only after the answer and the check that the panel still
    // exists, which is why callers can capture a plain this.
    if (theDU == nullptr || ! theDU->modEdited())
    {
        next();
        return;
    }
    auto done = beginQuestion();
    EditorDialogs::current().askChoice (
        {}, "Current profile '" + currentName + "' has been edited.", "Save changes", "Discard changes", this,
        [safe = juce::Component::SafePointer<TweakChannelsPanel> (this), done, next] (bool save) {
            done();
            if (safe == nullptr || theDU == nullptr)
                return;
            if (save)
            {
                theDU->saveModPresetEdits();
                theDU->doSave();
            }
            else
            {
                // Activating the same profile again with force set replaces the edited working
                // copy. The main view is reloaded here because next may not load a profile
                // straight away.
                theDU->activateModPreset (profileBytes (safe->currentName), true);
                safe->reloadMainView();
            }
            next();
        });
}

void TweakChannelsPanel::loadProfile (const juce::String& name, bool force)
{
    if (theDU == nullptr)
        return;
    // Activation comes first: the list reads editingModPreset, the buttons read modEdited, and
    // both must see the new profile.
    theDU->activateModPreset (profileBytes (name), force);
    // The name is read back from theDU rather than taken from the argument, so the button shows
    // the profile that is really current.
    currentName = profileText (theDU->currentModPreset);
    profileButton.setButtonText (currentName);
    initTweakList();
    updateSaveButtons();
    reloadMainView();
    theDU->doSave();
}

void TweakChannelsPanel::initTweakList()
{
    auto* root = theDU != nullptr ? theDU->getRoot() : nullptr;
    if (root == nullptr)
        return;
    const bool filter = onlyModified.getToggleState();
    list.clearRows();
    // The modifications are keyed by zero-based channel index, the same i that indexes channels.
    const auto& mods = theDU->editingModPreset.chMods;
    int group = 0;
    std::string lastFixture;
    for (int i = 0; i < theDU->numChannels(); ++i)
    {
        auto* channel = theDU->channels[(size_t) i];
        if (channel == nullptr || channel->profilePath.empty())
            continue;
        // Filtering happens before the grouping below, so a fixture whose channels are all hidden
        // does not use up a group number.
        if (filter)
            if (const auto found = mods.find (i); found == mods.end() || ! found->second.modified)
                continue;
        // A new group starts when the fixture name differs from that of the previously listed
        // channel. Names A, A, B give groups 1, 1, 2; channels without a name at the head of the
        // list stay in group 0.
        if (channel->fixtureName != lastFixture)
        {
            lastFixture = channel->fixtureName;
            if (! lastFixture.empty())
                ++group;
        }
        // Both parts of the label count from 1: index 0 reads "1:1", and the index equal to
        // channelsPerUniverse reads "2:1".
        const int u = i / DmxChannelArrays::channelsPerUniverse + 1, c = i % DmxChannelArrays::channelsPerUniverse + 1;
        list.addParamToList (juce::String (u) + ":" + juce::String (c), channel, group);
    }
    list.updateContent();
    // The message stands in for the list only when the filter has hidden everything. An empty list
    // without the filter stays visible as it is.
    const bool empty = filter && list.rows.empty();
    list.setVisible (! empty);
    emptyMessage.setVisible (empty);
    list.repaint();
    // Forced, because the rows were rebuilt: the same channels may now sit at other row numbers
    // although the main selection has not changed.
    syncSelectionWithMainWindow (true);
}

// Copies the main window's selection into the list and on to the editor. The timer calls it
// without force, initTweakList with force.
void TweakChannelsPanel::syncSelectionWithMainWindow (bool force)
{
    auto* root = theDU != nullptr ? theDU->getRoot() : nullptr;
    if (root == nullptr)
        return;
    std::vector<DmxChannelParam*> selected;
    for (auto* p : root->getSelectedDmxChannels())
        if (isDmxChannel (p))
            selected.push_back (static_cast<DmxChannelParam*> (p));
    // An unchanged main selection leaves the list alone; otherwise a choice made in the list
    // itself would be undone at the next timer tick. The comparison covers order as well as
    // content.
    if (! force && selected == mainSelection)
        return;
    list.deselectAllRows();
    // Selected channels that have no row, for example because the filter hides them, are skipped
    // and so do not reach the editor.
    for (auto* c : selected)
        if (const int row = list.rowOf (c); row >= 0)
            list.selectRow (row, false, false);
    mainSelection = std::move (selected);
    channelSelectionChanged();
}

void TweakChannelsPanel::channelSelectionChanged()
{
    std::vector<DmxChannelParam*> channels;
    const auto rows = list.getSelectedRows();
    // Row numbers outside the current rows are dropped, since a selection can outlast the rows it
    // was made on.
    for (int i = 0; i < rows.size(); ++i)
        if (const int r = rows[i]; r >= 0 && r < (int) list.rows.size())
            channels.push_back (list.rows[(size_t) r].channel);
    // The editor needs its channels before initControls, which loads the controls from the first
    // of them.
    editor.setSelectedChannels (std::move (channels));
    editor.initControls();
    editor.repaint();
}

void TweakChannelsPanel::timerCallback()
{
    syncSelectionWithMainWindow (false);
    // The editor raises this flag after an edit. A slider drag can raise it many times between two
    // ticks, and the list is still refreshed once.
    if (listNeedsRefresh)
    {
        listNeedsRefresh = false;
        repaint();
        list.updateContent();
        list.repaint();
    }
}

//==============================================================================
void TweakChannelsPanel::buttonClicked (juce::Button* b)
{
    // Handled before the asking test because the filter opens no question and changes no profile,
    // so it may be used while a question is open.
    if (b == &onlyModified)
    {
        initTweakList();
        return;
    }
    if (asking)
        return;
    if (b == &profileButton)
        showProfileMenu();
    else if (b == &saveButton)
    {
        auto done = beginQuestion();
        EditorDialogs::current().askYesNo ({}, "Save changes made to the current profile?", this,
                                           [safe = juce::Component::SafePointer<TweakChannelsPanel> (this), done] (bool yes) {
                                               done();
                                               if (! yes || safe == nullptr || theDU == nullptr)
                                                   return;
                                               theDU->saveModPresetEdits();
                                               theDU->doSave();
                                               safe->updateSaveButtons();
                                           });
    }
    else if (b == &discardButton)
    {
        auto done = beginQuestion();
        EditorDialogs::current().askYesNo ({}, "Discard changes made to the current profile?", this,
                                           [safe = juce::Component::SafePointer<TweakChannelsPanel> (this), done] (bool yes) {
                                               done();
                                               // Discarding is a forced reload of the profile that
                                               // is already current; there is no separate undo.
                                               if (yes && safe != nullptr && theDU != nullptr)
                                                   safe->loadProfile (safe->currentName, true);
                                           });
    }
}

void TweakChannelsPanel::showProfileMenu()
{
    if (theDU == nullptr)
        return;
    juce::PopupMenu menu;
    const auto names = theDU->getChannelPresets();
    // Ids start at 1 because JUCE reports 0 for a menu closed without a choice. The third name
    // gets id 3, and menuChosen finds it at index 2.
    for (size_t i = 0; i < names.size(); ++i)
        menu.addItem ((int) i + 1, profileText (names[i]), true, profileText (names[i]) == currentName);
    menu.addSeparator();
    menu.addItem (renameItem, "Rename...");
    menu.addSeparator();
    menu.addItem (newItem, "New...");
    menu.addItem (duplicateItem, "Duplicate...");
    menu.addItem (deleteItem, "Delete...");

    auto done = beginQuestion();
    EditorDialogs::current().showMenu (menu, &profileButton,
                                       [safe = juce::Component::SafePointer<TweakChannelsPanel> (this), done] (int id) {
                                           // The menu counts as a question too, so it is closed
                                           // off before menuChosen opens a prompt.
                                           done();
                                           if (safe != nullptr)
                                               safe->menuChosen (id);
                                       });
}

void TweakChannelsPanel::menuChosen (int id)
{
    if (theDU == nullptr)
        return;
    switch (id)
    {
        case renameItem: renameProfile(); return;
        case newItem: newProfile(); return;
        case duplicateItem: duplicateProfile(); return;
        case deleteItem: deleteProfile(); return;
        default: break;
    }
    // The names are fetched again and the id is checked against them, as the list may have changed
    // while the menu was open. Id 0 and the current profile both end here without effect.
    const auto names = theDU->getChannelPresets();
    if (id < 1 || id > (int) names.size() || names[(size_t) id - 1] == theDU->currentModPreset)
        return;
    const auto name = profileText (names[(size_t) id - 1]);
    saveOrCancel ([this, name] { loadProfile (name, false); });
}

void TweakChannelsPanel::askName (const juce::String& prompt, const juce::String& initial,
                                  std::function<void (const juce::String&)> next)
{
    auto done = beginQuestion();
    EditorDialogs::current().askText (
        prompt, initial, this,
        [safe = juce::Component::SafePointer<TweakChannelsPanel> (this), done, next] (std::optional<juce::String> name) {
            done();
            // An answer without a value ends the chain. A rejected name does too: the user gets a
            // message, next is not called, and the action has to be started again.
            if (safe == nullptr || ! name.has_value())
                return;
            auto& dialogs = EditorDialogs::current();
            if (name->isEmpty())
                dialogs.showMessage ({}, "Profile name cannot be blank", safe);
            else if (profileNameTaken (*name))
                dialogs.showMessage ({}, "Profile '" + *name + "' already exists. Please enter a different name.", safe);
            else
                next (*name);
        });
}

// Uses theDU without a test, so callers check it first. Pass the profile being replaced when
// renaming, and null when adding one.
bool TweakChannelsPanel::refusedForRoom (const std::string& name, const DmxChModPreset* replaced)
{
    const auto why = theDU->profileRoomRefusal (name, replaced);
    if (why.isNotEmpty())
        EditorDialogs::current().showMessage ({}, why, this);
    return why.isNotEmpty();
}

void TweakChannelsPanel::renameProfile()
{
    // Default has to keep its name because deleteProfile falls back to it.
    if (currentName == kDefaultProfile)
    {
        EditorDialogs::current().showMessage ({}, "The 'Default' profile cannot be renamed", this);
        return;
    }
    askName ("Rename the current profile:", currentName, [this] (const juce::String& name) {
        if (theDU == nullptr)
            return;
        const auto newName = profileBytes (name);
        const auto stored = std::find_if (theDU->modPresets.begin(), theDU->modPresets.end(),
                                          [] (const DmxChModPreset& p) { return p.name == theDU->editingModPreset.name; });
        if (refusedForRoom (newName, stored != theDU->modPresets.end() ? &*stored : nullptr))
            return;
        // The stored entry is found by the old name, so this loop must run before
        // editingModPreset.name changes below. The entry also takes the edited chMods, so renaming
        // stores pending edits along with the name.
        for (auto& p : theDU->modPresets)
            if (p.name == theDU->editingModPreset.name)
            {
                p.name = newName;
                p.chMods = theDU->editingModPreset.chMods;
            }
        theDU->currentModPreset = newName;
        theDU->editingModPreset.name = newName;
        // Makes the saved state equal to the working copy, new name included, before the file is
        // written and the buttons are updated.
        theDU->savedModPreset = theDU->editingModPreset;
        theDU->doSave();
        currentName = name;
        profileButton.setButtonText (name);
        updateSaveButtons();
    });
}

void TweakChannelsPanel::newProfile()
{
    // Edits are settled before the name is asked for, because loading the new profile replaces the
    // working copy that holds them.
    saveOrCancel ([this] {
        askName ("Name the new profile:", {}, [this] (const juce::String& name) {
            if (theDU == nullptr || refusedForRoom (profileBytes (name), nullptr))
                return;
            theDU->createNewModPreset (profileBytes (name));
            loadProfile (name, false);
        });
    });
}

void TweakChannelsPanel::duplicateProfile()
{
    saveOrCancel ([this] {
        askName ("Name the new duplicate profile:", currentName + " (copy)", [this] (const juce::String& name) {
            if (theDU == nullptr || refusedForRoom (profileBytes (name), nullptr))
                return;
            DmxChModPreset copy;
            copy.name = profileBytes (name);
            // After saveOrCancel the working copy holds either the edits just saved or the
            // restored profile, so the duplicate starts from what the user chose to keep.
            copy.chMods = theDU->editingModPreset.chMods;
            // The copy must be among the profiles before loadProfile, which activates it by name.
            theDU->modPresets.push_back (std::move (copy));
            loadProfile (name, false);
        });
    });
}

void TweakChannelsPanel::deleteProfile()
{
    if (currentName == kDefaultProfile)
    {
        EditorDialogs::current().showMessage ({}, "The 'Default' profile cannot be deleted", this);
        return;
    }
    auto done = beginQuestion();
    EditorDialogs::current().askYesNo (
        {}, "Do you want to delete the profile '" + currentName + "'?", this,
        [safe = juce::Component::SafePointer<TweakChannelsPanel> (this), done] (bool yes) {
            done();
            if (! yes || safe == nullptr || theDU == nullptr)
                return;
            // Tested again on the universe's own current name, so Default is not erased even if
            // that name no longer matches the one shown.
            if (theDU->currentModPreset != kDefaultProfile)
            {
                const auto gone = theDU->currentModPreset;
                std::erase_if (theDU->modPresets, [&] (const DmxChModPreset& p) { return p.name == gone; });
            }
            // Until this call currentModPreset still names the erased profile. Loading Default
            // replaces it and writes the file without the deleted entry.
            safe->loadProfile (kDefaultProfile, true);
        });
}

//==============================================================================
void TweakChannelsPanel::paint (juce::Graphics& g)
{
    g.fillAll (lighterColour);
}

void TweakChannelsPanel::resized()
{
    auto area = getLocalBounds().reduced (kPanelMargin);
    // The share is taken from the full width, not the reduced one. At a width of 800 the left
    // column gets 360 and the editor 780 - 360 - 10 = 410.
    auto left = area.removeFromLeft ((int) (getWidth() * 0.45));
    area.removeFromLeft (kPanelMargin);
    editor.setBounds (area);

    auto top = left.removeFromTop (kPanelRow);
    left.removeFromTop (kPanelMargin);
    profileLabel.setBounds (top.removeFromLeft (std::min (60, top.getWidth())));
    profileButton.setBounds (top);

    auto bottom = left.removeFromBottom (kPanelRow);
    left.removeFromBottom (kPanelMargin);
    // An odd pixel goes to the Discard button: a width of 361 gives 175 and 176.
    const int half = (bottom.getWidth() - kPanelMargin) / 2;
    saveButton.setBounds (bottom.removeFromLeft (half));
    bottom.removeFromLeft (kPanelMargin);
    discardButton.setBounds (bottom);

    onlyModified.setBounds (left.removeFromBottom (kPanelRow));
    left.removeFromBottom (kPanelMargin);
    list.setBounds (left);
    // Same place as the list, since only one of the two is visible at a time.
    emptyMessage.setBounds (left);
}
