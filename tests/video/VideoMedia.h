#pragma once

// Videos the tests make themselves: libvpx encodes frames of one colour each, which small writers
// put into IVF, raw and WebM files.
#include <juce_graphics/juce_graphics.h>

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <cstdint>
#include <string>
#include <vector>

struct EncodedFrame
{
    std::vector<uint8_t> bytes;
    int64_t pts = 0;
    bool key = false;
};

struct EncodedVideo
{
    bool vp9 = false;
    int width = 0, height = 0;
    int fps = 10; // frame k is due at k / fps seconds
    std::vector<EncodedFrame> frames;
};

// A distinct colour for every frame index.
inline juce::Colour frameColour (int k)
{
    static const juce::uint32 colours[] = { 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xffff00ff,
                                            0xff00ffff, 0xffffffff, 0xff808080, 0xffff8000, 0xff8000ff };
    return juce::Colour (colours[(size_t) k % 10]);
}

// count frames of width x height, frame k all frameColour (k) (or the given colour), every one a
// key frame, at fps frames a second. VP9 also takes 4:2:2 and 4:4:4 (profile 1) and 10-bit 4:2:0
// (profile 2).
inline EncodedVideo encodeVideo (bool vp9, int width, int height, int count, int fps = 10,
                                 juce::Colour only = juce::Colours::transparentBlack,
                                 vpx_img_fmt_t format = VPX_IMG_FMT_I420)
{
    const bool deep = (format & VPX_IMG_FMT_HIGHBITDEPTH) != 0;
    EncodedVideo video;
    video.vp9 = vp9;
    video.width = width;
    video.height = height;
    video.fps = fps;
    auto* iface = vp9 ? vpx_codec_vp9_cx() : vpx_codec_vp8_cx();
    vpx_codec_enc_cfg_t cfg {};
    vpx_codec_enc_config_default (iface, &cfg, 0);
    cfg.g_w = (unsigned) width;
    cfg.g_h = (unsigned) height;
    cfg.g_timebase.num = 1;
    cfg.g_timebase.den = fps;
    cfg.g_lag_in_frames = 0;
    cfg.g_threads = 1;
    cfg.rc_end_usage = VPX_Q;
    cfg.rc_target_bitrate = 2000;
    if (deep)
    {
        cfg.g_profile = 2;
        cfg.g_bit_depth = VPX_BITS_10;
        cfg.g_input_bit_depth = 10;
    }
    else if (format != VPX_IMG_FMT_I420)
        cfg.g_profile = 1;
    vpx_codec_ctx_t codec {};
    if (vpx_codec_enc_init (&codec, iface, &cfg, deep ? VPX_CODEC_USE_HIGHBITDEPTH : 0) != VPX_CODEC_OK)
        return video;
    vpx_codec_control (&codec, VP8E_SET_CPUUSED, 8);
    vpx_codec_control (&codec, VP8E_SET_CQ_LEVEL, 10);
    vpx_image_t* image = vpx_img_alloc (nullptr, format, (unsigned) width, (unsigned) height, 16);
    // Fills a plane of w x h samples (two bytes each, shifted to 10 bits, when deep).
    auto fill = [deep] (uint8_t* plane, int stride, int w, int h, uint8_t value) {
        for (int row = 0; row < h; ++row)
            if (deep)
                std::fill_n (reinterpret_cast<uint16_t*> (plane + row * stride), w, (uint16_t) (value << 2));
            else
                std::fill_n (plane + row * stride, w, value);
    };
    auto collect = [&] {
        vpx_codec_iter_t iter = nullptr;
        while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data (&codec, &iter))
            if (pkt->kind == VPX_CODEC_CX_FRAME_PKT)
            {
                const auto* data = static_cast<const uint8_t*> (pkt->data.frame.buf);
                video.frames.push_back ({ std::vector<uint8_t> (data, data + pkt->data.frame.sz), pkt->data.frame.pts,
                                          (pkt->data.frame.flags & VPX_FRAME_IS_KEY) != 0 });
            }
    };
    for (int k = 0; k < count; ++k)
    {
        const auto c = only.isTransparent() ? frameColour (k) : only;
        const float r = c.getRed(), g = c.getGreen(), b = c.getBlue();
        const auto y = (uint8_t) juce::jlimit (0.0f, 255.0f, 16.0f + 0.257f * r + 0.504f * g + 0.098f * b + 0.5f);
        const auto u = (uint8_t) juce::jlimit (0.0f, 255.0f, 128.0f - 0.148f * r - 0.291f * g + 0.439f * b + 0.5f);
        const auto v = (uint8_t) juce::jlimit (0.0f, 255.0f, 128.0f + 0.439f * r - 0.368f * g - 0.071f * b + 0.5f);
        const int cw = (width + (int) image->x_chroma_shift) >> image->x_chroma_shift;
        const int ch = (height + (int) image->y_chroma_shift) >> image->y_chroma_shift;
        fill (image->planes[0], image->stride[0], width, height, y);
        fill (image->planes[1], image->stride[1], cw, ch, u);
        fill (image->planes[2], image->stride[2], cw, ch, v);
        vpx_codec_encode (&codec, image, k, 1, VPX_EFLAG_FORCE_KF, VPX_DL_REALTIME);
        collect();
    }
    vpx_codec_encode (&codec, nullptr, -1, 1, 0, VPX_DL_REALTIME);
    collect();
    vpx_img_free (image);
    vpx_codec_destroy (&codec);
    return video;
}

inline void putLe (std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((uint8_t) (v >> (8 * i)));
}

// An IVF file: 32-byte header (version, four-character code, time base 1 / fps), then each frame
// after its 12-byte header of size and time stamp.
inline std::vector<uint8_t> ivfFile (const EncodedVideo& v, int version = 0, const char* fourcc = nullptr)
{
    std::vector<uint8_t> out { 'D', 'K', 'I', 'F' };
    putLe (out, (uint64_t) version, 2);
    putLe (out, 32, 2);
    const std::string code = fourcc != nullptr ? fourcc : (v.vp9 ? "VP90" : "VP80");
    out.insert (out.end(), code.begin(), code.begin() + 4);
    putLe (out, (uint64_t) v.width, 2);
    putLe (out, (uint64_t) v.height, 2);
    putLe (out, (uint64_t) v.fps, 4); // rate
    putLe (out, 1, 4);                // scale
    putLe (out, v.frames.size(), 4);
    putLe (out, 0, 4);
    for (const auto& f : v.frames)
    {
        putLe (out, f.bytes.size(), 4);
        putLe (out, (uint64_t) f.pts, 8);
        out.insert (out.end(), f.bytes.begin(), f.bytes.end());
    }
    return out;
}

// A raw stream: each frame after its 4-byte size.
inline std::vector<uint8_t> rawFile (const EncodedVideo& v)
{
    std::vector<uint8_t> out;
    for (const auto& f : v.frames)
    {
        putLe (out, f.bytes.size(), 4);
        out.insert (out.end(), f.bytes.begin(), f.bytes.end());
    }
    return out;
}

// The least WebM file: EBML header, then a Segment of Info (timecode scale 1 ms), Tracks (one video
// track, number 1) and one Cluster per frame with one SimpleBlock. Element sizes take 8 bytes.
struct WebmWriter
{
    static std::vector<uint8_t> element (uint32_t id, const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> out;
        for (int shift = 24; shift >= 0; shift -= 8)
            if ((id >> shift) != 0)
                out.push_back ((uint8_t) (id >> shift));
        out.push_back (0x01);
        for (int shift = 48; shift >= 0; shift -= 8)
            out.push_back ((uint8_t) ((uint64_t) payload.size() >> shift));
        out.insert (out.end(), payload.begin(), payload.end());
        return out;
    }
    static std::vector<uint8_t> uint (uint32_t id, uint64_t v)
    {
        std::vector<uint8_t> bytes;
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back ((uint8_t) (v >> shift));
        return element (id, bytes);
    }
    static std::vector<uint8_t> text (uint32_t id, const std::string& s)
    {
        return element (id, std::vector<uint8_t> (s.begin(), s.end()));
    }
    static std::vector<uint8_t> join (std::initializer_list<std::vector<uint8_t>> parts)
    {
        std::vector<uint8_t> out;
        for (const auto& p : parts)
            out.insert (out.end(), p.begin(), p.end());
        return out;
    }
};

inline std::vector<uint8_t> webmFile (const EncodedVideo& v, const std::string& codecId = {})
{
    using W = WebmWriter;
    const auto header = W::element (0x1A45DFA3, W::join ({ W::text (0x4282, "webm"), W::uint (0x4287, 2), W::uint (0x4285, 2) }));
    const auto info = W::element (0x1549A966, W::uint (0x2AD7B1, 1000000));
    const auto track = W::element (0xAE, W::join ({ W::uint (0xD7, 1), W::uint (0x73C5, 1), W::uint (0x83, 1),
                                                    W::text (0x86, codecId.empty() ? (v.vp9 ? "V_VP9" : "V_VP8") : codecId),
                                                    W::element (0xE0, W::join ({ W::uint (0xB0, (uint64_t) v.width),
                                                                                 W::uint (0xBA, (uint64_t) v.height) })) }));
    std::vector<uint8_t> segment = W::join ({ info, W::element (0x1654AE6B, track) });
    for (const auto& f : v.frames)
    {
        const auto ms = (uint64_t) (f.pts * 1000 / v.fps);
        std::vector<uint8_t> block { 0x81, 0x00, 0x00, (uint8_t) (f.key ? 0x80 : 0x00) };
        block.insert (block.end(), f.bytes.begin(), f.bytes.end());
        const auto cluster = W::element (0x1F43B675, W::join ({ W::uint (0xE7, ms), W::element (0xA3, block) }));
        segment.insert (segment.end(), cluster.begin(), cluster.end());
    }
    return W::join ({ header, W::element (0x18538067, segment) });
}

inline bool writeBytes (const juce::File& f, const std::vector<uint8_t>& bytes)
{
    return f.replaceWithData (bytes.data(), bytes.size());
}
