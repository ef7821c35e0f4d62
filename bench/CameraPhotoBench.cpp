// Camera photos read as the image shape and the media library read them: a 45-megapixel JPEG
// (8256 x 5504, baseline, 4:2:0, quality 90) and a 40-megapixel PNG (7744 x 5184, 8-bit RGB), made
// here once with photo-like content (gradients with fine grain, so that the files are of a
// camera's size). Each read runs in a child process of its own (counters "ms", "addressMB",
// "residentMB", "read"): from the file to the picture at the video size (800 x 600), as an image
// shape holds it, and to the thumbnail's size (256 x 256), as the media library checks an import
// and tiles it. Goal: each within 2 s, 512 MB more address space and 256 MB more resident memory.
// Last, for the record, the largest picture a file may declare.
#include "bench/support/ChildMeasure.h"
#include "video/FxMedia.h"

#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace child_measure;

namespace
{
// A row of the photo: smooth light over the frame with grain of up to 16 steps.
void photoRow (std::vector<unsigned char>& rgb, int width, int height, int y)
{
    uint32_t grain = 0x9e3779b9u * (uint32_t) (y + 1);
    for (int x = 0; x < width; ++x)
    {
        grain ^= grain << 13, grain ^= grain >> 17, grain ^= grain << 5;
        const int g = (int) (grain & 31) - 16;
        auto* p = &rgb[(size_t) x * 3];
        p[0] = (unsigned char) std::clamp (40 + 180 * x / width + g, 0, 255);
        p[1] = (unsigned char) std::clamp (60 + 150 * y / height + g, 0, 255);
        p[2] = (unsigned char) std::clamp (200 - 120 * (x + y) / (width + height) + g, 0, 255);
    }
}

juce::File photoFile (const char* extension)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("camera-photo-" + juce::String (::getpid()) + extension);
}

juce::File writeJpeg (int width, int height)
{
    const auto file = photoFile (".jpg");
    FILE* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error (&errors);
    jpeg_create_compress (&c);
    jpeg_stdio_dest (&c, out);
    c.image_width = (JDIMENSION) width;
    c.image_height = (JDIMENSION) height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults (&c);
    jpeg_set_quality (&c, 90, TRUE);
    jpeg_start_compress (&c, TRUE);
    std::vector<unsigned char> row ((size_t) width * 3);
    while (c.next_scanline < c.image_height)
    {
        photoRow (row, width, height, (int) c.next_scanline);
        JSAMPROW r = row.data();
        jpeg_write_scanlines (&c, &r, 1);
    }
    jpeg_finish_compress (&c);
    jpeg_destroy_compress (&c);
    std::fclose (out);
    return file;
}

juce::File writePng (int width, int height, bool flat = false, const char* extension = ".png")
{
    const auto file = photoFile (extension);
    FILE* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    png_init_io (png, out);
    png_set_compression_level (png, 3);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    std::vector<unsigned char> row ((size_t) width * 3);
    for (int y = 0; y < height; ++y)
    {
        if (! flat)
            photoRow (row, width, height, y);
        png_write_row (png, row.data());
    }
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    std::fclose (out);
    return file;
}

void readPhoto (benchmark::State& state, const juce::File& file, juce::Point<int> use)
{
    state.SetLabel (file.getFileExtension().substring (1).toStdString() + ", " + std::to_string (file.getSize() / 1000000) + " MB, read for "
                    + std::to_string (use.x) + " x " + std::to_string (use.y));
    report (state, [&file, use] {
        auto read = readPictureFor (file, PictureFit { use });
        if (! read.image.isValid())
            return false;
        // As the image shape holds it: stretched to the size used.
        const auto picture = read.image.rescaled (use.x, use.y, juce::Graphics::highResamplingQuality);
        return picture.getWidth() == use.x;
    });
}

struct Photos
{
    juce::File jpeg = writeJpeg (8256, 5504), png = writePng (7744, 5184);
    ~Photos()
    {
        jpeg.deleteFile();
        png.deleteFile();
    }
};

Photos& photos()
{
    static Photos made;
    return made;
}

const juce::Point<int> uses[] = { { 800, 600 }, { 256, 256 } };
} // namespace

static void BM_CameraJpeg45Megapixels (benchmark::State& state)
{
    readPhoto (state, photos().jpeg, uses[state.range (0)]);
}
BENCHMARK (BM_CameraJpeg45Megapixels)->DenseRange (0, 1)->Iterations (1)->Unit (benchmark::kMillisecond);

static void BM_CameraPng40Megapixels (benchmark::State& state)
{
    readPhoto (state, photos().png, uses[state.range (0)]);
}
BENCHMARK (BM_CameraPng40Megapixels)->DenseRange (0, 1)->Iterations (1)->Unit (benchmark::kMillisecond);

// The most a file may cost: a 268-megapixel PNG (16384 x 16384) of one colour, a file of a few MB
// whose rows inflate to a gigabyte.
static void BM_LargestSourcePng (benchmark::State& state)
{
    const auto file = writePng (16384, 16384, true, "-largest.png");
    readPhoto (state, file, uses[0]);
    file.deleteFile();
}
BENCHMARK (BM_LargestSourcePng)->Iterations (1)->Unit (benchmark::kMillisecond);
