// Pictures and videos from outside that declare more than they hold: each is read in a child
// process whose address space is held to a ceiling, so a reader that allocates what the file
// declares instead of what it holds dies there (or fails to allocate) instead of passing.
#include "support/HostileMedia.h"
#include "framework/graph/DiskImage.h"
#include "modules/sampler/AudioFileHandle.h"
#include "support/PresetFakes.h"
#include "video/FxMedia.h"
#include "video/VideoMedia.h"
#include "video/VpxDecoder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

using namespace hostile_media;

namespace hostile_media_test
{
// Address space limits mean nothing to a process whose sanitizer reserves terabytes of shadow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool ceilingsHold = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool ceilingsHold = false;
#else
constexpr bool ceilingsHold = true;
#endif
#else
constexpr bool ceilingsHold = true;
#endif

constexpr uint64_t mib = 1024 * 1024;

uint64_t addressSpaceNow()
{
    std::ifstream statm ("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * (uint64_t) ::sysconf (_SC_PAGESIZE);
}

// What the child's work returned (0..127), or -signal when it died.
int inChild (uint64_t headroom, const std::function<int()>& work)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (ceilingsHold)
        {
            const rlimit ceiling { addressSpaceNow() + headroom, addressSpaceNow() + headroom };
            ::setrlimit (RLIMIT_AS, &ceiling);
        }
        ::_exit (work());
    }
    int status = 0;
    ::waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
}

constexpr int readBack = 10, refused = 11;

// Less than one picture of the largest size takes (128 MiB): none of these files may cost one.
constexpr uint64_t pictureHeadroom = 96 * mib;

int readInChild (const Bytes& file, const PictureFit& fit = {})
{
    return inChild (pictureHeadroom, [&file, &fit] { return readPictureFor (file.data(), file.size(), fit).image.isValid() ? readBack : refused; });
}
} // namespace hostile_media_test

using namespace hostile_media_test;

// Every picture format: an ordinary file reads; a tiny file declaring the largest side, one
// declaring the largest picture allowed, one whose header is changed to declare more than its data
// holds and one cut short are refused without reserving a picture of the declared size.
TEST (HostileMedia, PicturesDeclaringMoreThanTheyHoldAreRefusedWithinTheirMemory)
{
    constexpr uint32_t side = largestPictureSide, allowedRows = (uint32_t) (largestPicturePixels / largestPictureSide);
    ASSERT_TRUE (pictureSizeAllowed (side, allowedRows));
    ASSERT_FALSE (pictureSizeAllowed (side, allowedRows + 1));
    for (const auto f : { Format::png, Format::jpeg, Format::progressiveJpeg, Format::gif, Format::bmp, Format::rleBmp })
    {
        SCOPED_TRACE (nameOf (f));
        const auto ordinary = fileOf (f, noise (96, 64));
        const auto decoded = readPicture (ordinary.data(), ordinary.size());
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getBounds(), juce::Rectangle<int> (96, 64));
        EXPECT_EQ (readInChild (ordinary), readBack);

        const auto tiny = fileOf (f, noise (8, 8));
        const struct
        {
            const char* what;
            Bytes file;
        } hostile[] = {
            { "tiny, largest side", declaring (f, tiny, side, side) },
            { "tiny, largest picture", declaring (f, tiny, side, allowedRows) },
            { "tiny, a side past the largest", declaring (f, tiny, side + 1, 1) },
            { "declaring more than its data", declaring (f, ordinary, 4096, 4096) },
            { "cut short", cut (fileOf (f, noise (256, 256)), 0.6) },
        };
        for (const auto& h : hostile)
        {
            SCOPED_TRACE (h.what);
            // A run-length bitmap cut short shows what its runs painted (a picture of the size of
            // the one it was cut from): every other file is refused.
            const bool partial = f == Format::rleBmp && juce::String (h.what) == "cut short";
            EXPECT_EQ (readPicture (h.file.data(), h.file.size()).isValid(), partial);
            EXPECT_EQ (readInChild (h.file), partial ? readBack : refused);
        }
    }

    // A 1 x 1 GIF screen whose image block declares 65535 x 65535, or the largest picture; run-length
    // bitmaps of a few bytes whose runs leave nearly every pixel of a huge picture unpainted.
    for (const auto& file : { tinyGif (65535, 65535), tinyGif (side, allowedRows), tinyRunLengthBmp (side, side),
                              tinyRunLengthBmp (side, allowedRows), tinyRunLengthBmp (4096, 4096) })
    {
        EXPECT_LT (file.size(), 1000u);
        EXPECT_EQ (readInChild (file), refused);
    }
    // A run-length bitmap that paints part of its picture still reads, what it skips transparent.
    const auto sparse = tinyRunLengthBmp (255, 64);
    const auto picture = readPicture (sparse.data(), sparse.size());
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getPixelAt (0, 63).getAlpha(), 255);
    EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 0);
}

// Read for the video size, a file may declare up to the source bound, since it is reduced while it
// is decoded: the same kinds of file, declaring the largest side or picture of that bound or more
// than their data, are refused within the same memory, and a picture past the bound says its size.
TEST (HostileMedia, PicturesReadForAUseDeclaringMoreThanTheyHoldAreRefusedWithinTheirMemory)
{
    const PictureFit video { { 800, 600 } };
    constexpr uint32_t side = largestSourceSide, allowedRows = (uint32_t) (largestSourcePixels / largestSourceSide);
    for (const auto f : { Format::png, Format::jpeg, Format::progressiveJpeg, Format::gif, Format::bmp, Format::rleBmp })
    {
        SCOPED_TRACE (nameOf (f));
        const auto ordinary = fileOf (f, noise (96, 64));
        EXPECT_EQ (readPictureFor (ordinary.data(), ordinary.size(), video).image.getBounds(), juce::Rectangle<int> (96, 64));
        EXPECT_EQ (readInChild (ordinary, video), readBack);

        const auto tiny = fileOf (f, noise (8, 8));
        const auto largestSide = declaring (f, tiny, side, side);
        const auto past = readPictureFor (largestSide.data(), largestSide.size(), video);
        EXPECT_FALSE (past.image.isValid());
        // JPEG's own limit (65,500) comes first there.
        if (f != Format::jpeg && f != Format::progressiveJpeg)
            EXPECT_EQ (past.problem, PictureProblem::tooLarge);
        const struct
        {
            const char* what;
            Bytes file;
        } hostile[] = {
            { "tiny, largest side", largestSide },
            { "tiny, largest picture", declaring (f, tiny, side, allowedRows) },
            { "declaring more than its data", declaring (f, ordinary, 20000, 12000) },
            { "cut short", cut (fileOf (f, noise (256, 256)), 0.6) },
        };
        for (const auto& h : hostile)
        {
            SCOPED_TRACE (h.what);
            const bool partial = f == Format::rleBmp && juce::String (h.what) == "cut short";
            EXPECT_EQ (readInChild (h.file, video), partial ? readBack : refused);
        }
    }
}

// The largest picture allowed is read when its bytes hold it: a PNG of one colour, which deflate
// packs a thousandfold.
TEST (HostileMedia, TheLargestPictureAllowedReads)
{
    const int rows = (int) (largestPicturePixels / largestPictureSide);
    juce::Image flat (juce::Image::RGB, largestPictureSide, rows, true);
    const auto file = pngOf (flat);
    EXPECT_LT (file.size(), 1024u * 1024u);
    const auto picture = readPicture (file.data(), file.size());
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (largestPictureSide, rows));
    EXPECT_EQ (picture.getPixelAt (largestPictureSide - 1, rows - 1), juce::Colours::black);
}

// Videos: a key frame declaring a picture past the frame bound, or one within it that its bytes
// cannot hold, gives no picture, and a file cut short ends early; each within 512 MB of address space.
TEST (HostileMedia, VideosDeclaringMoreThanTheyHoldStayWithinTheirMemory)
{
    TempFolder temp;
    const auto ordinary = webmFile (encodeVideo (false, 64, 48, 3));
    auto frames = [&temp] (const Bytes& file) {
        const auto path = temp.dir.getChildFile ("v.webm");
        path.replaceWithData (file.data(), file.size());
        return inChild (512 * mib, [&path] {
            VpxDecoder decoder;
            if (! decoder.loadFile (path.getFullPathName()))
                return 100;
            int pictures = 0;
            for (int k = 0; k < 10; ++k)
            {
                double ms = 0.0;
                bool finished = false;
                pictures += decoder.getNextFrame (0, 0, false, 0, ms, finished).isValid() ? 1 : 0;
                if (finished)
                    break;
            }
            return pictures;
        });
    };
    // The VP8 key frame's size follows its start code 9d 01 2a: 14 bits of width, 14 of height.
    auto declaringFrame = [&ordinary] (uint32_t w, uint32_t h) {
        auto b = ordinary;
        for (size_t i = 0; i + 7 < b.size(); ++i)
            if (b[i] == 0x9d && b[i + 1] == 0x01 && b[i + 2] == 0x2a)
                putLe (b, i + 3, w, 2), putLe (b, i + 5, h, 2);
        return b;
    };
    EXPECT_EQ (frames (ordinary), 3);
    EXPECT_EQ (frames (declaringFrame (16383, 16383)), 0);
    EXPECT_EQ (frames (declaringFrame (8192, 2025)), 0);
    // Cut short: refused when opened (100), or fewer pictures than the whole file gives.
    const int fromCut = frames (cut (ordinary, 0.6));
    EXPECT_TRUE (fromCut == 100 || (fromCut >= 0 && fromCut < 3)) << fromCut;
}

// Sample files (WAVE, AIFF) declaring 65535 channels, billions of frames or a file of 4 GB: the
// reader takes no more frames than the bytes in hand hold, and its memory grows with them.
TEST (HostileMedia, SampleFilesDeclaringMoreThanTheyHoldReadOnlyWhatIsThere)
{
    std::string ignored;
    ASSERT_NE (DiskImageStore::instance (ignored), nullptr);
    for (const bool aiff : { false, true })
    {
        SCOPED_TRACE (aiff ? "AIFF" : "WAVE");
        const struct
        {
            const char* what;
            Bytes file;
            int64_t frames; // what the bytes hold
        } cases[] = {
            { "tiny, 65535 channels", soundFile (aiff, 65535, 32, 16384, 64), 0 },
            { "declaring 100 million frames", soundFile (aiff, 2, 16, 100000000, 40000), 10000 },
            { "cut short", cut (soundFile (aiff, 2, 16, 100000, 400000), 0.5), -1 },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto frames = inChild (64 * mib, [&c, aiff] {
                auto* wrapper = HarnwickFileWrapper::inMemoryCopy (aiff ? "s.aif" : "s.wav", c.file.data(), c.file.size());
                AudioFileHandle handle;
                std::vector<float> left, right;
                if (! handle.setFile (wrapper))
                    return 0;
                const auto n = handle.decodeSampleData (left, right);
                // The frames, in thousands (an exit status holds 0..255).
                return (int) std::min<int64_t> (n / 1000, 120);
            });
            const int bound = (int) (c.file.size() / 4 / 1000); // 16-bit stereo at most
            EXPECT_GE (frames, 0);
            EXPECT_LE (frames, c.frames >= 0 ? (int) (c.frames / 1000) : bound);
        }
    }
}
