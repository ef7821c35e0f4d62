#pragma once

#include "framework/graph/ADspModule.h"

#include <memory>

class EnumParam;

// The complex radix-2 transform, in place and unscaled: X[m] = sum of x[k] e^(-2 pi i m k / n).
// n is a power of two from 2 to 8192. Twiddles for spans up to 1024 come from a table; larger spans
// rotate a phasor per stage, which leaves the bins of n >= 2048 within about 1e-6 of exact for
// inputs up to 1. Allocates nothing.
class OruFFT
{
public:
    static constexpr int maxSize = 8192;
    static void doFFT (double* re, double* im, int n) noexcept;
};

// An analysis tap: "Out" gives "In" unchanged. Beside it, the mono form gathers frames of
// "Sample Size" samples and keeps the magnitude spectrum of each Hann-weighted frame (all N bins);
// the stereo form keeps the last raw frame of each channel. A block that crosses a frame end is
// split there; a size lowered below the samples already gathered drops that partial frame. A new
// size applies from the next slow parameter pass. "Window" and "Channel Mode" are only stored.
class FFTModule : public ADspModule
{
public:
    static constexpr int32_t monoId = 158, stereoId = 159;
    static constexpr int maxFrame = OruFFT::maxSize;
    static constexpr int sizeCount = 9;

    FFTModule (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);
    ~FFTModule() override;

    void reset() override {}
    void updateParams (int) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    // The number a size entry spells, read as a whole number (0 when it does not start with one).
    static int convertStringToLong (const juce::String& text);

    // Mono: the magnitudes of the last analysed frame (spectrumSize() of them); stereo: channel 0's
    // last frame. frameStore (1) is the stereo form's right channel.
    const float* lastSpectrum() const noexcept { return spectrum.get(); }
    const float* frameStore (int channel) const noexcept { return channel == 0 ? spectrum.get() : frameStoreR.get(); }
    // N of the last completed frame (0 before the first), and how many frames completed so far.
    int spectrumSize() const noexcept { return lastFrameSize; }
    int64_t framesCompleted() const noexcept { return frames; }
    // The frame size in force, and the samples gathered of the current left frame.
    int frameSize() const noexcept { return sizes[sizeIndex]; }
    int gathered() const noexcept { return frameCountL; }

private:
    // Appends n samples to a channel's frame, calling complete at every frame end.
    template <class Complete>
    void gather (const float* in, int n, int32_t& count, double* frame, Complete&& complete);
    void analyse();
    void prepareWindow (int n);
    void processFFT (const float* in, int n, double* frame, float* store, int32_t& count);

    const bool stereo;
    EnumParam* sampleSize = nullptr;
    EnumParam* window = nullptr;
    EnumParam* channelMode = nullptr;
    OutputPinM* monoOut = nullptr;
    OutputPinS* stereoOut = nullptr;

    int32_t sizeIndex = 8;
    int32_t channelModeIndex = 0;
    int32_t frameCountL = 0, frameCountR = 0;
    int sizes[sizeCount] {};
    int windowSize = 0;
    int lastFrameSize = 0;
    int64_t frames = 0;
    std::unique_ptr<double[]> frameL, frameR, imagL, weights;
    std::unique_ptr<float[]> spectrum, frameStoreR;
};
