#pragma once

// Builds WAVE and AIFF files byte by byte, for headers no writer makes (damaged, unusual chunk
// orders) and exact sample points, and reads them back through the sample file reader.

#include "modules/sampler/AudioFileHandle.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct Bytes
{
    std::vector<uint8_t> b;

    Bytes& id (const char* four) { b.insert (b.end(), four, four + 4); return *this; }
    Bytes& le16 (uint32_t v) { return raw ({ (uint8_t) v, (uint8_t) (v >> 8) }); }
    Bytes& le32 (uint32_t v) { return raw ({ (uint8_t) v, (uint8_t) (v >> 8), (uint8_t) (v >> 16), (uint8_t) (v >> 24) }); }
    Bytes& be16 (uint32_t v) { return raw ({ (uint8_t) (v >> 8), (uint8_t) v }); }
    Bytes& be32 (uint32_t v) { return raw ({ (uint8_t) (v >> 24), (uint8_t) (v >> 16), (uint8_t) (v >> 8), (uint8_t) v }); }
    Bytes& raw (std::initializer_list<uint8_t> bytes) { b.insert (b.end(), bytes); return *this; }
    Bytes& raw (const std::vector<uint8_t>& bytes) { b.insert (b.end(), bytes.begin(), bytes.end()); return *this; }
    Bytes& add (const Bytes& other) { return raw (other.b); }
    // A chunk: id, little- or big-endian size, body.
    Bytes& chunkLE (const char* four, const Bytes& body) { return id (four).le32 ((uint32_t) body.b.size()).add (body); }
    Bytes& chunkBE (const char* four, const Bytes& body) { return id (four).be32 ((uint32_t) body.b.size()).add (body); }
    size_t size() const { return b.size(); }
};

struct WaveSpec
{
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    int blockAlign = -1;          // -1: channels × container bytes
    std::vector<uint8_t> data;
    Bytes before;                 // chunks between the format and data chunks
    int64_t dataSize = -1;        // -1: the data's size
    uint16_t subFormat = 0;       // non-zero: an extensible format chunk with this sub-format
};

inline Bytes waveFile (const WaveSpec& s)
{
    const int container = (s.bits + 7) / 8;
    const uint16_t align = (uint16_t) (s.blockAlign >= 0 ? s.blockAlign : s.channels * container);
    Bytes fmt;
    fmt.le16 (s.subFormat != 0 ? 0xFFFE : s.tag).le16 (s.channels).le32 (s.rate).le32 (s.rate * align).le16 (align).le16 (s.bits);
    if (s.subFormat != 0)
        fmt.le16 (22).le16 (s.bits).le32 (0).le16 (s.subFormat).raw ({ 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 });
    Bytes body;
    body.id ("WAVE").chunkLE ("fmt ", fmt).add (s.before);
    body.id ("data").le32 ((uint32_t) (s.dataSize >= 0 ? s.dataSize : (int64_t) s.data.size())).raw (s.data);
    return Bytes().id ("RIFF").le32 ((uint32_t) body.size()).add (body);
}

// 44100 Hz as an 80-bit extended value.
inline std::vector<uint8_t> extended44100() { return { 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 }; }
// 48000 Hz.
inline std::vector<uint8_t> extended48000() { return { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 }; }

struct AiffSpec
{
    uint16_t channels = 2;
    int64_t frames = -1;          // -1: from the data
    uint16_t bits = 16;
    std::vector<uint8_t> rate = extended44100();
    std::vector<uint8_t> data;
    const char* compression = nullptr;   // set: an AIFC file with this compression type
    Bytes beforeComm;
    Bytes afterComm;
};

inline Bytes aiffFile (const AiffSpec& s)
{
    const int64_t frameBytes = (int64_t) s.channels * ((s.bits + 7) / 8);
    const uint32_t frames = (uint32_t) (s.frames >= 0 ? s.frames : (frameBytes > 0 ? (int64_t) s.data.size() / frameBytes : 0));
    Bytes comm;
    comm.be16 (s.channels).be32 (frames).be16 (s.bits).raw (s.rate);
    if (s.compression != nullptr)
        comm.id (s.compression).raw ({ 0, 0 });   // an empty name, padded
    Bytes body;
    body.id (s.compression != nullptr ? "AIFC" : "AIFF").add (s.beforeComm).chunkBE ("COMM", comm).add (s.afterComm);
    body.id ("SSND").be32 ((uint32_t) s.data.size() + 8).be32 (0).be32 (0).raw (s.data);
    return Bytes().id ("FORM").be32 ((uint32_t) body.size()).add (body);
}

// The outcome of reading bytes named name.
struct Decoded
{
    bool accepted = false;
    bool wave = false;
    bool aiff = false;
    AudioFileInformation info;
    std::vector<float> left, right;
    std::vector<CuePoint> cues;
};

inline Decoded decodeBytes (const std::string& name, const Bytes& bytes)
{
    Decoded out;
    auto* wrapper = HarnwickFileWrapper::inMemoryCopy (name, bytes.b.data(), bytes.b.size());
    {
        AudioFileHandle handle;
        out.accepted = handle.setFile (wrapper);
        out.wave = handle.isWave;
        out.aiff = handle.isAiff;
        if (out.accepted)
        {
            handle.decodeSampleData (out.left, out.right);
            out.info = *handle.info;
            out.cues = handle.wave->cue.points;
        }
    }
    QObject::release (wrapper);
    return out;
}
