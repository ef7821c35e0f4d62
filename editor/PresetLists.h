#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PresetControl;

// What the bank and preset lists share: a single-selection list box that is its own model, follows
// the preset controller, shows an insertion line while one of its own rows is dragged over it with
// sorting on, and refuses every other drag.
class PresetListBase : public juce::ListBox,
                       public juce::ListBoxModel,
                       public juce::DragAndDropContainer,
                       public juce::DragAndDropTarget
{
public:
    PresetListBase (const juce::String& description, PresetControl* control);

    // The row boundary nearest to a pointer at y (list coordinates) over rows of that height, the
    // list scrolled by offset: 0 above the first row up to count below the last.
    static int insertIndexAt (int offset, int y, int rowHeight, int rowCount);

    juce::var getDragSourceDescription (const juce::SparseSet<int>&) override { return description; }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // The selection follows the controller again, without loading anything.
    virtual void doRefresh() = 0;

    const juce::String description;
    PresetControl* presetControl; // not owned; may be null
    int insertIndex = -1;
    bool sortEnabled = false;

protected:
    virtual juce::String rowText (int row) = 0;
    // Moves the selected bank or loaded preset to the boundary insertIndex.
    virtual void moveTo (int boundary) = 0;
    // Shows row as the only one selected (none below 0). JUCE tells the model of the change all the
    // same: selectedRowsChanged ignores what happens while following is set.
    void selectOnly (int row);
    bool following = false;
};

// The presets of the current bank; a click loads one.
class LumorPresetsList : public PresetListBase
{
public:
    explicit LumorPresetsList (PresetControl* control);

    // What follows the name of a preset whose file could not be read, in its row.
    static constexpr const char* kNotReadMark = " (not read)";

    int getNumRows() override;
    void selectedRowsChanged (int lastRowSelected) override;
    void doRefresh() override;

private:
    juce::String rowText (int row) override;
    void moveTo (int boundary) override;
};

// The banks of the current show; a click makes one current without loading a preset.
class LumorBanksList : public PresetListBase
{
public:
    LumorBanksList (PresetControl* control, LumorPresetsList& presets);

    int getNumRows() override;
    void selectedRowsChanged (int lastRowSelected) override;
    void doRefresh() override;

    LumorPresetsList& presetsList;

private:
    juce::String rowText (int row) override;
    void moveTo (int boundary) override;
    int currentBankRow() const;
};
