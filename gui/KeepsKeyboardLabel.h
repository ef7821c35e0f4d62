#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A label whose edit box keeps the keyboard while it is open (the value labels of the controls and
// the text boxes of the bar sliders).
//
// The edit box is in a window inside the host's: a window manager that gives the host's window the
// keyboard at each click makes the window lose it just before the click that opens the box and get
// it back just after, and JUCE then hands it to the component that had it before (a button, a list)
// without telling the box, so typed values would go there.
class KeepsKeyboardLabel : public juce::Label, private juce::FocusChangeListener
{
public:
    using juce::Label::Label;
    ~KeepsKeyboardLabel() override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown (juce::TextEditor*) override;
    void editorAboutToBeHidden (juce::TextEditor*) override;

private:
    struct FieldEditor;
    void globalFocusChanged (juce::Component* focused) override;
};
