#pragma once

// Windows bitmap files (.bmp) written by the tests, in each of the layouts the picture reader
// takes, from a picture of opaque pixels (the alpha-mask layout keeps any alpha): a writer of the
// tests' own, apart from the reader.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bmp_test
{
enum class Layout
{
    rgb24,         // 40-byte header, rows bottom-up
    rgb24TopDown,  // negative height
    rgb32,         // plain 32-bit: the spare byte holds garbage
    alpha32,       // 124-byte header with colour and alpha masks
    rgb565,        // 16-bit with masks after a 40-byte header
    palette8,
    palette4,
    palette1,
    rle8,
    rle4,
    core24         // the old 12-byte header
};

struct Case
{
    Layout layout;
    const char* name;
};

inline const std::vector<Case>& allLayouts()
{
    static const std::vector<Case> cases { { Layout::rgb24, "rgb24" },       { Layout::rgb24TopDown, "rgb24-top-down" },
                                           { Layout::rgb32, "rgb32" },       { Layout::alpha32, "alpha32" },
                                           { Layout::rgb565, "rgb565" },     { Layout::palette8, "palette8" },
                                           { Layout::palette4, "palette4" }, { Layout::palette1, "palette1" },
                                           { Layout::rle8, "rle8" },         { Layout::rle4, "rle4" },
                                           { Layout::core24, "core24" } };
    return cases;
}

class Writer
{
public:
    void u8 (uint32_t v) { bytes.push_back ((uint8_t) v); }
    void u16 (uint32_t v) { u8 (v & 0xFF), u8 (v >> 8); }
    void u32 (uint32_t v) { u16 (v & 0xFFFF), u16 (v >> 16); }
    void at32 (size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + (size_t) i] = (uint8_t) (v >> (8 * i));
    }
    void padTo4() { while (bytes.size() % 4 != 0) u8 (0); }

    std::vector<uint8_t> bytes;
};

// The index of every colour of an image in a palette of at most `size` entries (in the order the
// colours first appear); the picture must not hold more colours than that.
struct Palette
{
    Palette (const juce::Image& image, int size)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y).getARGB();
                if (index.emplace (c, (int) colours.size()).second)
                    colours.push_back (c);
            }
        jassert ((int) colours.size() <= size);
        colours.resize ((size_t) size, 0xFF000000);
    }
    int of (juce::Colour c) const { return index.at (c.getARGB()); }

    std::vector<juce::uint32> colours;
    std::map<juce::uint32, int> index;
};

// Each row as runs of one palette index: (count, index) pairs up to 255 long, except that runs of
// single pixels three or more long go out "as they are" (absolute mode), padded to whole words.
inline void codeRows (Writer& w, const juce::Image& image, const Palette& palette, bool four)
{
    for (int y = image.getHeight() - 1; y >= 0; --y)
    {
        std::vector<int> row;
        for (int x = 0; x < image.getWidth(); ++x)
            row.push_back (palette.of (image.getPixelAt (x, y)));
        size_t x = 0;
        while (x < row.size())
        {
            size_t run = 1;
            while (x + run < row.size() && row[x + run] == row[x] && run < 255)
                ++run;
            if (run == 1)
            {
                // Singles: how many pixels until a repeat starts.
                size_t n = 1;
                while (x + n < row.size() && n < 255 && ! (x + n + 1 < row.size() && row[x + n] == row[x + n + 1]))
                    ++n;
                if (n >= 3)
                {
                    w.u8 (0), w.u8 ((uint32_t) n);
                    size_t written = 0;
                    if (four)
                        for (size_t i = 0; i < n; i += 2, ++written)
                            w.u8 ((uint32_t) (row[x + i] << 4 | (i + 1 < n ? row[x + i + 1] : 0)));
                    else
                        for (size_t i = 0; i < n; ++i, ++written)
                            w.u8 ((uint32_t) row[x + i]);
                    if (written % 2 != 0)
                        w.u8 (0);
                    x += n;
                    continue;
                }
            }
            w.u8 ((uint32_t) run), w.u8 ((uint32_t) (four ? row[x] << 4 | row[x] : row[x]));
            x += run;
        }
        w.u8 (0), w.u8 (0); // end of row
    }
    w.u8 (0), w.u8 (1); // end of picture
}

// A bitmap file of the image in the layout.
inline std::vector<uint8_t> bmpFile (const juce::Image& image, Layout layout)
{
    const int width = image.getWidth(), height = image.getHeight();
    const bool core = layout == Layout::core24;
    const uint32_t bits = layout == Layout::rgb32 || layout == Layout::alpha32 ? 32
                        : layout == Layout::rgb565                                 ? 16
                        : layout == Layout::palette8 || layout == Layout::rle8     ? 8
                        : layout == Layout::palette4 || layout == Layout::rle4     ? 4
                        : layout == Layout::palette1                               ? 1
                                                                                   : 24;
    const uint32_t headerSize = core ? 12 : layout == Layout::alpha32 ? 124 : 40;
    const uint32_t compression = layout == Layout::rle8 ? 1 : layout == Layout::rle4 ? 2
                               : layout == Layout::alpha32 || layout == Layout::rgb565 ? 3 : 0;
    Writer w;
    w.u8 ('B'), w.u8 ('M'), w.u32 (0), w.u32 (0), w.u32 (0); // size and pixel offset filled in below
    w.u32 (headerSize);
    if (core)
        w.u16 ((uint32_t) width), w.u16 ((uint32_t) height), w.u16 (1), w.u16 (bits);
    else
    {
        w.u32 ((uint32_t) width), w.u32 ((uint32_t) (layout == Layout::rgb24TopDown ? -height : height));
        w.u16 (1), w.u16 (bits), w.u32 (compression), w.u32 (0), w.u32 (2835), w.u32 (2835), w.u32 (0), w.u32 (0);
    }
    if (layout == Layout::alpha32)
    {
        w.u32 (0x00FF0000), w.u32 (0x0000FF00), w.u32 (0x000000FF), w.u32 (0xFF000000);
        while (w.bytes.size() < 14 + headerSize)
            w.u8 (0);
    }
    if (layout == Layout::rgb565)
        w.u32 (0xF800), w.u32 (0x07E0), w.u32 (0x001F);

    std::unique_ptr<Palette> palette;
    if (bits <= 8)
    {
        palette = std::make_unique<Palette> (image, 1 << bits);
        for (auto c : palette->colours)
            w.u8 (c & 0xFF), w.u8 ((c >> 8) & 0xFF), w.u8 ((c >> 16) & 0xFF), w.u8 (0);
    }
    w.at32 (10, (uint32_t) w.bytes.size());

    if (layout == Layout::rle8 || layout == Layout::rle4)
        codeRows (w, image, *palette, layout == Layout::rle4);
    else
        for (int r = 0; r < height; ++r)
        {
            const int y = layout == Layout::rgb24TopDown ? r : height - 1 - r;
            const size_t rowStart = w.bytes.size();
            uint32_t packed = 0;
            int packedBits = 0;
            for (int x = 0; x < width; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (bits <= 8)
                {
                    packed = packed << bits | (uint32_t) palette->of (c);
                    packedBits += (int) bits;
                    if (packedBits == 8)
                        w.u8 (packed), packed = 0, packedBits = 0;
                }
                else if (bits == 16)
                    w.u16 ((uint32_t) (c.getRed() >> 3) << 11 | (uint32_t) (c.getGreen() >> 2) << 5 | (uint32_t) (c.getBlue() >> 3));
                else
                {
                    w.u8 (c.getBlue()), w.u8 (c.getGreen()), w.u8 (c.getRed());
                    if (bits == 32)
                        w.u8 (layout == Layout::alpha32 ? c.getAlpha() : (uint32_t) (0x5A ^ x));
                }
            }
            if (packedBits > 0)
                w.u8 (packed << (8 - packedBits));
            while ((w.bytes.size() - rowStart) % 4 != 0)
                w.u8 (0);
        }
    w.at32 (2, (uint32_t) w.bytes.size());
    return w.bytes;
}

// A picture for the layouts to carry: colours that differ in every channel, in runs of equal
// pixels on the upper rows and a new colour at every pixel below, so that a reader that swaps
// channels, turns rows over or misplaces a pixel shows it. At most `colours` colours.
inline juce::Image testPicture (int w, int h, int colours)
{
    static const juce::uint32 set[] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF000000,
                                        0xFFFFFFFF, 0xFF808080, 0xFF400020, 0xFF20C040, 0xFF8040C0, 0xFFC08000, 0xFF0080F0 };
    const int n = std::min<int> (colours, (int) std::size (set));
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int k = y < h / 2 ? (x / 4 + y) % n : (x + 3 * y) % n;
            image.setPixelAt (x, y, juce::Colour (set[k]));
        }
    return image;
}

// How many colours of the test picture a layout holds, and how far its channels may move (16-bit
// pixels keep 5 or 6 bits of each).
inline int coloursFor (Layout layout) { return layout == Layout::palette1 ? 2 : 14; }
inline int toleranceFor (Layout layout) { return layout == Layout::rgb565 ? 8 : 0; }

} // namespace bmp_test
