#include "support/PresetFakes.h"
#include "tests/video/VideoMedia.h"
#include "video/VpxDecoder.h"

#include <gtest/gtest.h>

namespace
{
struct Decoded
{
    std::vector<juce::Image> images;
    std::vector<double> times;
    int calls = 0;
};

// Every picture of the file, calling until the decoder says it has finished.
Decoded decodeAll (VpxDecoder& d, int w = 0, int h = 0, bool key = false, uint32_t shade = 0xffffffff)
{
    Decoded out;
    for (bool finished = false; ! finished && out.calls < 100; ++out.calls)
    {
        double t = -1.0;
        auto image = d.getNextFrame (w, h, key, shade, t, finished);
        if (image.isValid())
        {
            out.images.push_back (image);
            out.times.push_back (t);
        }
    }
    return out;
}

void expectColour (const juce::Image& image, juce::Colour c, int tolerance, const std::string& what)
{
    for (auto [x, y] : { std::pair { image.getWidth() / 2, image.getHeight() / 2 }, std::pair { 3, 3 } })
    {
        const auto p = image.getPixelAt (x, y);
        EXPECT_NEAR (p.getRed(), c.getRed(), tolerance) << what;
        EXPECT_NEAR (p.getGreen(), c.getGreen(), tolerance) << what;
        EXPECT_NEAR (p.getBlue(), c.getBlue(), tolerance) << what;
    }
}

struct MediaFolder
{
    juce::File write (const juce::String& name, const std::vector<uint8_t>& bytes) const
    {
        const auto f = temp.dir.getChildFile (name);
        writeBytes (f, bytes);
        return f;
    }
    TempFolder temp;
};
} // namespace

TEST (VpxDecoder, ContainersCodecsAndTimes)
{
    MediaFolder media;
    const auto vp8 = encodeVideo (false, 64, 48, 10);
    const auto vp9 = encodeVideo (true, 64, 48, 10);
    ASSERT_EQ (vp8.frames.size(), 10u);
    ASSERT_EQ (vp9.frames.size(), 10u);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        VpxDecoder::StreamKind kind;
        uint32_t code;
        bool timed; // false: raw, 30 frames a second
        const char* message;
    };
    const Case cases[] = {
        { "VP8 WebM", webmFile (vp8), VpxDecoder::webmStream, VpxDecoder::vp8Code, true, "" },
        { "VP9 WebM", webmFile (vp9), VpxDecoder::webmStream, VpxDecoder::vp9Code, true, "" },
        { "VP9 IVF", ivfFile (vp9), VpxDecoder::ivfStream, VpxDecoder::vp9Code, true, "" },
        { "IVF version 1", ivfFile (vp8, 1), VpxDecoder::ivfStream, VpxDecoder::vp8Code, true,
          "Error: Unrecognized IVF version! This file may not decode properly." },
        { "IVF of another code", ivfFile (vp8, 0, "XXXX"), VpxDecoder::ivfStream, 0x58585858, true, "" },
        { "raw VP8", rawFile (vp8), VpxDecoder::rawStream, VpxDecoder::vp8Code, false, "" },
        { "raw VP9", rawFile (vp9), VpxDecoder::rawStream, VpxDecoder::vp9Code, false, "" },
    };
    for (const auto& c : cases)
    {
        VpxDecoder d;
        ASSERT_TRUE (d.loadFile (media.write ("v.bin", c.bytes).getFullPathName())) << c.what;
        EXPECT_EQ (d.streamKind(), c.kind) << c.what;
        EXPECT_EQ (d.fourcc(), c.code) << c.what;
        EXPECT_TRUE (d.decoderName().contains (c.code == VpxDecoder::vp9Code ? "VP9" : "VP8")) << c.what;
        if (*c.message != 0)
            EXPECT_EQ (d.lastMessage(), c.message) << c.what;
        const auto all = decodeAll (d);
        ASSERT_EQ (all.images.size(), 10u) << c.what;
        for (size_t k = 0; k < 10; ++k)
        {
            EXPECT_NEAR (all.times[k], c.timed ? 100.0 * (double) k : 1000.0 * (double) k / 30.0, 0.5) << c.what << " " << k;
            EXPECT_EQ (all.images[k].getWidth(), 64);
            expectColour (all.images[k], frameColour ((int) k), 12, std::string (c.what) + " frame " + std::to_string (k));
        }
        // Then null pictures, finished, however often asked.
        double t = 0;
        bool finished = false;
        EXPECT_FALSE (d.getNextFrame (0, 0, false, 0, t, finished).isValid());
        EXPECT_TRUE (finished);
    }
}

TEST (VpxDecoder, FilesItCannotPlay)
{
    MediaFolder media;
    VpxDecoder d;
    const auto text = media.write ("notes.txt", { 'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', ' ', 'o', 'f', ' ', 'm', 'o', 'r',
                                                  'e', ' ', 't', 'h', 'a', 'n', ' ', 't', 'h', 'i', 'r', 't', 'y', '-', 't', 'w', 'o', '!' });
    EXPECT_FALSE (d.loadFile (text.getFullPathName()));
    EXPECT_EQ (d.lastMessage(), "Unrecognized input file type.");
    EXPECT_FALSE (d.isOpen());
    EXPECT_FALSE (d.loadFile (media.temp.dir.getFullPathName())); // a folder
    EXPECT_FALSE (d.loadFile (media.temp.dir.getChildFile ("missing.webm").getFullPathName()));
    const auto audio = encodeVideo (false, 32, 32, 2);
    EXPECT_FALSE (d.loadFile (media.write ("a.webm", webmFile (audio, "A_OPUS")).getFullPathName()));
    d.kill();
    d.kill();

    // A frame header claiming 256 MiB ends the stream with a warning, without taking the memory.
    auto bytes = ivfFile (audio);
    bytes[32] = 0x00, bytes[33] = 0x00, bytes[34] = 0x00, bytes[35] = 0x10;
    ASSERT_TRUE (d.loadFile (media.write ("big.ivf", bytes).getFullPathName()));
    const auto all = decodeAll (d);
    EXPECT_TRUE (all.images.empty());
    EXPECT_LT (all.calls, 5);
    EXPECT_TRUE (d.lastMessage().startsWith ("Warning: ")) << d.lastMessage();
}

TEST (VpxDecoder, ScaleShadeAndKey)
{
    MediaFolder media;
    const auto big = encodeVideo (false, 640, 480, 2, 10, juce::Colour (0xff3366cc));
    VpxDecoder d;
    ASSERT_TRUE (d.loadFile (media.write ("big.webm", webmFile (big)).getFullPathName()));
    auto scaled = decodeAll (d, 320, 240);
    ASSERT_EQ (scaled.images.size(), 2u);
    EXPECT_EQ (scaled.images[0].getBounds(), juce::Rectangle<int> (320, 240));
    expectColour (scaled.images[1], juce::Colour (0xff3366cc), 3, "scaled");

    const auto grey = encodeVideo (true, 64, 48, 1, 10, juce::Colour (0xffc8c8c8));
    ASSERT_TRUE (d.loadFile (media.write ("grey.ivf", ivfFile (grey)).getFullPathName()));
    const auto plain = decodeAll (d).images.at (0).getPixelAt (30, 20);
    ASSERT_TRUE (d.loadFile (media.write ("grey.ivf", ivfFile (grey)).getFullPathName()));
    const auto shaded = decodeAll (d, 0, 0, false, 0xff808080).images.at (0).getPixelAt (30, 20);
    EXPECT_NEAR (shaded.getRed(), plain.getRed() / 2, 2);
    EXPECT_NEAR (shaded.getBlue(), plain.getBlue() / 2, 2);
    EXPECT_EQ (shaded.getAlpha(), 255);

    // The key: black nearly transparent, colour never above alpha.
    const auto black = encodeVideo (false, 64, 48, 1, 10, juce::Colours::black);
    ASSERT_TRUE (d.loadFile (media.write ("black.ivf", ivfFile (black)).getFullPathName()));
    const auto keyed = decodeAll (d, 0, 0, true).images.at (0);
    const auto p = keyed.getPixelAt (30, 20);
    EXPECT_LE (p.getAlpha(), 20);
    ASSERT_TRUE (d.loadFile (media.write ("grey.ivf", ivfFile (grey)).getFullPathName()));
    const auto keyedGrey = decodeAll (d, 0, 0, true, 0x80ff0000).images.at (0);
    const juce::Image::BitmapData raw (keyedGrey, juce::Image::BitmapData::readOnly);
    const auto* px = raw.getPixelPointer (30, 20); // B, G, R, A as stored
    EXPECT_LE (px[2], px[3]);
    EXPECT_LT (px[3], 255);
    EXPECT_GT (px[3], 150);
}

TEST (VpxDecoder, ChromaLayoutsAndDepths)
{
    MediaFolder media;
    for (auto format : { VPX_IMG_FMT_I422, VPX_IMG_FMT_I444 })
    {
        const auto v = encodeVideo (true, 64, 48, 3, 10, {}, format);
        ASSERT_EQ (v.frames.size(), 3u) << format;
        const auto file = media.write ("c.ivf", ivfFile (v));
        for (auto [w, h] : { std::pair { 0, 0 }, std::pair { 32, 20 } })
        {
            VpxDecoder d;
            ASSERT_TRUE (d.loadFile (file.getFullPathName()));
            const auto all = decodeAll (d, w, h);
            ASSERT_EQ (all.images.size(), 3u) << format;
            for (int k = 0; k < 3; ++k)
                expectColour (all.images[(size_t) k], frameColour (k), 12, "format " + std::to_string (format) + " at " + std::to_string (w));
        }
    }
    // Deeper than 8 bits: refused with a text that says so.
    const auto deep = encodeVideo (true, 64, 48, 2, 10, {}, VPX_IMG_FMT_I42016);
    ASSERT_FALSE (deep.frames.empty());
    VpxDecoder d;
    ASSERT_TRUE (d.loadFile (media.write ("deep.ivf", ivfFile (deep)).getFullPathName()));
    EXPECT_TRUE (decodeAll (d).images.empty());
    EXPECT_TRUE (d.lastMessage().contains ("more than 8 bits")) << d.lastMessage();
}
