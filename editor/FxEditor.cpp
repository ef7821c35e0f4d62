/*
 * Builds the effects tab and the edit panel: a list of shapes, buttons that change them, and a
 * panel for the current shape. Clicks change the engine's live scene and then call tellListeners;
 * FxEditor and FxEditorPanel are such listeners and answer fxChanged by reloading the browser and
 * rebuilding the panel. The state they share is the live scene's currentIndex, which the list
 * writes on selection and also follows by timer. Answers to the delete and rename questions may
 * come late, so their callbacks first check that the scene and the shape are still there.
 */
#include "editor/FxEditor.h"

#include "gui/EditorDialogs.h"
#include "gui/LumorLookAndFeel.h"
#include "video/panels/FxShapePanel.h"
#include "video/panels/FxWidgets.h"
#include "video/SpaceFx.h"

namespace
{
// The position here is the button's index in addButtons, and the text is the key by which
// addButton finds it. The names in fxAddButtonPlaces and in buttonClicked must match these
// exactly, or a button gets no bounds or no action.
const char* const fxAddButtonNames[] = { "Rectangle", "Circle", "Star", "Text", "Star Field", "Image", "Video", "Mask" };
// The add buttons' places: two rows of four.
const char* const fxAddButtonPlaces[] = { "Video", "Image", "Rectangle", "Text", "Circle", "Star", "Star Field", "Mask" };

// Decided by the shape's type, so renaming the shape does not change the answer.
bool isProjectedAreaShape (const FxShape* s)
{
    return s != nullptr && s->shapeType == fxShapeVideo;
}

// The index of the shape with that tree in the scene, -1 when it is no longer there.
int indexOfShapeTree (const FxCompoundShape& scene, const juce::ValueTree& tree)
{
    // Two ValueTrees are equal when they refer to the same underlying node, not when their
    // contents match, so a duplicate with identical properties is not mistaken for the shape
    // sought.
    for (int k = 0; k < (int) scene.shapes.size(); ++k)
        if (scene.shapes[(size_t) k]->tree == tree)
            return k;
    return -1;
}
} // namespace

//==============================================================================
FxBrowserListBox::FxBrowserListBox (SpaceFx& e) : juce::ListBox ("FxBrowserListBox"), engine (e), eyeIcon (fxResourceImage ("eye2_png"))
{
    setModel (this);
    setOutlineThickness (3);
    getViewport()->setScrollBarThickness (20);
    selectRow (0);
    // currentIndex can change without this list being told, so the timer repaints and realigns the
    // selection four times a second.
    startTimer (250);
}

FxBrowserListBox::~FxBrowserListBox()
{
    stopTimer();
    // The list is its own model, and the model base is destroyed before the ListBox base.
    // Detaching here keeps ListBox from holding a pointer to a destroyed model.
    setModel (nullptr);
}

FxCompoundShape& FxBrowserListBox::sceneShown() const
{
    // This choice serves display and row counting. The click handlers act on the live scene, which
    // can be another one with fewer shapes, so they check the row against it again.
    return engine.enabled || engine.scene == nullptr ? *engine.liveScene : *engine.scene;
}

int FxBrowserListBox::getNumRows()
{
    return (int) sceneShown().shapes.size();
}

void FxBrowserListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const bool enabled = isEnabled();
    auto colour = textColour;
    if (! enabled)
        colour = textColour.withAlpha ((juce::uint8) 0x80);
    else if (selected)
    {
        g.setColour (lighterColour);
        g.fillRect (0, 0, width - 4, height);
    }
    const auto& shapes = sceneShown().shapes;
    // A row outside the scene yields null here and is painted as empty text.
    const auto* shape = row >= 0 && row < (int) shapes.size() ? shapes[(size_t) row].get() : nullptr;
    g.setColour (colour);
    g.setFont (arialFont ((float) height * 0.7f));
    g.drawFittedText (shape != nullptr ? shape->name : juce::String(), 4, 0, width - 4, height, juce::Justification::centredLeft, 1);

    // The last row gets no eye.
    if (shape == nullptr || row == (int) shapes.size() - 1)
        return;
    // The eye is a square of the row height less 4, near the right end: a row 200 wide and 24 high
    // puts it at 174 with a side of 20. listBoxItemClicked compares the click's x with this value.
    iconX = width - height - 2;
    // The eye takes the text's colour, so it shows on every colour scheme.
    g.setColour (textColour.withAlpha (shape->muted.load() || ! enabled ? 0.2f : 0.7f));
    if (eyeIcon.isValid())
        g.drawImage (eyeIcon, juce::Rectangle<float> ((float) iconX, 2.0f, (float) height - 4.0f, (float) height - 4.0f),
                     juce::RectanglePlacement::centred, true);
}

void FxBrowserListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    auto& live = *engine.liveScene;
    if (row < 0 || row >= (int) live.shapes.size())
        return;
    auto& shapes = live.shapes;
    // Ctrl-click shows the clicked shape alone, or brings the others back. With A, B and C
    // visible, Ctrl-click on B finds others visible, mutes all three and then unmutes B. A second
    // Ctrl-click finds A and C muted, so othersVisible is false and the loop unmutes all three.
    if (e.mods.isCtrlDown())
    {
        bool othersVisible = false;
        for (int k = 0; k < (int) shapes.size(); ++k)
            othersVisible = othersVisible || (k != row && ! shapes[(size_t) k]->muted.load());
        for (auto& s : shapes)
        {
            s->muted = othersVisible;
            engine.tellListeners();
        }
        if (othersVisible)
        {
            shapes[(size_t) row]->muted = false;
            engine.tellListeners();
        }
    }
    else if (e.x > iconX)
    {
        shapes[(size_t) row]->muted = ! shapes[(size_t) row]->muted.load();
        engine.tellListeners();
    }
    // Set on each valid click, also one on the eye, so the clicked shape becomes the current one
    // in every case.
    live.currentIndex = row;
    engine.tellListeners();
    updateContent();
    repaint();
}

void FxBrowserListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    const auto& shapes = engine.liveScene->shapes;
    const bool exists = row >= 0 && row < (int) shapes.size();
    const auto name = exists ? shapes[(size_t) row]->name : juce::String();
    const auto tree = exists ? shapes[(size_t) row]->tree : juce::ValueTree();
    SpaceFx* fx = &engine;
    // The scene is held weakly, so an open dialog does not keep a replaced scene alive. The tree
    // identifies the shape because its row may change while the dialog is open; for a row that
    // does not exist it is invalid and the answer is dropped.
    std::weak_ptr<FxCompoundShape> asked = engine.liveScene;
    EditorDialogs::current().askText ("Effect name", name, this, [fx, asked, tree] (std::optional<juce::String> text) {
        // A preset may have loaded meanwhile: only the shape asked about, and only while it is
        // still in the live scene, is renamed.
        auto scene = asked.lock();
        if (! text || ! tree.isValid() || scene == nullptr || scene != fx->liveScene)
            return;
        if (const int index = indexOfShapeTree (*scene, tree); index >= 0)
            fx->setFxName (index, *text);
    });
}

void FxBrowserListBox::backgroundClicked (const juce::MouseEvent&)
{
    engine.liveScene->currentIndex = -1;
    engine.tellListeners();
    deselectAllRows();
    repaint();
}

void FxBrowserListBox::selectedRowsChanged (int lastRowSelected)
{
    // Clearing the selection reports -1, which is not written to the scene. backgroundClicked
    // therefore sets currentIndex to -1 itself, and followCurrentShape can deselect without
    // altering the index.
    if (lastRowSelected == -1)
        return;
    engine.liveScene->currentIndex = lastRowSelected;
    engine.tellListeners();
}

juce::var FxBrowserListBox::getDragSourceDescription (const juce::SparseSet<int>&)
{
    return "FxBrowserListBox";
}

void FxBrowserListBox::followCurrentShape()
{
    const int current = engine.liveScene->currentIndex;
    // Also true when nothing is selected and the index is -1, as both are -1 then. Without this
    // return each timer tick would go on to the selection calls below.
    if (getSelectedRow (0) == current)
        return;
    if (current < 0 || current >= getNumRows())
        deselectAllRows();
    else
        selectRow (current, true, true);
}

void FxBrowserListBox::timerCallback()
{
    repaint();
    followCurrentShape();
}

//==============================================================================
FxEditorBrowser::FxEditorBrowser (SpaceFx& e) : ColouredBox (mainColour), engine (e)
{
    list = std::make_unique<FxBrowserListBox> (engine);
    addAndMakeVisible (*list);
    auto makeButton = [this] (const juce::String& text) {
        auto b = std::make_unique<juce::TextButton> (text);
        b->addListener (this);
        addAndMakeVisible (*b);
        return b;
    };
    deleteButton = makeButton ("Delete");
    copyButton = makeButton ("Copy");
    upButton = makeButton ("Up");
    downButton = makeButton ("Down");
    fxButton = makeButton ("FX ON");
    fxButton->setClickingTogglesState (true);
    for (size_t k = 0; k < addButtons.size(); ++k)
        addButtons[k] = makeButton (fxAddButtonNames[k]);
    emptyLabel = std::make_unique<juce::Label> ("empty", "Click buttons above to add some FX!");
    emptyLabel->setJustificationType (juce::Justification::centred);
    emptyLabel->setFont (arialFont (16.0f));
    emptyLabel->setInterceptsMouseClicks (false, false);
    // Added hidden; reload shows it when the scene shown has no shapes.
    addChildComponent (*emptyLabel);

    // Set without a notification, because a click message would run buttonClicked and switch the
    // engine itself.
    fxButton->setToggleState (engine.enabled, juce::dontSendNotification);
    setSwitchText (engine.enabled);
    refreshEnabled (engine.enabled);
}

FxEditorBrowser::~FxEditorBrowser()
{
    emptyLabel.reset();
    for (auto& b : addButtons)
        b.reset();
    for (auto* b : { &fxButton, &downButton, &upButton, &copyButton, &deleteButton })
        b->reset();
    list.reset();
}

// Returns null for a name that is not in fxAddButtonNames.
juce::TextButton* FxEditorBrowser::addButton (const juce::String& name) const
{
    for (size_t k = 0; k < addButtons.size(); ++k)
        if (name == fxAddButtonNames[k])
            return addButtons[k].get();
    return nullptr;
}

void FxEditorBrowser::setSwitchText (bool on)
{
    const juce::String text = on ? "FX ON" : "FX OFF";
    // Runs on every reload, so the button is touched only when its text differs.
    if (fxButton->getButtonText() != text)
    {
        fxButton->setButtonText (text);
        fxButton->repaint();
    }
}

void FxEditorBrowser::reload()
{
    list->updateContent();
    list->repaintRow (list->getSelectedRow (0));
    emptyLabel->setVisible (list->sceneShown().shapes.empty());
    refreshEnabled (engine.enabled);
    fxButton->setToggleState (engine.enabled, juce::dontSendNotification);
    setSwitchText (engine.enabled);
}

// The switch is left out on purpose: if it were disabled along with the rest, effects could not be
// turned on again from here.
void FxEditorBrowser::refreshEnabled (bool on)
{
    for (auto* b : { upButton.get(), downButton.get(), copyButton.get(), deleteButton.get() })
        b->setEnabled (on);
    for (auto& b : addButtons)
        b->setEnabled (on);
    list->setEnabled (on);
    list->updateContent();
    list->repaint();
}

void FxEditorBrowser::afterChange()
{
    engine.tellListeners();
    list->updateContent();
    const int current = engine.liveScene->currentIndex;
    // The rows counted belong to the scene shown, which may not be the live scene while effects
    // are off, so the live index can lie outside them.
    if (current >= 0 && current < list->getNumRows())
        list->selectRow (current, true, true);
    else
        list->deselectAllRows();
    resized();
}

void FxEditorBrowser::askToDelete()
{
    const auto* current = engine.liveScene->currentShape();
    const auto tree = current != nullptr ? current->tree : juce::ValueTree();
    std::weak_ptr<FxCompoundShape> asked = engine.liveScene;
    juce::Component::SafePointer<FxEditorBrowser> self (this);
    EditorDialogs::current().askYesNo ({}, "Really delete the selected effect?", this, [self, asked, tree] (bool yes) {
        if (self == nullptr)
            return;
        auto& fx = self->engine;
        auto scene = asked.lock();
        // Only the shape asked about, and only while it is still in the live scene.
        if (yes && tree.isValid() && scene != nullptr && scene == fx.liveScene)
            if (const int index = indexOfShapeTree (*scene, tree); index >= 0)
            {
                // The current shape may have changed while the question was open.
                // deleteCurrentShape works on the current one, so the index is first put back on
                // the shape that was asked about.
                scene->currentIndex = index;
                fx.deleteCurrentShape();
            }
        // Runs after a "no" as well, which just refreshes the list.
        self->afterChange();
    });
}

void FxEditorBrowser::buttonClicked (juce::Button* b)
{
    auto& live = *engine.liveScene;
    // Read before any action, since the delete, copy and move buttons refuse this shape. Those
    // refusals return early and so skip afterChange.
    const bool onMarker = isProjectedAreaShape (live.currentShape());
    auto warn = [this] (const juce::String& text) { EditorDialogs::current().showMessage ({}, text, this); };
    juce::Component::SafePointer<FxEditorBrowser> self (this);
    // Passed to runImage and runVPX, which may call it after this method has returned. The
    // SafePointer turns the call into nothing once the browser is gone.
    auto addedLater = [self] {
        if (self != nullptr)
            self->afterChange();
    };

    if (b == deleteButton.get())
    {
        if (onMarker)
            return warn ("You cannot delete 'Projected Area'");
        return askToDelete();
    }
    if (b == copyButton.get() || b == upButton.get() || b == downButton.get())
    {
        if (onMarker)
            return warn (b == copyButton.get() ? "You cannot duplicate 'Projected Area'" : "You cannot move 'Projected Area'");
        // Down stops one row early, so no shape takes the last place. With 4 rows the limit is 2:
        // the shape at index 1 moves to 2, while the one at index 2 stays.
        if (b == copyButton.get())
            engine.duplicateCurrentShape();
        else if (b == upButton.get())
            engine.currentShapeUp();
        else if (live.currentIndex < list->getNumRows() - 2)
            engine.currentShapeDown();
    }
    else if (b == fxButton.get())
    {
        // The button has already flipped its state when the click arrives, so this is the new
        // state.
        const bool on = fxButton->getToggleState();
        if (on)
            engine.enableEffects();
        else
            engine.disableEffects();
        setSwitchText (on);
        refreshEnabled (on);
    }
    else if (b == addButton ("Rectangle"))
        engine.runRect();
    else if (b == addButton ("Circle"))
        engine.runCircle();
    else if (b == addButton ("Star"))
        engine.runStar (6, 0.5f);
    else if (b == addButton ("Text"))
        engine.runText();
    else if (b == addButton ("Star Field"))
        engine.runStarField (300, 0.02f);
    else if (b == addButton ("Image"))
        engine.runImage (addedLater);
    else if (b == addButton ("Video"))
        engine.runVPX (addedLater);
    else if (b == addButton ("Mask"))
        engine.runMask();
    else
        return;
    afterChange();
}

void FxEditorBrowser::resized()
{
    const int w = getWidth(), h = getHeight();
    // The height of a button row: 28 in a tall tab, otherwise a third of what is left after 50
    // pixels of spacing, but at least 10. A height of 133 gives 27.
    const int c = h > 133 ? 28 : std::max (10, (h - 50) / 3);
    // Four columns share the width after 80 pixels of side space and three gaps of 10. A width of
    // 470 gives 90, so the columns start at 75, 175, 275 and 375.
    const int bw = std::max (0, (w - 80 - 30) / 4);
    for (int k = 0; k < 8; ++k)
        if (auto* b = addButton (fxAddButtonPlaces[k]))
            b->setBounds (75 + (k % 4) * (bw + 10), 10 + (k / 4) * (c + 10), bw, c);
    // Below both button rows: with c = 28 the rows start at 10 and 48, and the list at 86.
    const int listY = 30 + 2 * c;
    const juce::Rectangle<int> listArea (80, listY, std::max (0, w - 90), std::max (0, h - listY - 10));
    list->setBounds (listArea);
    emptyLabel->setBounds (listArea);
    int y = listY;
    for (auto* b : { upButton.get(), downButton.get(), copyButton.get(), deleteButton.get() })
    {
        b->setBounds (5, y, 60, c);
        y += c + 10;
    }
    // Placed from the bottom edge, apart from the column above, whose buttons run down from the
    // top of the list.
    fxButton->setBounds (5, h - c - 10, 60, c);
}

void FxEditorBrowser::lookAndFeelChanged()
{
    setColour (mainColour);
    repaint();
}

//==============================================================================
FxEditor::FxEditor (SpaceFx& e) : ColouredBox (mainColour), engine (e)
{
    title = std::make_unique<FxTitle> ("Active FX");
    addAndMakeVisible (*title);
    browser = std::make_unique<FxEditorBrowser> (engine);
    addAndMakeVisible (*browser);
    // Registered last, because fxChanged uses the browser. The destructor goes the other way and
    // unregisters before it deletes the browser.
    engine.addListener (this);
}

FxEditor::~FxEditor()
{
    engine.removeListener (this);
    browser.reset();
    title.reset();
}

void FxEditor::fxChanged()
{
    browser->reload();
}

void FxEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    // 24 pixels, shrinking when the tab is low: a height of 30 leaves 10, and 20 or less leaves
    // none.
    const int titleHeight = std::max (0, std::min (24, h - 20));
    title->setBounds (10, 10, std::max (0, w - 20), titleHeight);
    const int top = 10 + titleHeight;
    browser->setBounds (10, top, std::max (0, w - 20), std::max (0, h - top - 10));
}

void FxEditor::lookAndFeelChanged()
{
    setColour (mainColour);
    repaint();
}

//==============================================================================
FxEditorPanel::FxEditorPanel (SpaceFx& e) : ColouredBox (mainColour), engine (e)
{
    // Comes before addListener, so it has run by the time a notification can lead to
    // createEditPanel. The hint, too, must exist by then, as fxChanged uses it without a check.
    installShapePanels();
    hint = std::make_unique<juce::Label> ("hint", "Select an effect in the Active FX list to edit!");
    hint->setFont (arialFont (16.0f));
    hint->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (*hint);
    engine.addListener (this);
}

FxEditorPanel::~FxEditorPanel()
{
    engine.removeListener (this);
    editPanel.reset();
    hint.reset();
}

void FxEditorPanel::fxChanged()
{
    // The pointers do not own the shapes; the live scene does. Their order matches the scene's, so
    // currentIndex is valid for both.
    std::vector<FxShape*> shapes;
    for (auto& s : engine.liveScene->shapes)
        shapes.push_back (s.get());
    auto fresh = createEditPanel (shapes, engine.liveScene->currentIndex, *this);
    // The old panel is deleted here, after the new one has been built. A null result leaves no
    // panel and brings up the hint.
    editPanel = std::move (fresh);
    hint->setVisible (editPanel == nullptr);
    // The new panel has no bounds yet, and the size of this component has not changed, so the
    // layout is run by hand.
    resized();
}

void FxEditorPanel::resized()
{
    if (editPanel != nullptr)
        editPanel->setBounds (getLocalBounds());
    hint->setBounds (getLocalBounds());
}

void FxEditorPanel::lookAndFeelChanged()
{
    setColour (mainColour);
    repaint();
}
