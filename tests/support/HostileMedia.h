#pragma once

// Picture files made by the tests, sound and hostile: an ordinary file of each format with noise
// for pixels (so that it compresses badly), and the same files changed to declare a larger picture
// than their bytes hold, or cut short. Headers only; PNG through JUCE's writer, JPEG through
// libjpeg-turbo, GIF through giflib, bitmaps through bmp_test.

#include "BmpFiles.h" // beside this file

#include <juce_graphics/juce_graphics.h>

#include <gif_lib.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace hostile_media
{
using Bytes = std::vector<uint8_t>;

enum class Format
{
    png,
    jpeg,
    progressiveJpeg,
    gif,
    bmp,
    rleBmp
};

inline const char* nameOf (Format f)
{
    switch (f)
    {
        case Format::png: return "PNG";
        case Format::jpeg: return "JPEG";
        case Format::progressiveJpeg: return "progressive JPEG";
        case Format::gif: return "GIF";
        case Format::bmp: return "BMP";
        case Format::rleBmp: return "run-length BMP";
    }
    return "?";
}

// Noise with a fixed seed, opaque.
inline juce::Image noise (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    juce::Random random (84);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    return image;
}

inline Bytes pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    const auto* b = static_cast<const uint8_t*> (out.getData());
    return Bytes (b, b + out.getDataSize());
}

inline Bytes jpegOf (const juce::Image& image, bool progressive)
{
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error (&errors);
    jpeg_create_compress (&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&c, &buffer, &size);
    c.image_width = (JDIMENSION) image.getWidth();
    c.image_height = (JDIMENSION) image.getHeight();
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults (&c);
    jpeg_set_quality (&c, 90, TRUE);
    if (progressive)
        jpeg_simple_progression (&c);
    jpeg_start_compress (&c, TRUE);
    std::vector<unsigned char> row ((size_t) image.getWidth() * 3);
    while (c.next_scanline < c.image_height)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, (int) c.next_scanline);
            row[(size_t) x * 3] = p.getRed(), row[(size_t) x * 3 + 1] = p.getGreen(), row[(size_t) x * 3 + 2] = p.getBlue();
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines (&c, &r, 1);
    }
    jpeg_finish_compress (&c);
    jpeg_destroy_compress (&c);
    Bytes bytes (buffer, buffer + size);
    std::free (buffer);
    return bytes;
}

// A GIF of the picture's size with a global table of 256 greys, its pixels the red channel.
inline Bytes gifOf (const juce::Image& image)
{
    Bytes bytes;
    int error = 0;
    auto write = [] (GifFileType* g, const GifByteType* data, int n) {
        auto* out = static_cast<Bytes*> (g->UserData);
        out->insert (out->end(), data, data + n);
        return n;
    };
    GifFileType* gif = EGifOpen (&bytes, write, &error);
    ColorMapObject* map = GifMakeMapObject (256, nullptr);
    for (int i = 0; i < 256; ++i)
        map->Colors[i] = GifColorType { (GifByteType) i, (GifByteType) i, (GifByteType) i };
    EGifPutScreenDesc (gif, image.getWidth(), image.getHeight(), 8, 0, map);
    EGifPutImageDesc (gif, 0, 0, image.getWidth(), image.getHeight(), false, nullptr);
    std::vector<GifPixelType> line ((size_t) image.getWidth());
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
            line[(size_t) x] = image.getPixelAt (x, y).getRed();
        EGifPutLine (gif, line.data(), image.getWidth());
    }
    EGifCloseFile (gif, &error);
    GifFreeMapObject (map);
    return bytes;
}

inline Bytes fileOf (Format f, const juce::Image& image)
{
    switch (f)
    {
        case Format::png: return pngOf (image);
        case Format::jpeg: return jpegOf (image, false);
        case Format::progressiveJpeg: return jpegOf (image, true);
        case Format::gif: return gifOf (image);
        case Format::bmp: return bmp_test::bmpFile (image, bmp_test::Layout::rgb24);
        case Format::rleBmp:
            return bmp_test::bmpFile (bmp_test::testPicture (image.getWidth(), image.getHeight(), 14), bmp_test::Layout::rle8);
    }
    return {};
}

inline void putBe32 (Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (uint8_t) (v >> (24 - 8 * i));
}

inline void putLe (Bytes& b, size_t at, uint32_t v, int count)
{
    for (int i = 0; i < count; ++i)
        b[at + (size_t) i] = (uint8_t) (v >> (8 * i));
}

inline uint32_t crc32Of (const uint8_t* p, size_t n)
{
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i)
    {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// The file with its picture size changed to w x h, where its format keeps it (a GIF's image block
// and its screen).
inline Bytes declaring (Format f, Bytes b, uint32_t w, uint32_t h)
{
    switch (f)
    {
        case Format::png:
            putBe32 (b, 16, w), putBe32 (b, 20, h);
            putBe32 (b, 29, crc32Of (b.data() + 12, 17));
            break;
        case Format::jpeg:
        case Format::progressiveJpeg:
            for (size_t i = 2; i + 9 < b.size(); ++i)
                if (b[i] == 0xff && (b[i + 1] == 0xc0 || b[i + 1] == 0xc2))
                {
                    b[i + 5] = (uint8_t) (h >> 8), b[i + 6] = (uint8_t) h, b[i + 7] = (uint8_t) (w >> 8), b[i + 8] = (uint8_t) w;
                    break;
                }
            break;
        case Format::gif:
        {
            putLe (b, 6, w, 2), putLe (b, 8, h, 2);
            const size_t block = 13 + ((b[10] & 0x80) != 0 ? 3u * (2u << (b[10] & 7)) : 0u);
            putLe (b, block + 5, w, 2), putLe (b, block + 7, h, 2);
            break;
        }
        case Format::bmp:
        case Format::rleBmp:
            putLe (b, 18, w, 4), putLe (b, 22, h, 4);
            break;
    }
    return b;
}

// The file's first part: fraction of its bytes.
inline Bytes cut (Bytes b, double fraction)
{
    b.resize ((size_t) ((double) b.size() * fraction));
    return b;
}

// A 1 x 1 GIF whose image block declares w x h, with a few bytes of pixels: the screen and the block
// disagree.
inline Bytes tinyGif (uint32_t w, uint32_t h)
{
    auto b = gifOf (noise (1, 1));
    const size_t block = 13 + 3u * 256u;
    putLe (b, block + 5, w, 2), putLe (b, block + 7, h, 2);
    return b;
}

// A run-length bitmap declaring w x h whose runs paint one row of 255 pixels and end the picture.
inline Bytes tinyRunLengthBmp (uint32_t w, uint32_t h)
{
    Bytes b (14 + 40 + 4, 0);
    b[0] = 'B', b[1] = 'M';
    putLe (b, 10, 14 + 40 + 4, 4);
    putLe (b, 14, 40, 4);
    putLe (b, 18, w, 4), putLe (b, 22, h, 4);
    putLe (b, 26, 1, 2), putLe (b, 28, 8, 2), putLe (b, 30, 1, 4), putLe (b, 46, 1, 4);
    b[54] = 0x40, b[55] = 0x80, b[56] = 0xc0;
    for (uint8_t v : { 255, 0, 0, 0, 0, 1 })
        b.push_back (v);
    putLe (b, 2, (uint32_t) b.size(), 4);
    return b;
}
// A WAVE or AIFF file whose header declares channels of bits and declaredFrames (and a file of
// 4 GB), then `bytes` of noise as sample data.
inline Bytes soundFile (bool aiff, uint32_t channels, uint32_t bits, uint32_t declaredFrames, size_t bytes)
{
    Bytes b;
    auto text = [&b] (const char* s) { b.insert (b.end(), s, s + 4); };
    auto le = [&b] (uint32_t v, int n) { for (int i = 0; i < n; ++i) b.push_back ((uint8_t) (v >> (8 * i))); };
    auto be = [&b] (uint32_t v, int n) { for (int i = n - 1; i >= 0; --i) b.push_back ((uint8_t) (v >> (8 * i))); };
    const uint32_t block = channels * (bits / 8);
    if (! aiff)
    {
        text ("RIFF"), le (0xfffffff0u, 4), text ("WAVE"), text ("fmt "), le (16, 4), le (1, 2), le (channels, 2), le (44100, 4);
        le (44100 * block, 4), le (block, 2), le (bits, 2), text ("data"), le (declaredFrames * block, 4);
    }
    else
    {
        text ("FORM"), be (0xfffffff0u, 4), text ("AIFF"), text ("COMM"), be (18, 4), be (channels, 2), be (declaredFrames, 4), be (bits, 2);
        for (uint8_t v : { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }) // 44100
            b.push_back (v);
        text ("SSND"), be (declaredFrames * block + 8, 4), be (0, 4), be (0, 4);
    }
    juce::Random random (84);
    for (size_t i = 0; i < bytes; ++i)
        b.push_back ((uint8_t) random.nextInt (256));
    return b;
}

} // namespace hostile_media
