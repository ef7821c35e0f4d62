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

    // Shows the text, as setText without notification, unless the edit box is open: then the
    // label keeps what the user is typing (juce::Label::setText would close the box and drop it)
    // and this returns false, so that the caller shows the text again once the box has closed.
    bool showText (const juce::String& text);

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown (juce::TextEditor*) override;
    void editorAboutToBeHidden (juce::TextEditor*) override;

private:
    struct FieldEditor;
    void globalFocusChanged (juce::Component* focused) override;
};
