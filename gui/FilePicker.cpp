#include "gui/FilePicker.h"

#include "gui/PluginWindows.h"
#include "gui/WindowAtItsSize.h"

#include <memory>

namespace
{
using Answer = std::function<void (juce::Array<juce::File>)>;

// The window's content: the browser, "Open" and "Cancel". The window is modal and goes (with the
// content) when an answer is given, by Escape or by its close button, which cancel.
class PickerContent : public juce::Component,
                      private juce::FileBrowserListener,
                      private juce::TextEditor::Listener,
                      private juce::FocusChangeListener,
                      private juce::Timer
{
public:
    PickerContent (const juce::File& start, const juce::String& patterns, Answer whenDone)
        : filter (patterns.isEmpty() ? juce::String ("*") : patterns, "*", {}),
          browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::canSelectMultipleItems,
                   start, &filter, nullptr),
          answer (std::move (whenDone))
    {
        addAndMakeVisible (browser);
        browser.addListener (this);
        for (auto* child : browser.getChildren())
            if ((field = dynamic_cast<juce::TextEditor*> (child)) != nullptr)
                break;
        if (field != nullptr)
        {
            field->setReadOnly (false);
            field->addListener (this);
            // Escape cancels, also from the field (which takes the key for itself).
            field->onEscapeKey = [this] { finish ({}); };
            // The field has the keyboard when the window opens (see globalFocusChanged).
            field->setExplicitFocusOrder (1);
            // Return opens the typed file (a name or a full path) or the files picked, at once;
            // other text (a folder) goes to the browser, which moves there.
            field->onReturnKey = [this, browsersReturn = field->onReturnKey]
            {
                if (const auto files = chosenFiles(); ! files.isEmpty())
                    finish (files);
                else if (browsersReturn)
                    browsersReturn();
            };
        }
        addAndMakeVisible (openButton);
        addAndMakeVisible (cancelButton);
        openButton.onClick = [this] { finish (chosenFiles()); };
        cancelButton.onClick = [this] { finish ({}); };
        openButton.setEnabled (false);
        setSize (600, 500);
        juce::Desktop::getInstance().addFocusChangeListener (this);
        startTimer (200);
    }

    ~PickerContent() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        browser.removeListener (this);
        if (field != nullptr)
            field->removeListener (this);
        finish ({});
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (10);
        auto buttons = area.removeFromBottom (28);
        cancelButton.setBounds (buttons.removeFromRight (100));
        buttons.removeFromRight (10);
        openButton.setBounds (buttons.removeFromRight (100));
        area.removeFromBottom (10);
        browser.setBounds (area);
    }

private:
    // The files picked in the list, or the one whose name or path the field holds when that is not
    // what the list wrote there.
    juce::Array<juce::File> chosenFiles() const
    {
        if (isTyped())
            return typedFiles();
        juce::Array<juce::File> files;
        for (const auto& file : listedFiles())
            if (file.existsAsFile())
                files.add (file);
        return files;
    }

    // The files selected in the list.
    juce::Array<juce::File> listedFiles() const
    {
        juce::Array<juce::File> files;
        if (auto* list = browser.getDisplayComponent())
            for (int i = 0; i < list->getNumSelectedFiles(); ++i)
                files.add (list->getSelectedFile (i));
        return files;
    }

    // Whether the field holds typed text: the browser writes the names of the files selected in the
    // list there (relative to the folder shown, joined by ", "), and tells its listeners about every
    // change of the field as a change of the selection.
    bool isTyped() const
    {
        if (field == nullptr || field->getText().trim().isEmpty())
            return false;
        juce::StringArray names;
        for (const auto& file : listedFiles())
            names.add (file.getRelativePathFrom (browser.getRoot()));
        return names.isEmpty() || field->getText() != names.joinIntoString (", ");
    }

    // The existing file whose name (in the folder shown) or full path the field holds; none else.
    juce::Array<juce::File> typedFiles() const
    {
        juce::Array<juce::File> files;
        const auto text = field != nullptr ? field->getText().trim() : juce::String();
        const auto file = juce::File::isAbsolutePath (text) ? juce::File (text) : browser.getRoot().getChildFile (text);
        if (text.isNotEmpty() && file.existsAsFile())
            files.add (file);
        return files;
    }

    void selectionChanged() override { openButton.setEnabled (! chosenFiles().isEmpty()); }
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File& file) override
    {
        // A double click in the list, or Return in the field (which the browser passes on as one).
        if (file.existsAsFile())
            finish ({ file });
    }
    void browserRootChanged (const juce::File&) override {}

    // The window takes the keyboard itself when it becomes the active one: it goes on to the field.
    // So does the keyboard that lands in a window this one blocks: the window manager's late word
    // on the window clicked to open this one hands that window JUCE's keyboard, where typing would
    // go nowhere.
    void globalFocusChanged (juce::Component* focused) override
    {
        if (field == nullptr || focused == nullptr || ! field->isShowing())
            return;
        auto* window = getTopLevelComponent();
        const bool blockedByThis = focused->getTopLevelComponent() != window && window->isCurrentlyModal (true)
                                   && focused->isCurrentlyBlockedByAnotherModalComponent();
        if (focused == window || blockedByThis)
            field->grabKeyboardFocus();
    }

    // And where the server has the keyboard in this window while JUCE has it nowhere or elsewhere
    // (a focus event that came before the window could take it, and none after), the field takes
    // it: keys typed into the window would otherwise go nowhere.
    void timerCallback() override
    {
        auto* window = getTopLevelComponent();
        auto* peer = getPeer();
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (field != nullptr && field->isShowing() && peer != nullptr && peer->isFocused()
            && (focused == nullptr || (focused != window && ! window->isParentOf (focused))))
            field->grabKeyboardFocus();
    }

    void textEditorTextChanged (juce::TextEditor&) override { openButton.setEnabled (! chosenFiles().isEmpty()); }

    // Escape where the keyboard is elsewhere in the window (the list).
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key != juce::KeyPress::escapeKey)
            return false;
        finish ({});
        return true;
    }

    void finish (juce::Array<juce::File> files)
    {
        auto given = std::move (answer);
        answer = nullptr;
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (0);
        if (given)
            given (files);
    }

public:
    Answer answer;

private:
    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    juce::TextButton openButton { "Open" }, cancelButton { "Cancel" };
    juce::TextEditor* field = nullptr; // the browser's file field
};

struct WindowPicker : FilePicker
{
    ~WindowPicker() override
    {
        if (content != nullptr)
            content->answer = nullptr;
        delete window.getComponent();
    }
    juce::Component::SafePointer<juce::Component> window;
    juce::Component::SafePointer<PickerContent> content;
};
} // namespace

juce::File folderToStartIn (const juce::File& wanted)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (wanted == juce::File())
        return home;
    // Up to the file system's root, which is no folder to start in.
    for (auto folder = wanted; folder.getParentDirectory() != folder; folder = folder.getParentDirectory())
        if (folder.isDirectory())
            return folder;
    return home;
}

std::unique_ptr<FilePicker> pickFiles (const juce::String& title, const juce::File& startFolder,
                                       const juce::String& patterns, Answer answer)
{
    auto picker = std::make_unique<WindowPicker>();
    // Always a folder that is there: JUCE's browser takes anything else for a file, lists its
    // folder and writes its name into the field.
    auto* content = new PickerContent (folderToStartIn (startFolder), patterns, std::move (answer));
    picker->content = content;
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content);
    options.dialogTitle = title;
    options.dialogBackgroundColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::AlertWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    picker->window = window_at_its_size::launchAsync (options);
    // Ended with the editor, it answers nothing.
    if (auto* window = picker->window.getComponent())
        plugin_windows::add (*window, [content = picker->content, window = picker->window] {
            if (content != nullptr)
                content->answer = nullptr;
            delete window.getComponent();
        });
    return picker;
}
