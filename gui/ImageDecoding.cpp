/*
 * Decodes pictures held in memory, choosing by their first bytes: a PNG signature leads to
 * decodePng and libpng's simplified API, other data to JUCE's loaders. decodeDrawable asks
 * decodeImage first and reads the bytes as SVG text only when no picture came out. Null or empty
 * input gives a null result.
 */
#include "gui/ImageDecoding.h"

#include "framework/text/WrappedXml.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace
{
constexpr juce::uint8 pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
// Keeps the RGBA buffer at or below 64 Mi pixels x 4 bytes = 256 MiB. The product is compared in
// 64 bits, as 65536 x 65536 would wrap to 0 in 32.
constexpr juce::uint64 maxPixels = 64u * 1024u * 1024u;

juce::Image decodePng (const void* data, size_t size)
{
    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};
    if (png.width == 0 || png.height == 0 || (juce::uint64) png.width * png.height > maxPixels)
    {
        // The read has begun, so libpng holds state that must be released here.
        png_image_free (&png);
        return {};
    }

    png.format = PNG_FORMAT_RGBA;
    std::vector<juce::uint8> rgba (PNG_IMAGE_SIZE (png));
    if (png_image_finish_read (&png, nullptr, rgba.data(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    const int w = (int) png.width, h = (int) png.height;
    juce::Image image (juce::Image::ARGB, w, h, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto* src = rgba.data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, src += 4)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            // JUCE's ARGB pixels hold colour multiplied by alpha: a red of 200 at alpha 128 is
            // stored as about 100.
            p->setARGB (src[3], src[0], src[1], src[2]);
            p->premultiply();
        }
    return image;
}
} // namespace

juce::Image decodeImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    if (size >= sizeof (pngSignature) && std::memcmp (data, pngSignature, sizeof (pngSignature)) == 0)
        return decodePng (data, size);
    return juce::ImageFileFormat::loadFrom (data, size);
}

std::unique_ptr<juce::Drawable> decodeDrawable (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    if (auto picture = decodeImage (data, size); picture.isValid())
    {
        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage (picture);
        return drawable;
    }
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
    if (auto svg = parseForeignXmlText (text))
        return juce::Drawable::createFromSVG (*svg);
    return nullptr;
}
