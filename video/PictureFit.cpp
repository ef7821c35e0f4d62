/*
 * Bounds picture sizes, chooses the reduction factor, words read failures and builds the reduced
 * picture. ReducedPicture adds source rows into one row of channel sums; when a row belongs to
 * another output row, flush() writes the means of the one before. The last output row has no
 * successor, so finish() has to write it.
 */
#include "video/PictureFit.h"

#include <algorithm>

bool pictureSizeAllowed (uint64_t w, uint64_t h)
{
    // The sides are checked before the product, which keeps w * h far from overflowing.
    return w > 0 && h > 0 && w <= (uint64_t) largestPictureSide && h <= (uint64_t) largestPictureSide
        && w * h <= (uint64_t) largestPicturePixels;
}

bool sourceSizeAllowed (uint64_t w, uint64_t h)
{
    return w > 0 && h > 0 && w <= (uint64_t) largestSourceSide && h <= (uint64_t) largestSourceSide
        && w * h <= (uint64_t) largestSourcePixels;
}

int reductionFor (uint64_t w, uint64_t h, const PictureFit& fit)
{
    if (fit.size.x <= 0 || fit.size.y <= 0)
        return pictureSizeAllowed (w, h) ? 1 : 0;
    if (! sourceSizeAllowed (w, h))
        return 0;
    // 6000 x 4000 for a use at 800 x 600 gives min (7, 6) = 6, so 1000 x 667. A picture smaller
    // than the use gives 0, raised to 1.
    uint64_t factor = std::max<uint64_t> (1, std::min (w / (uint64_t) fit.size.x, h / (uint64_t) fit.size.y));
    // The bound can push a side below the size used: 60000 x 1000 for 1000 x 500 starts at 2, and
    // 30000 and 20000 are still too wide, so it ends at 4 with 15000 x 250. Rounding up matches
    // the size the constructor allocates.
    while (! pictureSizeAllowed ((w + factor - 1) / factor, (h + factor - 1) / factor))
        ++factor;
    return (int) factor;
}

juce::String describePictureProblem (const PictureRead& read)
{
    switch (read.problem)
    {
        case PictureProblem::none: return {};
        case PictureProblem::notAPicture: return "it is not a PNG, JPEG, GIF or BMP picture";
        case PictureProblem::tooLarge:
            return "it is " + juce::String (read.width) + " x " + juce::String (read.height) + " pixels; pictures of up to "
                 + juce::String (largestSourceSide) + " pixels a side and " + juce::String (largestSourcePixels / 1000000)
                 + " megapixels are read";
        case PictureProblem::tooMuchMemory:
            return "decoding its " + juce::String (read.width) + " x " + juce::String (read.height)
                 + " pixels would take more memory than a picture may use (save it as a baseline JPEG or a PNG)";
        case PictureProblem::damaged: return "the file is damaged or ends before its picture does";
        case PictureProblem::unreadable: return "the file cannot be read";
        case PictureProblem::fileTooLarge: return "the file is larger than a picture file may be (256 MB)";
        case PictureProblem::cancelled: return "reading it was cancelled";
    }
    return {};
}

ReducedPicture::ReducedPicture (int w, int h, int f)
    : sourceWidth (w), sourceHeight (h), factor (f),
      image (juce::Image::ARGB, (w + f - 1) / f, (h + f - 1) / f, true, juce::SoftwareImageType())
{
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    // The address outlives bitmap because a software image keeps its pixels in place while image
    // holds them.
    pixels = bitmap.data;
    stride = bitmap.lineStride;
    if (factor > 1)
        sums.assign ((size_t) image.getWidth() * 4, 0);
}

bool ReducedPicture::addRow (int y, const juce::PixelARGB* row, const PictureFit& fit)
{
    if (y < 0 || y >= sourceHeight)
        return ! fit.cancelled();
    if (factor == 1)
    {
        std::copy (row, row + sourceWidth, out ((size_t) y));
        return ! fit.cancelled();
    }
    const int outRow = y / factor;
    // Any change of output row closes the pending one, so both row orders work, but the source
    // rows of one output row must come together: a second batch would overwrite the first.
    if (outRow != pendingRow)
    {
        flush();
        pendingRow = outRow;
    }
    ++rowsIn;
    auto* sum = sums.data();
    for (int x = 0; x < sourceWidth; ++x)
    {
        auto* s = sum + (size_t) (x / factor) * 4;
        const auto p = row[x];
        s[0] += p.getBlue();
        s[1] += p.getGreen();
        s[2] += p.getRed();
        s[3] += p.getAlpha();
    }
    return ! fit.cancelled();
}

void ReducedPicture::flush()
{
    if (pendingRow < 0 || rowsIn == 0)
        return;
    auto* row = out ((size_t) pendingRow);
    const int columns = image.getWidth();
    for (int x = 0; x < columns; ++x)
    {
        // The last column may stand for fewer pixels: 10 wide at factor 4 makes 3 columns, the
        // last of min (4, 10 - 8) = 2.
        const uint32_t across = (uint32_t) std::min (factor, sourceWidth - x * factor);
        const uint32_t n = across * (uint32_t) rowsIn;
        auto* s = sums.data() + (size_t) x * 4;
        // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3. The means
        // are already premultiplied and are stored as they are.
        row[x].setARGB ((uint8_t) ((s[3] + n / 2) / n), (uint8_t) ((s[2] + n / 2) / n), (uint8_t) ((s[1] + n / 2) / n),
                        (uint8_t) ((s[0] + n / 2) / n));
    }
    std::fill (sums.begin(), sums.end(), 0u);
    rowsIn = 0;
    pendingRow = -1;
}

juce::Image ReducedPicture::finish()
{
    flush();
    return image;
}
