#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class DmxUniverse;
struct DmxOut;
class OutputHolder;

namespace outputs_dialog
{
// A whole decimal number from lo to hi (spaces around it allowed); anything else gives nothing.
std::optional<int> wholeNumber (const juce::String& text, int lo, int hi);
// Dotted IPv4 text ("a.b.c.d", each 0..255); anything else gives nothing.
std::optional<juce::String> dottedAddress (const juce::String& text);
// A USB box's serial number as the driver reads it (a whole decimal number it can match), or blank
// for any box; anything else gives nothing.
std::optional<juce::String> usbSerial (const juce::String& text);
// Writes the universe configuration and hands the outputs to the driver.
void saveAndSend (DmxUniverse& universe);
} // namespace outputs_dialog

// One toggle per configured universe; an output carries the universes that are on. A USB output
// carries at most one: another click moves the choice, a click on the lit one leaves none.
class UnivSel : public juce::Component, private juce::Button::Listener
{
public:
    UnivSel (OutputHolder& holder, int recordIndex, int maxOn);
    ~UnivSel() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;

    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;

private:
    OutputHolder& holder;
    int record;
    int maxOn;
};

// One output row: a titled group, the universe toggles and "X"; the subclass places its own
// controls in the content rectangle. A row edits the record at its index in the universe's list,
// which stays right while records are appended.
class DmxOutput : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int kRowHeight = 135;

    DmxOutput (OutputHolder& holder, int recordIndex, const juce::String& title);
    ~DmxOutput() override;

    // The row's height in the holder.
    virtual int rowHeight() const { return kRowHeight; }
    // Keeps the text typed into a field and not yet kept, as the field's losing the keyboard does,
    // without a word: the window is ending (a value refused leaves the record as it was).
    virtual void keepTyped() {}
    void buttonClicked (juce::Button*) override;
    void resized() override;

    DmxOut& record();
    int recordIndex() const noexcept { return index; }

    juce::Rectangle<int> content;
    std::unique_ptr<UnivSel> universes;
    OutputHolder& holder;
    juce::GroupComponent group;
    juce::TextButton deleteButton { "X" };

protected:
    virtual void layOutContent() = 0;
    int index;
};

class UsbOutput : public DmxOutput, private juce::TextEditor::Listener, private juce::ComboBox::Listener
{
public:
    UsbOutput (OutputHolder& holder, int recordIndex);
    ~UsbOutput() override;

    // A field's text is kept when it loses the keyboard or on Return; a value that is not valid is
    // refused with a box, and the field shows again the value the output uses.
    void textEditorFocusLost (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void keepTyped() override;

    juce::ComboBox deviceType;
    juce::TextEditor serial;
    juce::Label serialLabel { {}, "Serial (blank=any)" };

protected:
    void layOutContent() override;

private:
    void keepSerial (bool tellRefusal);
};

class ArtNetOutput : public DmxOutput, private juce::ComboBox::Listener, private juce::TextEditor::Listener
{
public:
    ArtNetOutput (OutputHolder& holder, int recordIndex);
    ~ArtNetOutput() override;

    void comboBoxChanged (juce::ComboBox*) override;
    // As the USB row's serial field: kept on losing the keyboard or on Return, refused with a box
    // when not valid.
    void textEditorFocusLost (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void keepTyped() override;

    juce::ComboBox mode;
    juce::TextEditor nodeIp, net, subnet, uni;
    juce::Label ipLabel { {}, "Node IP" }, netLabel { {}, "Net" }, subnetLabel { {}, "SubNet" }, uniLabel { {}, "Uni" };

protected:
    void layOutContent() override;

private:
    void showMode();
    void keepField (juce::TextEditor&, bool tellRefusal);
};

// The rows, one per output record of the universe, in the list's order.
class OutputHolder : public juce::Component
{
public:
    static constexpr int kGap = 10;

    explicit OutputHolder (DmxUniverse& universe);
    ~OutputHolder() override;

    // Rebuilds every row from the list.
    void refresh();
    // "New USB output...": only one USB output exists, nothing is added.
    void addUsb();
    // "New Art-Net output...": a broadcast output of universe 1, saved and sent with the next edit.
    void addArtNet();
    void deleteOutput (DmxOutput* row);

    void resized() override;
    // Height of the stacked rows.
    int rowsHeight() const;

    DmxUniverse& universe;
    std::vector<std::unique_ptr<DmxOutput>> rows;

private:
    void addRowFor (int recordIndex);
};

// The content of the "Configure Universes" window.
class AllOutputs : public juce::Component, private juce::Button::Listener
{
public:
    static constexpr int kWidth = 600, kHeight = 500, kScrollBar = 20;

    explicit AllOutputs (DmxUniverse& universe);
    ~AllOutputs() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::TextButton newUsb { "New USB output..." }, newArtNet { "New Art-Net output..." };
    juce::Viewport viewport;
    OutputHolder holder;
};
