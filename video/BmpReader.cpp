#include "video/BmpReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace
{
// Compression kinds of the info header.
constexpr uint32_t plainRgb = 0, rle8 = 1, rle4 = 2, bitFields = 3, alphaBitFields = 6;
// Run-length pictures larger than this (4 MiB decoded) whose runs paint less than one pixel in 64 are refused.
constexpr uint64_t largestSparsePicture = 1u << 20;
constexpr uint32_t coreHeaderSize = 12, infoHeaderSize = 40, os2HeaderSize = 64;

// Little-endian fields of the file, each read only when it lies inside it.
class Bytes
{
public:
    Bytes (const void* data, size_t size) : b (static_cast<const uint8_t*> (data)), n (size) {}

    bool has (uint64_t at, uint64_t count) const { return at <= n && count <= n - at; }
    uint8_t u8 (uint64_t at) const { return b[at]; }
    uint32_t u16 (uint64_t at) const { return (uint32_t) b[at] | ((uint32_t) b[at + 1] << 8); }
    uint32_t u32 (uint64_t at) const { return u16 (at) | (u16 (at + 2) << 16); }
    int32_t i32 (uint64_t at) const { return (int32_t) u32 (at); }
    size_t size() const { return n; }

private:
    const uint8_t* b;
    size_t n;
};

// One colour channel held by a mask of a 16- or 32-bit pixel, scaled to 0..255.
struct Channel
{
    uint32_t mask = 0;
    int shift = 0;
    uint64_t top = 0; // the largest value the mask holds

    explicit Channel (uint32_t m = 0) : mask (m)
    {
        if (mask != 0)
        {
            shift = std::countr_zero (mask);
            top = mask >> shift;
        }
    }
    uint8_t of (uint32_t pixel, uint8_t none) const
    {
        return mask == 0 ? none : (uint8_t) (((uint64_t) ((pixel & mask) >> shift) * 255 + top / 2) / top);
    }
};

struct Header
{
    int64_t width = 0, height = 0;
    bool topDown = false;
    uint32_t bits = 0, compression = plainRgb, coloursUsed = 0;
    uint64_t paletteAt = 0, pixelsAt = 0;
    int paletteEntrySize = 4;
    std::array<Channel, 4> channels; // red, green, blue, alpha
};

bool readHeader (const Bytes& f, Header& h)
{
    if (! f.has (0, 18) || f.u8 (0) != 'B' || f.u8 (1) != 'M')
        return false;
    h.pixelsAt = f.u32 (10);
    const uint32_t headerSize = f.u32 (14);
    if (! f.has (14, headerSize))
        return false;
    if (headerSize == coreHeaderSize)
    {
        h.width = f.u16 (18);
        h.height = f.u16 (20);
        h.bits = f.u16 (24);
        h.paletteEntrySize = 3;
    }
    else if (headerSize >= infoHeaderSize)
    {
        h.width = f.i32 (18);
        h.height = f.i32 (22);
        h.bits = f.u16 (28);
        h.compression = f.u32 (30);
        h.coloursUsed = f.u32 (46);
        // The larger OS/2 header numbers its codings apart from Windows': only plain and RLE agree.
        if (headerSize == os2HeaderSize && h.compression != plainRgb && h.compression != rle8 && h.compression != rle4)
            return false;
    }
    else
        return false;
    if (h.height < 0)
    {
        h.topDown = true;
        h.height = -h.height;
    }
    if (h.width <= 0 || h.height <= 0)
        return false;

    uint64_t after = 14 + (uint64_t) headerSize;
    switch (h.compression)
    {
        case plainRgb:
            if (h.bits != 1 && h.bits != 2 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
                return false;
            if (h.bits == 16)
                h.channels = { Channel (0x7C00), Channel (0x03E0), Channel (0x001F), Channel() };
            else if (h.bits >= 24)
                h.channels = { Channel (0xFF0000), Channel (0xFF00), Channel (0xFF), Channel() };
            break;
        case rle8:
        case rle4:
            // Coded rows run bottom-up only.
            if (h.bits != (h.compression == rle8 ? 8u : 4u) || h.topDown)
                return false;
            break;
        case bitFields:
        case alphaBitFields:
        {
            if (h.bits != 16 && h.bits != 32)
                return false;
            const int count = h.compression == alphaBitFields ? 4 : 3;
            // The masks follow a plain info header, or sit inside a larger one.
            const uint64_t masksAt = headerSize == infoHeaderSize ? after : 14 + infoHeaderSize;
            const bool alphaInHeader = headerSize >= infoHeaderSize + 16;
            if (! f.has (masksAt, 4u * (uint64_t) count))
                return false;
            for (int i = 0; i < count; ++i)
                h.channels[(size_t) i] = Channel (f.u32 (masksAt + 4u * (uint64_t) i));
            if (count == 3 && alphaInHeader)
                h.channels[3] = Channel (f.u32 (masksAt + 12));
            if (headerSize == infoHeaderSize)
                after += 4u * (uint64_t) count;
            break;
        }
        default:
            return false;
    }
    h.paletteAt = after;
    return h.pixelsAt < f.size();
}

// The palette of a picture of up to 8 bits a pixel, every entry an opaque colour; indices past
// the file's palette read as black.
bool readPalette (const Bytes& f, const Header& h, std::array<juce::PixelARGB, 256>& palette)
{
    palette.fill (juce::PixelARGB (255, 0, 0, 0));
    const uint64_t largest = (uint64_t) 1 << h.bits;
    const uint64_t count = h.coloursUsed == 0 || h.coloursUsed > largest ? largest : h.coloursUsed;
    // A palette may stop where the pixels begin.
    const uint64_t room = h.pixelsAt > h.paletteAt ? (h.pixelsAt - h.paletteAt) / (uint64_t) h.paletteEntrySize : 0;
    const uint64_t entries = std::min (count, room);
    if (entries == 0 || ! f.has (h.paletteAt, entries * (uint64_t) h.paletteEntrySize))
        return false;
    for (uint64_t i = 0; i < entries; ++i)
    {
        const uint64_t at = h.paletteAt + i * (uint64_t) h.paletteEntrySize;
        palette[(size_t) i] = juce::PixelARGB (255, f.u8 (at + 2), f.u8 (at + 1), f.u8 (at));
    }
    return true;
}

// Rows as the file counts them (bottom-up unless the header says top-down), handed on to the picture.
class Rows
{
public:
    Rows (const Header& h, ReducedPicture& p, const PictureFit& f) : row ((size_t) h.width), picture (p), fit (f), header (h) {}

    juce::PixelARGB* pixels() { return row.data(); }
    bool put (int64_t r)
    {
        return picture.addRow ((int) (header.topDown ? r : header.height - 1 - r), row.data(), fit);
    }

private:
    std::vector<juce::PixelARGB> row;
    ReducedPicture& picture;
    const PictureFit& fit;
    const Header& header;
};

uint64_t rowStride (const Header& h) { return (((uint64_t) h.width * h.bits + 31) / 32) * 4; }

// Whether every row is there; the last one may lack its padding.
bool hasAllRows (const Bytes& f, const Header& h)
{
    const uint64_t lastRowBytes = ((uint64_t) h.width * h.bits + 7) / 8;
    return f.has (h.pixelsAt, rowStride (h) * (uint64_t) (h.height - 1) + lastRowBytes);
}

bool readPlainRows (const Bytes& f, const Header& h, const std::array<juce::PixelARGB, 256>& palette, Rows& rows)
{
    const uint64_t stride = rowStride (h);
    const bool alpha = h.channels[3].mask != 0;
    for (int64_t r = 0; r < h.height; ++r)
    {
        const uint64_t at = h.pixelsAt + (uint64_t) r * stride;
        auto* out = rows.pixels();
        for (int64_t x = 0; x < h.width; ++x)
        {
            juce::PixelARGB p;
            if (h.bits <= 8)
            {
                const uint64_t bit = (uint64_t) x * h.bits;
                const uint32_t index = (f.u8 (at + bit / 8) >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
                p = palette[index];
            }
            else if (h.bits == 24)
            {
                const uint64_t o = at + (uint64_t) x * 3;
                p = juce::PixelARGB (255, f.u8 (o + 2), f.u8 (o + 1), f.u8 (o));
            }
            else
            {
                const uint32_t v = h.bits == 16 ? f.u16 (at + (uint64_t) x * 2) : f.u32 (at + (uint64_t) x * 4);
                const auto& c = h.channels;
                p = juce::PixelARGB (c[3].of (v, 255), c[0].of (v, 0), c[1].of (v, 0), c[2].of (v, 0));
                if (alpha)
                    p.premultiply();
            }
            out[x] = p;
        }
        if (! rows.put (r))
            return false;
    }
    return true;
}

// Run-length coded rows (bottom-up): pairs of a count and a colour, or an escape (0) with a code.
// paint (x, y, index) is given every pixel inside the picture the runs colour.
template <typename Paint>
void walkCodedRows (const Bytes& f, const Header& h, Paint&& paint)
{
    const bool four = h.compression == rle4;
    int64_t x = 0, y = 0;
    uint64_t at = h.pixelsAt;
    auto put = [&] (uint32_t index) {
        if (x < h.width && y < h.height)
            paint (x, y, index);
        ++x;
    };
    while (y < h.height && f.has (at, 2))
    {
        const uint32_t count = f.u8 (at), value = f.u8 (at + 1);
        at += 2;
        if (count > 0)
        {
            for (uint32_t i = 0; i < count && x < h.width; ++i)
                put (four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
            continue;
        }
        if (value == 0) // end of row
        {
            x = 0;
            ++y;
        }
        else if (value == 1) // end of picture
            break;
        else if (value == 2) // move right and up
        {
            if (! f.has (at, 2))
                break;
            x += f.u8 (at);
            y += f.u8 (at + 1);
            at += 2;
        }
        else // value pixels as they are, padded to an even number of bytes
        {
            const uint64_t bytes = four ? (value + 1) / 2 : value;
            if (! f.has (at, bytes))
                break;
            for (uint32_t i = 0; i < value; ++i)
            {
                const uint32_t b = f.u8 (at + (four ? i / 2 : i));
                put (four ? (i % 2 == 0 ? b >> 4 : b & 15) : b);
            }
            at += bytes + (bytes % 2);
        }
    }
}

// How many pixels the runs colour: a pass over the coded bytes that writes nothing.
uint64_t pixelsCoded (const Bytes& f, const Header& h)
{
    uint64_t painted = 0;
    walkCodedRows (f, h, [&painted] (int64_t, int64_t, uint32_t) { ++painted; });
    return painted;
}

// The runs go up the picture row by row: each row is handed on once the runs leave it, and rows
// they skip are handed on transparent.
bool readCodedRows (const Bytes& f, const Header& h, const std::array<juce::PixelARGB, 256>& palette, Rows& rows)
{
    int64_t current = 0;
    bool going = true;
    auto* row = rows.pixels();
    auto clear = [&] { std::fill (row, row + h.width, juce::PixelARGB (0, 0, 0, 0)); };
    auto handOnUpTo = [&] (int64_t y) {
        for (; going && current < y; ++current)
        {
            going = rows.put (current);
            clear();
        }
    };
    clear();
    walkCodedRows (f, h, [&] (int64_t x, int64_t y, uint32_t index) {
        handOnUpTo (y);
        row[x] = palette[index];
    });
    handOnUpTo (h.height);
    return going;
}
} // namespace

PictureRead readBmp (const void* data, size_t size, const PictureFit& fit)
{
    if (data == nullptr)
        return PictureRead::failed (PictureProblem::damaged);
    const Bytes f (data, size);
    Header h;
    if (! readHeader (f, h))
        return PictureRead::failed (PictureProblem::damaged);
    const int factor = reductionFor ((uint64_t) h.width, (uint64_t) h.height, fit);
    if (factor == 0)
        return PictureRead::failed (PictureProblem::tooLarge, (uint64_t) h.width, (uint64_t) h.height);
    std::array<juce::PixelARGB, 256> palette {};
    const bool coded = h.compression == rle8 || h.compression == rle4;
    if ((h.bits <= 8 && ! readPalette (f, h, palette)) || (! coded && ! hasAllRows (f, h)))
        return PictureRead::failed (PictureProblem::damaged, (uint64_t) h.width, (uint64_t) h.height);
    // A few coded bytes can declare a picture of any size and skip all of it: a large one must be
    // painted at least in part.
    const auto pixels = (uint64_t) (h.width * h.height);
    if (coded && pixels > largestSparsePicture && pixelsCoded (f, h) < pixels / 64)
        return PictureRead::failed (PictureProblem::damaged, (uint64_t) h.width, (uint64_t) h.height);
    ReducedPicture picture ((int) h.width, (int) h.height, factor);
    Rows rows (h, picture, fit);
    if (! (coded ? readCodedRows (f, h, palette, rows) : readPlainRows (f, h, palette, rows)))
        return PictureRead::failed (PictureProblem::cancelled);
    return { picture.finish(), PictureProblem::none, (uint64_t) h.width, (uint64_t) h.height };
}
