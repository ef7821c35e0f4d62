// Files from outside that declare more than they hold, read as the product reads them: for each
// picture format, a video and the two sample formats, a tiny file declaring the largest size, one
// declaring more than its data holds and one cut short. Each read runs in a child process of its
// own, which reports how long it took and how much its address space and its resident memory grew
// at their peak (counters "ms", "addressMB", "residentMB", "read": 1 when it gave a picture, a
// frame or samples). Goal: each within 2 s, 512 MB and 256 MB.
#include "framework/DiskImage.h"
#include "modules/sampler/AudioFileHandle.h"
#include "tests/support/HostileMedia.h"
#include "tests/video/VideoMedia.h"
#include "video/FxMedia.h"
#include "video/VpxDecoder.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

using namespace hostile_media;

namespace
{
// VmPeak and VmHWM of this process, in bytes.
void peaks (double& address, double& resident)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
    {
        if (line.rfind ("VmPeak:", 0) == 0)
            address = std::stod (line.substr (7)) * 1024.0;
        else if (line.rfind ("VmHWM:", 0) == 0)
            resident = std::stod (line.substr (6)) * 1024.0;
    }
}

struct Measure
{
    double ms = 0, addressMB = 0, residentMB = 0, read = 0;
};

// Runs work in a child; what it measured comes back through a pipe.
Measure inChild (const std::function<bool()>& work)
{
    int fds[2];
    if (::pipe (fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close (fds[0]);
        std::ofstream ("/proc/self/clear_refs") << "5"; // the resident peak starts from here
        double address0 = 0, resident0 = 0, address1 = 0, resident1 = 0;
        peaks (address0, resident0);
        const auto start = std::chrono::steady_clock::now();
        const bool read = work();
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        peaks (address1, resident1);
        const Measure m { ms, (address1 - address0) / 1048576.0, (resident1 - resident0) / 1048576.0, read ? 1.0 : 0.0 };
        (void) ::write (fds[1], &m, sizeof (m));
        ::_exit (0);
    }
    ::close (fds[1]);
    Measure m;
    if (::read (fds[0], &m, sizeof (m)) != (ssize_t) sizeof (m))
        m.ms = -1; // the child died
    ::close (fds[0]);
    int status = 0;
    ::waitpid (pid, &status, 0);
    return m;
}

void report (benchmark::State& state, const std::function<bool()>& work)
{
    Measure m;
    for (auto _ : state)
        m = inChild (work);
    state.counters["ms"] = m.ms;
    state.counters["addressMB"] = m.addressMB;
    state.counters["residentMB"] = m.residentMB;
    state.counters["read"] = m.read;
}

void picture (benchmark::State& state, Format f, int which)
{
    const auto tiny = fileOf (f, noise (8, 8));
    const uint32_t side = largestPictureSide, rows = (uint32_t) (largestPicturePixels / largestPictureSide);
    Bytes file;
    switch (which)
    {
        case 0: file = f == Format::gif ? tinyGif (side, rows) : f == Format::rleBmp ? tinyRunLengthBmp (side, rows) : declaring (f, tiny, side, rows); break;
        case 1: file = declaring (f, fileOf (f, noise (512, 512)), side, rows); break;
        default: file = cut (fileOf (f, noise (2048, 1024)), 0.6); break;
    }
    state.SetLabel (std::to_string (file.size()) + " bytes");
    report (state, [&file] { return readPicture (file.data(), file.size()).isValid(); });
}

juce::File scratchFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + "-" + juce::String (::getpid()));
}

void video (benchmark::State& state, int which)
{
    const auto ordinary = webmFile (encodeVideo (false, 320, 240, 10));
    auto file = ordinary;
    if (which < 2)
        for (size_t i = 0; i + 7 < file.size(); ++i)
            if (file[i] == 0x9d && file[i + 1] == 0x01 && file[i + 2] == 0x2a)
                putLe (file, i + 3, which == 0 ? 8192 : 3840, 2), putLe (file, i + 5, which == 0 ? 2025 : 2160, 2);
    if (which == 2)
        file = cut (ordinary, 0.6);
    const auto path = scratchFile ("hostile-video.webm");
    path.replaceWithData (file.data(), file.size());
    state.SetLabel (std::to_string (file.size()) + " bytes");
    report (state, [&path] {
        VpxDecoder decoder;
        int pictures = 0;
        if (decoder.loadFile (path.getFullPathName()))
            for (int k = 0; k < 20; ++k)
            {
                double ms = 0.0;
                bool finished = false;
                pictures += decoder.getNextFrame (0, 0, false, 0, ms, finished).isValid() ? 1 : 0;
                if (finished)
                    break;
            }
        return pictures > 0;
    });
    path.deleteFile();
}

void sound (benchmark::State& state, bool aiff, int which)
{
    Bytes file;
    switch (which)
    {
        case 0: file = soundFile (aiff, 65535, 32, 0xffffffffu / (65535u * 4u), 64); break;
        case 1: file = soundFile (aiff, 2, 16, 100000000, 400000); break;
        default: file = cut (soundFile (aiff, 2, 16, 1000000, 4000000), 0.6); break;
    }
    state.SetLabel (std::to_string (file.size()) + " bytes");
    std::string ignored;
    DiskImageStore::instance (ignored);
    report (state, [&file, aiff] {
        auto* wrapper = HarnwickFileWrapper::inMemoryCopy (aiff ? "s.aif" : "s.wav", file.data(), file.size());
        AudioFileHandle handle;
        std::vector<float> left, right;
        return handle.setFile (wrapper) && handle.decodeSampleData (left, right) > 0;
    });
}

const char* const cases[] = { "tiny, largest picture", "declaring more than its data", "cut short" };
} // namespace

static void BM_Picture (benchmark::State& state)
{
    const Format formats[] = { Format::png, Format::jpeg, Format::progressiveJpeg, Format::gif, Format::bmp, Format::rleBmp };
    picture (state, formats[state.range (0)], (int) state.range (1));
    state.SetLabel (std::string (nameOf (formats[state.range (0)])) + ", " + cases[state.range (1)]);
}
BENCHMARK (BM_Picture)->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 0, 1, 2 } })->Iterations (1)->Unit (benchmark::kMillisecond);

static void BM_WebmVideo (benchmark::State& state)
{
    video (state, (int) state.range (0));
    const char* what[] = { "key frame declaring 8192 x 2025", "key frame declaring 3840 x 2160", "cut short" };
    state.SetLabel (what[state.range (0)]);
}
BENCHMARK (BM_WebmVideo)->DenseRange (0, 2)->Iterations (1)->Unit (benchmark::kMillisecond);

static void BM_Sound (benchmark::State& state)
{
    sound (state, state.range (0) == 1, (int) state.range (1));
    state.SetLabel (std::string (state.range (0) == 1 ? "AIFF, " : "WAVE, ")
                    + (state.range (1) == 0 ? "tiny, 65535 channels, largest size" : cases[state.range (1)]));
}
BENCHMARK (BM_Sound)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } })->Iterations (1)->Unit (benchmark::kMillisecond);
