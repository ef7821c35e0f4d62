#pragma once

#include "editor/ColouredBox.h"
#include "framework/graph/QObject.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

class PresetControl;

// One pad of the performance page: a bank and preset of the show (both empty when unassigned),
// lit while that preset is loaded. For a MIDI pad controller it queues feedback notes (note =
// index) into the page's buffer; nothing sends them.
class PerfButton : public juce::TextButton, public juce::DragAndDropContainer
{
public:
    // Feedback states of a pad.
    enum State
    {
        empty = 0,
        assigned = 1,
        active = 2
    };

    PerfButton (juce::MidiBuffer& feedback, int index);

    bool isAssigned() const { return ! bankName.empty() && ! presetName.empty(); }
    void assign (const std::string& bank, const std::string& preset);
    void clear();
    // Colours from the assignment, and the matching feedback note.
    void setBgCol();
    // The feedback state follows the lit state.
    void updateController();

    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override { setBgCol(); }

    std::string bankName, presetName;
    juce::MidiBuffer& feedback;
    const int index;
    int state = empty;

private:
    void queue (int velocity);
};

// The performance page under the "Perform" tab: a grid of pads, filled by dragging presets from
// the preset list; a click loads a pad's preset, the loaded preset's pad is lit. The layout is
// stored with the show's universe configuration.
class PerformancePanel : public ColouredBox,
                         public juce::DragAndDropContainer,
                         public juce::DragAndDropTarget,
                         public Observer,
                         private juce::Timer,
                         private juce::Button::Listener
{
public:
    static constexpr int kTimerMs = 100;
    static constexpr int kSaveEveryTicks = 41;
    static constexpr int kMaxSide = 64;

    explicit PerformancePanel (PresetControl* control);
    ~PerformancePanel() override;

    // Rebuilds the grid from the settings and the universe's layout.
    void loadButtonPanel();
    // Writes the layout into the universe and saves its configuration, when it changed.
    void savePerfLayout();
    void deselectAllButtons();

    // The pad of that index, or null.
    PerfButton* padAt (juce::Point<int> position) const;

    void changed (Observable* source, ObsReason reason) override;
    void resized() override;
    void lookAndFeelChanged() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // One pass of the timer (tests call it without a message loop).
    void timerPass() { timerCallback(); }

    PresetControl* presetControl; // not owned; may be null
    std::vector<std::unique_ptr<PerfButton>> pads;
    juce::MidiBuffer feedback;
    bool layoutChanged = false;
    bool loadedChanged = false;
    int saveTicks = 0;

private:
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void forgetHovered();
    void endDrop();

    PerfButton* hovered = nullptr;
};
