/*
 * Lets the user choose a media file for a shape and shows the choice in the shape at once. A click
 * on the choose button waits for the media library, notes the shape's present path and opens the
 * picker over the panel. The picker then reports through change messages, and
 * changeListenerCallback passes the path to the subclass's load and decides whether the picker
 * stays open. The shape is held by a plain pointer, so code that runs after construction tests
 * alive before using it.
 */
#include "video/panels/FxMediaShapePanels.h"

#include "video/FxMedia.h"
#include "video/panels/FxShapeKindPanels.h"

namespace
{
const juce::Identifier mediaPathId ("path");
}

// The shape must not be null, since its opacity is read here for the weak reference. The images
// flag sets the picker to one kind of file: true for images, false for videos.
FxMediaShapePanel::FxMediaShapePanel (const juce::String& title, FxShape* s, const juce::String& chooseText, bool images)
    : FxShapePanel (title, s, true), chooseButton (chooseText), alive (s->opacity), shape (s)
{
    chooseButton.addListener (this);
    ownPanel.content.addAndMakeVisible (chooseButton);
    mediaPanel.setMode (true, images, ! images);
    mediaPanel.addChangeListener (this);
    // Added hidden, and to the panel itself rather than to its content, so that it can cover
    // everything once openPicker shows it.
    addChildComponent (mediaPanel);
}

FxMediaShapePanel::~FxMediaShapePanel()
{
    // The subclass and its load are already gone at this point, so no picker message may arrive
    // from here on.
    mediaPanel.removeChangeListener (this);
    chooseButton.removeListener (this);
}

void FxMediaShapePanel::resized()
{
    FxShapePanel::resized();
    // Sized even while hidden, so openPicker needs no layout of its own.
    mediaPanel.setBounds (getLocalBounds());
}

void FxMediaShapePanel::openPicker (const juce::String& path)
{
    mediaPanel.startSelection (path);
    mediaPanel.setVisible (true);
    mediaPanel.toFront (false);
    mediaPanel.repaint();
}

void FxMediaShapePanel::buttonClicked (juce::Button*)
{
    if (alive == nullptr)
        return;
    // The answer may come after this panel was rebuilt for another shape.
    askMediaLibraryReady ([safe = juce::Component::SafePointer<FxMediaShapePanel> (this)] (bool ready) {
        // Two separate ends are checked: the panel may have been deleted, or it may still stand
        // while its shape is gone.
        auto* p = safe.getComponent();
        if (! ready || p == nullptr || p->alive == nullptr)
            return;
        // Noted before the picker opens, because previewed files go through load into the same
        // shape.
        p->savedPath = p->shape->tree.getProperty (mediaPathId).toString();
        p->openPicker (p->savedPath);
    });
}

void FxMediaShapePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Example: opened on a.png, a preview of b.png loads b.png and leaves the picker up;
    // cancelling then loads a.png again and hides it.
    if (mediaPanel.cancelled)
    {
        // Back to what was shown when the picker opened; a new shape had nothing to go back to.
        if (savedPath.isNotEmpty())
            load (savedPath);
        mediaPanel.setVisible (false);
        return;
    }
    if (mediaPanel.selectedFile.isNotEmpty())
        load (mediaPanel.selectedFile);
    if (! mediaPanel.previewOnly)
        mediaPanel.setVisible (false);
}

//==============================================================================
FxImagePanel::FxImagePanel (FxImage* image) : FxMediaShapePanel ("Image", image, "Choose image...", true)
{
    widthSlider = makeSizeSlider (image->width, "Width", false);
    heightSlider = makeSizeSlider (image->height, "Height", false);
    ownPanel.content.addAndMakeVisible (*widthSlider);
    ownPanel.content.addAndMakeVisible (*heightSlider);
    // An image still loading counts as chosen. Opening the picker directly leaves savedPath empty.
    if (image->getLoadedPath().isEmpty() && ! image->isLoading())
        openPicker ({});
}

void FxImagePanel::resized()
{
    FxMediaShapePanel::resized();
    const int W = ownPanel.content.getWidth(), H = ownPanel.content.getHeight();
    // With W 205 and H 100, r is 80 and c is 100: the sliders start at 0 and 105, each 100 wide,
    // and the button gets the 15 pixels from y 85. The clamps keep sizes from going negative in a
    // tiny panel.
    const int r = std::max (0, std::min (H, (int) (0.8 * H)));
    const int c = std::max (0, std::min (W, (W - 5) / 2));
    const int g = std::max (0, std::min (5, W - c));
    widthSlider->setBounds (0, 0, c, r);
    heightSlider->setBounds (c + g, 0, W - c - g, r);
    const int g2 = std::max (0, std::min (5, H - r));
    chooseButton.setBounds (0, r + g2, W, H - r - g2);
}

void FxImagePanel::load (const juce::String& path)
{
    if (alive != nullptr)
        static_cast<FxImage*> (shape)->loadFxImage (path);
}

//==============================================================================
FxVPXPanel::FxVPXPanel (FxVPX* video) : FxMediaShapePanel ("Video", video, "Choose video...", false)
{
    widthSlider = makeSizeSlider (video->width, "Width", false);
    heightSlider = makeSizeSlider (video->height, "Height", false);
    speedSlider = std::make_unique<FxSlider> (video->speed, "Speed", false, 0.5f, 2.0f, 0.001f, storedValue (video->speed), false);
    speedSlider->setPercentText (false);
    const juce::StringArray onOff { "", "" };
    transparentSlider = std::make_unique<FxEnumSlider> (video->transparent, "Transparent", true, onOff, fxWholePart (storedValue (video->transparent)));
    loopSlider = std::make_unique<FxEnumSlider> (video->loop, "Loop", true, onOff, fxWholePart (storedValue (video->loop)));
    for (juce::Component* c : std::initializer_list<juce::Component*> { widthSlider.get(), heightSlider.get(), speedSlider.get(),
                                                                        transparentSlider.get(), loopSlider.get() })
        ownPanel.content.addAndMakeVisible (*c);
    if (video->getVideoPath().isEmpty())
        openPicker ({});
}

void FxVPXPanel::resized()
{
    FxMediaShapePanel::resized();
    const int W = ownPanel.content.getWidth(), H = ownPanel.content.getHeight();
    // Three columns and two rows, where the last column takes the rounding remainder. With W 312,
    // c is 100, the columns start at 0, 105 and 210, and c3 is 102.
    const int c = (W - 10) / 3;
    const int c1 = std::max (0, std::min (W, c));
    const int r = std::max (0, std::min (H, (int) (0.8 * H)));
    const int e = std::max (0, std::min (5, W - c1));
    const int R = W - c1 - e;
    const int c2 = std::max (0, std::min (R, c));
    const int R2 = R - c2;
    const int g = std::max (0, std::min (5, R2));
    const int x2 = c1 + e, x3 = c1 + e + c2 + g, c3 = std::max (0, R2 - g);
    const int h5 = std::max (0, std::min (5, H - r));
    const int y2 = r + h5, h2 = std::max (0, H - r - h5);
    widthSlider->setBounds (0, 0, c1, r);
    heightSlider->setBounds (x2, 0, c2, r);
    speedSlider->setBounds (x3, 0, c3, r);
    transparentSlider->setBounds (0, y2, c1, h2);
    loopSlider->setBounds (x2, y2, c2, h2);
    chooseButton.setBounds (x3, y2, c3, h2);
}

void FxVPXPanel::load (const juce::String& path)
{
    if (alive != nullptr)
        static_cast<FxVPX*> (shape)->loadFxVideo (path);
}
