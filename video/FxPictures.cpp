// Pictures of image shapes. PNG and JPEG go straight to libpng and libjpeg, whose errors end the
// read here: a damaged file gives no picture instead of taking the process down. Bitmaps have a
// reader of our own.
#include "video/BmpReader.h"
#include "video/FxMedia.h"

#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <libyuv.h>
#include <png.h>

namespace
{
constexpr int64_t largestPictureFile = 256 * 1024 * 1024;

bool sizeAllowed (uint64_t w, uint64_t h)
{
    return w > 0 && h > 0 && w <= (uint64_t) largestPictureSide && h <= (uint64_t) largestPictureSide;
}

// Pixel rows of a new ARGB image, to write into.
struct Pixels
{
    uint8_t* data = nullptr;
    int stride = 0;
};
Pixels pixelsOf (juce::Image& image)
{
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    return { bitmap.data, bitmap.lineStride };
}

juce::Image readPng (const void* data, size_t size)
{
    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};
    if (! sizeAllowed (png.width, png.height))
    {
        png_image_free (&png);
        return {};
    }
    png.format = PNG_FORMAT_BGRA; // JUCE's pixel layout, alpha not yet applied
    juce::Image image (juce::Image::ARGB, (int) png.width, (int) png.height, false, juce::SoftwareImageType());
    const auto p = pixelsOf (image);
    if (png_image_finish_read (&png, nullptr, p.data, p.stride, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }
    libyuv::ARGBAttenuate (p.data, p.stride, p.data, p.stride, image.getWidth(), image.getHeight());
    return image;
}

struct JpegFailure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed (j_common_ptr c)
{
    std::longjmp (reinterpret_cast<JpegFailure*> (c->err)->jump, 1);
}

void jpegQuiet (j_common_ptr) {}

juce::Image readJpeg (const void* data, size_t size)
{
    juce::Image image;
    jpeg_decompress_struct jpeg;
    JpegFailure failure;
    jpeg.err = jpeg_std_error (&failure.manager);
    failure.manager.error_exit = jpegFailed;
    failure.manager.output_message = jpegQuiet;
    jpeg_create_decompress (&jpeg);
    if (setjmp (failure.jump) != 0)
    {
        jpeg_destroy_decompress (&jpeg);
        return {};
    }
    jpeg_mem_src (&jpeg, static_cast<const unsigned char*> (data), (unsigned long) size);
    jpeg_read_header (&jpeg, TRUE);
    if (! sizeAllowed (jpeg.image_width, jpeg.image_height))
    {
        jpeg_destroy_decompress (&jpeg);
        return {};
    }
    jpeg.out_color_space = JCS_EXT_BGRA; // opaque, in JUCE's pixel layout
    jpeg_start_decompress (&jpeg);
    image = juce::Image (juce::Image::ARGB, (int) jpeg.output_width, (int) jpeg.output_height, false, juce::SoftwareImageType());
    const auto p = pixelsOf (image);
    while (jpeg.output_scanline < jpeg.output_height)
    {
        JSAMPROW row = p.data + (size_t) jpeg.output_scanline * (size_t) p.stride;
        jpeg_read_scanlines (&jpeg, &row, 1);
    }
    jpeg_finish_decompress (&jpeg);
    jpeg_destroy_decompress (&jpeg);
    return image;
}
} // namespace

juce::Image readPicture (const void* data, size_t size)
{
    const auto* b = static_cast<const uint8_t*> (data);
    if (size >= 8 && std::memcmp (b, "\x89PNG\r\n\x1a\n", 8) == 0)
        return readPng (data, size);
    if (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return readJpeg (data, size);
    if (size >= 10 && std::memcmp (b, "GIF8", 4) == 0)
    {
        if (! sizeAllowed ((uint64_t) (b[6] | (b[7] << 8)), (uint64_t) (b[8] | (b[9] << 8))))
            return {};
        juce::MemoryInputStream in (data, size, false);
        return juce::GIFImageFormat().decodeImage (in);
    }
    if (size >= 2 && b[0] == 'B' && b[1] == 'M')
        return readBmp (data, size, largestPictureSide);
    return {};
}

juce::Image readPicture (const juce::File& file)
{
    if (file.getSize() > largestPictureFile)
        return {};
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return readPicture (bytes.getData(), bytes.getSize());
}
