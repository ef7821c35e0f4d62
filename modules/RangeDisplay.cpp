#include "modules/RangeDisplay.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/HostInfo.h"
#include "framework/graph/TypedParams.h"
#include "modules/ControlSupport.h"
#include "modules/FilterSupport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace
{
constexpr float kLargest = std::numeric_limits<float>::max();
constexpr const char* kUnitNames[] = { "Float", "Int", "Time", "Decibels", "Percent", "Hertz" };
constexpr const char* kHostSyncChoices[] = { "Off", "On" };

template <typename... Args>
juce::String format (const char* pattern, Args... args)
{
    char text[64];
    std::snprintf (text, sizeof (text), pattern, args...);
    return text;
}

// The whole part of f (towards zero) without a sign on zero, for the whole-number texts.
double whole (double f)
{
    return std::trunc (f) + 0.0;
}

// The number at the start of the text (after blanks, with an optional sign), in the C locale; a
// whole number only, up to the first character that is not a digit, when whole is set. None when
// the text holds no finite number. rest receives what follows the number.
std::optional<double> readNumber (const juce::String& text, bool wholeOnly, std::string* rest = nullptr)
{
    const std::string s = text.toStdString();
    const char* p = s.c_str();
    const char* end = p + s.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    if (p < end && *p == '+' && end - p > 1 && p[1] != '-' && p[1] != '+')
        ++p;
    double v = 0.0;
    const char* after = p;
    if (wholeOnly)
    {
        long long n = 0;
        const auto r = std::from_chars (p, end, n);
        if (r.ec != std::errc())
            return std::nullopt;
        v = (double) n;
        after = r.ptr;
    }
    else
    {
        const auto r = std::from_chars (p, end, v);
        if (r.ec != std::errc())
            return std::nullopt;
        after = r.ptr;
    }
    if (! std::isfinite (v))
        return std::nullopt;
    if (rest != nullptr)
        *rest = std::string (after, end);
    return v;
}

// The factor of the unit that follows a typed number, as the texts show it: "1.50s" is 1500 ms and
// "10.0 kHz" 10000 Hz; "ms", "Hz" or no unit leave the number as it is.
double unitFactor (int unit, const std::string& rest)
{
    const auto first = rest.find_first_not_of (" \t");
    const char c = first == std::string::npos ? 0 : (char) std::tolower ((unsigned char) rest[first]);
    if (unit == RangeDisplayParam::timeUnit && c == 's')
        return 1000.0;
    if (unit == RangeDisplayParam::hertzUnit && c == 'k')
        return 1000.0;
    return 1.0;
}

bool isRangeDisplay (const ADspModule* m)
{
    return m->id == RangeDisplay::kModuleId && dynamic_cast<const RangeDisplay*> (m) != nullptr;
}
} // namespace

int noteValueRow (float v, float tempo)
{
    if (! (v > 0.0f))
        return (int) noteValues.size() - 1;
    for (size_t k = 0; k < noteValues.size(); ++k)
        if (v <= noteValues[k].k / tempo)
            return (int) k;
    return (int) noteValues.size() - 1;
}

//==============================================================================
RangeDisplayParam::RangeDisplayParam (ADspModule* o, const juce::String& n)
    : ADspParam (o, n, -kLargest, kLargest, 0.0f, false, true)
{
    className = "RangeDisplayParam";
}

juce::String RangeDisplayParam::convertNormValToDispVal (float x, bool)
{
    const int u = unit.load();
    if (u < floatUnit || u > hertzUnit)
        return "---";
    const double e = ((double) x - min) / ((double) max - min);
    const double lo = dispMin.load(), hi = dispMax.load();
    const double f = lo + e * (hi - lo);
    switch (u)
    {
        case floatUnit: return format (f < 1 ? "%.3f" : f < 10 ? "%.2f" : "%.1f", f);
        case intUnit: return format ("%.0f", whole (f));
        case timeUnit:
            if (rdSyncToHost)
            {
                const int row = syncRow.load();
                return row >= 0 && row < (int) noteValues.size() ? juce::String (noteValues[(size_t) row].label)
                                                                 : juce::String();
            }
            if (f < 1000)
                return format ("%.0fms", whole (f));
            return format (f < 10000 ? "%.2fs" : "%.1fs", f * 0.001);
        case decibelUnit: return format ("%.1f dB", f);
        case percentUnit:
        {
            const double p = curve == 1 ? std::cbrt (e) : curve == 2 ? e * e * e : e;
            return format ("%.0f%%", p * 100.0);
        }
        default:
            if (f < 1000)
                return format ("%.0f Hz", whole (f));
            return format (f < 9999 ? "%.2f kHz" : "%.1f kHz", f * 0.001);
    }
}

float RangeDisplayParam::convertDispValToNormVal (const juce::String& text)
{
    const int u = unit.load();
    if (u < floatUnit || u > hertzUnit)
        return 0.0f;
    if (u == timeUnit && rdSyncToHost)
    {
        // A note value's label, as the synced display shows it, is that note value's length. The
        // text is compared as bytes: typed text need not be valid UTF-8.
        const std::string typed = text.toStdString();
        const auto first = typed.find_first_not_of (" \t\r\n"), last = typed.find_last_not_of (" \t\r\n");
        const auto trimmed = first == std::string::npos ? std::string() : typed.substr (first, last - first + 1);
        for (const auto& note : noteValues)
            if (trimmed == note.label)
                return note.k / syncTempo.load();
    }
    std::string rest;
    const double a = readNumber (text, u == intUnit, &rest).value_or (0.0) * unitFactor (u, rest);
    const double lo = min, span = (double) max - min;
    if (u == percentUnit)
        return (float) (lo + a * 0.01 * span);
    const double dLo = dispMin.load(), dHi = dispMax.load();
    if (dLo == dHi) // no display range to map from: the value stays
        return getUnmodulatedVal();
    return (float) (lo + span * (a - dLo) / (dHi - dLo));
}

//==============================================================================
RangeDisplay::RangeDisplay (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    out = new OutputPinM (this, "out", false);
    addOutput (out);
    units = new EnumParam (this, "Units", kUnitNames, 6);
    addParam (units);
    auto unbounded = [this] (const char* name, float def) {
        auto* param = new ADspParam (this, name, -kLargest, kLargest, def, false, true);
        addParam (param);
        return param;
    };
    dispMinParam = unbounded ("Disp Min", 0.0f);
    dispMaxParam = unbounded ("Disp Max", 1.0f);
    outMinParam = unbounded ("Out Min", 0.0f);
    outMaxParam = unbounded ("Out Max", 100.0f);
    value = new RangeDisplayParam (this, "Value");
    addParam (value);
    hostSync = new EnumParam (this, "HostSync", kHostSyncChoices, 2);
    addParam (hostSync);

    filtermodules::joinSlowClock (this);
    for (ADspParam* watched : { (ADspParam*) units, dispMinParam, dispMaxParam, outMinParam, outMaxParam,
                                (ADspParam*) value, (ADspParam*) hostSync })
        watched->addObs (this);
    if (auto* root = getRoot(); root != nullptr && root->hostInfo != nullptr)
    {
        hostInfo = root->hostInfo;
        if (hostInfo->tempo > 0.0)
        {
            hostInfo->addObs (this);
            observesHost = true;
        }
    }
}

RangeDisplay::~RangeDisplay()
{
    if (observesHost)
        hostInfo->removeObs (this);
    for (ADspParam* watched : { (ADspParam*) units, dispMinParam, dispMaxParam, outMinParam, outMaxParam,
                                (ADspParam*) value, (ADspParam*) hostSync })
        watched->removeObs (this);
    filtermodules::leaveClock (this);
}

void RangeDisplay::postLoad()
{
    changed (nullptr, obsGeneric);
}

void RangeDisplay::tick (int)
{
    if (sendPending.exchange (false, std::memory_order_acq_rel))
        control::sendConstant (out, toSend.load (std::memory_order_relaxed), control::kMaxBlock);
}

void RangeDisplay::changed (Observable* source, ObsReason)
{
    const bool all = source == nullptr;
    auto is = [source] (ADspParam* p) { return source == static_cast<Observable*> (p); };

    // The host tempo: with sync on and "Time", the value keeps its note value.
    if (hostInfo != nullptr && source == static_cast<Observable*> (hostInfo))
    {
        const auto t = (float) hostInfo->tempo;
        const float before = tempo.load();
        if (t > 0.0f && t != before) // a tempo of 0 or less, or NaN, is no tempo
        {
            tempo = t;
            value->syncTempo = t;
            if (rdSyncToHost && unitIndex == RangeDisplayParam::timeUnit)
            {
                value->setVal (value->getModulatedVal (0) * before / t, obsValueChanged);
                lastValue = value->getModulatedVal (0);
            }
        }
    }
    if (is (hostSync))
    {
        const bool on = hostSync->indexOfValue (hostSync->getModulatedVal (0)) != 0;
        if (on != rdSyncToHost.exchange (on))
            if (auto* root = getRoot())
                for (auto* m : root->modules)
                    if (isRangeDisplay (m))
                        m->postLoad();
    }
    if (all || is (units))
    {
        unitIndex = units->indexOfValue (units->getModulatedVal (0));
        value->unit = unitIndex.load();
    }
    if (all || is (dispMinParam))
        value->dispMin = dispMinParam->getModulatedVal (0);
    if (all || is (dispMaxParam))
        value->dispMax = dispMaxParam->getModulatedVal (0);
    // Each bound is kept within the construction range and the value set again into the new range;
    // equal bounds leave the maximum one above the minimum.
    if (all || is (outMinParam))
        value->setMinimum (outMinParam->getModulatedVal (0));
    if (all || is (outMaxParam))
        value->setMaximum (outMaxParam->getModulatedVal (0));
    if (all || is (value))
        lastValue = value->getModulatedVal (0);

    float w = lastValue;
    if (rdSyncToHost && unitIndex == RangeDisplayParam::timeUnit)
    {
        const int row = noteValueRow (w, tempo);
        value->syncRow = row;
        w = noteValues[(size_t) row].k / tempo;
    }
    toSend.store (w, std::memory_order_relaxed);
    sendPending.store (true, std::memory_order_release);
}
