/*
 * Reads WAV and AIFF/AIFC files through a reference-counted wrapper and decodes their samples to
 * float. setFile picks a reader by the file name; the reader walks the header, closes the file,
 * checks what it found, then reopens the file and leaves it at the first sample. decodeSampleData
 * starts at that position, so it has to follow a successful setFile with no other read or seek in
 * between. The handle and its header objects share one wrapper, and with it one file position, but
 * each holds a reference of its own.
 */
#include "modules/sampler/AudioFileHandle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// These four build the value byte by byte, so neither the byte order of the machine nor the
// alignment of b matters: the bytes 44 AC give 0xAC44, or 44100, in le16.
uint16_t le16 (const uint8_t* b) { return (uint16_t) (b[0] | (b[1] << 8)); }
// Each byte is widened to uint32_t before its shift, because as an int a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t le32 (const uint8_t* b) { return (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24); }
uint16_t be16 (const uint8_t* b) { return (uint16_t) ((b[0] << 8) | b[1]); }
uint32_t be32 (const uint8_t* b) { return ((uint32_t) b[0] << 24) | ((uint32_t) b[1] << 16) | ((uint32_t) b[2] << 8) | (uint32_t) b[3]; }

// Compares exactly four bytes and needs no terminator in the file data; id must have at least four
// characters, hence the padding in ids such as "cue ".
bool sameId (const void* bytes, const char* id) { return std::memcmp (bytes, id, 4) == 0; }

// Reads exactly n bytes; false on a short read.
bool readFully (HarnwickFileWrapper& w, void* into, int64_t n) { return w.read (into, n) == n; }

// Puts the file position back where it was, so it can be called in the middle of a header walk. A
// negative end position counts as length 0.
int64_t fileLengthOf (HarnwickFileWrapper& w)
{
    if (w.isMemory())
        return w.length;
    const auto here = w.tell();
    w.seek (0, SEEK_END);
    const auto end = w.tell();
    w.seek (here, SEEK_SET);
    return std::max<int64_t> (0, end);
}

void retainWrapper (HarnwickFileWrapper*& slot, HarnwickFileWrapper* w)
{
    // Retaining before releasing matters when slot already holds w: the other order could drop the
    // last reference and destroy the object about to be kept.
    if (w != nullptr)
        w->retain();
    QObject::release (std::exchange (slot, w));
}

// The format tags told apart here; chooseWaveEncoding refuses any other, so compressed WAV files
// do not get through.
constexpr uint16_t kWavePcm = 1;
constexpr uint16_t kWaveFloat = 3;
constexpr uint16_t kWaveExtensible = 0xFFFE;
} // namespace

bool Chunk::idIs (const char* own) const { return sameId (id.data(), own); }

//==============================================================================
int64_t aiffSampleRate (const uint8_t* x)
{
    // x points at a 10-byte big-endian extended float: sign and exponent in the first two bytes,
    // then the mantissa, of which the top 31 bits are used. For 44100 the bytes are 40 0E AC 44 00
    // 00, the mantissa becomes 0x56220000, and shifting it right by 29 - 14 = 15 gives 0xAC44,
    // which is 44100. Any fraction is cut off.
    const uint8_t e0 = x[0], e1 = x[1];
    if ((e0 & 0x80) != 0)
        return 0;
    // An exponent this low means a value below 2, zero included.
    if (e0 < 0x40)
        return 1;
    if (e0 > 0x40)
        return 67108864;
    // Leaving here for a larger e1 keeps the shift below at 1 or more; from 30 on it would be
    // negative, which is undefined.
    if (e1 > 28)
        return 800000000;
    const uint32_t mantissa = ((uint32_t) x[2] << 23) | ((uint32_t) x[3] << 15) | ((uint32_t) x[4] << 7) | ((uint32_t) x[5] >> 1);
    return (int64_t) (mantissa >> (29 - e1));
}

//==============================================================================
AIFFHeader::~AIFFHeader() { QObject::release (wrapper); }

// Expects the file at a chunk id and has three outcomes: true means the chunk was skipped and
// length holds its size with header; false with found set means SSND was reached; false alone
// means the walk cannot go on. In that last case the position is not restored.
bool AIFFHeader::readChunk (int& length, bool& found)
{
    uint8_t id[4] {};
    if (! readFully (*wrapper, id, 4))
        return false;
    const int64_t chunkStart = wrapper->tell() - 4;

    if (sameId (id, "SSND"))
    {
        // Back onto the id, since readAiff reads the SSND header again from its first byte.
        wrapper->seek (-4, SEEK_CUR);
        found = true;
        return false;
    }

    static constexpr const char* kSized[] = { "APPL", "AUTH", "(c) ", "basc", "cate", "trns", "FLLR", "ANNO", "MARK", "INST", "CHAN", "COMT" };
    int64_t chunkLength = -1;
    if (sameId (id, "minf"))
        chunkLength = 458;
    else if (std::any_of (std::begin (kSized), std::end (kSized), [&] (const char* k) { return sameId (id, k); }))
    {
        uint8_t size[4] {};
        if (! readFully (*wrapper, size, 4))
            return false;
        // The stored size leaves out the id and the size field, hence the 8: a stored 26 means 34
        // bytes from chunkStart. The sum is made in 64 bits so that a size near the 32-bit limit
        // cannot wrap and pass the check below.
        chunkLength = (int64_t) be32 (size) + 8;
    }
    // An unknown id, or a chunk that would take the walk past the end of the file, ends the walk.
    if (chunkLength < 0 || chunkStart + chunkLength > fileLength)
        return false;
    wrapper->seek (chunkStart + chunkLength, SEEK_SET);
    length = (int) chunkLength;
    return true;
}

//==============================================================================
WAVEHeader::~WAVEHeader() { QObject::release (wrapper); }

// format holds the chunk from its id on, so these offsets are 8 higher than within the chunk body:
// the bit depth, at 14 in the body, is read at 22.
uint16_t WAVEHeader::formatTag() const { return le16 (format.data() + 8); }
uint16_t WAVEHeader::channels() const { return le16 (format.data() + 10); }
uint32_t WAVEHeader::sampleRate() const { return le32 (format.data() + 12); }
uint16_t WAVEHeader::blockAlign() const { return le16 (format.data() + 20); }
uint16_t WAVEHeader::bitsPerSample() const { return le16 (format.data() + 22); }

// Called when the scan has just read the four id bytes; it steps back over them and reads the id
// whole. If doVerify returns false, no size is read and the jump uses the size the chunk already
// holds. A chunk at 100 with size 20 ends in a seek to 128.
bool WAVEHeader::skipChunkClass (Chunk& chunk)
{
    wrapper->seek (-4, SEEK_CUR);
    chunk.start = wrapper->tell();
    if (! readFully (*wrapper, chunk.id.data(), 4))
        return false;
    if (chunk.doVerify())
    {
        uint8_t size[4] {};
        if (! readFully (*wrapper, size, 4))
            return false;
        chunk.size = le32 (size);
    }
    return wrapper->seek (chunk.start + chunk.size + 8, SEEK_SET);
}

// Scans on from the current position in two-byte words and remembers the first half of a known id
// until its second half turns up. Known chunks other than cue are jumped over, while unknown ones
// are simply read through word by word. True means the data chunk was found and the file stands at
// its first byte; the end of the file, a short read or a failed jump gives false.
bool WAVEHeader::findDataChunk()
{
    struct Pending
    {
        char first[2];
        char last[2];
        char alsoLast[2];
    };
    // The ids the scan knows, by their first and last two characters ("el" waits for either "m1"
    // or "mo").
    static constexpr Pending kIds[] = {
        { { 'd', 'a' }, { 't', 'a' }, { 0, 0 } },  { { 'c', 'u' }, { 'e', ' ' }, { 0, 0 } },
        { { 'L', 'I' }, { 'S', 'T' }, { 0, 0 } },  { { 'm', 'i' }, { 'n', 'f' }, { 0, 0 } },
        { { 'e', 'l' }, { 'm', '1' }, { 'm', 'o' } }, { { 'r', 'e' }, { 'g', 'n' }, { 0, 0 } },
        { { 'o', 'v' }, { 'w', 'f' }, { 0, 0 } },  { { 'u', 'm' }, { 'i', 'd' }, { 0, 0 } },
        { { 'i', 'X' }, { 'M', 'L' }, { 0, 0 } },  { { 'F', 'a' }, { 'k', 'e' }, { 0, 0 } },
        { { 'b', 'e' }, { 'x', 't' }, { 0, 0 } },  { { 'P', 'A' }, { 'D', ' ' }, { 0, 0 } },
        { { 'I', 'N' }, { 'F', 'O' }, { 0, 0 } },
    };
    const Pending* pending = nullptr;
    const int64_t length = fileLengthOf (*wrapper);
    char word[2];
    while (readFully (*wrapper, word, 2))
    {
        if (pending == nullptr)
        {
            for (const auto& id : kIds)
                if (std::memcmp (word, id.first, 2) == 0)
                    pending = &id;
            continue;
        }
        const bool last = std::memcmp (word, pending->last, 2) == 0;
        // The test for zero is needed because the ids with a single ending hold zeros here, which
        // a pair of zero bytes in the file would match.
        const bool alsoLast = pending->alsoLast[0] != 0 && std::memcmp (word, pending->alsoLast, 2) == 0;
        if (! last && ! alsoLast)
            continue;
        // Copied before pending is cleared, as the branches below still need them; clearing it
        // here lets every branch simply go on to the next id.
        const char first0 = pending->first[0], first1 = pending->first[1];
        pending = nullptr;

        auto is = [&] (char a, char b) { return first0 == a && first1 == b; };
        if (is ('d', 'a'))
        {
            uint8_t size[4] {};
            if (! readFully (*wrapper, size, 4))
                return false;
            dataSize = le32 (size);
            // tell() is now just past the size field. After a 12-byte RIFF head, a 24-byte format
            // chunk and this 8-byte header it gives 44.
            dataPosition = (int32_t) wrapper->tell();
            dataFound = true;
            return true;
        }
        if (is ('c', 'u'))
        {
            wrapper->seek (-4, SEEK_CUR);
            if (! readFully (*wrapper, cue.id.data(), 4))
                return false;
            // The two halves may have been matched apart from each other, so the whole id is
            // tested before its bytes are taken as a cue chunk.
            if (! sameId (cue.id.data(), "cue "))
                continue;
            uint8_t head[8] {};
            if (! readFully (*wrapper, head, 8))
                return false;
            cue.size = le32 (head);
            cue.pointCount = le32 (head + 4);
            // The count cannot exceed what the chunk, or the file, has room for.
            const int64_t room = std::min<int64_t> (std::max<int64_t> (0, cue.size - 4), length - wrapper->tell());
            // A cue point takes 24 bytes. A chunk of size 52 has room for (52 - 4) / 24 = 2
            // points, so a stated count of 1000 is cut to 2 and the loop stays bounded by real
            // data.
            const int64_t count = std::min<int64_t> (cue.pointCount, std::max<int64_t> (0, room) / 24);
            for (int64_t i = 0; i < count; ++i)
            {
                uint8_t p[24];
                if (! readFully (*wrapper, p, 24))
                    return false;
                CuePoint point;
                std::memcpy (point.pointId.data(), p, 4);
                point.position = le32 (p + 4);
                std::memcpy (point.chunkId.data(), p + 8, 4);
                point.chunkStart = le32 (p + 12);
                point.blockStart = le32 (p + 16);
                point.sampleOffset = le32 (p + 20);
                cue.points.push_back (point);
            }
            continue;
        }
        if (is ('L', 'I'))
        {
            wrapper->seek (-4, SEEK_CUR);
            list.start = wrapper->tell();
            if (! readFully (*wrapper, list.id.data(), 4))
                return false;
            if (sameId (list.id.data(), "LIST"))
            {
                uint8_t size[4] {};
                // The second read replaces "LIST" in list.id with the type of the list.
                if (! readFully (*wrapper, size, 4) || ! readFully (*wrapper, list.id.data(), 4))
                    return false;
                list.size = le32 (size);
            }
            // Counted from the start of the chunk, so the type already read does not shift the
            // target: start 36 and size 26 lead to 70.
            wrapper->seek (list.start + list.size + 8, SEEK_SET);
            continue;
        }
        if (is ('m', 'i') && ! skipChunkClass (minf))
            return false;
        if (is ('e', 'l'))
        {
            // An "elmo" chunk is read into this local only to get past it, while "elm1" is kept in
            // the header.
            ElmoChunk elmo;
            if (! skipChunkClass (alsoLast ? static_cast<Chunk&> (elmo) : static_cast<Chunk&> (elm1)))
                return false;
        }
        // Takes its chunk by value, so the temporaries below only serve the jump and what they
        // read is dropped.
        auto fresh = [&] (auto chunk) { return skipChunkClass (chunk); };
        if ((is ('r', 'e') && ! fresh (RegnChunk {})) || (is ('o', 'v') && ! fresh (OvwfChunk {}))
            || (is ('u', 'm') && ! fresh (UmidChunk {})) || (is ('i', 'X') && ! fresh (IXMLChunk {}))
            || (is ('F', 'a') && ! fresh (FakeChunk {})) || (is ('b', 'e') && ! fresh (BextChunk {}))
            || (is ('P', 'A') && ! fresh (PADChunk {})) || (is ('I', 'N') && ! fresh (InfoChunk {})))
            return false;
    }
    return false;
}

//==============================================================================
AudioFileHandle::AudioFileHandle() : wave (std::make_unique<WAVEHeader>()), info (std::make_unique<AudioFileInformation>()) {}

AudioFileHandle::~AudioFileHandle()
{
    isWave = isAiff = false;
    wave.reset();
    info.reset();
    // The handle's own reference keeps the wrapper alive through close(), although wave has
    // already given up its one. The reference held by aiff goes after this body, when the members
    // are destroyed.
    if (wrapper != nullptr)
        wrapper->close();
    QObject::release (wrapper);
}

// True means the file is open and stands at its first sample. A null file changes nothing, but one
// refused later stays retained until the next setFile or the destructor.
bool AudioFileHandle::setFile (HarnwickFileWrapper* file)
{
    if (file == nullptr)
        return false;
    retainWrapper (wrapper, file);
    const std::string& name = file->name;
    if (name.size() < 4)
        return false;

    // The first of the four marks found anywhere in the name (searching from its end) picks the reader.
    static constexpr const char* kMarks[] = { ".wav", ".WAV", ".aif", ".AIF" };
    // The marks are tried in order, so "take.wav.aif" is read as WAV. ".aiff" is covered by
    // ".aif", while a mixed case such as ".Wav" matches nothing.
    int mark = -1;
    for (int i = 0; i < 4 && mark < 0; ++i)
        if (name.rfind (kMarks[i]) != std::string::npos)
            mark = i;
    if (mark < 0)
        return false;
    if (mark < 2)
    {
        isWave = true;
        retainWrapper (wave->wrapper, file);
        return readWave();
    }
    isAiff = true;
    retainWrapper (aiff.wrapper, file);
    return readAiff();
}

// Works in two passes: the header is collected under one open and close, then judged, and only an
// accepted file is opened again for the samples.
bool AudioFileHandle::readWave()
{
    auto& w = *wrapper;
    auto& h = *wave;
    bool formatFound = false;
    if (w.open())
    {
        readFully (w, h.riff.data(), 12);
        // Words up to "fm", then up to "t ".
        char word[2];
        bool fm = false;
        while (readFully (w, word, 2))
        {
            if (! fm)
                fm = std::memcmp (word, "fm", 2) == 0;
            else if (std::memcmp (word, "t ", 2) == 0)
            {
                formatFound = true;
                break;
            }
        }
        if (formatFound)
        {
            // Steps back over the two words so that format starts with the id; the later "fmt "
            // test then refuses halves that did not stand together.
            w.seek (-4, SEEK_CUR);
            h.formatChunkStart = w.tell();
            readFully (w, h.format.data(), 24);
            const auto resume = w.tell();
            // The extensible format names its real one in the first two bytes of its sub-format.
            if (h.formatTag() == kWaveExtensible && le32 (h.format.data() + 4) >= 40)
            {
                uint8_t sub[2] {};
                // 32 is the 8-byte chunk header, the 16 basic bytes and the 8 extension bytes in
                // front of the sub-format.
                w.seek (h.formatChunkStart + 32, SEEK_SET);
                if (readFully (w, sub, 2))
                    h.subFormat = le16 (sub);
                // findDataChunk scans from the current position, so the detour has to be undone
                // first.
                w.seek (resume, SEEK_SET);
            }
            h.findDataChunk();
            h.fileLength = (uint32_t) fileLengthOf (w);
        }
        w.close();
    }
    if (! formatFound || ! sameId (h.riff.data(), "RIFF") || ! sameId (h.riff.data() + 8, "WAVE")
        || ! sameId (h.format.data(), "fmt ") || ! h.dataFound)
        return false;

    // Files that would divide by zero, or whose samples do not fit their stride, are refused.
    const int channelCount = h.channels();
    const int bits = h.bitsPerSample();
    // The stride has to hold the sample: blockAlign 6 with 2 channels gives 3 bytes, enough for 24
    // bits, while 4 gives 2 and is refused. The need is capped at 4 because PointDecoder reads no
    // more than that.
    if (channelCount == 0 || h.blockAlign() == 0 || bits < 8 || h.blockAlign() / channelCount == 0
        || h.blockAlign() / channelCount < std::min (4, (bits + 7) / 8) || ! chooseWaveEncoding())
        return false;

    if (! w.open() || ! w.seek (h.dataPosition, SEEK_SET))
        return false;
    bytesPerSample = h.blockAlign() / channelCount;
    channels = channelCount;
    bitsPerSample = bits;
    addAudioInformationData (w.name);
    return true;
}

bool AudioFileHandle::chooseWaveEncoding()
{
    const auto tag = wave->formatTag() == kWaveExtensible ? wave->subFormat : wave->formatTag();
    // This covers 8-bit PCM too; decodeSampleData tells the decoder separately that those bytes
    // are unsigned.
    if (tag == kWavePcm)
        encoding = SampleEncoding::signedLittleEndian;
    else if (tag == kWaveFloat)
        encoding = SampleEncoding::floatLittleEndian;
    else
        return false;
    return true;
}

// Expects the form header, at most one skippable chunk, COMM, then further chunks up to SSND.
// running tracks the offset of the next chunk alongside the file position.
bool AudioFileHandle::readAiff()
{
    auto& w = *wrapper;
    auto& h = aiff;
    if (! w.open())
        return false;
    h.fileLength = fileLengthOf (w);
    h.soundDataFound = false;
    bool commRead = false;
    bool refused = false;
    bool found = false;
    int length = 0;

    readFully (w, h.form.data(), 12);
    int64_t running = w.tell();
    const bool skippedFirst = h.readChunk (length, found);
    // readChunk does not know COMM, so the usual file, with COMM first, returns false after four
    // bytes; stepping back lets the id be read again below.
    if (skippedFirst)
        running += length;
    else
        w.seek (-4, SEEK_CUR);

    uint8_t id[4] {};
    if (readFully (w, id, 4) && sameId (id, "COMM"))
    {
        w.seek (-4, SEEK_CUR);
        readFully (w, h.comm.data(), 26);
        running += (int64_t) be32 (h.comm.data() + 4) + 8;
        if (sameId (h.form.data() + 8, "AIFC"))
        {
            if (! readFully (w, h.compression.data(), 4))
                refused = true;
            if (sameId (h.compression.data(), "fl32") || sameId (h.compression.data(), "FL32"))
            {
                h.comm[20] = 0;
                h.comm[21] = 32;
            }
        }
        commRead = true;
        // Passes over whatever the COMM chunk holds beyond the bytes read, such as a compression
        // name.
        w.seek (running, SEEK_SET);
    }
    else if (! skippedFirst)
        refused = true;

    found = false;
    if (! refused)
    {
        while (running < h.fileLength && h.readChunk (length, found))
            running += length;
        if (found && commRead)
        {
            readFully (w, h.ssnd.data(), 16);
            if (sameId (h.ssnd.data(), "SSND"))
            {
                // Id, size, offset and block size make 16 bytes. With COMM of 26 bytes right after
                // the 12-byte form header, SSND starts at 38 and running becomes 54; the stored
                // offset is added when the file is reopened.
                running += 16;
                h.soundDataFound = true;
            }
        }
    }
    w.close();
    h.runningOffset = (int32_t) std::min<int64_t> (running, INT32_MAX);
    if (! h.soundDataFound || running > h.fileLength)
        return false;

    // Only uncompressed integers (either byte order) and floats are read; files that would divide
    // by zero are refused.
    const int channelCount = be16 (h.comm.data() + 8);
    const int bits = be16 (h.comm.data() + 14);
    const auto& c = h.compression;
    // Plain AIFF carries no compression type, so the form type has to be tested before the
    // compression bytes are looked at.
    if (! sameId (h.form.data() + 8, "AIFC") || sameId (c.data(), "NONE") || sameId (c.data(), "twos"))
        encoding = SampleEncoding::signedBigEndian;
    else if (sameId (c.data(), "sowt"))
        encoding = SampleEncoding::signedLittleEndian;
    else if (sameId (c.data(), "fl32") || sameId (c.data(), "FL32"))
        encoding = SampleEncoding::floatBigEndian;
    else
        return false;
    if (channelCount == 0 || bits < 8)
        return false;

    if (! w.open() || ! w.seek (running + be32 (h.ssnd.data() + 8), SEEK_SET))
        return false;
    // Rounded up to whole bytes: 20 bits take 3.
    bytesPerSample = (bits + 7) / 8;
    channels = channelCount;
    bitsPerSample = bits;
    addAudioInformationData (w.name);
    return true;
}

void AudioFileHandle::addAudioInformationData (std::string fileName)
{
    info->name = std::move (fileName);
    if (isWave)
    {
        const auto& h = *wave;
        info->bitsPerSample = h.bitsPerSample();
        info->sampleRate = h.sampleRate();
        info->channels = h.channels();
        info->formatKind = 0;
        // A data size of 0 falls back on the RIFF size: 1036 + 8 - 44 leaves 1000 bytes.
        info->dataBytes = h.dataSize != 0 ? (int64_t) h.dataSize : (int64_t) le32 (h.riff.data() + 4) + 8 - h.dataPosition;
        info->frames = h.blockAlign() != 0 ? (int32_t) info->dataBytes / (int32_t) h.blockAlign() : 0;
    }
    else if (isAiff)
    {
        const auto& h = aiff;
        info->bitsPerSample = be16 (h.comm.data() + 14);
        info->channels = be16 (h.comm.data() + 8);
        info->formatKind = 2;
        info->frames = be32 (h.comm.data() + 10);
        // Here the count covers the whole form with its headers, so framesPresent relies on frames
        // for AIFF and not on this.
        info->dataBytes = (int64_t) be32 (h.form.data() + 4) + 8;
        info->sampleRate = aiffSampleRate (h.comm.data() + 16);
    }
}

// Counts from the current file position, so it is right only while the file stands at the first
// sample. The header's claim is limited to what the file holds: 1000 bytes declared, 600 present
// and 4 per frame give 150 frames.
int64_t AudioFileHandle::framesPresent() const
{
    if (channels <= 0 || bytesPerSample <= 0)
        return 0;
    const int64_t frameBytes = bytesPerSample * channels;
    const int64_t here = std::max<int64_t> (0, wrapper->tell());
    if (isWave)
    {
        const int64_t present = std::max<int64_t> (0, (int64_t) wave->fileLength - here);
        return std::max<int64_t> (0, std::min (info->dataBytes, present)) / frameBytes;
    }
    const int64_t present = std::max<int64_t> (0, aiff.fileLength - here);
    return std::min<int64_t> (info->frames, present / frameBytes);
}

namespace
{
// One sample point as a float.
struct PointDecoder
{
    SampleEncoding encoding;
    int bits;
    bool unsignedBytes;

    float operator() (const uint8_t* b) const
    {
        const bool little = encoding == SampleEncoding::signedLittleEndian || encoding == SampleEncoding::floatLittleEndian;
        if (encoding == SampleEncoding::floatBigEndian || encoding == SampleEncoding::floatLittleEndian)
        {
            if (bits != 32)
                return 0.0f;
            const uint32_t u = little ? le32 (b) : be32 (b);
            float f;
            std::memcpy (&f, &u, 4);
            return f;
        }
        switch (bits)
        {
            case 8:
                // Unsigned bytes have their zero at 128, so 0 becomes -1 and 128 becomes 0; AIFF
                // bytes are already signed.
                return unsignedBytes ? (float) ((int) b[0] - 128) * (1.0f / 128.0f) : (float) (int8_t) b[0] * (1.0f / 128.0f);
            case 16:
                return (float) (int16_t) (little ? le16 (b) : be16 (b)) * (1.0f / 32768.0f);
            case 20:
            case 24:
            {
                // The three bytes go to the top of the word so that their sign bit becomes bit 31:
                // little-endian 00 00 C0 gives 0xC0000000, which is -0.5.
                const uint32_t u = little ? ((uint32_t) b[2] << 24) | ((uint32_t) b[1] << 16) | ((uint32_t) b[0] << 8)
                                          : ((uint32_t) b[0] << 24) | ((uint32_t) b[1] << 16) | ((uint32_t) b[2] << 8);
                return (float) (int32_t) u * (1.0f / 2147483648.0f);
            }
            case 32:
                return (float) (int32_t) (little ? le32 (b) : be32 (b)) * (1.0f / 2147483648.0f);
            // Other depths, 12 bits for example, pass the header checks but decode to silence.
            default:
                return 0.0f;
        }
    }
};
} // namespace

// Both vectors are resized to the frame count and zeroed first. Mono goes to both sides; with more
// than two channels left gets the first and right stays at zero.
int64_t AudioFileHandle::decodeSampleData (std::vector<float>& left, std::vector<float>& right)
{
    const int64_t frames = wrapper != nullptr ? framesPresent() : 0;
    left.assign ((size_t) frames, 0.0f);
    right.assign ((size_t) frames, 0.0f);
    if (frames == 0)
        return 0;

    const PointDecoder decode { encoding, bitsPerSample, isWave && bitsPerSample == 8 };
    const int64_t frameBytes = bytesPerSample * channels;
    constexpr int64_t kBlockFrames = 16384;
    std::vector<uint8_t> block ((size_t) (std::min (frames, kBlockFrames) * frameBytes));
    for (int64_t done = 0; done < frames;)
    {
        const int64_t want = std::min (frames - done, kBlockFrames);
        // A negative read result counts as nothing read, and the division drops a frame cut off at
        // the end.
        const int64_t got = std::max<int64_t> (0, wrapper->read (block.data(), want * frameBytes)) / frameBytes;
        for (int64_t i = 0; i < got; ++i)
        {
            const uint8_t* frame = block.data() + i * frameBytes;
            const float first = decode (frame);
            left[(size_t) (done + i)] = first;
            if (channels == 1)
                right[(size_t) (done + i)] = first;
            else if (channels == 2)
                right[(size_t) (done + i)] = decode (frame + bytesPerSample);
        }
        // Without this a read that yields nothing would repeat for ever. The frames not reached
        // keep their zeros and still count in the result.
        if (got < want)
            break;
        done += got;
    }
    return frames;
}
