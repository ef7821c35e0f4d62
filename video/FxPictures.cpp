// Pictures of image shapes, the media library and its thumbnails. Every reader decides what it may
// allocate before it allocates: the declared size must be within the bound and within what the
// bytes in hand can hold, and a file whose data ends before its picture does is refused. A picture
// read for a smaller use is reduced while it is decoded: JPEG by libjpeg-turbo's own scaling and
// then, like PNG, GIF and BMP, row by row (video/PictureFit.h), so what is held follows the size
// used, not the file's. PNG goes to libpng (with its own size and chunk limits), JPEG to
// libjpeg-turbo (with a cap on its own buffers), GIF to giflib; their errors end the read here, a
// damaged file gives no picture. Bitmaps have a reader of our own.
#include "framework/files/BoundedRead.h"
#include "video/BmpReader.h"
#include "video/FxMedia.h"


#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <libyuv.h>
#include <png.h>

namespace
{
constexpr int64_t largestPictureFile = 256 * 1024 * 1024;
constexpr FileKind pictureKind { "picture", (size_t) largestPictureFile };
// What libpng may allocate for one ancillary chunk (an ICC profile, text), and how many it keeps.
constexpr png_alloc_size_t largestPngChunk = 8 * 1024 * 1024;
constexpr png_uint_32 mostPngChunksKept = 1000;
// What libjpeg-turbo may hold besides the picture: a progressive picture keeps every coefficient
// (2 bytes a pixel for each full-size component) until its last scan.
constexpr long largestJpegWorkspace = 128L * 1024 * 1024;
// Deflate turns one byte into at most 1032 (a 258-byte match in 2 bits).
constexpr uint64_t deflateMostPerByte = 1032;

std::mutex observerLock;
std::function<void()> readObserver;

using Row = std::vector<juce::PixelARGB>;

// What a read gives: the picture once its rows are in, else why not.
PictureRead outcome (bool read, std::optional<ReducedPicture>& picture, PictureRead& why, const PictureFit& fit)
{
    if (read && picture)
        return { picture->finish(), PictureProblem::none, why.width, why.height };
    if (fit.cancelled())
        why.problem = PictureProblem::cancelled;
    if (why.problem == PictureProblem::none)
        why.problem = PictureProblem::damaged;
    return why;
}

//==============================================================================
struct PngSource
{
    const uint8_t* data;
    size_t size, at;
};

void pngRead (png_structp png, png_bytep out, png_size_t n)
{
    auto* s = static_cast<PngSource*> (png_get_io_ptr (png));
    if (n > s->size - s->at)
        png_error (png, "the file ends early");
    std::memcpy (out, s->data + s->at, n);
    s->at += n;
}

[[noreturn]] void pngFailed (png_structp png, png_const_charp) { png_longjmp (png, 1); }

// libpng's own buffers (a few rows, chunk data) stay far below this; a file that makes it ask for
// more (a chunk whose length its limits do not cover) is refused.
constexpr png_alloc_size_t largestPngAllocation = 64u << 20;
png_voidp pngAllocate (png_structp, png_alloc_size_t n) { return n <= largestPngAllocation ? std::malloc (n) : nullptr; }
void pngRelease (png_structp, png_voidp p) { std::free (p); }
void pngWarned (png_structp, png_const_charp) {}

void premultiply (Row& row, int count)
{
    auto* p = reinterpret_cast<uint8_t*> (row.data());
    libyuv::ARGBAttenuate (p, count * 4, p, count * 4, count, 1);
}

// The decoding between libpng's jump point and its end; only plain data lives in this frame, so a
// jump out of libpng skips no destructor. The picture and the row are made in the caller's frame.
// Rows are read one at a time; an interlaced picture comes in its seven passes, each pixel put
// where it belongs.
bool decodePng (png_structp png, png_infop info, size_t fileSize, const PictureFit& fit, std::optional<ReducedPicture>& picture,
                Row& row, PictureRead& why)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;
    png_set_user_limits (png, (png_uint_32) largestSourceSide, (png_uint_32) largestSourceSide);
    png_set_chunk_malloc_max (png, largestPngChunk);
    png_set_chunk_cache_max (png, mostPngChunksKept);
    png_read_info (png, info);
    const auto w = png_get_image_width (png, info), h = png_get_image_height (png, info);
    why.width = w;
    why.height = h;
    const int factor = reductionFor (w, h, fit);
    if (factor == 0)
    {
        why.problem = PictureProblem::tooLarge;
        return false;
    }
    // The rows as stored (a filter byte each) must fit what the file's bytes can inflate to.
    const uint64_t rowBytes = ((uint64_t) w * png_get_channels (png, info) * png_get_bit_depth (png, info) + 7) / 8 + 1;
    if ((uint64_t) h * rowBytes > (uint64_t) fileSize * deflateMostPerByte)
        return false;

    const int type = png_get_color_type (png, info);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb (png);
    if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth (png, info) < 8)
        png_set_expand_gray_1_2_4_to_8 (png);
    const bool transparency = png_get_valid (png, info, PNG_INFO_tRNS) != 0;
    if (transparency)
        png_set_tRNS_to_alpha (png);
    if (png_get_bit_depth (png, info) == 16)
        png_set_scale_16 (png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);
    png_set_bgr (png); // JUCE's pixel layout
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    if (! alpha)
        png_set_filler (png, 0xff, PNG_FILLER_AFTER);
    const bool interlaced = png_get_interlace_type (png, info) != PNG_INTERLACE_NONE;
    png_read_update_info (png, info);
    if (png_get_rowbytes (png, info) != (png_size_t) w * 4)
        return false;

    picture.emplace ((int) w, (int) h, factor);
    row.resize (w);
    auto* bytes = reinterpret_cast<png_bytep> (row.data());
    if (! interlaced)
    {
        for (png_uint_32 y = 0; y < h; ++y)
        {
            png_read_row (png, bytes, nullptr);
            if (alpha)
                premultiply (row, (int) w);
            if (! picture->addRow ((int) y, row.data(), fit))
                return false;
        }
        return true;
    }
    for (int pass = 0; pass < 7; ++pass)
    {
        const auto columns = PNG_PASS_COLS (w, pass), rows = PNG_PASS_ROWS (h, pass);
        if (columns == 0 || rows == 0)
            continue;
        for (png_uint_32 r = 0; r < rows; ++r)
        {
            png_read_row (png, bytes, nullptr);
            if (alpha)
                premultiply (row, (int) columns);
            const auto y = PNG_ROW_FROM_PASS_ROW (r, pass);
            for (png_uint_32 c = 0; c < columns; ++c)
                picture->setPixel ((int) PNG_COL_FROM_PASS_COL (c, pass), (int) y, row[c]);
            if (fit.cancelled())
                return false;
        }
    }
    return true;
}

PictureRead readPng (const void* data, size_t size, const PictureFit& fit)
{
    png_structp png = png_create_read_struct_2 (PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned, nullptr,
                                                 pngAllocate, pngRelease);
    if (png == nullptr)
        return PictureRead::failed (PictureProblem::tooMuchMemory);
    png_infop info = png_create_info_struct (png);
    PngSource source { static_cast<const uint8_t*> (data), size, 0 };
    std::optional<ReducedPicture> picture;
    Row row;
    PictureRead why;
    bool read = false;
    if (info != nullptr)
    {
        png_set_read_fn (png, &source, pngRead);
        read = decodePng (png, info, size, fit, picture, row, why);
    }
    png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    return outcome (read, picture, why, fit);
}

//==============================================================================
struct JpegFailure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed (j_common_ptr c)
{
    std::longjmp (reinterpret_cast<JpegFailure*> (c->err)->jump, 1);
}

// Warnings are quiet, except that data ending inside the picture ends the read: libjpeg would
// make up the rest of a picture of any declared size from nothing.
void jpegWarned (j_common_ptr c, int level)
{
    const int code = c->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        jpegFailed (c);
}

// Every component of a Huffman-coded picture has each of its 8 x 8 blocks coded at least once, in
// at least one bit.
bool jpegDataCanHold (const jpeg_decompress_struct& jpeg, size_t size)
{
    if (jpeg.arith_code)
        return true;
    uint64_t blocks = 0;
    for (int c = 0; c < jpeg.num_components; ++c)
        blocks = std::max (blocks, (uint64_t) jpeg.comp_info[c].width_in_blocks * jpeg.comp_info[c].height_in_blocks);
    return blocks <= (uint64_t) size * 8;
}

// As decodePng: only plain data in the frame holding the jump point. libjpeg-turbo scales by 1/2,
// 1/4 or 1/8 while decoding (the largest that the reduction allows); the rows reduce the rest.
bool decodeJpeg (jpeg_decompress_struct& jpeg, JpegFailure& failure, const void* data, size_t size, const PictureFit& fit,
                 std::optional<ReducedPicture>& picture, Row& row, PictureRead& why)
{
    if (setjmp (failure.jump) != 0)
    {
        const int code = failure.manager.msg_code;
        if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
            why.problem = PictureProblem::tooMuchMemory;
        return false;
    }
    jpeg.mem->max_memory_to_use = largestJpegWorkspace;
    jpeg_mem_src (&jpeg, static_cast<const unsigned char*> (data), (unsigned long) size);
    jpeg_read_header (&jpeg, TRUE);
    why.width = jpeg.image_width;
    why.height = jpeg.image_height;
    const int factor = reductionFor (jpeg.image_width, jpeg.image_height, fit);
    if (factor == 0)
    {
        why.problem = PictureProblem::tooLarge;
        return false;
    }
    if (! jpegDataCanHold (jpeg, size))
        return false;
    jpeg.scale_num = 1;
    jpeg.scale_denom = 1;
    while (jpeg.scale_denom < 8 && jpeg.scale_denom * 2 <= (unsigned) factor)
        jpeg.scale_denom *= 2;
    jpeg.out_color_space = JCS_EXT_BGRA; // opaque, in JUCE's pixel layout
    jpeg_start_decompress (&jpeg);
    const int rest = reductionFor (jpeg.output_width, jpeg.output_height, fit);
    if (rest == 0)
        return false;
    picture.emplace ((int) jpeg.output_width, (int) jpeg.output_height, rest);
    row.resize (jpeg.output_width);
    while (jpeg.output_scanline < jpeg.output_height)
    {
        const int y = (int) jpeg.output_scanline;
        JSAMPROW bytes = reinterpret_cast<JSAMPROW> (row.data());
        jpeg_read_scanlines (&jpeg, &bytes, 1);
        if (! picture->addRow (y, row.data(), fit))
            return false;
    }
    jpeg_finish_decompress (&jpeg);
    return true;
}

PictureRead readJpeg (const void* data, size_t size, const PictureFit& fit)
{
    jpeg_decompress_struct jpeg;
    JpegFailure failure;
    jpeg.err = jpeg_std_error (&failure.manager);
    failure.manager.error_exit = jpegFailed;
    failure.manager.emit_message = jpegWarned;
    jpeg_create_decompress (&jpeg);
    std::optional<ReducedPicture> picture;
    Row row;
    PictureRead why;
    const bool read = decodeJpeg (jpeg, failure, data, size, fit, picture, row, why);
    jpeg_destroy_decompress (&jpeg);
    return outcome (read, picture, why, fit);
}

//==============================================================================
struct GifSource
{
    const uint8_t* data;
    size_t size, at;
};

int gifRead (GifFileType* gif, GifByteType* out, int n)
{
    auto* s = static_cast<GifSource*> (gif->UserData);
    const size_t count = std::min ((size_t) std::max (n, 0), s->size - s->at);
    std::memcpy (out, s->data + s->at, count);
    s->at += count;
    return (int) count;
}

// LZW gives at most 4096 pixels for a 12-bit code once its table is full, and about 8 million in
// all while it fills the table.
bool gifDataCanHold (uint64_t pixels, size_t size) { return pixels <= (uint64_t) size * 2731 + 4096u * 4097u / 2; }

// The first picture of the file, at the size its image block gives (as JUCE's reader did). Its
// colours come from its own table or the file's; a colour index past the table reads as black.
bool decodeGif (GifFileType* gif, size_t size, const PictureFit& fit, std::optional<ReducedPicture>& picture, PictureRead& why)
{
    int transparent = -1;
    for (;;)
    {
        GifRecordType record;
        if (DGifGetRecordType (gif, &record) == GIF_ERROR)
            return false;
        if (record == TERMINATE_RECORD_TYPE)
            return false;
        if (record == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension (gif, &code, &block) == GIF_ERROR)
                return false;
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
                transparent = (block[1] & 1) != 0 ? block[4] : -1;
            while (block != nullptr)
                if (DGifGetExtensionNext (gif, &block) == GIF_ERROR)
                    return false;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc (gif) == GIF_ERROR)
            return false;
        const int w = gif->Image.Width, h = gif->Image.Height;
        if (w <= 0 || h <= 0)
            return false;
        why.width = (uint64_t) w;
        why.height = (uint64_t) h;
        const int factor = reductionFor ((uint64_t) w, (uint64_t) h, fit);
        if (factor == 0)
        {
            why.problem = PictureProblem::tooLarge;
            return false;
        }
        if (! gifDataCanHold ((uint64_t) w * (uint64_t) h, size))
            return false;
        const ColorMapObject* map = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
        juce::PixelARGB palette[256];
        for (int i = 0; i < 256; ++i)
        {
            if (map != nullptr && i < map->ColorCount && i != transparent)
                palette[i] = juce::PixelARGB (255, map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
            else
                palette[i] = juce::PixelARGB (i == transparent ? 0 : 255, 0, 0, 0);
        }
        picture.emplace (w, h, factor);
        std::vector<GifPixelType> line ((size_t) w);
        Row row ((size_t) w);
        if (! gif->Image.Interlace)
        {
            for (int y = 0; y < h; ++y)
            {
                if (DGifGetLine (gif, line.data(), w) == GIF_ERROR)
                    return false;
                for (int x = 0; x < w; ++x)
                    row[(size_t) x] = palette[line[(size_t) x]];
                if (! picture->addRow (y, row.data(), fit))
                    return false;
            }
            return true;
        }
        // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
        // every 2nd from 1.
        const int firsts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
        for (int pass = 0; pass < 4; ++pass)
            for (int y = firsts[pass]; y < h; y += steps[pass])
            {
                if (DGifGetLine (gif, line.data(), w) == GIF_ERROR || fit.cancelled())
                    return false;
                for (int x = 0; x < w; ++x)
                    picture->setPixel (x, y, palette[line[(size_t) x]]);
            }
        return true;
    }
}

PictureRead readGif (const void* data, size_t size, const PictureFit& fit)
{
    GifSource source { static_cast<const uint8_t*> (data), size, 0 };
    int error = 0;
    GifFileType* gif = DGifOpen (&source, gifRead, &error);
    if (gif == nullptr)
        return PictureRead::failed (PictureProblem::damaged);
    std::optional<ReducedPicture> picture;
    PictureRead why;
    const bool read = decodeGif (gif, size, fit, picture, why);
    DGifCloseFile (gif, &error);
    return outcome (read, picture, why, fit);
}

// The file's bytes, when it is a regular file of at most the bound. Opened without waiting (a pipe
// or a device put in its place never holds the reader).
PictureProblem pictureBytes (BoundedRead read, juce::int64 size, juce::MemoryBlock& bytes)
{
    if (read.ok())
    {
        bytes = std::move (read.bytes);
        return PictureProblem::none;
    }
    // Refused (not a plain file, a link leading outside, over the bound) or missing.
    return read.outcome == BoundedRead::Outcome::refused && size > largestPictureFile ? PictureProblem::fileTooLarge
                                                                                      : PictureProblem::unreadable;
}

PictureProblem pictureFileBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    auto read = readBoundedFile (file, pictureKind);
    const auto size = read.ok() ? (juce::int64) read.bytes.getSize() : file.getSize();
    return pictureBytes (std::move (read), size, bytes);
}
} // namespace

PictureRead readPictureFor (const void* data, size_t size, const PictureFit& fit)
{
    std::function<void()> observer;
    {
        const std::lock_guard<std::mutex> held (observerLock);
        observer = readObserver;
    }
    if (observer)
        observer();
    const auto* b = static_cast<const uint8_t*> (data);
    if (b == nullptr)
        return PictureRead::failed (PictureProblem::notAPicture);
    if (size >= 8 && std::memcmp (b, "\x89PNG\r\n\x1a\n", 8) == 0)
        return readPng (data, size, fit);
    if (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return readJpeg (data, size, fit);
    if (size >= 4 && std::memcmp (b, "GIF8", 4) == 0)
        return readGif (data, size, fit);
    if (size >= 2 && b[0] == 'B' && b[1] == 'M')
        return readBmp (data, size, fit);
    return PictureRead::failed (PictureProblem::notAPicture);
}

PictureRead readPictureFor (const juce::File& file, const PictureFit& fit)
{
    juce::MemoryBlock bytes;
    if (const auto problem = pictureFileBytes (file, bytes); problem != PictureProblem::none)
        return PictureRead::failed (problem);
    return readPictureFor (bytes.getData(), bytes.getSize(), fit);
}

PictureRead readPictureFor (const PlainFile& opened, const juce::File& file, const PictureFit& fit)
{
    juce::MemoryBlock bytes;
    struct stat st {};
    const auto size = opened.opened() && ::fstat (opened.fd, &st) == 0 ? (juce::int64) st.st_size : 0;
    if (const auto problem = pictureBytes (readBoundedFile (opened, file, pictureKind), size, bytes); problem != PictureProblem::none)
        return PictureRead::failed (problem);
    return readPictureFor (bytes.getData(), bytes.getSize(), fit);
}

juce::Image readPicture (const void* data, size_t size)
{
    return readPictureFor (data, size, {}).image;
}

juce::Image readPicture (const juce::File& file)
{
    return readPictureFor (file, {}).image;
}

void setPictureReadObserver (std::function<void()> observer)
{
    const std::lock_guard<std::mutex> held (observerLock);
    readObserver = std::move (observer);
}
