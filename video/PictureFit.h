#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <vector>

// The bounds of pictures read from outside. A picture is held at most largestPictureSide pixels a
// side and largestPicturePixels in all (128 MiB as premultiplied ARGB). A file may declare more,
// up to largestSourceSide a side and largestSourcePixels in all (a 150-megapixel camera photo, a
// panorama 60,000 pixels wide), when it is read for a smaller use: it is then reduced while it is
// decoded, row by row, and never held at its own size.
constexpr int largestPictureSide = 16384;
constexpr int64_t largestPicturePixels = 32 * 1024 * 1024;
constexpr int largestSourceSide = 65535;
constexpr int64_t largestSourcePixels = 256 * 1024 * 1024;
bool pictureSizeAllowed (uint64_t width, uint64_t height);
bool sourceSizeAllowed (uint64_t width, uint64_t height);

// What a picture is read for: the size it is used at (0 x 0: its own size, within the picture
// bound) and a flag that ends the read early when set.
struct PictureFit
{
    juce::Point<int> size;
    const std::atomic<bool>* cancel = nullptr;

    bool cancelled() const { return cancel != nullptr && cancel->load (std::memory_order_relaxed); }
};

// The whole factor a picture of w x h is reduced by for fit: the largest that keeps both sides at
// least the size used (as far as the picture reaches it), raised until the result is within the
// picture bound; 0 when the picture may not be read (past the bound for its own size, past the
// source bound for a smaller use).
int reductionFor (uint64_t w, uint64_t h, const PictureFit& fit);

// Why no picture came from a file.
enum class PictureProblem
{
    none,
    notAPicture,   // no PNG, JPEG, GIF or BMP
    tooLarge,      // declares more pixels than the bound (width and height say how many)
    tooMuchMemory, // decoding it would take more working memory than allowed
    damaged,       // damaged, cut short, or declaring more than its bytes hold
    unreadable,    // no regular file, or it could not be read
    fileTooLarge,  // more bytes than a picture file may have
    cancelled
};

struct PictureRead
{
    juce::Image image;
    PictureProblem problem = PictureProblem::none;
    uint64_t width = 0, height = 0; // as the file declares them, when it got that far

    static PictureRead failed (PictureProblem p, uint64_t w = 0, uint64_t h = 0) { return { {}, p, w, h }; }
};

// Why the picture could not be read, as a user reads it ("it is 70000 x 70000 pixels, ...").
juce::String describePictureProblem (const PictureRead& read);

// The picture of a fitted read, made as its rows arrive: each pixel the mean of the factor x factor
// pixels it stands for (fewer at the right and bottom edges). Rows come top-down or bottom-up,
// given whole with addRow; pixels of interlaced pictures come in passes, given with setPixel, and
// the pixel at the top left of each square stands for it. Pixels are premultiplied ARGB.
class ReducedPicture
{
public:
    ReducedPicture (int sourceWidth, int sourceHeight, int factor);

    // Takes source row y; false once the read is to end (the fit was cancelled).
    bool addRow (int y, const juce::PixelARGB* row, const PictureFit& fit);
    void setPixel (int x, int y, juce::PixelARGB p)
    {
        if (x % factor == 0 && y % factor == 0)
            out ((size_t) (y / factor))[x / factor] = p;
    }
    // The picture, once every row was given.
    juce::Image finish();

    int width() const { return image.getWidth(); }
    int height() const { return image.getHeight(); }

private:
    juce::PixelARGB* out (size_t row) { return reinterpret_cast<juce::PixelARGB*> (pixels + row * (size_t) stride); }
    void flush();

    const int sourceWidth, sourceHeight, factor;
    juce::Image image;
    uint8_t* pixels = nullptr;
    int stride = 0;
    std::vector<uint32_t> sums; // one output row: 4 channels a pixel
    int pendingRow = -1, rowsIn = 0;
};
