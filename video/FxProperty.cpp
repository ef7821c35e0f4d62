/*
 * Keeps each property's attributes in its owner's tree and mirrors them as atomic floats, so that
 * reading a value touches neither the tree nor a lock. A tree write returns through the listener,
 * which refreshes the mirror and nothing else; the setters for wave, level, phase and speed also
 * bring the oscillator into line under loadingCritSect. The oscillator is a position in a prebuilt
 * wavetable, moved on by audio time or placed by the sample clock. Reading a value adds the base,
 * the sound trigger and the centred wave.
 */
#include "video/FxProperty.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/GlobalClock.h"
#include "framework/graph/HostInfo.h"
#include "lighting/DmxUniverse.h"
#include "video/FxLocks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

// Guards the oscillators and the live scene's shape list. JUCE's critical section is re-entrant,
// so a thread that holds it may call a setter that takes it again.
juce::CriticalSection loadingCritSect;

const char* const speedNames[21] = { "1/16 bar", "1/8 bar", "3/16 bar", "1/4 bar", "3/8 bar", "1/2 bar", "3/4 bar",
                                     "1 bar",    "2 bars",  "3 bars",   "4 bars",  "6 bars",  "8 bars",  "12 bars",
                                     "16 bars",  "24 bars", "32 bars",  "48 bars", "64 bars", "96 bars", "128 bars" };

namespace
{
std::atomic<CompoundModule*> tempoRoot { nullptr };

constexpr double pi = 3.14159265358979323846;

// A double as a float without overflow: beyond the float range it becomes an infinity.
float narrow (double d)
{
    if (std::isnan (d))
        return std::numeric_limits<float>::quiet_NaN();
    // Casting a double beyond the float range is undefined in C++, hence the explicit infinities.
    if (std::abs (d) > (double) std::numeric_limits<float>::max())
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return (float) d;
}

// The leading whole number of a text, saturated to the int range.
int leadingInt (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';
    // Reading stops once n passes the int maximum, so the 64-bit sum cannot overflow:
    // "99999999999" stops at 9999999999 and is then cut to 2147483647.
    int64_t n = 0;
    while (p.isDigit() && n <= std::numeric_limits<int>::max())
        n = n * 10 + (p.getAndAdvance() - '0');
    n = std::min<int64_t> (n, std::numeric_limits<int>::max());
    return (int) (negative ? -n : n);
}

// In the order of FxProperty::Attribute, because the constructor pairs the two by index: the id
// "width" gives "width", "width-satype", "width-salevel" and so on.
const char* const suffixes[] = { "", "-satype", "-salevel", "-sadir", "-osctype", "-osclevel", "-oscphase", "-oscspeed",
                                 "-oscshape" };

} // namespace

int fxWholePart (float v)
{
    if (! (v == v))
        return 0;
    // 2147483520 is the largest float below 2^31. The int maximum itself would round up to 2^31 as
    // a float and overflow the cast.
    return (int) std::clamp (v, -2147483520.0f, 2147483520.0f);
}

void setFxTempoRoot (CompoundModule* root)
{
    tempoRoot.store (root);
}

float fxHostTempo()
{
    // Loaded once, so that the null test and the read below use the same pointer even if the root
    // is replaced in between.
    const auto* root = tempoRoot.load();
    if (root == nullptr || root->hostInfo == nullptr)
        return 120.0f;
    return narrow (root->hostInfo->tempo);
}

double fxNumber (const juce::var& v)
{
    if (v.isString())
        return v.toString().getDoubleValue();
    // Booleans count as 1 or 0; a void value or an object falls through to 0.
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        return (double) v;
    return 0.0;
}

juce::var fxStoredNumber (double v)
{
    if (std::isnan (v))
        return "nan";
    if (std::isinf (v))
        return v > 0 ? "inf" : "-inf";
    return v;
}

//==============================================================================
FxAudioTracker::FxAudioTracker (const juce::Identifier& treeType) : tree (treeType) {}

// Members go in reverse order of declaration, so the properties are destroyed while the tree still
// exists, and each can take its listener off it.
FxAudioTracker::~FxAudioTracker() = default;

FxProperty* FxAudioTracker::addProperty (const juce::String& displayName, const juce::String& id, float defaultValue,
                                         float minimum, float maximum)
{
    // Each property has its own allocation, so the returned pointer stays good while the vector
    // grows, until removeProperty or the end of the owner.
    owned.push_back (std::make_unique<FxProperty> (this, displayName, id, defaultValue, minimum, maximum));
    return owned.back().get();
}

void FxAudioTracker::removeProperty (FxProperty* p)
{
    std::erase_if (owned, [p] (const auto& q) { return q.get() == p; });
}

// Takes no lock: the caller must already hold loadingCritSect, whereas resync takes it for each
// property.
void FxAudioTracker::tickProperties (float ms)
{
    for (auto& p : owned)
        p->tickMs (ms);
}

void FxAudioTracker::resyncProperties()
{
    for (auto& p : owned)
        p->resync();
}

//==============================================================================
namespace
{
// The five waves 0 .. 1 (before the depth) for a width.
void unitWave (int shape, double w, double* f)
{
    const auto n = (double) FxMod::tableLength;
    constexpr int64_t len = FxMod::tableLength;
    // At w = 0.5 the exponent is 1 and the ramp is straight. It grows to 7 at either end: towards
    // w = 1 the ramp rises early, towards w = 0 it rises late.
    auto bend = [w] (double t) { // rising 0 .. 1 with the skew of the width
        return w >= 0.5 ? 1.0 - std::pow (1.0 - t, 12.0 * w - 5.0) : std::pow (t, 1.0 + 12.0 * (0.5 - w));
    };
    switch (shape)
    {
        // Two half cosine arcs that meet at entry c. At width 0.5, c is 4000: the wave starts at
        // its peak of 1, passes 0.5 at entry 2000, reaches 0 at 4000 and climbs back.
        case 0:
        {
            const auto c = (int64_t) (w * n);
            for (int64_t i = 0; i < len; ++i)
                f[i] = i < c ? 0.5 + 0.5 * std::sin ((double) i * pi / (w * n) + pi / 2.0)
                             : 0.5 + 0.5 * std::sin ((double) (i - c) * pi / ((1.0 - w) * n) + 3.0 * pi / 2.0);
            break;
        }
        case 1:
        {
            const auto c = (int64_t) (w * n);
            for (int64_t i = 0; i < len; ++i)
                f[i] = i < c ? 1.0 : 0.0;
            break;
        }
        // The peak stays in the middle whatever the width, which only bends the two slopes. Both
        // halves use the same ramp, the second read backwards, so the top entries are just under
        // 1.
        case 2:
        {
            const auto h = (int64_t) (0.5 * n), m = len - h;
            for (int64_t i = 0; i < h; ++i)
                f[i] = bend ((double) i / (double) h);
            for (int64_t j = 0; j < m; ++j)
                f[h + j] = bend ((double) (m - 1 - j) / (double) m);
            break;
        }
        // Saw up, and saw down as the same ramp read from its end.
        default:
            for (int64_t i = 0; i < len; ++i)
                f[i] = bend ((double) (shape == 3 ? i : len - 1 - i) / n);
            break;
    }
}

// The waves at the width every property keeps, computed once: a rebuild only scales them.
using UnitWaves = std::array<std::array<double, FxMod::tableLength>, 5>;
const UnitWaves& standardWaves()
{
    // A local static is initialised once even if several threads arrive together. The 40000
    // doubles are built on the heap, as they would take 320 kB of stack.
    static const auto waves = [] {
        auto w = std::make_unique<UnitWaves>();
        for (int shape = 0; shape < 5; ++shape)
            unitWave (shape, 0.5, (*w)[(size_t) shape].data());
        return w;
    }();
    return *waves;
}

using Table = std::array<float, FxMod::tableLength>;

// The wave f scaled to depth d around the middle.
void scaleWave (const double* f, float depth, Table& table)
{
    // Keeps the swing centred on 0.5: depth 0.1 spans 0.45 to 0.55, and depth 0 gives a flat 0.5,
    // which adds nothing to a property.
    const double d = depth, centre = 0.5 - d / 2.0;
    for (size_t i = 0; i < (size_t) FxMod::tableLength; ++i)
        table[i] = (float) (d * f[i] + centre);
}

// The tables at the width every property keeps, by wave and depth. A scene's properties nearly all
// have the same few (the defaults), so each is computed once and then copied; the most recent are
// kept.
std::shared_ptr<const Table> standardTable (int shape, float depth)
{
    struct Entry
    {
        int shape;
        float depth;
        std::shared_ptr<const Table> table;
    };
    static std::mutex lock;
    static std::vector<Entry> recent; // the most recent last
    // The setters arrive here holding loadingCritSect. Nothing done under this mutex takes that
    // lock, so the order of the two cannot reverse.
    const std::scoped_lock held (lock);
    for (auto i = recent.begin(); i != recent.end(); ++i)
        if (i->shape == shape && i->depth == depth)
        {
            // Moves the entry found to the back as the most recent: A B C with a hit on A becomes
            // B C A.
            std::rotate (i, i + 1, recent.end());
            return recent.back().table;
        }
    auto table = std::make_shared<Table>();
    scaleWave (standardWaves()[(size_t) shape].data(), depth, *table);
    // At most 16 tables stay, and the one unused for longest goes first. A caller's shared pointer
    // keeps a dropped table alive until it has been copied.
    if (recent.size() >= 16)
        recent.erase (recent.begin());
    recent.push_back ({ shape, depth, table });
    return table;
}
} // namespace

// Has to run after each change of waveShape, depth or width, because value() reads nothing but the
// finished table.
void FxMod::initLookupTable()
{
    if (waveShape < 0 || waveShape > 4)
        return; // any other wave leaves the table as it is
    if (width == 0.5f)
    {
        table = *standardTable (waveShape, depth);
        return;
    }
    std::array<double, tableLength> own;
    unitWave (waveShape, width, own.data());
    scaleWave (own.data(), depth, table);
}

float FxMod::speedIndexFor (float speed)
{
    // NaN would pass through the clamp and later be cast to an index into bar16ths.
    if (std::isnan (speed))
        return 7.0f;
    // Truncates rather than rounds: 7.9 gives 7, 25 gives 20 and -3 gives 0.
    return std::trunc (std::clamp (speed, 0.0f, 20.0f));
}

void FxMod::retune (float tempo)
{
    if (! (tempo > 0.0f) || ! std::isfinite (tempo) || speedIndex < 0.0f)
        return;
    // Noted even when the frequency turns out the same, so that tick does not call again for this
    // tempo.
    lastTempo = tempo;
    // A sixteenth note lasts 15 / tempo seconds, so this is cycles per second. At 120 bpm, a
    // length of 16 sixteenths gives 120 / 240 = 0.5, a period of 88200 samples and an increment of
    // about 0.09 entries per sample.
    const float f = tempo / (15.0f * bar16ths[(size_t) speedIndex]);
    if (f == frequency)
        return;
    frequency = f;
    increment = (float) tableLength * f / referenceRate;
    period = referenceRate / f;
}

void FxMod::restartAtPhase()
{
    // The phase spans the entries 0 to 7999: 0.25 starts at 1999.75.
    position = (float) (tableLength - 1) * phase;
    if (position >= (float) tableLength)
        position -= (float) tableLength;
    // Written as a negated range test so that NaN, which fails every comparison, also ends at 0.
    if (! (position >= 0.0f && position < (float) tableLength))
        position = 0.0f;
}

void FxMod::tick (float ms)
{
    if (speedIndex != -1.0f)
    {
        const float tempo = fxHostTempo();
        if (tempo != lastTempo)
            retune (tempo);
    }
    const float speed = oscillatorClock.modClockSpeed;
    // Whole samples only: 10.5 ms is 463.05 samples and counts as 463.
    const double samples = std::trunc ((double) ms * 0.001 * referenceRate);
    double p = (double) position + samples * (double) increment * (double) speed;
    // fmod keeps the sign of its first operand, so a position moved backwards can come out
    // negative and needs one table length added.
    p = std::fmod (p, (double) tableLength);
    if (p < 0.0)
        p += (double) tableLength;
    position = (float) p;
    if (! (position >= 0.0f && position < (float) tableLength)) // not finite, or rounded up to the length
        restartAtPhase();
    // With clock sync on, this replaces the position just advanced; otherwise it returns at once.
    syncToClock (false);
}

void FxMod::syncToClock (bool force)
{
    // Force overrides only the sync switch. Without a speed index there is no musical length to
    // follow, so the oscillator keeps running free.
    if (speedIndex == -1.0f || ! (force || oscillatorClock.useSyncToClock))
        return;
    const float tempo = fxHostTempo();
    if (tempo != lastTempo)
        retune (tempo);
    const float speed = oscillatorClock.modClockSpeed;
    // One cycle in samples of the global clock: at speed 2 a period of 88200 takes 44100. At speed
    // 0 the cycle is infinite and the offset below becomes 0, which rests the position at the
    // phase.
    const double cycle = (double) period / (double) speed;
    double q = std::fmod ((double) oscillatorClock.position (clockInst->samplePosition.load()), cycle);
    if (q < 0.0)   // before the origin: the cycles count backwards from it
        q += cycle;
    // The range is tested before the cast, since converting NaN or an out-of-range double to an
    // unsigned integer is undefined.
    const double steps = q >= 0.0 && q < 4294967296.0 ? (double) (uint32_t) q : 0.0;
    // Clock samples into table entries: 22050 samples into a cycle of 88200 at speed 1 give 2000,
    // a quarter of the table.
    double offset = steps * (double) speed * (double) increment;
    const auto n = (double) tableLength;
    if (offset >= n)
        offset = std::fmod (offset, n);
    else if (offset < 0.0)
        offset += n;
    // With phase 0.25 and an offset of 2000 the position is 3999.75. Both parts are below the
    // table length, so one subtraction wraps the sum.
    double p = (double) (tableLength - 1) * (double) phase + offset;
    if (p >= n)
        p -= n;
    position = (float) p;
    if (! (position >= 0.0f && position < (float) tableLength))
        restartAtPhase();
}

float FxMod::value() const noexcept
{
    // Reads the entry at or below the position without interpolating: 1999.75 reads entry 1999.
    const auto i = position >= 0.0f && position < (float) tableLength ? (int64_t) position : 0;
    return table[(size_t) i];
}

//==============================================================================
FxProperty::FxProperty (FxAudioTracker* owner, const juce::String& displayName, const juce::String& propertyId,
                        float defaultValue, float min, float max)
    : tracker (owner), name (displayName), id (propertyId), minimum (min), maximum (max),
      defaults { defaultValue, 0.0f, 0.5f, 0.0f, 0.0f, 0.1f, 0.0f, 7.0f, 0.5f }
{
    // The listener is attached only after this loop, so each mirror is filled by hand. Values the
    // tree already held under these names are overwritten.
    for (size_t a = 0; a < attributeCount; ++a)
    {
        names[a] = id + suffixes[a];
        // The type is a whole number as its setter stores it, so a saved default reads back alike.
        tracker->tree.setProperty (names[a], a == oscType ? juce::var (0) : juce::var ((double) defaults[a]), nullptr);
        refreshMirror ((Attribute) a);
    }
    tracker->tree.addListener (this);
    // The oscillator starts as its attributes say, as it does after loading.
    setOscLevel (defaults[oscLevel]);
    // Takes the speed index from -1 to 7, which ends the free-running state of a new oscillator.
    setOscSpeed (defaults[oscSpeed]);
}

FxProperty::~FxProperty()
{
    // When an owner removes a single property, the tree lives on and would otherwise call a freed
    // listener. The attributes stay in the tree.
    tracker->tree.removeListener (this);
}

void FxProperty::refreshMirror (Attribute a)
{
    const auto& v = tracker->tree.getProperty (names[(size_t) a]);
    float x = v.isVoid() ? defaults[(size_t) a] : narrow (fxNumber (v));
    // Also catches a finite double too large for a float: 1e300 narrows to infinity and so reads
    // as the default.
    if (! std::isfinite (x))
        x = defaults[(size_t) a];
    // Relaxed order is enough for single numbers, but a reader may see one attribute's new value
    // beside another's old one.
    mirrors[(size_t) a].store (x, std::memory_order_relaxed);
}

void FxProperty::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& property)
{
    // JUCE also reports changes in child trees to a listener on the parent; those are not this
    // property's attributes.
    if (t != tracker->tree)
        return;
    for (size_t a = 0; a < attributeCount; ++a)
        if (property == names[a])
            refreshMirror ((Attribute) a);
}

float FxProperty::getValueWithMods() const noexcept
{
    const float x = unlimitedValueWithMods();
    return x < minimum ? minimum : std::min (x, maximum);
}

float FxProperty::unlimitedValueWithMods() const noexcept
{
    const float range = maximum - minimum;
    const float v = mirror (value);
    const int s = fxWholePart (mirror (saType));
    float trigger = 0.0f;
    // Types 1 to 4 pick a band as levels[s - 1]; other types add no trigger. Over a range of 4, a
    // trigger level of 0.5 and a band level of 0.8 add 1.6.
    if (s >= 1 && s <= 4)
    {
        float t = range * mirror (saLevel);
        if (fxWholePart (mirror (saDir)) != 0)
            t = -t;
        trigger = t * tracker->levels[s - 1];
    }
    // The table is centred on 0.5, so the wave moves the value equally both ways: depth 0.1 over a
    // range of 4 gives up to 0.2 either side.
    const float oscillator = fxWholePart (mirror (oscType)) >= 1 ? range * (mod.value() - 0.5f) : 0.0f;
    const float x = (trigger + v) + oscillator;
    // Infinities that cancel or a NaN band level would spoil the sum. The base value is finite,
    // because its mirror is.
    return std::isnan (x) ? v : x;
}

void FxProperty::resync()
{
    const juce::ScopedLock sl (loadingCritSect);
    mod.syncToClock (true);
    mod.restartAtPhase();
}

void FxProperty::setValue (float v)
{
    // JUCE calls the listener from within setProperty, so the mirror is up to date when this
    // returns.
    tracker->tree.setProperty (names[value], fxStoredNumber (v), nullptr);
}

void FxProperty::setOscType (int type)
{
    tracker->tree.setProperty (names[oscType], type, nullptr);
    // Types count from 1 and shapes from 0, so type 2 is the square, shape 1. Type 0 silences the
    // oscillator but keeps its table, and going back to the same wave needs no rebuild.
    if (type >= 1 && type - 1 != mod.waveShape)
    {
        const juce::ScopedLock sl (loadingCritSect);
        mod.waveShape = type - 1;
        mod.initLookupTable();
    }
}

void FxProperty::setOscLevel (float level)
{
    tracker->tree.setProperty (names[oscLevel], fxStoredNumber (level), nullptr);
    // The tree keeps the non-finite value as text while the oscillator takes the default, just as
    // the mirror does.
    if (! std::isfinite (level))
        level = defaults[oscLevel];
    if (level != mod.depth)
    {
        const juce::ScopedLock sl (loadingCritSect);
        mod.depth = level;
        mod.initLookupTable();
    }
}

void FxProperty::setOscPhase (float p)
{
    tracker->tree.setProperty (names[oscPhase], fxStoredNumber (p), nullptr);
    // Only the fraction of the magnitude counts: 1.25 and -0.25 both give 0.25.
    float q = std::isfinite (p) ? std::abs (p) - std::floor (std::abs (p)) : 0.0f;
    if (q >= 1.0f) // the fraction of a huge float rounds up
        q = 0.0f;
    if (q == mod.phase)
        return;
    const juce::ScopedLock sl (loadingCritSect);
    const auto n = (float) FxMod::tableLength;
    // Shifts the running wave by the change of phase instead of restarting it. Going from phase 0
    // to 0.25 at position 7000 gives 8999.75, which wraps to 999.75.
    float position = mod.position + (q - mod.phase) * (n - 1.0f);
    if (position < 0.0f)
        position += n;
    else if (position >= n)
        position -= n;
    mod.phase = q;
    mod.position = position;
    if (! (position >= 0.0f && position < n))
        mod.restartAtPhase();
}

void FxProperty::setOscSpeed (float speed)
{
    tracker->tree.setProperty (names[oscSpeed], fxStoredNumber (speed), nullptr);
    const float tempo = fxHostTempo();
    const float index = FxMod::speedIndexFor (speed);
    const juce::ScopedLock sl (loadingCritSect); // the render pass retunes at tempo changes too
    if (tempo == mod.lastTempo && index == mod.speedIndex)
        return;
    // Set before retune, which looks the length up by this index. An unusable host tempo falls
    // back to the last good one, so the new speed still takes effect.
    mod.speedIndex = index;
    if (tempo > 0.0f && std::isfinite (tempo))
        mod.retune (tempo);
    else
        mod.retune (mod.lastTempo);
}

void FxProperty::setOscShape (float shape)
{
    tracker->tree.setProperty (names[oscShape], fxStoredNumber (shape), nullptr);
}

void FxProperty::loadFromXml (const juce::XmlElement* e)
{
    if (e == nullptr)
        return;
    // A missing attribute and an empty one both give an empty text, which leaves the current value
    // alone.
    auto text = [e] (const juce::Identifier& n) -> juce::String {
        return e->hasAttribute (n.toString()) ? e->getStringAttribute (n.toString()) : juce::String();
    };
    // These four go in as raw text and are turned into numbers by the mirrors. The oscillator's
    // attributes below need their setters, as a tree write alone would not rebuild or retune it.
    for (auto a : { value, saType, saDir, saLevel })
        if (auto t = text (names[a]); t.isNotEmpty())
            tracker->tree.setProperty (names[a], t, nullptr);
    if (auto t = text (names[oscType]); t.isNotEmpty())
        setOscType (leadingInt (t));
    if (auto t = text (names[oscLevel]); t.isNotEmpty())
        setOscLevel (narrow (t.getDoubleValue()));
    if (auto t = text (names[oscPhase]); t.isNotEmpty())
        setOscPhase (narrow (t.getDoubleValue()));
    if (auto t = text (names[oscSpeed]); t.isNotEmpty())
        setOscSpeed (narrow (t.getDoubleValue()));
    if (auto t = text (names[oscShape]); t.isNotEmpty())
        setOscShape (narrow (t.getDoubleValue()));
}
