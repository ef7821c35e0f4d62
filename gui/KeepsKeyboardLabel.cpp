/*
 * Compares what the edit box was told about its focus with where the desktop says the keyboard is.
 * createEditorComponent supplies a FieldEditor, editorShown starts listening to the desktop and
 * editorAboutToBeHidden stops, so globalFocusChanged has work only while the box is open. A box
 * still marked as focused while another component holds the keyboard was not told of the loss and
 * grabs it back.
 */
#include "gui/KeepsKeyboardLabel.h"

#include <utility>

// The label's editor, knowing whether it holds the keyboard as far as it was told.
struct KeepsKeyboardLabel::FieldEditor : juce::TextEditor
{
    using juce::TextEditor::TextEditor;
    void focusGained (FocusChangeType cause) override
    {
        toldFocused = true;
        juce::TextEditor::focusGained (cause);
    }
    void focusLost (FocusChangeType cause) override
    {
        toldFocused = false;
        juce::TextEditor::focusLost (cause);
    }
    bool toldFocused = false;
};

KeepsKeyboardLabel::~KeepsKeyboardLabel()
{
    // A label can be deleted while its box is open; the desktop would then keep a dangling
    // listener.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool KeepsKeyboardLabel::showText (const juce::String& text)
{
    if (isBeingEdited())
        return false;
    setText (text, juce::dontSendNotification);
    return true;
}

juce::TextEditor* KeepsKeyboardLabel::createEditorComponent()
{
    // As juce::Label makes it.
    auto* editor = new FieldEditor (getName());
    editor->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
    copyAllExplicitColoursTo (*editor);
    const std::pair<int, int> editingColours[] = { { textWhenEditingColourId, juce::TextEditor::textColourId },
                                                   { backgroundWhenEditingColourId, juce::TextEditor::backgroundColourId },
                                                   { outlineWhenEditingColourId, juce::TextEditor::focusedOutlineColourId } };
    for (auto [mine, its] : editingColours)
        if (isColourSpecified (mine))
            editor->setColour (its, findColour (mine));
    return editor;
}

void KeepsKeyboardLabel::editorShown (juce::TextEditor* editor)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    juce::Label::editorShown (editor);
}

void KeepsKeyboardLabel::editorAboutToBeHidden (juce::TextEditor* editor)
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    juce::Label::editorAboutToBeHidden (editor);
}

void KeepsKeyboardLabel::globalFocusChanged (juce::Component* focused)
{
    // The keyboard went elsewhere without the editor losing it: take it back.
    auto* editor = dynamic_cast<FieldEditor*> (getCurrentTextEditor());
    // A loss the box was told of has cleared toldFocused, so the keyboard may leave in that case.
    // The isShowing test keeps a box that is off the screen from grabbing it.
    if (editor != nullptr && editor->toldFocused && focused != editor && editor->isShowing())
        editor->grabKeyboardFocus();
}
