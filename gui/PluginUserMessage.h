#pragma once

#include "gui/GuiPrefs.h"
#include "gui/PluginKnobView.h"

#include <memory>

// The editor's message box: a title and a message with an OK button or an OK/Cancel pair, laid over
// the main view's top-left corner while shown. It is no modal window: a hidden child of the main
// view that hides itself again when answered. Its look is the DIALOGBOX section of the GUI
// preferences.
//
// The box owns the callback of the pair's answer: it is deleted once called, or uncalled when a new
// message replaces it.
class PluginUserMessage : public juce::Component, public PluginObjectListener, public juce::TextEditor::Listener
{
public:
    // No side beyond this: extreme preferences give no giant image.
    static constexpr int kMaxSide = 8192;

    explicit PluginUserMessage (juce::Component* mainView);
    ~PluginUserMessage() override;

    // A message with the single OK button; closing it reports to nobody (a callback is deleted
    // unused).
    void okMessage (const juce::String& title, const juce::String& message,
                    juce::ModalComponentManager::Callback* callback, bool);
    // A message with OK and Cancel; the callback hears 1 for OK, 0 for Cancel, once.
    void yesNoMessage (const juce::String& title, const juce::String& message,
                       juce::ModalComponentManager::Callback* callback, bool);

    // A press of one of the box's buttons.
    void valueChanged (const PluginObject* source) override;
    void wantsNewPosition (const PluginObject*, int, int) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    // A press beside the buttons is taken here and reaches nothing beneath.
    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;

    juce::String title, message, enteredText;
    juce::Image background;
    std::unique_ptr<PluginKnobView> okButton, pairOkButton, cancelButton;
    std::unique_ptr<juce::TextEditor> textField;
    juce::Component* view; // not owned
    std::unique_ptr<juce::ModalComponentManager::Callback> callback;
    DialogBoxPrefs look;
    juce::Rectangle<int> inner;

private:
    void show (const juce::String& title, const juce::String& message, bool pair,
               juce::ModalComponentManager::Callback* newCallback);
    // Hides the box, then hands the answer to the stored callback, which is deleted afterwards.
    void answer (int result);
};
