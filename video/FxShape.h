#pragma once

#include "video/FxProperty.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>
#include <utility>

namespace juce
{
class Component; // a shape's editor panel: the display library builds them (panelMaker)
}

// The kinds of effect shapes, as scenes store them.
enum FxShapeType
{
    fxShapeCircle = 0,
    fxShapeText,
    fxShapeRect,
    fxShapeMask,
    fxShapeVideo,
    fxShapeImage,
    fxShapeVPX,
    fxShapeStar,
    fxShapeStarField,
    fxShapeCompound
};

// Base of the four modifiers every shape carries; its tree (of the class's name) is a child of the
// shape's tree.
class FxModifier : public FxAudioTracker, public juce::ValueTree::Listener
{
public:
    explicit FxModifier (const juce::String& treeType);
    ~FxModifier() override;

    void doTick (float ms) override { tickProperties (ms); }
    virtual void resyncOscs() { resyncProperties(); }
    virtual void createDefaultAttributes() = 0;
    // Reads the properties of this modifier's element, in creation order.
    void loadFromXml (const juce::XmlElement* e);
};

class FxTrails : public FxModifier
{
public:
    FxTrails();
    void createDefaultAttributes() override;
    FxProperty* amount = nullptr;
};

class FxScroller : public FxModifier
{
public:
    FxScroller();
    void createDefaultAttributes() override;
    FxProperty *speedH = nullptr, *speedV = nullptr, *reverseH = nullptr, *reverseV = nullptr;
};

class FxColour : public FxModifier
{
public:
    FxColour();
    void createDefaultAttributes() override;

    // Hue and saturation of each colour (at full brightness) and its alpha as the brightness.
    void setColour (juce::Colour a, juce::Colour b);
    // Sets the fill of g to the striped gradient of the two colours over the box, alpha times each
    // colour's own.
    void applyGradient (juce::Graphics* g, int x, int y, int w, int h, float alpha) const;
    // Colour A and colour B, each alpha times its own (as applyGradient paints them).
    std::pair<juce::Colour, juce::Colour> colours (float alpha) const;
    // The colour stops applyGradient lays over 0 .. 1.
    juce::ColourGradient gradient (juce::Point<float> from, juce::Point<float> to, bool radial, float alpha) const;

    FxProperty *hueA = nullptr, *saturationA = nullptr, *brightnessA = nullptr;
    FxProperty *hueB = nullptr, *saturationB = nullptr, *brightnessB = nullptr;
    FxProperty *repeat = nullptr, *style = nullptr, *blur = nullptr;
};

class FxRotator : public FxModifier
{
public:
    FxRotator();
    void createDefaultAttributes() override;
    FxProperty *rotation = nullptr, *spin = nullptr;
};

// Base of every effect shape: a name, a box in fractions of the target image, the mix properties
// "opacity", "video" and "lights", and the trails, scroller, colour and rotator modifiers. Its tree
// (type = the shape's tag) is what scenes save, load and copy; the fields mirror it.
class FxShape : public FxAudioTracker, public juce::ValueTree::Listener
{
public:
    FxShape (FxShapeType type, const juce::String& tag, const juce::String& name);
    ~FxShape() override;

    void doTick (float ms) override { tickProperties (ms); }
    // A new shape of the same kind from this one's element: every attribute, nothing of run time.
    virtual std::unique_ptr<FxShape> clone() const = 0;
    // Restarts every oscillator of the shape and its modifiers in step with the clock, at its phase.
    virtual void resyncOscs();
    // The shape's editor panel, owned by the caller; null when the panels are not installed or the
    // shape has none.
    virtual std::unique_ptr<juce::Component> createPanel();
    // Draws into g within pixelBounds; videoTarget tells the video image from the lights image.
    virtual void drawShape (juce::Graphics& g, bool videoTarget) = 0;
    // The mix properties (replacing earlier ones) and the box 0, 0, 1, 1.
    virtual void createDefaultAttributes();

    void setPosition (juce::Rectangle<float> box);
    juce::Rectangle<float> getPosition() const { return { x.load(), y.load(), w.load(), h.load() }; }
    void setName (const juce::String& newName);

    // Reads the box, the name, the mix properties and the modifiers from a shape element.
    void loadFromXml (const juce::XmlElement* e);
    // The element the shape is saved as.
    std::unique_ptr<juce::XmlElement> toXml() const { return tree.createXml(); }

    // Whether the mix properties let the shape draw into that target at all, and its alpha there
    // (0: nothing to draw).
    float drawingAlpha (bool videoTarget) const;

    // One pass of the shape into a target of width x height pixels: its box in pixels, the spin and
    // scroll advanced by one pass at refreshRate passes a second, then drawShape rotated about the
    // box's centre and clipped to the box, once or (scrolling) twice or four times, so that what
    // scrolls out of one edge comes back at the other. Render thread, under loadingCritSect.
    void renderShape (juce::Graphics& g, bool videoTarget, float width, float height, int refreshRate);
    // The same pass without drawing: the box in pixels, the spin and scroll advanced (a target no
    // one looks at keeps the pace of the one drawn). Render thread, under loadingCritSect.
    void skipShape (float width, float height, int refreshRate) { advancePass (width, height, refreshRate); }

    const int shapeType;
    juce::String name;
    FxTrails trails;
    FxScroller scroller;
    FxColour colour;
    FxRotator rotator;
    float spinAngle = 0.0f;           // radians
    float scrollH = 0.0f, scrollV = 0.0f; // fractions of the box, 0 .. 1
    std::atomic<float> x { 0.0f }, y { 0.0f }, w { 1.0f }, h { 1.0f };
    std::atomic<bool> muted { false }; // drawn nowhere, still ticking
    FxProperty *opacity = nullptr, *video = nullptr, *lights = nullptr;
    juce::Rectangle<int> pixelBounds; // set by the render pass before each draw
    float alpha = 1.0f;               // the crossfade's multiplier

    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& property) override;

    // Counts every change of the tree (a property or child anywhere in it), so that the scene's
    // fingerprint tells an edited shape without reading its tree.
    uint32_t treeEdits() const noexcept { return editCount.edits.load (std::memory_order_relaxed); }

    // What createPanel builds with: the effect panels install it (they need the editor's look), so
    // that shapes build without them.
    static std::unique_ptr<juce::Component> (*panelMaker) (FxShape& shape);

private:
    // What one pass turned and scrolled to: the angle, and the scroll speeds (0: not scrolling).
    struct PassMotion
    {
        float theta, speedH, speedV;
    };
    PassMotion advancePass (float width, float height, int refreshRate);

    struct EditCount : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { counted(); }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { counted(); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { counted(); }
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { counted(); }
        void valueTreeRedirected (juce::ValueTree&) override { counted(); }
        void counted() noexcept { edits.fetch_add (1, std::memory_order_relaxed); }
        std::atomic<uint32_t> edits { 0 };
    } editCount;
};

// Ticks a shape and then its rotator, scroller, trails and colour, each after handing it the band
// levels and milliseconds of the update.
void tickShape (FxShape& shape, const float (&levels)[4], float ms);
