#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

struct vpx_codec_ctx;
struct vpx_image;

// Reads one VP8 or VP9 video (WebM, IVF, or a raw stream of frames each after its 4-byte size) and
// hands out its pictures one per call as ARGB images, optionally scaled, shaded by a colour and
// keyed by their own luma (premultiplied, as JUCE images are). Failures are printed to standard
// error; the last printed text stays readable. One thread at a time uses a decoder.
class VpxDecoder
{
public:
    enum StreamKind { rawStream = 0, ivfStream = 1, webmStream = 3 };
    static constexpr uint32_t vp8Code = 0x30385056, vp9Code = 0x30395056; // "VP80", "VP90"

    VpxDecoder();
    virtual ~VpxDecoder();
    VpxDecoder (const VpxDecoder&) = delete;
    VpxDecoder& operator= (const VpxDecoder&) = delete;

    // Closes what was open, opens the file (a regular file only) and prepares its first frame;
    // false, closed, when it cannot be opened or holds no supported video.
    bool loadFile (const juce::String& path);
    // The same for a file already opened: the decoder takes the descriptor (closing it at the end
    // or on failure) and reads it from its start.
    bool loadOpened (int descriptor);
    // The next picture, scaled to width x height (0 x 0: the video's own size), shaded by an ARGB
    // colour (0 and 0xffffffff: none) and with its luma as alpha when asked. Null when this call
    // gave no picture; finished then says whether the stream has ended. frameTimeMs is the
    // picture's presentation time.
    juce::Image getNextFrame (int width, int height, bool lumaToAlpha, uint32_t shade, double& frameTimeMs,
                              bool& finished);
    // Closes the stream; nothing when none is open.
    void kill();

    bool isOpen() const { return open; }
    StreamKind streamKind() const { return kind; }
    uint32_t fourcc() const { return code; }
    // The decoder's name once open ("WebM Project VP8 Decoder ...").
    juce::String decoderName() const { return name; }
    // The last failure or warning printed.
    juce::String lastMessage() const { return message; }

    struct WebmReading; // the WebM parser and its position

private:
    bool recogniseIvf();
    bool recogniseWebm();
    bool recogniseRaw();
    bool startDecoder();
    // The next compressed frame into frameBytes; false when there is none.
    bool readFrame();
    bool readSizedFrame (uint32_t size, bool raw);
    juce::Image toImage (vpx_image* picture, bool lumaToAlpha, uint32_t shade);
    void say (const char* format, ...);
    int64_t bytesLeft() const;

    bool open = false;
    FILE* file = nullptr;
    int64_t fileSize = 0;
    std::unique_ptr<vpx_codec_ctx> codec;
    bool codecReady = false;
    vpx_image* scaledImage = nullptr;
    int frameAvailable = 0, gotFrame = 0;
    int framesRead = 0;
    StreamKind kind = rawStream;
    uint32_t code = 0;
    juce::String name, message;
    std::vector<uint8_t> frameBytes;
    size_t frameSize = 0;
    double frameTime = 0.0;
    uint32_t ivfRate = 0, ivfScale = 0; // the IVF header's time base: a tick lasts scale / rate s
    std::unique_ptr<WebmReading> webm;
};
