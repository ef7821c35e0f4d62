#include "modules/Modulator.h"

#include "framework/graph/GlobalClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <sstream>
#include <tuple>
#include <vector>

namespace wavetable
{
double baseValue (int32_t offsetMode, double depth)
{
    if (offsetMode == 2)
        return 1.0 - depth;
    if (offsetMode == 1)
        return 0.5 - 0.5 * depth;
    return 0.0;
}

int bandIndexFor (float hz)
{
    static constexpr float thresholds[] = { 32.703197f, 65.406395f, 130.81279f, 261.62558f, 523.25116f,
                                            1046.5023f, 2093.0046f, 4186.0093f, 8372.019f };
    int reached = 0;
    for (auto t : thresholds)
        if (hz >= t)
            ++reached;
    return std::min (reached, bandCount - 1);
}
} // namespace wavetable

using wavetable::bandCount;
using wavetable::bandLength;
using wavetable::maxLength;

//==============================================================================
void Modulator::initLookupTable()
{
    const double pi = std::numbers::pi;
    const double L = (double) length, W = width, D = depth, B = wavetable::baseValue (offsetMode, D);
    const int64_t h = edgeRamp;
    int64_t pos = 0;
    auto put = [this, &pos] (double v) {
        if (pos < maxLength)
            table[(size_t) pos] = v;
        ++pos;
    };

    switch (shape)
    {
        case 0:
        {
            const auto a = (int64_t) (W * L);
            for (int64_t i = 0; i < a; ++i)
                put (B + D * (0.5 + 0.5 * std::sin (pi * (double) i / (W * L) + pi / 2)));
            for (int64_t j = 0; j < length - a; ++j)
                put (B + D * (0.5 + 0.5 * std::sin (pi * (double) j / ((1.0 - W) * L) + 3 * pi / 2)));
            break;
        }
        case 1:
        {
            const auto n = (int64_t) (W * L - (double) h);
            for (int64_t i = 0; i < n; ++i)
                put (B + D);
            for (int64_t k = 0; k < h; ++k)
                put (B + D - (double) k * D / (double) h);
            for (int64_t i = 0; i < length - n - 2 * h; ++i)
                put (B);
            for (int64_t k = 0; k < h; ++k)
                put (B + (double) k * D / (double) h);
            break;
        }
        case 2:
        {
            const int64_t half = length / 2;
            if (half < 1)
                break;
            for (int64_t i = 0; i < half; ++i)
                put (B + D - (double) i * D / (double) half);
            for (int64_t k = 0; k < half; ++k)
                put (B + (double) k * D / (double) half);
            if (length % 2 != 0)
                put (B + D); // an odd length ends on the top, where the next cycle starts
            break;
        }
        case 3:
        case 4:
        {
            const int64_t n = std::max<int64_t> (length - h, 0);
            const bool up = shape == 3;
            for (int64_t i = 0; i < n; ++i)
                put (up ? B + (double) i * D / (double) n : B + D - (double) i * D / (double) n);
            for (int64_t k = 0; k < h; ++k)
                put (up ? B + D - (double) k * D / (double) h : B + (double) k * D / (double) h);
            break;
        }
        default:
            break;
    }
}

void Modulator::setFrequency (float hz)
{
    if (hz == frequency)
        return;
    frequency = hz;
    fitCycle();
}

void Modulator::setSampleRate (double sr)
{
    if (sr == sampleRate || ! (sr > 0.0))
        return;
    sampleRate = sr;
    fitCycle();
}

void Modulator::fitCycle()
{
    const double samples = sampleRate / frequency;
    if (samples >= (double) maxLength)
    {
        length = maxLength;
        samplesPerStep = sampleRate / ((double) frequency * (double) maxLength);
    }
    else
    {
        length = (int64_t) samples;
        samplesPerStep = 1.0;
    }
    initLookupTable();
}

void Modulator::setPeriodSamples (double samples)
{
    if ((double) length > samples)
    {
        length = (int64_t) samples;
        initLookupTable();
        samplesPerStep = 1.0;
    }
    else
    {
        samplesPerStep = samples / (double) length;
    }
}

void Modulator::setDepth (double newDepth)
{
    // A depth that is not a number would fill the table with NaN: keep the current one.
    if (newDepth == depth || ! std::isfinite (newDepth))
        return;
    depth = newDepth;
    initLookupTable();
}

void Modulator::setShape (int newShape)
{
    if (newShape == shape)
        return;
    shape = newShape;
    initLookupTable();
}

void Modulator::setPhase (double p)
{
    if (p == phase)
        return;
    phase = p;
    resetPhase();
}

void Modulator::resetPhase()
{
    index = (int64_t) ((double) (length - 1) * phase);
    stepCounter = 0.0;
}

//==============================================================================
// The nine band-limited rising saws for one table length, each spanning 0..1 as the plain "Saw Up"
// does: value = base + depth x s.
struct Modulator2::BandShapes
{
    int64_t length = 0;
    std::array<std::array<double, bandLength>, bandCount> s {};
};

// One immutable wave table shared by every record built with the same settings.
struct Modulator2::SharedTable
{
    std::array<float, maxLength> values {};
};

namespace
{
constexpr float noteBandLimits[bandCount] = { 0.37f, 0.23f, 0.17f, 0.09f, 0.06f, 0.03f, 0.015f, 0.008f, 0.0035f };
constexpr double sawScale = 0.571;

// Sums S(j) = sum over n of (0.571 / n) cos(2 pi n / L) sin(2 pi n j / L) for each band, harmonic by
// harmonic in rising order, taking n = 1 and every further n while n / L stays under the band's limit.
// The angles 2 pi n j / L are reduced to whole table steps (n j mod L) and read from one sine cycle,
// so the million terms of a 1024-entry set cost table reads instead of sines.
//
// S is a falling saw centred on 0 (the series of (pi - x) / 2). Each band is turned into the rising
// saw of the plain table over the plain table's range: 0.5 - 0.5 S / max |S|, from 0 just after the
// start of the cycle up to 1 just before its end, through 0.5 at the start and in the middle. A band
// too narrow for the first harmonic is the saw's mean, 0.5.
std::shared_ptr<const Modulator2::BandShapes> buildBandShapes (int64_t length)
{
    auto shapes = std::make_shared<Modulator2::BandShapes>();
    shapes->length = length;
    const auto L = std::min (length, bandLength);
    const double v = 1.0 / (double) length;
    std::vector<double> sine ((size_t) length);
    for (int64_t k = 0; k < length; ++k)
        sine[(size_t) k] = std::sin (2.0 * std::numbers::pi * (double) k * v);

    for (int b = 0; b < bandCount; ++b)
    {
        const double limit = noteBandLimits[b];
        auto& s = shapes->s[(size_t) b];
        if (v >= limit)
            continue; // a band too narrow for the first harmonic
        for (int64_t n = 1; n == 1 || (double) n * v < limit; ++n)
        {
            const double amp = (sawScale / (double) n) * std::cos (2.0 * std::numbers::pi * (double) n * v);
            for (int64_t j = 0, step = 0; j < L; ++j, step = step + n >= length ? step + n - length : step + n)
                s[(size_t) j] += amp * sine[(size_t) step];
        }
    }
    for (auto& s : shapes->s)
    {
        double peak = 0.0;
        for (int64_t j = 0; j < L; ++j)
            peak = std::max (peak, std::fabs (s[(size_t) j]));
        for (int64_t j = 0; j < L; ++j)
            s[(size_t) j] = peak > 0.0 ? 0.5 - 0.5 * s[(size_t) j] / peak : 0.5;
    }
    return shapes;
}

const std::shared_ptr<const Modulator2::BandShapes>& standardBandShapes()
{
    static const auto shapes = buildBandShapes (bandLength);
    return shapes;
}

// Build the standard band shapes when the library loads, so no owner ever pays for them on the audio thread.
[[maybe_unused]] const bool standardBandShapesReady = standardBandShapes() != nullptr;

std::shared_ptr<const Modulator2::BandShapes> bandShapesFor (int64_t length)
{
    return length == bandLength ? standardBandShapes() : buildBandShapes (length);
}

// Process-wide store of shared wave tables, keyed by everything a table depends on. Entries expire
// when the last record using them lets go, except that the few tables built last stay alive: owners
// often build a start table and replace it at once, record after record.
class TableStore
{
public:
    using Key = std::tuple<int32_t, int32_t, uint32_t, uint32_t, int64_t>;

    template <typename Fill>
    std::shared_ptr<const Modulator2::SharedTable> find (const Key& key, Fill&& fill)
    {
        std::lock_guard lock (mutex);
        if (auto it = tables.find (key); it != tables.end())
            if (auto existing = it->second.lock())
                return existing;

        std::erase_if (tables, [] (const auto& entry) { return entry.second.expired(); });
        auto made = std::make_shared<Modulator2::SharedTable>();
        fill (made->values.data());
        tables[key] = made;
        recent[nextRecent++ % recent.size()] = made;
        return made;
    }

private:
    std::mutex mutex;
    std::map<Key, std::weak_ptr<const Modulator2::SharedTable>> tables;
    std::array<std::shared_ptr<const Modulator2::SharedTable>, 8> recent;
    size_t nextRecent = 0;
};

TableStore& tableStore()
{
    static TableStore store;
    return store;
}

const std::array<float, maxLength> silentTable {};

uint32_t bitsOf (float f)
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

int32_t offsetClass (int32_t offsetMode) { return offsetMode == 1 || offsetMode == 2 ? offsetMode : 0; }
} // namespace

Modulator2::Modulator2 (Storage storage)
    : table (silentTable.data())
{
    if (storage == Storage::own)
    {
        ownTable = std::make_unique<float[]> ((size_t) maxLength);
        table = ownTable.get();
    }
}

Modulator2::~Modulator2() = default;

void Modulator2::fillTable (float* dest) const
{
    const int64_t L = std::min (length, maxLength);
    const float W = width, D = depth;
    const double B = wavetable::baseValue (offsetMode, (double) D);

    // Curve of the triangle and the saws: x^p below a width of 0.5, 1 - (1 - x)^e from 0.5 up.
    const bool lowWidth = W < 0.5f;
    const auto exponent = lowWidth ? (float) (1.0 + 12.0 * (0.5 - (double) W)) : 12.0f * W - 5.0f;
    auto curve = [lowWidth, exponent] (float x) {
        return lowWidth ? std::pow (x, exponent) : 1.0f - std::pow (1.0f - x, exponent);
    };
    auto level = [B, D] (float c) { return (float) (B + (double) D * (double) c); };

    switch (shape)
    {
        case 0:
        {
            const double pi = std::numbers::pi;
            const auto a = std::min ((int64_t) (W * (float) L), L);
            const auto fall = (float) (pi / ((double) W * (double) L));
            const auto rise = (float) (pi / ((1.0 - (double) W) * (double) L));
            for (int64_t i = 0; i < a; ++i)
                dest[i] = (float) (B + D * (0.5 + 0.5 * std::sin ((double) ((float) i * fall) + pi / 2)));
            for (int64_t j = 0; j < L - a; ++j)
                dest[a + j] = (float) (B + D * (0.5 + 0.5 * std::sin ((double) ((float) j * rise) + 3 * pi / 2)));
            break;
        }
        case 1:
        {
            const auto n = std::clamp<int64_t> ((int64_t) (W * (float) L), 0, L);
            std::fill (dest, dest + n, (float) (B + D));
            std::fill (dest + n, dest + L, (float) B);
            break;
        }
        case 2:
        {
            const auto half = (int64_t) ((float) L * 0.5f);
            const auto m = L - half;
            for (int64_t i = 0; i < half; ++i)
                dest[i] = level (curve ((float) i / (float) half));
            for (int64_t k = 0; k < m; ++k)
                dest[half + k] = level (curve ((float) (m - 1 - k) / (float) m));
            break;
        }
        case 3:
            for (int64_t i = 0; i < L; ++i)
                dest[i] = level (curve ((float) i / (float) L));
            break;
        case 4:
            for (int64_t i = 0; i < L; ++i)
                dest[i] = level (curve ((float) (L - 1 - i) / (float) L));
            break;
        default:
            break;
    }
}

void Modulator2::buildBandTables()
{
    if (length <= 0)
        return;
    bandShapes = bandShapesFor (length);
    bandBase = wavetable::baseValue (offsetMode, (double) depth);
    bandScale = (double) depth;
}

void Modulator2::initLookupTable()
{
    if (shape < 0 || shape > 4)
        return;
    if (shape == 3 && bandLimited)
    {
        buildBandTables();
        return;
    }
    if (ownTable != nullptr)
    {
        fillTable (ownTable.get());
        return;
    }
    const TableStore::Key key { shape, offsetClass (offsetMode), bitsOf (depth), bitsOf (width), length };
    sharedTable = tableStore().find (key, [this] (float* dest) { fillTable (dest); });
    table = sharedTable->values.data();
}

float Modulator2::bandValue (int b, int64_t i) const noexcept
{
    if (bandShapes == nullptr)
        return table[i];
    if (i < 0 || i >= bandLength || b < 0 || b >= bandCount)
        return (float) (bandBase + 0.5 * bandScale);
    return (float) (bandBase + bandScale * bandShapes->s[(size_t) b][(size_t) i]);
}

std::string Modulator2::describeBandTables() const
{
    double smallest = 0.0, largest = 0.0;
    const auto shapes = length > 0 ? bandShapesFor (length) : nullptr;
    const double base = wavetable::baseValue (offsetMode, (double) depth), scale = (double) depth;
    std::ostringstream out;
    for (int b = 0; b < bandCount; ++b)
    {
        for (int64_t j = 0; shapes != nullptr && j < std::min (length, bandLength); ++j)
        {
            const double v = base + scale * shapes->s[(size_t) b][(size_t) j];
            smallest = std::min (smallest, v);
            largest = std::max (largest, v);
        }
        out << "Wavetable " << b << " : " << smallest << " --> " << largest << "\n";
    }
    return out.str();
}

void Modulator2::setFrequency (float hz)
{
    if (hz == frequency)
        return;
    frequency = hz;
    increment = (float) length * hz / sampleRate;
    period = sampleRate / hz;
    bandIndex = wavetable::bandIndexFor (hz);
}

void Modulator2::setSampleRate (float sr)
{
    if (sr == sampleRate)
        return;
    sampleRate = sr;
    increment = (float) length * frequency / sr;
    period = sr / frequency;
}

void Modulator2::setDepth (float newDepth)
{
    // A depth that is not a number would fill the table with NaN: keep the current one.
    if (newDepth == depth || ! std::isfinite (newDepth))
        return;
    depth = newDepth;
    initLookupTable();
}

void Modulator2::setShape (int newShape)
{
    if (newShape == shape)
        return;
    shape = newShape;
    initLookupTable();
}

void Modulator2::setWidth (float w)
{
    // A width that is not a number cannot place the table's turning point: keep the current one.
    if (w == width || ! std::isfinite (w))
        return;
    width = std::clamp (w, 0.0f, 1.0f);
    initLookupTable();
}

void Modulator2::setPhaseOffset (float p)
{
    const auto offset = std::fmod (std::fabs (p), 1.0f);
    if (offset == phaseOffset)
        return;
    phase = wavetable::wrap (phase + (offset - phaseOffset) * (float) (length - 1), length);
    phaseOffset = offset;
}

void Modulator2::syncToClock (int64_t position, float speed)
{
    syncToPlace (clockPlace (position, speed), speed);
}

uint32_t Modulator2::clockPlace (int64_t position, float speed) const
{
    const double cycle = (double) period / (double) speed;
    double r = std::fmod ((double) position, cycle);
    // Before the origin the cycles count backwards from it, so the place runs on across it.
    if (r < 0.0)
        r += cycle;
    // A place that rounds up to a huge cycle's length, or a cycle that is no number, starts it.
    return r >= 0.0 && r < 18446744073709551616.0 ? (uint32_t) (uint64_t) r : 0u;
}

void Modulator2::syncToGlobalClock (float speed)
{
    syncToClock (oscillatorClock.position (clockInst->samplePosition), speed);
}

void Modulator2::resetPhase()
{
    phase = wavetable::wrap ((float) (length - 1) * phaseOffset, length);
}

void Modulator2::setBandLimited (bool on)
{
    if (on == bandLimited)
        return;
    length = bandLength;
    increment = (float) length * frequency / sampleRate; // the cycle keeps its length
    phase = 0.0f;
    initLookupTable();
    bandLimited = on;
    initLookupTable();
}
