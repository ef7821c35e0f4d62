#include "modules/PitchDetector.h"
#include "modules/NoteUnits.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Cents above a note at which each entry of its group of eleven starts, and the step it shows:
// the last five belong to the next note, flat.
constexpr int kGroupCents[] = { 0, 4, 6, 10, 15, 30, 70, 85, 90, 94, 96 };
constexpr int kGroupSteps[] = { 0, 1, 2, 3, 4, 5, -5, -4, -3, -2, -1 };
constexpr int kGroup = 11;
constexpr int kNotesFrom55 = 792;
// The autocorrelation is scaled to what a frame of this length gives, whatever the frame's length,
// so that the level below which a peak counts for nothing stays the same.
constexpr double kReferenceFrame = 2048.0;
} // namespace

PitchDetector::PitchDetector (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p),
      analysisRate ((float) rate)
{
    className = "PitchDetector";
    addInput (new InputPinM (this, "In", &PitchDetector::process, false));
    addOutput (freqOut = new OutputPinM (this, "Freq", false));
    addParam (pitch = new ADspParam (this, "Pitch", 0.0f, 20000.0f, 0.0f, false, false));
    addParam (note = new EnumParam (this, "Note", noteNames, 12));
    addParam (cents = new IntegerParam (this, "Cents", -50.0f, 50.0f, 0.0f, false));
    filtermodules::joinSlowClock (this);
    prepareFrame();
    buildNoteTable();
}

PitchDetector::~PitchDetector()
{
    filtermodules::leaveClock (this);
}

double PitchDetector::window (int j, int length)
{
    return 0.5 - 0.5 * std::cos ((double) j * 2.0 * juce::MathConstants<double>::pi / (double) (length - 1));
}

int PitchDetector::frameLengthFor (float rate)
{
    const double longestPeriod = (double) rate / (double) kLowestHz + 2.0;
    int length = kHop;
    while (length < kLongestFrame && length / 2 < longestPeriod)
        length *= 2;
    return length;
}

void PitchDetector::prepareFrame()
{
    const int n = frameLengthFor (analysisRate);
    if (n == frameLength)
        return;
    frameLength = n;
    const int m = 2 * n;
    fft = std::make_unique<juce::dsp::FFT> ((int) std::lround (std::log2 ((double) m)));
    work.assign ((size_t) (2 * m), 0.0f);
    history.assign ((size_t) n, 0.0f);
    bufCount = 0;
    hann.resize ((size_t) n);
    for (int j = 0; j < n; ++j)
        hann[(size_t) j] = window (j, n);

    // The window's own autocorrelation a[t] (the sum of w[j] w[j + t]) falls from a[0] to 0 across
    // the frame and scales every lag of the signal's by a[t] / a[0]: dividing that out leaves a
    // steady tone's peaks all as high, each at its own period, where the plain autocorrelation
    // would pull them to shorter lags (sharp). The frame's first half only, where a[t] is at least
    // a sixth of a[0].
    for (int j = 0; j < n; ++j)
        work[(size_t) j] = (float) hann[(size_t) j];
    autocorrelate();
    const double scale = kReferenceFrame * kReferenceFrame / ((double) m * (double) n);
    lagScale.resize ((size_t) n / 2 + 1);
    for (size_t t = 0; t < lagScale.size(); ++t)
        lagScale[t] = (float) (scale * (double) work[0] / (double) work[2 * t]);
    std::fill (work.begin(), work.end(), 0.0f);
    peaks.resize (lagScale.size());
    estimates.resize (lagScale.size());
}

// Groups of eleven entries per note. The table starts an octave below 55 Hz, so that pitches from
// 40 Hz find their own note; from 55 Hz on every entry is built from 55 Hz itself, semitone by
// semitone in single precision.
void PitchDetector::buildNoteTable()
{
    float cent[101];
    cent[0] = 1.0f;
    for (int k = 1; k <= 100; ++k)
        cent[k] = (float) ((double) cent[k - 1] * 1.00057778954193);

    auto addOctaves = [this, &cent] (float base, int notes)
    {
        for (int n = 0; n < notes; ++n)
        {
            const int name = (9 + n) % 12; // from A
            const int next = (name + 1) % 12;
            for (int e = 0; e < kGroup; ++e)
            {
                const int nameHere = kGroupSteps[e] < 0 ? next : name;
                noteTable.push_back ({ cent[kGroupCents[e]] * base, (int8_t) kGroupSteps[e], (int8_t) nameHere });
            }
            base = (float) ((double) base * 1.05946309445912);
        }
    };
    const float a55 = referenceA * 0.125f;
    noteTable.reserve ((size_t) (12 + kNotesFrom55) * kGroup);
    addOctaves (a55 * 0.5f, 12);
    addOctaves (a55, kNotesFrom55);
}

void PitchDetector::reset()
{
    analysisRate = (float) (int64_t) sampleRate;
    prepareFrame();
}

float PitchDetector::smoothingFactor() const
{
    return (float) std::exp (-19999.99970197678 / sampleRate);
}

size_t PitchDetector::entryAbove (float f) const
{
    const auto it = std::upper_bound (noteTable.begin(), noteTable.end(), f,
                                      [] (float v, const NoteSpec& e) { return v < e.freq; });
    return std::min ((size_t) (it - noteTable.begin()), noteTable.size() - 1);
}

juce::String PitchDetector::textOf (size_t i) const
{
    const auto& e = noteTable[i];
    return "TUNER " + juce::String (e.step) + " " + noteNames[e.note];
}

void PitchDetector::post (int32_t text)
{
    ++postCount;
    posted.store (((uint64_t) postCount << 32) | (uint32_t) text, std::memory_order_release);
}

void PitchDetector::backgroundTasks()
{
    const uint64_t p = posted.load (std::memory_order_acquire);
    const auto count = (uint32_t) (p >> 32);
    if (count == shownCount)
        return;
    shownCount = count;
    auto* root = getRoot();
    if (root == nullptr || root->errorParam == nullptr)
        return;
    const auto text = (int32_t) (uint32_t) p;
    if (text == kTimeoutText)
        root->errorParam->setValueX ("Timeout:", false);
    else if (text == kNoPitchText)
        root->errorParam->setValueX ("Flash:TUNER 999", false);
    else if (text >= 0 && (size_t) text < noteTable.size())
        root->errorParam->setValueX ("Flash:" + textOf ((size_t) text), false);
}

void PitchDetector::inputSleeping (ADspConnectable*, bool sleeping)
{
    if (sleeping)
        post (kTimeoutText);
}

uint32_t PitchDetector::process (float* block, int n, uint32_t latency, bool flag)
{
    n = std::clamp (n, 0, 64);
    for (int i = 0; i < n; ++i)
    {
        const auto newest = history.size() - (size_t) kHop;
        if (bufCount < kHop)
        {
            history[newest + (size_t) bufCount++] = block[i];
            continue;
        }
        analyse();
        std::copy (history.begin() + kHop, history.end(), history.begin());
        history[newest] = block[i];
        bufCount = 1;
    }
    float out[64];
    std::fill (out, out + n, smoothedPitch);
    freqOut->push (out, n, latency, flag);
    return latency;
}

// The autocorrelation of the first frameLength floats of work, zero-padded to twice that length so
// that no lag wraps round the frame: the forward transform of the power spectrum, both transforms
// unnormalised. Lag t lands in work[2t].
void PitchDetector::autocorrelate()
{
    const int m = 2 * frameLength;
    float* w = work.data();
    std::fill (w + frameLength, w + 2 * m, 0.0f);
    fft->performRealOnlyForwardTransform (w);
    for (int k = 0; k < m; ++k)
    {
        const float re = w[2 * k], im = w[2 * k + 1];
        w[k] = re * re + im * im; // k-th power lands below the k-th pair that is still to read
    }
    std::fill (w + m, w + 2 * m, 0.0f);
    fft->performRealOnlyForwardTransform (w);
}

float PitchDetector::estimate()
{
    for (float x : history)
        if (! std::isfinite (x))
            return -1.0f;

    float* w = work.data();
    for (size_t j = 0; j < history.size(); ++j)
        w[j] = (float) ((double) history[j] * hann[j]);
    autocorrelate();
    // Lags up to half the frame, each freed of the window's pull.
    const int last = frameLength / 2;
    float* r = w; // lag t moves from w[2t] down to w[t]
    for (int t = 0; t <= last; ++t)
        r[t] = w[2 * t] * lagScale[(size_t) t];
    if (! std::isfinite (r[0]))
        return -1.0f;

    // Peaks: the highest point of every positive lobe after the first zero crossing.
    int pos = 0;
    while (pos < last / 3 && r[pos] > 0.0f)
        ++pos;
    while (pos < last && r[pos] <= 0.0f)
        ++pos;
    if (pos == 0)
        pos = 1;
    int peakCount = 0;
    int curMax = 0;
    while (pos < last)
    {
        if (r[pos] > r[pos - 1] && r[pos] >= r[pos + 1] && (curMax == 0 || r[pos] > r[curMax]))
            curMax = pos;
        ++pos;
        if (pos < last && r[pos] <= 0.0f)
        {
            if (curMax > 0)
            {
                peaks[(size_t) peakCount++] = curMax;
                curMax = 0;
            }
            while (pos < last && r[pos] <= 0.0f)
                ++pos;
        }
    }
    if (curMax > 0)
        peaks[(size_t) peakCount++] = curMax;

    int estimateCount = 0;
    float highest = std::numeric_limits<float>::lowest();
    for (int i = 0; i < peakCount; ++i)
    {
        const int t = peaks[(size_t) i];
        highest = std::max (highest, r[t]);
        if (! (r[t] > 0.5f))
            continue;
        const float a = r[t - 1], b = r[t], c = r[t + 1];
        const float v = a + c - 2.0f * b;
        Estimate e { (float) t, b };
        if (v != 0.0f)
            e = { (float) t + (a - c) / (2.0f * v), b - (a - c) * (a - c) / (8.0f * v) };
        highest = std::max (highest, e.amplitude);
        estimates[(size_t) estimateCount++] = e;
    }
    if (estimateCount == 0)
        return -1.0f;

    const auto threshold = (float) (0.93 * (double) highest);
    float period = estimates[0].period;
    for (int i = 0; i < estimateCount; ++i)
        if (estimates[(size_t) i].amplitude >= threshold)
        {
            period = estimates[(size_t) i].period;
            break;
        }
    const float f = analysisRate / period;
    return std::isfinite (f) && f > kLowestHz ? f : -1.0f;
}

void PitchDetector::analyse()
{
    const float f = estimate();
    if (f < 0.0f)
    {
        post (kNoPitchText);
        noPitch = true;
        holdCount = 0;
        return;
    }
    if (noPitch)
    {
        if (holdCount++ < kHoldOff)
            return;
        noPitch = false;
        // Up to 30 cents above a note counts as that note, further up as the next one.
        const size_t lo = entryAbove (f);
        const size_t nearest = lo / kGroup + (lo % kGroup >= 6 ? 1 : 0);
        smoothedPitch = noteTable[std::min (nearest * kGroup, noteTable.size() - 1)].freq;
    }
    const float k = smoothingFactor();
    smoothedPitch = (smoothedPitch - f) * k + f;
    pitch->setVal (smoothedPitch, obsValueChanged);

    const size_t label = entryAbove (smoothedPitch);
    const int name = noteTable[label].note;
    if (name != lastNote)
    {
        lastNote = name;
        sameCount = 0;
        return;
    }
    if (sameCount++ < kStableAfter)
        return;
    note->setVal (note->valueOfIndex (name), obsValueChanged);
    post ((int32_t) label);
}
