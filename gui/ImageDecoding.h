#pragma once

#include <juce_graphics/juce_graphics.h>

// Decodes a picture from memory; a null image when the bytes are no picture or a damaged one.
// PNG goes through libpng's own reader: JUCE's PNG loader, built against the system's libpng,
// crashes on damaged data. Other formats go to JUCE's loaders.
juce::Image decodeImage (const void* data, size_t size);
