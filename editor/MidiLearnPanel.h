#pragma once

#include "lighting/RemoteLearning.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ADspParam;
class CompoundModule;
class EditorServices;

// One control the remote control can learn: either a parameter (its MIDI assignment, also in the
// loaded preset) or a set of user settings under a key prefix (prefix + "Ch", "Cc" and "Key").
struct Thing
{
    juce::PropertySet* settings = nullptr;
    CompoundModule* compound = nullptr;
    ADspParam* param = nullptr;
    juce::String name;
    juce::String keyPrefix;
    bool keyLearnable = false;

    // Stores a learned channel and controller (or note + 128); true when something changed.
    bool updateMIDI (int8_t channel, int8_t value);
    // Stores a learned key description; true when the control takes keys.
    bool learnKey (const juce::String& description);
    // Forgets the MIDI assignment and the key.
    void clear();

    // The row's left text: its name, for a patched channel followed by the fixture and function.
    juce::String labelText() const;
    // The row's right text: "Key F5 | CC 7 (ch1)", "Note 60 (ch10)", or empty.
    juce::String assignmentText() const;
};

class MidiLearnPanel;

// The list of learnable controls, its own model; several rows can be selected.
class ThingsList : public juce::ListBox, public juce::ListBoxModel, public juce::ChangeBroadcaster
{
public:
    explicit ThingsList (MidiLearnPanel& owner);

    void addThing (CompoundModule* compound, const juce::String& name, ADspParam* param,
                   const juce::String& keyPrefix, bool keyLearnable);
    void addPrefThing (CompoundModule* compound, const juce::String& name, const juce::String& keyPrefix,
                       bool keyLearnable);
    // The selected things in row order.
    std::vector<Thing*> getSelectedThings();

    void paint (juce::Graphics&) override {}
    int getNumRows() override { return (int) things.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int) override { sendChangeMessage(); }

    std::vector<Thing> things;
    MidiLearnPanel& panel;
};

// The content of the "Remote Control" dialog. While it learns all MIDI of the processor comes to
// it: the audio thread only queues the last note or controller of each block, and a 20 ms timer
// assigns the queued events to the rows selected then. It learns from setCM on for as long as it
// shows: once shown, the moment it shows no more (its window closed, hidden or taken off the
// desktop however that happens) the processor's MIDI goes back to the show, and it learns again
// only when it shows again. Keys pressed are learned by the rows that
// take keys. Changes are saved with the universe configuration every 250 ms and when the panel
// closes; closing hands the learned settings to the engine and the main view.
class MidiLearnPanel : public juce::Component,
                       private juce::Timer,
                       public juce::KeyListener,
                       public juce::Button::Listener
{
public:
    static constexpr int kWidth = 650, kHeight = 500;
    static constexpr int kApplyMs = 20, kSaveMs = 250;

    MidiLearnPanel();
    ~MidiLearnPanel() override;

    // Fills the list and starts learning from the processor's MIDI.
    void setCM (EditorServices* processor, CompoundModule* root);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void buttonClicked (juce::Button*) override;

    // The timer's two passes (tests call them without a message loop): queued MIDI to the selected
    // rows, and the save of a change.
    void applyLearned();
    void savePass();
    bool isDirty() const noexcept { return dirty; }
    bool isLearning() const noexcept { return learning; }

    std::unique_ptr<ThingsList> list;
    std::unique_ptr<juce::TextButton> clearButton;
    std::unique_ptr<juce::Label> titleLabel, hintLabel;

private:
    void timerCallback() override;
    void InitThingList();
    void clearSelected();
    // Learns while it shows (once it has been shown).
    void followShowing();
    void startLearning();
    void endLearning();
    struct ShowingWatch;
    std::unique_ptr<ShowingWatch> showingWatch;
    bool learning = false, everShown = false;

    CompoundModule* compound = nullptr;
    EditorServices* processor = nullptr;
    bool dirty = false;
    int msSinceSave = 0;
    LearnedMidiQueue learned;
};

// Opens the "Remote Control" dialog for the processor, centred on the given component; the window
// deletes itself and the panel when closed. Returns the window; nothing happens without a root
// compound.
juce::Component* showRemoteControlDialog (EditorServices& processor, juce::Component* centreAround);
