/*
 * Turns a VP8 or VP9 video file into JUCE images, one per call. loadOpened takes over a
 * descriptor, tries the file as IVF, WebM and raw in that order and starts libvpx for the codec
 * found. Each getNextFrame then has readFrame put one compressed frame into frameBytes, decodes
 * it, scales the picture if a size is asked for and converts it in toImage. The WebM parser pushes
 * its data through callbacks, so PausingReader stops it after each frame. At the end of the stream
 * the decoder is flushed until it has no picture left; kill releases everything, before a new load
 * as well as at destruction.
 */
#include "video/VpxDecoder.h"

#include "framework/files/BoundedRead.h"

#include <libyuv.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/webm_parser.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

namespace
{
// Limit in bytes for one compressed frame. recogniseRaw also uses it to judge whether the first
// four bytes of a file can be a frame size.
constexpr uint32_t largestFrame = 256u * 1024u * 1024u;
constexpr double rawFrameMs = 1000.0 / 30.0; // raw streams carry no times: 30 frames a second

// Little-endian whatever the host's byte order. Each byte is widened to unsigned before its shift,
// so a top byte of 0x80 or more does not reach a sign bit.
uint32_t le32 (const uint8_t* p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

uint64_t le64 (const uint8_t* p)
{
    return (uint64_t) le32 (p) | ((uint64_t) le32 (p + 4) << 32);
}

// The largest pictures decoded: 8192 pixels a side, twice the pixels of 3840 x 2160.
bool fitsPicture (unsigned w, unsigned h)
{
    // Both limits count: 8192 x 2025 is exactly the 16588800 pixels allowed, 8192 x 2026 is
    // refused. The product is taken in 64 bits so that large sides cannot wrap around to a small
    // number.
    return w <= 8192 && h <= 8192 && (uint64_t) w * h <= 2ull * 3840 * 2160;
}

vpx_codec_iface_t* interfaceFor (uint32_t code)
{
    // Every code other than vp9Code gets the VP8 decoder, so an IVF header with an unfamiliar code
    // is tried as VP8.
    return code == VpxDecoder::vp9Code ? vpx_codec_vp9_dx() : vpx_codec_vp8_dx();
}
} // namespace

//==============================================================================
// A file reader the decoder can hold back: once a frame is in, the parser's next read "would
// block", so Feed returns with the frame and resumes at the same place on the next call.
class PausingReader : public webm::Reader
{
public:
    explicit PausingReader (FILE* f) : file (f) {}

    webm::Status Read (std::size_t n, std::uint8_t* buffer, std::uint64_t* done) override
    {
        *done = 0;
        // Nothing is consumed while paused, so the parser can repeat the same request later and
        // lose no bytes.
        if (paused)
            return webm::Status (webm::Status::kWouldBlock);
        if (n == 0)
            return webm::Status (webm::Status::kOkCompleted);
        const auto got = std::fread (buffer, 1, n, file);
        *done = got;
        position += got;
        if (got == n)
            return webm::Status (webm::Status::kOkCompleted);
        // A short read is reported as partial and the parser asks again for the rest; the read
        // that then gets nothing reports the end of the file.
        return webm::Status (got > 0 ? webm::Status::kOkPartial : webm::Status::kEndOfFile);
    }

    webm::Status Skip (std::uint64_t n, std::uint64_t* done) override
    {
        *done = 0;
        if (paused)
            return webm::Status (webm::Status::kWouldBlock);
        if (n == 0)
            return webm::Status (webm::Status::kOkCompleted);
        // Never beyond the end of the file.
        const auto here = std::ftell (file);
        // Seeking past the end of a plain file succeeds, so the distance to the end is measured
        // first. With 100 bytes left, a skip of 150 moves 100 and is partial, and the next one
        // reports the end.
        std::fseek (file, 0, SEEK_END);
        const auto end = std::ftell (file);
        const uint64_t left = end > here ? (uint64_t) (end - here) : 0;
        const uint64_t step = std::min (n, left);
        std::fseek (file, here + (long) step, SEEK_SET);
        *done = step;
        position += step;
        if (step == n)
            return webm::Status (webm::Status::kOkCompleted);
        return webm::Status (step > 0 ? webm::Status::kOkPartial : webm::Status::kEndOfFile);
    }

    std::uint64_t Position() const override { return position; }

    FILE* file;
    // Bytes consumed since the reader was made. This equals the offset in the file because
    // recogniseWebm rewinds before creating it.
    std::uint64_t position = 0;
    bool paused = false;
};

// Receives the parser's callbacks and keeps what a frame needs from the levels above it: time
// scale, video track, cluster time and block time. OnFrame fills bytes and sets frameReady; next
// runs the parser until that happens and hands the frame over. The FILE is only borrowed, so it
// must stay open as long as this object is in use.
struct VpxDecoder::WebmReading : webm::Callback
{
    explicit WebmReading (FILE* f, int64_t size) : reader (f), fileSize (size) {}

    // An element that claims more bytes than the file has left is damage: the parser would try to
    // allocate its whole declared size.
    webm::Status OnElementBegin (const webm::ElementMetadata& m, webm::Action* action) override
    {
        // Elements of unknown size pass, since they declare nothing to compare. In a file of 1000
        // bytes, an element at 900 with a 5 byte header and 200 bytes of content would end at 1105
        // and is refused.
        if (m.size != webm::kUnknownElementSize && fileSize > 0
            && m.position + m.header_size + m.size > (std::uint64_t) fileSize)
            return webm::Status (webm::Status::kElementOverflow);
        return webm::Callback::OnElementBegin (m, action);
    }

    webm::Status OnInfo (const webm::ElementMetadata&, const webm::Info& info) override
    {
        timecodeScale = info.timecode_scale.value();
        return webm::Status (webm::Status::kOkCompleted);
    }

    webm::Status OnTrackEntry (const webm::ElementMetadata&, const webm::TrackEntry& t) override
    {
        // The first VP8 or VP9 video track wins, and 0 means none found yet. A video track in
        // another codec leaves it at 0, so a later track can still be chosen.
        if (videoTrack == 0 && t.track_type.value() == webm::TrackType::kVideo)
        {
            const auto& id = t.codec_id.value();
            if (id.rfind ("V_VP8", 0) == 0 || id.rfind ("V_VP9", 0) == 0)
            {
                videoTrack = t.track_number.value();
                // The prefix test above guarantees five characters; the fifth is the 8 or the 9.
                code = id[4] == '8' ? vp8Code : vp9Code;
            }
        }
        return webm::Status (webm::Status::kOkCompleted);
    }

    webm::Status OnClusterBegin (const webm::ElementMetadata&, const webm::Cluster& c, webm::Action* action) override
    {
        // Block times are offsets from their cluster's time, so it is kept for the blocks that
        // follow.
        clusterTime = c.timecode.value();
        *action = webm::Action::kRead;
        return webm::Status (webm::Status::kOkCompleted);
    }

    webm::Status OnSimpleBlockBegin (const webm::ElementMetadata&, const webm::SimpleBlock& b, webm::Action* action) override
    {
        return blockBegins (b.track_number, b.timecode, action);
    }

    webm::Status OnBlockBegin (const webm::ElementMetadata&, const webm::Block& b, webm::Action* action) override
    {
        return blockBegins (b.track_number, b.timecode, action);
    }

    webm::Status blockBegins (uint64_t track, int16_t timecode, webm::Action* action)
    {
        // Blocks of other tracks are skipped, and so are blocks that come before a video track is
        // known.
        inVideoBlock = videoTrack != 0 && track == videoTrack;
        blockTime = timecode;
        *action = inVideoBlock ? webm::Action::kRead : webm::Action::kSkip;
        return webm::Status (webm::Status::kOkCompleted);
    }

    webm::Status OnFrame (const webm::FrameMetadata& m, webm::Reader* r, std::uint64_t* remaining) override
    {
        // One block can hold several frames. While one still waits to be taken, the default
        // handler tries to skip the next, the paused reader answers that it would block, and the
        // parser offers that frame again after next has resumed it.
        if (! inVideoBlock || frameReady)
            return webm::Callback::OnFrame (m, r, remaining);
        // The whole size still remaining means the first call for this frame. Later calls continue
        // a partly read one and must keep the bytes already there.
        if (*remaining == m.size)
        {
            // A frame larger than what is left of the file ends the stream.
            const int64_t left = fileSize - (int64_t) reader.Position();
            if (m.size > largestFrame || (int64_t) m.size > left)
                return webm::Status (webm::Status::kNotEnoughMemory);
            bytes.resize ((size_t) m.size);
        }
        while (*remaining > 0)
        {
            std::uint64_t got = 0;
            // Where the next bytes go: with 400 of 1000 bytes remaining, reading continues at
            // offset 600.
            const auto offset = (size_t) (m.size - *remaining);
            const auto status = r->Read ((size_t) *remaining, bytes.data() + offset, &got);
            *remaining -= got;
            if (! status.ok() && status.code != webm::Status::kOkPartial)
                return status;
            if (got == 0 && ! status.completed_ok())
                return webm::Status (webm::Status::kEndOfFile);
        }
        // The time scale is in nanoseconds per tick. Cluster time 5000 and block time 33 at the
        // default scale of 1000000 make 5033000000 ns, which is 5033 ms.
        const double ns = ((double) clusterTime + (double) blockTime) * (double) timecodeScale;
        timeMs = std::trunc (ns / 1000000.0);
        frameReady = true;
        // Makes the parser's next read block, which brings Feed back to next with just this frame.
        reader.paused = true;
        return webm::Status (webm::Status::kOkCompleted);
    }

    // The next frame of the video track into bytes; false at the end or on an error.
    bool next()
    {
        if (ended)
            return false;
        // recogniseWebm has already run the parser up to the first frame, so the first call takes
        // that one without feeding.
        if (! frameReady)
        {
            reader.paused = false;
            const auto status = parser.Feed (this, &reader);
            // Blocking is the normal stop after a frame. Any other status without a frame is the
            // end or an error, and ended then keeps the parser from being fed again.
            if (! frameReady && status.code != webm::Status::kWouldBlock)
                ended = true;
        }
        if (! frameReady)
            return false;
        frameReady = false;
        return true;
    }

    PausingReader reader;
    webm::WebmParser parser;
    int64_t fileSize;
    uint64_t timecodeScale = 1000000, clusterTime = 0, videoTrack = 0;
    int16_t blockTime = 0;
    uint32_t code = 0;
    bool inVideoBlock = false, frameReady = false, ended = false;
    double timeMs = 0.0;
    std::vector<uint8_t> bytes;
};

//==============================================================================
VpxDecoder::VpxDecoder() = default;

VpxDecoder::~VpxDecoder()
{
    kill();
}

// Writes to stderr and keeps the same text, without its line end, as message. Only the latest text
// is kept, and one longer than 511 bytes is cut.
void VpxDecoder::say (const char* format, ...)
{
    char text[512];
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof (text), format, args);
    va_end (args);
    std::fputs (text, stderr);
    message = juce::String::fromUTF8 (text).trimEnd();
}

int64_t VpxDecoder::bytesLeft() const
{
    const auto here = std::ftell (file);
    // A failed ftell counts as nothing left, so any frame size above 0 is then refused.
    return here < 0 ? 0 : fileSize - (int64_t) here;
}

bool VpxDecoder::loadFile (const juce::String& path)
{
    // A plain file only (a pipe would block the reader), reached inside the public folder.
    PlainFile plain (juce::File::getCurrentWorkingDirectory().getChildFile (path), "video");
    // release passes the descriptor on, and loadOpened closes it on failure. A file that did not
    // open arrives as -1 and fails there.
    return loadOpened (plain.opened() ? plain.release() : -1);
}

// Owns descriptor from the call on: it becomes file, which kill closes, or is closed here if it
// cannot be used. The first kill drops the previous video, so one decoder can load one file after
// another, but a failed load leaves none open.
bool VpxDecoder::loadOpened (int descriptor)
{
    kill();
    framesRead = 0;
    frameAvailable = gotFrame = 0;
    kind = rawStream;
    code = 0;
    frameSize = 0;
    frameTime = 0.0;
    name.clear();

    // fdopen comes last, so whichever check fails, no FILE owns the descriptor yet and it can be
    // closed directly. The lseek is there because a descriptor handed in may already have been
    // read from.
    struct stat st {};
    if (descriptor < 0 || ::fstat (descriptor, &st) != 0 || ! S_ISREG (st.st_mode) || ::lseek (descriptor, 0, SEEK_SET) != 0
        || (file = ::fdopen (descriptor, "rb")) == nullptr)
    {
        if (descriptor >= 0)
            ::close (descriptor);
        return false;
    }
    fileSize = (int64_t) st.st_size;

    // Each test must leave the file where reading continues: IVF after its 32 byte header, WebM
    // where the parser paused, raw at the start, on the first frame's size. The later tests rewind
    // first because the earlier ones have consumed bytes.
    if (recogniseIvf() || recogniseWebm() || recogniseRaw())
        if (startDecoder())
            return true;
    kill();
    return false;
}

bool VpxDecoder::recogniseIvf()
{
    uint8_t header[32];
    if (std::fread (header, 1, 32, file) != 32 || std::memcmp (header, "DKIF", 4) != 0)
        return false;
    // An unexpected version only warns; the header is still read in the known layout.
    if ((header[4] | (header[5] << 8)) != 0)
        say ("Error: Unrecognized IVF version! This file may not decode properly.");
    kind = ivfStream;
    code = le32 (header + 8);
    ivfRate = le32 (header + 16);
    ivfScale = le32 (header + 20);
    return true;
}

bool VpxDecoder::recogniseWebm()
{
    std::rewind (file);
    uint8_t magic[4] {};
    const bool ebml = std::fread (magic, 1, 4, file) == 4 && magic[0] == 0x1A && magic[1] == 0x45 && magic[2] == 0xDF
                      && magic[3] == 0xA3;
    std::rewind (file);
    if (ebml)
    {
        webm = std::make_unique<WebmReading> (file, fileSize);
        // Up to the first frame of the video track, which the first read then takes.
        webm->reader.paused = false;
        const auto status = webm->parser.Feed (webm.get(), &webm->reader);
        // Accepted only if a usable track is known and parsing either reached its first frame or
        // completed. Damage before the first frame makes the file fail here.
        if (webm->videoTrack != 0 && (webm->frameReady || status.code == webm::Status::kOkCompleted))
        {
            kind = webmStream;
            code = webm->code;
            return true;
        }
        webm.reset();
    }
    std::rewind (file);
    return false;
}

bool VpxDecoder::recogniseRaw()
{
    std::rewind (file);
    uint8_t header[32];
    bool found = false;
    // A raw stream has no signature. Its first four bytes must be a plausible size, and the 28
    // bytes after them must look like the start of a frame to one of the decoders; VP8 is asked
    // first.
    if (std::fread (header, 1, 32, file) == 32 && le32 (header) < largestFrame)
        for (const auto candidate : { vp8Code, vp9Code })
        {
            vpx_codec_stream_info_t stream {};
            stream.sz = sizeof (stream);
            if (vpx_codec_peek_stream_info (interfaceFor (candidate), header + 4, 28, &stream) == VPX_CODEC_OK)
            {
                code = candidate;
                found = true;
                break;
            }
        }
    std::rewind (file);
    if (! found)
        say ("Unrecognized input file type.\n");
    kind = rawStream;
    return found;
}

bool VpxDecoder::startDecoder()
{
    auto* iface = interfaceFor (code);
    // codecReady tells kill whether the context needs destroying. After a failed init the context
    // is dropped at once; if a later step fails, the kill in loadOpened destroys it.
    codec = std::make_unique<vpx_codec_ctx_t>();
    vpx_codec_dec_cfg_t cfg {};
    if (vpx_codec_dec_init (codec.get(), iface, &cfg, 0) != VPX_CODEC_OK)
    {
        say ("Failed to initialize decoder: %s\n", vpx_codec_error (codec.get()));
        codec.reset();
        return false;
    }
    codecReady = true;
    if (code == vp9Code && vpx_codec_control (codec.get(), VP9D_SET_ROW_MT, 0) != VPX_CODEC_OK)
    {
        say ("Failed to set decoder in row multi-thread mode: %s\n", vpx_codec_error (codec.get()));
        return false;
    }
    name = vpx_codec_iface_name (iface);
    std::fprintf (stderr, "%s\n", name.toRawUTF8());
    // Set as if a frame had just been read, otherwise the first getNextFrame would take the stream
    // for finished.
    frameAvailable = 1;
    gotFrame = 0;
    open = true;
    return true;
}

bool VpxDecoder::readSizedFrame (uint32_t size, bool raw)
{
    if (size > largestFrame)
    {
        say ("Warning: Read invalid frame size (%u)\n", size);
        size = 0;
    }
    if (raw && size < 256 * 1024)
        say ("Warning: Warning: Read invalid frame size (%u) - not a raw file?\n", size);
    // A size beyond the end of the file cannot be read: the stream ends there, with nothing
    // allocated for it.
    if ((int64_t) size > bytesLeft())
    {
        say ("Warning: Failed to read full frame\n");
        // From the end, the next header read finds nothing, so frame data is not mistaken for a
        // header.
        std::fseek (file, 0, SEEK_END);
        return false;
    }
    // Twice the size is reserved, so after a frame of 100000 bytes the following ones up to 200000
    // need no new memory. The buffer is therefore often longer than the frame: frameSize, not its
    // size, tells how much is valid.
    if (size > 0 && frameBytes.size() < (size_t) size)
        frameBytes.resize ((size_t) size * 2);
    if (std::fread (frameBytes.data(), 1, size, file) != size)
    {
        say ("Warning: Failed to read full frame\n");
        return false;
    }
    frameSize = size;
    return true;
}

bool VpxDecoder::readFrame()
{
    switch (kind)
    {
        case webmStream:
            if (! webm->next())
                return false;
            // Swapping hands the frame over without copying and gives the old buffer back to the
            // parser side for the next one.
            frameBytes.swap (webm->bytes);
            frameSize = frameBytes.size();
            frameTime = webm->timeMs;
            return true;
        case ivfStream:
        {
            uint8_t header[12];
            const auto got = std::fread (header, 1, 12, file);
            if (got != 12)
            {
                // Nothing read at the end of the file is the normal end and stays silent; a header
                // cut short is reported.
                if (got != 0 || ! std::feof (file))
                    say ("Warning: Failed to read frame size\n");
                return false;
            }
            // Times in the header's time base; a header without one counts 30 ticks a second.
            const double tick = ivfRate != 0 && ivfScale != 0 ? 1000.0 * ivfScale / ivfRate : rawFrameMs;
            // With rate 30000 and scale 1001 a tick lasts about 33.37 ms, so a time of 30 gives
            // 1001 ms.
            frameTime = (double) le64 (header + 4) * tick;
            return readSizedFrame (le32 (header), false);
        }
        case rawStream:
        default:
        {
            uint8_t header[4];
            const auto got = std::fread (header, 1, 4, file);
            if (got != 4)
            {
                if (got != 0 || ! std::feof (file))
                    say ("Warning: Failed to read RAW frame size\n");
                return false;
            }
            // framesRead rises only after this read, so the first frame is at 0 ms and the fourth
            // at 100 ms.
            frameTime = framesRead * rawFrameMs;
            return readSizedFrame (le32 (header), true);
        }
    }
}

// An empty image does not mean the end: it also comes back for a frame that was refused, failed to
// decode, was corrupt or produced no picture. Callers must go by finished. frameTimeMs is set only
// when a frame was read and keeps its value while the decoder is flushed.
juce::Image VpxDecoder::getNextFrame (int width, int height, bool lumaToAlpha, uint32_t shade, double& frameTimeMs,
                                      bool& finished)
{
    if (! open || (frameAvailable == 0 && gotFrame == 0))
    {
        finished = true;
        return {};
    }
    // Stays 0 unless readFrame succeeds. At the end of the file the decoder is called without data
    // instead, which makes it give out pictures it still holds.
    frameAvailable = 0;
    if (readFrame())
    {
        frameAvailable = 1;
        frameTimeMs = frameTime;
        ++framesRead;
        // A key frame declaring a picture larger than any video shown here would make libvpx
        // take hundreds of megabytes: refused like a frame that does not decode.
        vpx_codec_stream_info_t info {};
        info.sz = sizeof (info);
        if (vpx_codec_peek_stream_info (interfaceFor (code), frameBytes.data(), (unsigned int) frameSize, &info) == VPX_CODEC_OK
            && info.is_kf != 0 && ! fitsPicture (info.w, info.h))
        {
            say ("Warning: Failed to decode frame %d: a picture of %u x %u is too large\n", framesRead, info.w, info.h);
            finished = false;
            return {};
        }
        if (vpx_codec_decode (codec.get(), frameBytes.data(), (unsigned int) frameSize, nullptr, 0) != VPX_CODEC_OK)
        {
            say ("Warning: Failed to decode frame %d: %s\n", framesRead, vpx_codec_error (codec.get()));
            if (const char* detail = vpx_codec_error_detail (codec.get()))
                say ("Warning: Additional information: %s\n", detail);
            // frameAvailable is still 1 here, so the next call goes on with the following frame.
            finished = false;
            return {};
        }
    }
    else if (vpx_codec_decode (codec.get(), nullptr, 0, nullptr, 0) != VPX_CODEC_OK)
    {
        say ("Warning: Failed to flush decoder: %s\n", vpx_codec_error (codec.get()));
        finished = false;
        return {};
    }

    gotFrame = 0;
    vpx_codec_iter_t iter = nullptr;
    // The picture belongs to the decoder and holds only until the next decode; toImage copies its
    // pixels out before this call returns.
    vpx_image_t* picture = vpx_codec_get_frame (codec.get(), &iter);
    if (picture != nullptr)
        gotFrame = 1;
    int corrupt = 0;
    if (vpx_codec_control (codec.get(), VP8D_GET_FRAME_CORRUPTED, &corrupt) != VPX_CODEC_OK)
    {
        say ("Warning: Failed VP8_GET_FRAME_CORRUPTED: %s\n", vpx_codec_error (codec.get()));
        finished = false;
        return {};
    }
    // Decided before the empty returns below, so a frame without a visible picture does not end
    // the video.
    finished = frameAvailable == 0 && gotFrame == 0;
    if (picture == nullptr || corrupt != 0)
        return {};

    if ((picture->fmt & VPX_IMG_FMT_HIGHBITDEPTH) != 0)
    {
        say ("Warning: Frames of more than 8 bits are not supported\n");
        return {};
    }
    // A width or height of 0 or less asks for the video's own size. scaledImage is kept between
    // calls and replaced only when the size or pixel format changes.
    if (width > 0 && height > 0 && ((int) picture->d_w != width || (int) picture->d_h != height))
    {
        if (scaledImage != nullptr
            && ((int) scaledImage->d_w != width || (int) scaledImage->d_h != height || scaledImage->fmt != picture->fmt))
        {
            vpx_img_free (scaledImage);
            scaledImage = nullptr;
        }
        if (scaledImage == nullptr)
            scaledImage = vpx_img_alloc (nullptr, picture->fmt, (unsigned) width, (unsigned) height, 16);
        if (scaledImage == nullptr)
            return {};
        for (int plane = 0; plane < 3; ++plane)
        {
            // Chroma planes may be smaller by these shifts, and odd sizes round up: a picture 641
            // wide with a shift of 1 has 321 chroma samples a row.
            const int xs = plane == 0 ? 0 : (int) picture->x_chroma_shift, ys = plane == 0 ? 0 : (int) picture->y_chroma_shift;
            libyuv::ScalePlane (picture->planes[plane], picture->stride[plane], ((int) picture->d_w + xs) >> xs,
                                ((int) picture->d_h + ys) >> ys, scaledImage->planes[plane], scaledImage->stride[plane],
                                (width + xs) >> xs, (height + ys) >> ys, libyuv::kFilterBox);
        }
        // From here on luma and size both come from the scaled picture, so the alpha copied in
        // toImage matches the colours.
        picture = scaledImage;
    }
    return toImage (picture, lumaToAlpha, shade);
}

juce::Image VpxDecoder::toImage (vpx_image* p, bool lumaToAlpha, uint32_t shade)
{
    const int w = (int) p->d_w, h = (int) p->d_h;
    using Convert = int (*) (const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int);
    Convert convert = nullptr;
    switch (p->fmt)
    {
        case VPX_IMG_FMT_I420: convert = libyuv::I420ToARGB; break;
        case VPX_IMG_FMT_I422: convert = libyuv::I422ToARGB; break;
        case VPX_IMG_FMT_I444: convert = libyuv::I444ToARGB; break;
        default: break;
    }
    if (convert == nullptr || w <= 0 || h <= 0)
    {
        say ("Warning: Unsupported frame format (%d)\n", (int) p->fmt);
        return {};
    }
    // The software type keeps the pixels in ordinary memory, where libyuv can write them. They
    // start uncleared because the conversion fills the whole picture.
    juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    convert (p->planes[0], p->stride[0], p->planes[1], p->stride[1], p->planes[2], p->stride[2], pixels.data,
             pixels.lineStride, w, h);
    // Both 0 and opaque white mean no shading. The shade multiplies each channel, so 0xff808080
    // roughly halves the colours.
    const bool shaded = shade != 0 && shade != 0xffffffffu;
    if (shaded)
        libyuv::ARGBShade (pixels.data, pixels.lineStride, pixels.data, pixels.lineStride, w, h, shade);
    // Must follow the shading: it replaces the alpha with the picture's brightness, so the shade's
    // own alpha has no effect in this mode.
    if (lumaToAlpha)
        libyuv::ARGBCopyYToAlpha (p->planes[0], p->stride[0], pixels.data, pixels.lineStride, w, h);
    // JUCE draws premultiplied pixels: colour never above alpha.
    if (lumaToAlpha || (shaded && (shade >> 24) != 0xff))
        libyuv::ARGBAttenuate (pixels.data, pixels.lineStride, pixels.data, pixels.lineStride, w, h);
    return image;
}

// Each resource is tested and cleared as it is released, so a second call finds nothing to do.
// With open false, getNextFrame only reports that the video is finished.
void VpxDecoder::kill()
{
    if (codec != nullptr)
    {
        if (codecReady && vpx_codec_destroy (codec.get()) != VPX_CODEC_OK)
            say ("Failed to destroy decoder: %s\n", vpx_codec_error (codec.get()));
        codec.reset();
        codecReady = false;
    }
    // Goes before the file is closed, since its reader holds the same FILE.
    webm.reset();
    if (scaledImage != nullptr)
    {
        vpx_img_free (scaledImage);
        scaledImage = nullptr;
    }
    frameBytes = {};
    frameSize = 0;
    if (file != nullptr)
    {
        std::fclose (file);
        file = nullptr;
    }
    open = false;
}
