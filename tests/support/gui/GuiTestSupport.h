#pragma once

// Helpers of the GUI tests: synthetic mouse events handed to a component's handlers, snapshots of
// components as images, pictures drawn by the test and served as resources, and a recording
// listener of user edits.

#include "framework/framework.h"
#include "gui/GuiResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>
#include <vector>

namespace gui_test
{
// A mouse event at pos in c's coordinates, the button having gone down at downPos.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<int> pos, juce::ModifierKeys mods,
                                    juce::Point<int> downPos, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             downPos.toFloat(), now, clicks, dragged);
}

// Presses, drags and releases with the left button (plus the given keys); a right click is
// juce::ModifierKeys::rightButtonModifier in place of the left one.
struct Mouse
{
    explicit Mouse (juce::Component& target) : c (target) {}

    void press (int x, int y, juce::ModifierKeys keys = {})
    {
        down = { x, y };
        buttons = keys.isAnyMouseButtonDown() ? keys : keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        c.mouseDown (mouseEvent (c, down, buttons, down));
    }
    void drag (int x, int y, juce::ModifierKeys keys = {})
    {
        c.mouseDrag (mouseEvent (c, { x, y }, merged (keys), down, 1, true));
    }
    void release (int x, int y, juce::ModifierKeys keys = {})
    {
        const auto mods = merged (keys).withoutMouseButtons();
        c.mouseUp (mouseEvent (c, { x, y }, mods, down, 1, juce::Point<int> (x, y) != down));
    }
    void click (int x, int y, juce::ModifierKeys keys = {})
    {
        press (x, y, keys);
        release (x, y, keys);
    }

    juce::ModifierKeys merged (juce::ModifierKeys keys) const
    {
        return juce::ModifierKeys (keys.getRawFlags() | (buttons.getRawFlags() & juce::ModifierKeys::allMouseButtonModifiers));
    }

    juce::Component& c;
    juce::Point<int> down;
    juce::ModifierKeys buttons;
};

// The component and its children as drawn, at its own size.
inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
}

// The drawing of one paint call into a transparent image of the component's size.
inline juce::Image paintOnce (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

inline juce::MemoryBlock pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Writes an image as PNG (for a look at what a test drew).
inline void writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// A picture of w x h pixels whose column x has the colour columnColour (x).
template <class ColourOf>
juce::Image columns (int w, int h, ColourOf columnColour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            image.setPixelAt (x, y, columnColour (x));
    return image;
}

// Resources by name: those the test put here first, then the build's embedded ones. Counts the
// look-ups of each name.
class FakeResources : public ResourceProvider
{
public:
    std::string getNamedResource (const juce::String& name) override
    {
        ++lookups[name];
        if (auto it = entries.find (name); it != entries.end())
            return it->second;
        return EmbeddedGuiResources().getNamedResource (name);
    }

    void put (const juce::String& name, const std::string& bytes) { entries[name] = bytes; }
    void putImage (const juce::String& name, const juce::Image& image)
    {
        const auto png = pngBytes (image);
        put (name, std::string ((const char*) png.getData(), png.getSize()));
    }

    std::map<juce::String, std::string> entries;
    std::map<juce::String, int> lookups;
};

// Installs a FakeResources for the life of the object.
struct ScopedResources
{
    ScopedResources() : fake (std::make_shared<FakeResources>()) { setGuiResources (fake); }
    ~ScopedResources() { setGuiResources (nullptr); }
    FakeResources* operator->() { return fake.get(); }

    std::shared_ptr<FakeResources> fake;
};

// Records every user edit it is told about, in order.
struct RecordingParamListener : ADspParamListener
{
    struct Call
    {
        std::string what; // "begin", "value", "end"
        ADspParam* param;
        float value;      // the parameter's value when told
    };

    void beginValueChanged (ADspParam* p) override { calls.push_back ({ "begin", p, p->value }); }
    void valueChanged (ADspParam* p) override { calls.push_back ({ "value", p, p->value }); }
    void endValueChanged (ADspParam* p) override { calls.push_back ({ "end", p, p->value }); }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> k;
        for (auto& c : calls)
            k.push_back (c.what);
        return k;
    }

    std::vector<Call> calls;
};

// The editor's main view, which panels and message boxes hang from.
struct MainView
{
    MainView() { component.setBounds (0, 0, 1200, 700); }
    juce::Component component;
};

// True when the colours differ by at most tolerance in every channel.
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

inline std::string describe (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}
} // namespace gui_test
