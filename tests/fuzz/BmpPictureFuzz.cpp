// libFuzzer target: any bytes as a bitmap file (.bmp), read by the picture reader of the media
// library with a 1024-pixel limit on either side (the limit changes only how much memory a picture
// may take, not the paths through the reader). A picture it gives is within the limit and holds
// only premultiplied pixels: no channel above its alpha.
#include "video/BmpReader.h"

#include <cstdint>

namespace
{
void check (bool ok)
{
    if (! ok)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto picture = readBmp (data, size, 1024);
    if (! picture.isValid())
        return 0;
    check (picture.getWidth() <= 1024 && picture.getHeight() <= 1024);
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < picture.getHeight(); ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto a = row[x].getAlpha();
            check (row[x].getRed() <= a && row[x].getGreen() <= a && row[x].getBlue() <= a);
        }
    }
    return 0;
}
