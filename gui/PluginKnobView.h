#pragma once

#include "gui/PluginObjectView.h"

#include <memory>

class ADspParam;
class PluginUserMessage;
class PluginViewContainer;
class SliderPictures;

// The control view: a value 0..1 drawn as a knob, a bar slider, a button or switch, a drop-down box
// or a graphic, changed by mouse gestures that it reports to its listener. Dragging works on the
// position of the value, which the parameter's curve makes the value's cube root (curve 1), its
// cube (curve 2) or the value itself.
//
// Three parameter names make a preset-manager button: "DeleteBank", "DeletePreset" and
// "OverwrtPst"; under ctlConfirmed such a button asks before it fires.
class PluginKnobView : public PluginObjectView, public juce::SettableTooltipClient
{
public:
    // With a graphic file, style drawFilmStrip loads that film strip (a width below 1 takes its frame
    // size) and style drawGraphic the embedded graphic, black recoloured; other styles and a width
    // below 1 give 10 x 10. Without a file the view takes (x, y, w, h) as they are. Style
    // drawFilmStrip is drawn as drawKnob.
    PluginKnobView (PluginViewContainer* container, PluginObjectListener* listener, ADspParam* param,
                    const juce::String& graphicFile, int x, int y, float value, VectorDrawStyle style, int w, int h,
                    int margin, juce::Colour colour);
    ~PluginKnobView() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    // The film-strip frame of the step that holds the view value; null without frames.
    juce::Image getCurrentSubImage() override;

    // Draws a bar slider at the position through the cache.
    void renderSlider (juce::Graphics&, float position, bool vertical);

    // Forgets the parameter (it is being destroyed): the view goes on as one without a parameter.
    void forgetParam();

    // The answer of a preset-manager button's confirmation box (1 OK): the button fires.
    static void dialogStaticCB (int result, PluginKnobView* view);

    // A right click, or a click with Control held: a popup-menu click, here on every platform.
    static bool isPopupClick (const juce::MouseEvent& e) { return e.mods.isPopupMenu() || e.mods.isCtrlDown(); }

    // Position of a value on the curve, and back. Cube roots as 10^(log10(x) / 3), so 0 gives 0.
    static float positionOf (float value, int curve);
    static float valueOf (float position, int curve);
    // A drop-down entry as shown: cut before its first "/", then before its last ".".
    static juce::String entryText (const juce::String& entry);

    PluginViewContainer* container; // not owned; null for the buttons of a message box
    ADspParam* param;               // not owned; may be null
    float rangeMin = 0.0f, rangeMax = 1.0f;
    float dragPixels = 300.0f;
    float dragValue = 0.0f;
    float dragStep = 1.0f / 300.0f;
    int stepCount = 0;              // value steps of the film strip (a list's entries)
    int curve = 0;
    juce::Point<int> pressPosition, lastPosition;
    bool dragStarted = false; // the last press started a drag
    VectorDrawStyle drawStyle;
    ADspParam* deleteEnableParam = nullptr; // "DeleteEnable" of the module, for the delete buttons
    bool isDeleteBank = false, isDeletePreset = false, isOverwritePreset = false;
    juce::Colour colour;
    juce::String caption;
    int margin;
    std::unique_ptr<juce::Drawable> graphic;

    // The drawing cache of the knob, button, drop-down and bar styles: the picture is drawn again
    // only when the position, the size or the parameter's enabled or selected flag changed.
    juce::Image cache;
    bool resizedFlag = false;
    float lastDrawnPosition = -1234.432f;
    bool lastEnabled = true, lastSelected = false;
    int cacheRedraws = 0; // pictures drawn into the cache so far
    // The bar styles' cache holds the band around the thumb; the rest is painted from these.
    std::shared_ptr<SliderPictures> sliderPictures;
    juce::uint64 lastSliderColours = 0;

    // The confirmation box of a preset-manager button, reused by every press; a hidden child of the
    // main view while the button lives.
    std::unique_ptr<PluginUserMessage> confirmBox;

protected:
    // The press of a ctlConfirmed view: a preset-manager button asks, or refuses with a message.
    void pressConfirmed();
    // The release of a momentary view: back to 0, told to the listener.
    void releaseMomentary();
    // Whether the view has a parameter whose enabled flag is clear (it then ignores the mouse).
    bool paramDisabled() const;

private:
    // Whether the cache must be drawn again for the position (the size, position or the parameter's
    // enabled or selected flag changed); takes the flags in.
    bool takeCacheChange (float position);
    // The cache at the view's size, cleared.
    void prepareCache();
    template <class Picture>
    void drawThroughCache (juce::Graphics&, float position, Picture&& picture);
    void drawKnobPicture (juce::Graphics&, float position);
    void drawButtonPicture (juce::Graphics&, float position);
    void drawSwitchPicture (juce::Graphics&, float position);
    void drawDropDownPicture (juce::Graphics&);
    void drawGraphicPicture (juce::Graphics&);
};
