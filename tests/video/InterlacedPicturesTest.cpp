// Interlaced pictures (PNG's seven passes, GIF's four) read whole pixel for pixel, and reduced for a
// smaller use: each pixel then the one at the top left of the square it stands for.
#include "video/FxMedia.h"

#include <gtest/gtest.h>

#include <gif_lib.h>
#include <png.h>

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// A grey for every pixel, different across the picture.
uint8_t greyAt (int x, int y) { return (uint8_t) ((x * 7 + y * 13) % 256); }

Bytes interlacedPng (int w, int h)
{
    Bytes out;
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    png_set_write_fn (
        png, &out, [] (png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<Bytes*> (png_get_io_ptr (p));
            o->insert (o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR (png, info, (png_uint_32) w, (png_uint_32) h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                  PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    std::vector<Bytes> rows ((size_t) h, Bytes ((size_t) w));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
            rows[(size_t) y][(size_t) x] = greyAt (x, y);
        pointers.push_back (rows[(size_t) y].data());
    }
    png_write_image (png, pointers.data());
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return out;
}

Bytes interlacedGif (int w, int h)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen (&out, [] (GifFileType* g, const GifByteType* data, int n) {
        auto* o = static_cast<Bytes*> (g->UserData);
        o->insert (o->end(), data, data + n);
        return n;
    }, &error);
    ColorMapObject* map = GifMakeMapObject (256, nullptr);
    for (int i = 0; i < 256; ++i)
        map->Colors[i] = GifColorType { (GifByteType) i, (GifByteType) i, (GifByteType) i };
    EGifPutScreenDesc (gif, w, h, 8, 0, map);
    EGifPutImageDesc (gif, 0, 0, w, h, true, nullptr);
    std::vector<GifPixelType> line ((size_t) w);
    const int firsts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
    for (int pass = 0; pass < 4; ++pass)
        for (int y = firsts[pass]; y < h; y += steps[pass])
        {
            for (int x = 0; x < w; ++x)
                line[(size_t) x] = greyAt (x, y);
            EGifPutLine (gif, line.data(), w);
        }
    EGifCloseFile (gif, &error);
    GifFreeMapObject (map);
    return out;
}
} // namespace

TEST (InterlacedPictures, ReadWholeAndReduced)
{
    constexpr int w = 37, h = 23;
    for (const auto& [name, file] : { std::pair { "PNG", interlacedPng (w, h) }, std::pair { "GIF", interlacedGif (w, h) } })
    {
        SCOPED_TRACE (name);
        const auto whole = readPicture (file.data(), file.size());
        ASSERT_EQ (whole.getBounds(), juce::Rectangle<int> (w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ (whole.getPixelAt (x, y).getGreen(), greyAt (x, y)) << x << ", " << y;

        // Reduced by 4 (at least 9 x 5 wanted): 10 x 6.
        const auto reduced = readPictureFor (file.data(), file.size(), PictureFit { { 9, 5 } }).image;
        ASSERT_EQ (reduced.getBounds(), juce::Rectangle<int> (10, 6));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ (reduced.getPixelAt (x, y).getGreen(), greyAt (x * 4, y * 4)) << x << ", " << y;
    }
}
