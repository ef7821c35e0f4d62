#pragma once

// Reading WAVE and AIFF/AIFC sample files from a HarnwickFileWrapper: the reader is chosen by the
// file name, the header is parsed, the wrapper is left at the first sample byte and an
// AudioFileInformation record describes the file. decodeSampleData then turns the sample points
// into two float buffers. Only uncompressed integer and float samples are read: any other WAVE
// format tag or AIFC compression is refused.

#include "framework/graph/DiskImage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A chunk record of the WAVE scan: the 4-byte id as read, its size and where it starts.
class Chunk
{
public:
    virtual ~Chunk() = default;
    // True when the id read is this class's own.
    virtual bool doVerify() = 0;

    std::array<char, 4> id {};
    int64_t size = 0;
    int64_t start = 0;

protected:
    bool idIs (const char* own) const;
};

#define PELLARO_WAVE_CHUNK(ClassName, fourCC)                                                      \
    class ClassName : public Chunk                                                                   \
    {                                                                                                \
    public:                                                                                          \
        bool doVerify() override { return idIs (fourCC); }                                           \
    };
PELLARO_WAVE_CHUNK (MinfChunk, "minf")
PELLARO_WAVE_CHUNK (Elm1Chunk, "elm1")
PELLARO_WAVE_CHUNK (RegnChunk, "regn")
PELLARO_WAVE_CHUNK (OvwfChunk, "ovwf")
PELLARO_WAVE_CHUNK (UmidChunk, "umid")
PELLARO_WAVE_CHUNK (IXMLChunk, "iXML")
PELLARO_WAVE_CHUNK (FakeChunk, "Fake")
PELLARO_WAVE_CHUNK (BextChunk, "bext")
PELLARO_WAVE_CHUNK (PADChunk, "PAD ")
PELLARO_WAVE_CHUNK (ElmoChunk, "elmo")
PELLARO_WAVE_CHUNK (InfoChunk, "INFO")
#undef PELLARO_WAVE_CHUNK

struct CuePoint
{
    std::array<char, 4> pointId {};
    int64_t position = 0;
    std::array<char, 4> chunkId {};
    int64_t chunkStart = 0;
    int64_t blockStart = 0;
    int64_t sampleOffset = 0;
};

// How the sample points of a file are stored.
enum class SampleEncoding
{
    signedBigEndian,      // AIFF, AIFC "NONE" / "twos"
    signedLittleEndian,   // WAVE integers (8-bit: unsigned), AIFC "sowt"
    floatBigEndian,       // AIFC "fl32" / "FL32"
    floatLittleEndian     // WAVE format tag 3
};

class AIFFHeader
{
public:
    virtual ~AIFFHeader();

    // One step of the chunk walk: reads an id and skips the chunk when it is one the walk knows
    // (length then holds the bytes it covers); sets soundDataFound at "SSND". False when nothing
    // was skipped. A chunk reaching past the end of the file is not skipped.
    bool readChunk (int& length, bool& soundDataFound);

    HarnwickFileWrapper* wrapper = nullptr;
    std::array<uint8_t, 12> form {};   // "FORM", size, form type
    std::array<uint8_t, 26> comm {};   // "COMM", size, channels, frames, bits, 80-bit rate
    std::array<uint8_t, 16> ssnd {};   // "SSND", size, offset, block size
    bool soundDataFound = false;
    int32_t runningOffset = 0;
    int64_t fileLength = 0;
    std::array<char, 4> compression { 'N', 'O', 'N', 'E' };
};

struct WAVEHeader
{
    ~WAVEHeader();

    // Scans the words after the format chunk for the data chunk, collecting cue points and skipping
    // the chunks it knows; false when the file ends first.
    bool findDataChunk();

    std::array<uint8_t, 12> riff {};
    std::array<uint8_t, 24> format {};
    int32_t dataPosition = 0;
    uint32_t dataSize = 0;
    uint32_t fileLength = 0;
    bool dataFound = false;
    HarnwickFileWrapper* wrapper = nullptr;

    struct
    {
        std::array<char, 4> id {};
        int64_t size = 0;
        int64_t pointCount = 0;
        std::vector<CuePoint> points;
    } cue;
    struct
    {
        std::array<char, 4> id {};
        int64_t size = 0;
        int64_t start = 0;
    } list;
    MinfChunk minf;
    Elm1Chunk elm1;

    int64_t formatChunkStart = 0;   // where "fmt " was found
    uint16_t subFormat = 0;         // the extensible format's sub-format code

    uint16_t formatTag() const;
    uint16_t channels() const;
    uint32_t sampleRate() const;
    uint16_t blockAlign() const;
    uint16_t bitsPerSample() const;

private:
    bool skipChunkClass (Chunk& chunk);
};

class AudioFileInformation
{
public:
    virtual ~AudioFileInformation() = default;

    std::string name { "empty" };
    std::string second { "empty" };
    int32_t bitsPerSample = 1000;
    int64_t sampleRate = 44100;
    int32_t formatKind = 3;   // 0 WAVE, 2 AIFF
    int64_t dataBytes = 0;
    int64_t channels = 0;
    int64_t frames = 0;
};

// The sample rate of an AIFF file from its 80-bit extended value (the exponent bytes and the first
// four mantissa bytes).
int64_t aiffSampleRate (const uint8_t* extended);

class AudioFileHandle
{
public:
    AudioFileHandle();
    virtual ~AudioFileHandle();

    AudioFileHandle (const AudioFileHandle&) = delete;
    AudioFileHandle& operator= (const AudioFileHandle&) = delete;

    // Takes a reference on file, reads its header and, when the sample data was found, leaves the
    // wrapper open at its first byte and returns true. Refusals leave the wrapper closed and the
    // information record as it was.
    bool setFile (HarnwickFileWrapper* file);
    void addAudioInformationData (std::string fileName);

    // Decodes the sample data from the wrapper's position into left and right (resized to the
    // frames present): mono fills both, stereo is interleaved, beyond two channels only the first
    // reaches the left buffer. Returns the length in frames.
    int64_t decodeSampleData (std::vector<float>& left, std::vector<float>& right);

    AIFFHeader aiff;
    std::unique_ptr<WAVEHeader> wave;
    bool isWave = false;
    bool isAiff = false;
    std::unique_ptr<AudioFileInformation> info;
    HarnwickFileWrapper* wrapper = nullptr;
    int64_t bytesPerSample = 8;
    int64_t channels = 1;
    SampleEncoding encoding = SampleEncoding::signedLittleEndian;
    int32_t bitsPerSample = 0;

private:
    bool readWave();
    bool readAiff();
    bool chooseWaveEncoding();
    int64_t framesPresent() const;
};
