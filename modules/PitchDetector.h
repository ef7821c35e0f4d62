#pragma once

#include "framework/ADspModule.h"

#include <array>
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

// A tuner. Once per 2048 input samples it estimates the fundamental from the autocorrelation of a
// Hann-windowed frame (key maximum at 0.93 of the highest peak, parabolic interpolation, nothing at
// or below 40 Hz), smooths it into "Pitch" and "Freq", and names the nearest note with a coarse
// deviation: "Flash:TUNER <step> <note>" on the root's "Error", "Flash:TUNER 999" for no pitch and
// "Timeout:" while the input sleeps. The audio thread only posts which text is due; the module's
// background pass sets it. Id 189.
class PitchDetector : public ADspModule
{
public:
    static constexpr int kFrame = 2048;
    static constexpr int kOrder = 11;
    static constexpr int kHoldOff = 5;    // pitched analyses ignored after silence
    static constexpr int kStableAfter = 2; // analyses with one name before it is shown
    static constexpr float kLowestHz = 40.0f;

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
    // The window over the frame, 0 at both ends.
    static double window (int j);

    std::array<float, kFrame> inputBuf {};
    std::array<float, kFrame> frame {};
    int32_t bufCount = 0;
    float analysisRate;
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

    std::unique_ptr<juce::dsp::FFT> fft;
    std::array<float, 2 * kFrame> work {};
    std::array<double, kFrame> hann {};
    // Sequence number (high half) and text (low half) of the latest post.
    std::atomic<uint64_t> posted { 0 };
    uint32_t postCount = 0;
    uint32_t shownCount = 0;
};
