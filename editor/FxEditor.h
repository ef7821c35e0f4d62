#pragma once

#include "editor/ColouredBox.h"
#include "lighting/FxEngineLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class FxCompoundShape;
class FxTitle;
class SpaceFx;

// The Effects tab: the list of the scene's shapes ("Active FX"), buttons that add a shape of each
// kind, delete, copy and reorder the selected one, and the switch of the whole effects engine. The
// edit panel of the selected shape shows in the bottom area (FxEditorPanel). Every change acts on
// the live scene and then tells the engine's listeners. Message thread.

// The list of shapes of the scene shown, front first, each with an eye that hides or shows it.
class FxBrowserListBox : public juce::ListBox, private juce::ListBoxModel, public juce::DragAndDropContainer, private juce::Timer
{
public:
    explicit FxBrowserListBox (SpaceFx& engine);
    ~FxBrowserListBox() override;

    // The scene the list shows: the live scene while effects are on, the edit scene while off.
    FxCompoundShape& sceneShown() const;
    // Selects the live scene's current row (none for -1) when the selection differs.
    void followCurrentShape();

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void backgroundClicked (const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
    void timerCallback() override;

    int iconX = 100; // the eye's left edge in a row, from the last row painted

private:
    SpaceFx& engine;
    juce::Image eyeIcon;
};

// The buttons and the list.
class FxEditorBrowser : public ColouredBox, private juce::Button::Listener
{
public:
    explicit FxEditorBrowser (SpaceFx& engine);
    ~FxEditorBrowser() override;

    // Follows the engine: the list, the empty hint, the enabled state and the switch.
    void reload();
    // Enables or disables everything but the switch.
    void refreshEnabled (bool on);

    void resized() override;
    void lookAndFeelChanged() override;

    SpaceFx& engine;
    std::unique_ptr<FxBrowserListBox> list;
    std::unique_ptr<juce::TextButton> deleteButton, copyButton, upButton, downButton, fxButton;
    // "Rectangle", "Circle", "Star", "Text", "Star Field", "Image", "Video", "Mask".
    std::array<std::unique_ptr<juce::TextButton>, 8> addButtons;
    std::unique_ptr<juce::Label> emptyLabel;

private:
    void buttonClicked (juce::Button* b) override;
    // Tells the listeners, refreshes the list, selects the current row and lays out again.
    void afterChange();
    // Asks before deleting the current shape; the answer deletes that shape only while it is still
    // in the live scene.
    void askToDelete();
    void setSwitchText (bool on);
    juce::TextButton* addButton (const juce::String& name) const;
};

// The tab's content: the title over the browser.
class FxEditor : public ColouredBox, public FxSceneListener
{
public:
    explicit FxEditor (SpaceFx& engine);
    ~FxEditor() override;

    void fxChanged() override;
    void resized() override;
    void lookAndFeelChanged() override;

    SpaceFx& engine;
    std::unique_ptr<FxEditorBrowser> browser;
    std::unique_ptr<FxTitle> title;
};

// The bottom area's place for the edit panel of the live scene's current shape, rebuilt on every
// notification of the engine; a hint while there is none.
class FxEditorPanel : public ColouredBox, public FxSceneListener
{
public:
    explicit FxEditorPanel (SpaceFx& engine);
    ~FxEditorPanel() override;

    void fxChanged() override;
    void resized() override;
    void lookAndFeelChanged() override;

    SpaceFx& engine;
    std::unique_ptr<juce::Component> editPanel;
    std::unique_ptr<juce::Label> hint;
};
