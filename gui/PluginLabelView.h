#pragma once

#include "framework/text/TextBytes.h"
#include "gui/KeepsKeyboardLabel.h"
#include "gui/PluginObjectView.h"

#include <memory>
#include <string>

// The look-and-feel of the labels' text: the application's drawing with the in-place editor's
// colours set from the interface's text colour. One object serves every label; the last label to go
// deletes it.
class LabelLF : public juce::LookAndFeel_V2
{
public:
    LabelLF() { ++count; }
    ~LabelLF() override { --count; }
    void drawLabel (juce::Graphics&, juce::Label&) override;

    // Objects alive in the process.
    static int instances() { return count; }

private:
    static inline int count = 0;
};

// The child label of a label view: a press goes to the view; editing starts as a juce::Label's, and
// the edit box keeps the keyboard while it is open.
class MyLbl : public KeepsKeyboardLabel
{
public:
    using KeepsKeyboardLabel::KeepsKeyboardLabel;
    void mouseDown (const juce::MouseEvent&) override;
};

// The name and value labels of the controls and the labels of the channel faders. Controllers set
// the child label's text, font, justification and editability directly and read a typed text
// back with getText.
class PluginLabelView : public PluginObjectView, public juce::Label::Listener
{
public:
    PluginLabelView (PluginObjectListener* listener, int x, int y, int w, int h, const std::string& text,
                     bool editable, juce::Colour colour, float fontSize, bool background);
    ~PluginLabelView() override;

    // The label's text (not that of an open editor), as UTF-8.
    std::string getText() const;

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void labelTextChanged (juce::Label*) override;

    // The outline colour drawn inside the box: each channel two thirds of the way to 255.
    static juce::Colour outlineColourOf (juce::Colour background);
    // Labels alive, sharing the one LabelLF.
    static int liveCount();

    std::unique_ptr<MyLbl> label;
    bool showBackground;
    juce::Colour backgroundColour { 0xFF6060A0 };
    bool showOutline = false;
};
