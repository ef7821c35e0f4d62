#pragma once

// The editor panels of the image and video shapes: their size (and for videos speed, key and
// loop) controls, and a media picker over the whole panel that "Choose image..." or
// "Choose video..." opens. Clicking through the picker's files previews them in the scene; a
// double click or "Use selected" keeps one; "Cancel" goes back to the file in force when the picker
// opened.

#include "video/FxImage.h"
#include "video/FxVPX.h"
#include "video/panels/FxShapePanel.h"
#include "video/panels/MediaPanel.h"

// What the image and video panels share: the choose button and the picker.
class FxMediaShapePanel : public FxShapePanel, public juce::ChangeListener, public juce::Button::Listener
{
public:
    FxMediaShapePanel (const juce::String& title, FxShape* shape, const juce::String& chooseText, bool images);
    ~FxMediaShapePanel() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    MediaPanel mediaPanel;
    juce::TextButton chooseButton;
    juce::String savedPath;

protected:
    // Opens the picker on the file name given.
    void openPicker (const juce::String& path);
    // Loads the file into the shape (nothing once the shape is gone).
    virtual void load (const juce::String& path) = 0;
    juce::WeakReference<FxProperty> alive; // the shape lives while its mix property does
    FxShape* shape;
};

class FxImagePanel : public FxMediaShapePanel
{
public:
    explicit FxImagePanel (FxImage* image);
    void resized() override;

    std::unique_ptr<FxSlider> widthSlider, heightSlider;

private:
    void load (const juce::String& path) override;
};

class FxVPXPanel : public FxMediaShapePanel
{
public:
    explicit FxVPXPanel (FxVPX* video);
    void resized() override;

    std::unique_ptr<FxSlider> widthSlider, heightSlider, speedSlider;
    std::unique_ptr<FxEnumSlider> transparentSlider, loopSlider;

private:
    void load (const juce::String& path) override;
};
