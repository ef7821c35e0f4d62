// Bitmap pictures (.bmp): every layout read back pixel for pixel through the media library's picture
// reader; damaged files refused, odd ones read without reaching past their bytes.
#include "support/BmpFiles.h"
#include "video/BmpReader.h"
#include "video/FxMedia.h"

#include <gtest/gtest.h>

using namespace bmp_test;

namespace
{
juce::Image read (const std::vector<uint8_t>& bytes)
{
    // A copy of exactly the file's size: a read past its end is the address sanitizer's to see.
    const std::unique_ptr<uint8_t[]> exact (new uint8_t[std::max<size_t> (1, bytes.size())]);
    std::copy (bytes.begin(), bytes.end(), exact.get());
    return readPicture (exact.get(), bytes.size());
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Half-transparent and clear pixels in the first two columns.
juce::Image withAlpha (juce::Image picture)
{
    for (int y = 0; y < picture.getHeight(); ++y)
    {
        picture.setPixelAt (0, y, picture.getPixelAt (0, y).withAlpha ((juce::uint8) 0x80));
        picture.setPixelAt (1, y, juce::Colours::transparentBlack);
    }
    return picture;
}

void set32 (std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (uint8_t) (v >> (8 * i));
}
} // namespace

TEST (BmpPictures, EveryLayoutReadsBackPixelForPixel)
{
    for (const auto& c : allLayouts())
    {
        SCOPED_TRACE (c.name);
        // An odd width: every row needs padding.
        auto picture = testPicture (13, 6, coloursFor (c.layout));
        if (c.layout == Layout::alpha32)
            picture = withAlpha (picture);
        const auto decoded = read (bmpFile (picture, c.layout));
        ASSERT_TRUE (decoded.isValid());
        ASSERT_EQ (decoded.getBounds(), picture.getBounds());
        // Premultiplied pixels read back unpremultiplied within a step or two.
        const int tolerance = std::max (toleranceFor (c.layout), c.layout == Layout::alpha32 ? 2 : 0);
        int wrong = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto want = picture.getPixelAt (x, y), got = decoded.getPixelAt (x, y);
                const bool same = want.getAlpha() == 0 ? got.getAlpha() == 0 : near (got, want, tolerance);
                if (! same && wrong++ < 3)
                    ADD_FAILURE() << x << ", " << y << ": " << got.toString() << " for " << want.toString();
            }
    }
}

TEST (BmpPictures, DamagedFilesAreRefused)
{
    const auto good = bmpFile (testPicture (13, 6, 14), Layout::rgb24);
    const auto palette = bmpFile (testPicture (13, 6, 14), Layout::palette8);
    struct Row
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto changed = [] (std::vector<uint8_t> b, size_t at, uint32_t v) {
        set32 (b, at, v);
        return b;
    };
    auto cut = [] (std::vector<uint8_t> b, size_t n) {
        b.resize (n);
        return b;
    };
    const Row rows[] = {
        { "cut in the pixels", cut (good, good.size() - 40) },
        { "cut in the header", cut (good, 30) },
        { "only the magic", cut (good, 2) },
        { "unknown header size", changed (good, 14, 20) },
        { "header past the end", changed (good, 14, 4000) },
        { "no width", changed (good, 18, 0) },
        { "negative width", changed (good, 18, 0xFFFFFFF3) },
        { "no height", changed (good, 22, 0) },
        { "a side over 16384", changed (good, 18, 20000) },
        { "the most negative height", changed (good, 22, 0x80000000) },
        { "JPEG inside", changed (good, 30, 4) },
        { "12 bits a pixel", changed (good, 28, 12) },
        { "pixels past the end", changed (good, 10, 1u << 30) },
        { "palette past the end", cut (palette, 200) },
        { "coded rows top-down", changed (bmpFile (testPicture (13, 6, 14), Layout::rle8), 22, (uint32_t) -6) },
    };
    for (const auto& row : rows)
        EXPECT_FALSE (read (row.bytes).isValid()) << row.what;
}

TEST (BmpPictures, OddFilesReadWithinTheirBytes)
{
    // Palette indices past the file's palette read as black.
    auto small = bmpFile (testPicture (13, 6, 2), Layout::palette8);
    set32 (small, 46, 2); // two colours used
    const size_t pixels = small[10] | small[11] << 8;
    small[pixels] = 200;
    auto decoded = read (small);
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getPixelAt (0, 5), juce::Colours::black);

    // Coded rows cut short, running past the row's end and moving past the picture: what was
    // coded is there, the rest is clear.
    auto coded = bmpFile (testPicture (13, 6, 14), Layout::rle8);
    const size_t start = coded[10] | coded[11] << 8;
    for (auto bytes : { std::vector<uint8_t> (coded.begin(), coded.begin() + (long) start + 6),
                        [&] { auto b = coded; b[start] = 255; return b; }(),
                        [&] { auto b = coded; b.insert (b.begin() + (long) start, { 0, 2, 200, 200 }); return b; }() })
    {
        decoded = read (bytes);
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getBounds(), juce::Rectangle<int> (13, 6));
    }
    // The first coded row (the bottom one: 13 pixels as they are, and a byte of padding) alone.
    decoded = read (std::vector<uint8_t> (coded.begin(), coded.begin() + (long) start + 16));
    EXPECT_EQ (decoded.getPixelAt (0, 5).getAlpha(), 255);
    EXPECT_EQ (decoded.getPixelAt (0, 0).getAlpha(), 0);

    // Read for a smaller use (4 x 3), rows stored bottom-up or top-down and coded are halved as they
    // come: each pixel the mean of the square it stands for, fewer pixels at the right edge.
    for (const auto layout : { Layout::rgb24, Layout::rgb24TopDown, Layout::rle8 })
    {
        const auto source = testPicture (13, 6, 14);
        const auto file = bmpFile (source, layout);
        const auto whole = read (file);
        const auto reduced = readBmp (file.data(), file.size(), PictureFit { { 4, 3 } }).image;
        ASSERT_EQ (reduced.getBounds(), juce::Rectangle<int> (7, 3));
        for (const juce::Point<int> p : { juce::Point<int> (0, 0), { 3, 1 }, { 6, 2 } })
        {
            int sum = 0, n = 0;
            for (int y = p.y * 2; y < p.y * 2 + 2; ++y)
                for (int x = p.x * 2; x < std::min (13, p.x * 2 + 2); ++x, ++n)
                    sum += whole.getPixelAt (x, y).getGreen();
            EXPECT_NEAR (reduced.getPixelAt (p.x, p.y).getGreen(), (sum + n / 2) / n, 1) << p.toString();
        }
    }
}
