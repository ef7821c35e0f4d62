#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Decodes a picture from memory; a null image when the bytes are no picture or a damaged one.
// PNG goes through libpng's own reader: JUCE's PNG loader, built against the system's libpng,
// crashes on damaged data. Other formats go to JUCE's loaders.
juce::Image decodeImage (const void* data, size_t size);

// A picture or an SVG graphic from memory as a drawable; null when it is neither.
std::unique_ptr<juce::Drawable> decodeDrawable (const void* data, size_t size);
