#pragma once

#include "framework/graph/ADspModule.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class EnumParam;
class IntegerParam;

namespace juce::dsp
{
class FFT;
}

// A tuner. Once per 2048 input samples it estimates the fundamental from the autocorrelation of the
// latest Hann-windowed frame (key maximum at 0.93 of the highest peak, parabolic interpolation). The
// frame is as long as the sample rate needs for periods of 40 Hz to lie within its first half (4096
// samples at 44.1 and 48 kHz, 8192 at 96 kHz), the autocorrelation is taken without wrapping round
// the frame, and each lag is divided by the window's own autocorrelation there, which would
// otherwise pull low notes sharp: notes are named from 40 Hz up at every rate, nothing at or
// below 40 Hz. The estimate is smoothed into "Pitch" and "Freq", and the nearest note named with a
// coarse deviation: "Flash:TUNER <step> <note>" on the root's "Error", "Flash:TUNER 999" for no
// pitch and "Timeout:" while the input sleeps. The audio thread only posts which text is due; the
// module's background pass sets it. Id 189.
class PitchDetector : public ADspModule
{
public:
    static constexpr int kHop = 2048;     // input samples between analyses
    static constexpr int kHoldOff = 5;    // pitched analyses ignored after silence
    static constexpr int kStableAfter = 2; // analyses with one name before it is shown
    static constexpr float kLowestHz = 40.0f;
    static constexpr int kLongestFrame = 1 << 16;

    // The frame length at a sample rate: the shortest power of two from 2048 (at most 65536) whose
    // first half holds the period of kLowestHz and the neighbour the interpolation reads.
    static int frameLengthFor (float rate);

    // One entry of the note table: below its frequency a pitch reads as its text, "TUNER <step>
    // <name>" (see textOf), which is made only when it is shown.
    struct NoteSpec
    {
        float freq;
        int8_t step; // -5 .. 5: flat, in tune, sharp
        int8_t note; // the name as an entry of "Note": 0 is C
    };

    PitchDetector (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~PitchDetector() override;

    void inputSleeping (ADspConnectable* input, bool sleeping) override;
    void reset() override;
    void updateParams (int) override {}
    // Sets the last text the audio thread posted on the root's "Error".
    void backgroundTasks() override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);

    // The fundamental of the frame in Hz, or -1 when it shows none above 40 Hz.
    float estimate();
    // The smoothing factor per analysis at the module's sample rate.
    float smoothingFactor() const;
    // The index of the first table entry above f.
    size_t entryAbove (float f) const;
    // The text of table entry i.
    juce::String textOf (size_t i) const;
    // The window over a frame of the given length, 0 at both ends.
    static double window (int j, int length);

    // The last frameLength input samples, oldest first; the newest bufCount of them arrived since
    // the last analysis.
    std::vector<float> history;
    int32_t bufCount = 0;
    float analysisRate;
    int frameLength = 0;
    std::vector<NoteSpec> noteTable;
    float smoothedPitch = 0.0f;
    float referenceA = 440.0f;
    bool noPitch = true;
    int lastNote = -1;
    int32_t sameCount = 0;
    int32_t holdCount = 0;

    ADspParam* pitch;
    EnumParam* note;
    IntegerParam* cents;
    OutputPinM* freqOut;

    // What the audio thread asks the background pass to show.
    static constexpr int32_t kNoPitchText = -1;
    static constexpr int32_t kTimeoutText = -2;

private:
    void analyse();
    void post (int32_t text);
    void buildNoteTable();
    // Sizes the frame and its tables for the analysis rate (allocates only when the length changes).
    void prepareFrame();
    void autocorrelate();

    struct Estimate
    {
        float period, amplitude;
    };

    std::unique_ptr<juce::dsp::FFT> fft;   // twice the frame: the autocorrelation does not wrap
    std::vector<float> work;
    std::vector<double> hann;
    std::vector<float> lagScale;           // per lag: undoes the window's autocorrelation
    std::vector<int> peaks;
    std::vector<Estimate> estimates;
    // Sequence number (high half) and text (low half) of the latest post.
    std::atomic<uint64_t> posted { 0 };
    uint32_t postCount = 0;
    uint32_t shownCount = 0;
};
