/*
 * Passes audio through while collecting it into frames beside the stream. gather splits blocks for
 * both forms and calls back at each full frame: the mono form then weights, transforms and stores
 * magnitudes, the stereo form copies the raw samples. Both store into spectrum and then set the
 * frame size and advance the frame counter. The parameter pass selects the size, so gather has to
 * cope with a size that changes while a frame is partly filled.
 */
#include "modules/FFTModule.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int fftTableSpan = 1024;

// cos(2 pi j / 1024) and -sin(2 pi j / 1024) for j below 512; span b reads every (1024 / b)-th.
// The quarter turn is exact, so span 4 multiplies by -i exactly.
struct FFTTwiddles
{
    double cosine[fftTableSpan / 2];
    double minusSine[fftTableSpan / 2];

    FFTTwiddles()
    {
        for (int j = 0; j < fftTableSpan / 2; ++j)
        {
            const double a = 2.0 * M_PI * j / fftTableSpan;
            cosine[j] = j == fftTableSpan / 4 ? 0.0 : std::cos (a);
            minusSine[j] = j == fftTableSpan / 4 ? -1.0 : -std::sin (a);
        }
    }
};

// Filled during static initialisation, so doFFT must not be called from the static initialiser of
// another source file, whose order relative to this one is not fixed.
const FFTTwiddles fftTwiddles;

inline void butterfly (double* re, double* im, int top, int bottom, double wr, double wi) noexcept
{
    // Both products are taken before bottom is overwritten, and bottom is written before top
    // because it needs the old top value.
    const double tr = wr * re[bottom] - wi * im[bottom];
    const double ti = wr * im[bottom] + wi * re[bottom];
    re[bottom] = re[top] - tr;
    im[bottom] = im[top] - ti;
    re[top] += tr;
    im[top] += ti;
}
} // namespace

void OruFFT::doFFT (double* re, double* im, int n) noexcept
{
    // Bit reversal by swaps: j runs through the indices in bit-reversed order.
    for (int i = 0, j = 0; i < n; ++i)
    {
        // Bit reversal is its own inverse, so each pair is met twice; swapping only when i is
        // below j exchanges it once.
        if (i < j)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
        // Adds one to j from the top bit downwards, with the carry moving right. For n = 8, j runs
        // 0, 4, 2, 6, 1, 5, 3, 7, which swaps 1 with 4 and 3 with 6. After the last index bit
        // reaches 0 and ends the loop.
        int bit = n >> 1;
        while ((j & bit) != 0)
        {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }

    for (int span = 2; span <= n; span <<= 1)
    {
        const int half = span / 2;
        if (span <= fftTableSpan)
        {
            // Span 8 gives a stride of 128, so j = 0 to 3 reads entries 0, 128, 256 and 384.
            const int stride = fftTableSpan / span;
            for (int g = 0; g < n; g += span)
                for (int j = 0; j < half; ++j)
                    butterfly (re, im, g + j, g + half + j, fftTwiddles.cosine[j * stride], fftTwiddles.minusSine[j * stride]);
            continue;
        }
        // Larger spans turn a phasor by theta per step, from 1.
        const double theta = 6.2831853 / span;
        const double c = std::cos (theta), s = std::sin (theta);
        double wr = 1.0, wi = 0.0;
        // j is the outer loop here so that one phasor value serves every group before it turns
        // once.
        for (int j = 0; j < half; ++j)
        {
            for (int g = 0; g < n; g += span)
                butterfly (re, im, g + j, g + half + j, wr, wi);
            // Multiplies the phasor by c - i s. Both new parts need the old real part, hence the
            // copy.
            const double r = wr;
            wr = r * c + wi * s;
            wi = wi * c - r * s;
        }
    }
}

//==============================================================================
FFTModule::FFTModule (int32_t moduleId, const juce::String& moduleName, double rate, bool isStereo, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p),
      stereo (isStereo),
      frameL (new double[maxFrame]()),
      frameR (new double[maxFrame]()),
      imagL (new double[maxFrame]()),
      weights (new double[maxFrame + 2]()),
      spectrum (new float[maxFrame]()),
      frameStoreR (new float[maxFrame]())
{
    filtermodules::createInOut (this, stereo, &FFTModule::process, &FFTModule::process2, monoOut, stereoOut);
    static const char* const sizeTexts[sizeCount] = { "32", "64", "128", "256", "512", "1024", "2048", "4096", "8192" };
    static const char* const windows[] = { "None", "Hann" };
    static const char* const modes[] = { "Left", "Stereo", "Right" };
    sampleSize = new EnumParam (this, "Sample Size", sizeTexts, sizeCount);
    addParam (sampleSize);
    sampleSize->setEnumVal (sizeCount - 1, obsValueChanged);
    window = new EnumParam (this, "Window", windows, 2);
    addParam (window);
    channelMode = new EnumParam (this, "Channel Mode", modes, 3);
    addParam (channelMode);
    channelMode->setEnumVal (stereo ? 1 : 0, obsValueChanged);

    // The clamp keeps a frame within the allocated buffers, whatever number a text yields.
    for (int i = 0; i < sizeCount; ++i)
        sizes[i] = std::clamp (convertStringToLong (sizeTexts[i]), 2, maxFrame);
    filtermodules::joinSlowClock (this);
}

FFTModule::~FFTModule()
{
    filtermodules::leaveClock (this);
}

int FFTModule::convertStringToLong (const juce::String& text)
{
    return text.getIntValue();
}

void FFTModule::updateParams (int)
{
    // The clamp keeps the index inside sizes, which frameSize reads without a check.
    const int s = std::clamp (sampleSize->indexOfValue (sampleSize->getModulatedVal (0)), 0, sizeCount - 1);
    if (s != sizeIndex)
        sizeIndex = s;
    channelModeIndex = channelMode->indexOfValue (channelMode->getModulatedVal (0));
}

template <class Complete>
void FFTModule::gather (const float* in, int n, int32_t& count, double* frame, Complete&& complete)
{
    // With size 32, 20 samples gathered and a block of 64, the loop takes 12, completes, takes 32,
    // completes, and leaves 20 for the next call.
    const int size = frameSize();
    for (int pos = 0;;)
    {
        if (count > size)
            count = 0; // the size fell below the partial frame: drop it
        // Tested before the end of the block, so a frame filled by the block's last sample
        // completes in this call. A size lowered to exactly the gathered count also completes the
        // frame.
        if (count == size)
        {
            complete();
            count = 0;
        }
        if (pos >= n)
            return;
        const int take = std::min (n - pos, size - count);
        for (int i = 0; i < take; ++i)
            frame[count + i] = (double) in[pos + i];
        count += take;
        pos += take;
    }
}

void FFTModule::prepareWindow (int n)
{
    if (windowSize == n)
        return;
    // The window spans n + 2 points whose two ends are zero, or nearly so. analyse reads from
    // index 1 and skips them, so no gathered sample is wasted on a zero weight.
    for (int j = 0; j <= n + 1; ++j)
        weights[j] = 0.5 - 0.5 * std::cos (6.2831853 * j / (n + 1));
    windowSize = n;
}

// Transforms in place and so destroys the gathered samples; gather resets its count right after
// and refills the frame from the start.
void FFTModule::analyse()
{
    const int n = frameSize();
    double* re = frameL.get();
    double* im = imagL.get();
    prepareWindow (n);
    for (int j = 0; j < n; ++j)
    {
        re[j] *= weights[j + 1];
        im[j] = 0.0;
    }
    OruFFT::doFFT (re, im, n);
    for (int j = 0; j < n; ++j)
        spectrum[j] = (float) std::sqrt (re[j] * re[j] + im[j] * im[j]);
    lastFrameSize = n;
    ++frames;
}

void FFTModule::processFFT (const float* in, int n, double* frame, float* store, int32_t& count)
{
    gather (in, n, count, frame, [&] {
        const int size = frameSize();
        for (int j = 0; j < size; ++j)
            store[j] = (float) frame[j];
        // The spectrum buffer marks the left channel, so a stereo frame is counted once and not
        // once per channel.
        if (store == spectrum.get())
        {
            lastFrameSize = size;
            ++frames;
        }
    });
}

uint32_t FFTModule::process (float* block, int n, uint32_t latency, bool flag)
{
    if (n > 0)
        gather (block, n, frameCountL, frameL.get(), [this] { analyse(); });
    return monoOut->push (block, n, latency, flag);
}

uint32_t FFTModule::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (n > 0)
    {
        processFFT (left, n, frameL.get(), spectrum.get(), frameCountL);
        processFFT (right, n, frameR.get(), frameStoreR.get(), frameCountR);
    }
    return stereoOut->push (left, right, n, latency, flag);
}
