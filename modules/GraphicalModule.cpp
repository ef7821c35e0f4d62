/*
 * Runs level meters and control panels as modules of an audio graph. A source fills the modulation
 * block of a VuParam; on each parameter-clock tick the owning module's updateParams calls capture,
 * and later readings apply hold and decay. Both sides meet in one atomic word, so neither waits
 * for the other. MultibandDisplay joins six such meters with controls that it forwards as constant
 * blocks, and takes one spectrum frame from its stereo input. PanVolGuiModule sends its held
 * values from tick instead. Modules join the clock at construction and leave it first thing in
 * their destructor.
 */
#include "modules/GraphicalModule.h"

#include "framework/graph/CompoundModule.h"
#include "modules/ControlSupport.h"
#include "modules/FilterSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

using control::sendConstant;
using filtermodules::leaveClock;

namespace
{
constexpr const char* kUpDown[] = { "Up", "Down" };
constexpr const char* kOffOnChoices[] = { "OFF", "ON" };

// |x| as a meter sees it: NaN is silence, an infinity the largest float.
float magnitude (float x)
{
    // NaN has to be caught before the comparison, because std::min returns its first argument when
    // that is NaN and would pass it on.
    if (std::isnan (x))
        return 0.0f;
    return std::min (std::abs (x), std::numeric_limits<float>::max());
}

double decibels (float level)
{
    // The floor keeps log10 away from zero: a level of 0 becomes -480 dB, finite and far below the
    // meter's range, while 0.01 gives -40 dB.
    return 20.0 * std::log10 (std::max ((double) level, 1e-24));
}

void joinFastClock (ADspModule* m)
{
    // Without a parameter clock the module is simply not registered, and no tick is requested.
    if (auto* clock = m->getParamClock())
        clock->addFastObserver (m);
}
} // namespace

//==============================================================================
VuParam::VuParam (ADspModule* o, const juce::String& n)
    : VolParam (o, n, -144.0f, 60.0f, -144.0f, false),
      meterRate ((float) o->sampleRate),
      display (pack (kRestUp, false, 0))
{
    className = "VuParam";
    value = kRestUp;
}

uint64_t VuParam::pack (float level, bool hold, uint64_t captures) noexcept
{
    // The capture count has the upper 31 bits and wraps to 0 when it overflows, since the shift
    // drops anything higher. Level 1.0 with the hold flag and 3 captures packs to 0x73F800000:
    // 0x3F800000 below, 1 for the hold and 6 for the shifted count above.
    return (uint64_t) std::bit_cast<uint32_t> (level) | ((uint64_t) (hold ? 1 : 0) << 32) | (captures << 33);
}

float VuParam::levelOf (uint64_t word) noexcept
{
    // The cast to 32 bits drops the hold flag and the count, leaving just the bit pattern of the
    // float.
    return std::bit_cast<float> ((uint32_t) word);
}

float VuParam::level() const noexcept
{
    return levelOf (display.load (std::memory_order_acquire));
}

bool VuParam::holding() const noexcept
{
    return holdOf (display.load (std::memory_order_acquire));
}

bool VuParam::capturesMinima()
{
    // Entry 0 is "Up". A parameter that has not been linked yet has no direction and catches
    // peaks.
    return directionParam != nullptr && directionParam->indexOfValue (directionParam->getModulatedVal (0)) != 0;
}

void VuParam::capture (int count)
{
    // The count advances before the early return below, so hold time also runs out while the
    // source sleeps or when the tick is empty. A plain load and store are enough because a single
    // thread writes it.
    samplesSinceCapture.store (samplesSinceCapture.load (std::memory_order_relaxed) + (uint32_t) std::max (count, 0),
                               std::memory_order_relaxed);
    // The whole tick counts towards the hold, but no more than kBlockSize samples are read from
    // modBlock.
    const int n = std::min (count, kBlockSize);
    if (! awake || n <= 0)
        return;
    // Direction is read once, so one block is searched for one kind of extreme. For samples -0.8
    // and 0.3, "Up" finds 0.8 and "Down" finds 0.3.
    const bool down = capturesMinima();
    float extreme = magnitude (modBlock[0]);
    for (int i = 1; i < n; ++i)
        extreme = down ? std::min (extreme, magnitude (modBlock[i])) : std::max (extreme, magnitude (modBlock[i]));
    // Readings decay towards the last sample, not the extreme, so this is stored even when the
    // block brings no capture.
    inputLevel.store (magnitude (modBlock[n - 1]), std::memory_order_relaxed);

    auto word = display.load (std::memory_order_acquire);
    for (;;)
    {
        const float shown = levelOf (word);
        // An extreme equal to the shown level counts as a capture too, so a steady level keeps
        // renewing its hold.
        if (down ? ! (extreme <= shown) : ! (extreme >= shown))
            break;
        // The count restarts before the capture is published, so a reading that sees the capture
        // also sees the restarted hold.
        samplesSinceCapture.store (0, std::memory_order_relaxed);
        // A failed swap reloads word, and the test above runs again: a reading may have moved the
        // level meanwhile, which can change whether this extreme is still new.
        if (display.compare_exchange_weak (word, pack (extreme, true, capturesOf (word) + 1), std::memory_order_acq_rel))
            break;
    }
    // Refreshed even without a capture, so that the value field also follows the decay that
    // readings have applied.
    value = level();
}

void VuParam::rest()
{
    const bool down = capturesMinima();
    // The target of later decay lies beyond the rest level: silence for peaks, 1.0 for minima.
    inputLevel.store (down ? 1.0f : 0.0f, std::memory_order_relaxed);
    auto word = display.load (std::memory_order_acquire);
    // Raising the count makes a reading that worked from the old word fail its swap, so it cannot
    // undo the rest. The hold flag is carried over as it was.
    while (! display.compare_exchange_weak (word, pack (down ? kRestDown : kRestUp, holdOf (word), capturesOf (word) + 1),
                                            std::memory_order_acq_rel))
    {
    }
    value = level();
}

void VuParam::link (ADspParam* decay, ADspParam* hold, EnumParam* direction)
{
    decayParam = decay;
    holdParam = hold;
    directionParam = direction;
    setRange (-60.0f, 0.0f);
}

void VuParam::setAwake (bool isAwake)
{
    awake = isAwake;
    rest();
}

float VuParam::getModulatedNormVal (int)
{
    if (decayParam == nullptr)
        return 0.0f;
    auto word = display.load (std::memory_order_acquire);
    for (;;)
    {
        // "Hold" is in seconds: 0.5 at a rate of 48000 gives 24000 samples, and the level stands
        // until that many have been counted. Without a hold parameter decay starts at once. After
        // a decay has cleared the flag, the sample count has no effect until the next capture.
        const double holdSamples = holdParam != nullptr ? (double) holdParam->value * meterRate : 0.0;
        if (holdOf (word) && holdSamples > (double) samplesSinceCapture.load (std::memory_order_relaxed))
            break;
        const double in = inputLevel.load (std::memory_order_relaxed);
        // With "Decay" 0.5, a shown level of 1.0 and an input of 0.2, this reading moves to 0.2 +
        // 0.5 * 0.8 = 0.6 and the next one to 0.4.
        const auto decayed = (float) (in + (double) decayParam->value * ((double) levelOf (word) - in));
        // The capture count stays as it was read. A capture landing in between raises it, the swap
        // fails, and the loop starts over from the captured level and its fresh hold.
        const auto next = pack (decayed, false, capturesOf (word));
        if (display.compare_exchange_weak (word, next, std::memory_order_acq_rel))
        {
            word = next;
            break;
        }
    }
    // Over a range of -60..0 dB a level of 0.1 is -20 dB and reads (-20 + 60) / 60 = 0.67. Levels
    // outside the range are clamped to its ends.
    const double reading = (decibels (levelOf (word)) - min) / ((double) max - min);
    return (float) std::clamp (reading, 0.0, 1.0);
}

juce::String VuParam::getDispModVal (bool flag)
{
    return convertNormValToDispVal ((float) decibels (level()), flag);
}

StringVuParam::StringVuParam (ADspModule* o, const juce::String& n, const juce::String& initialText)
    : StringParam (o, n, initialText, false)
{
    className = "StringVuParam";
}

//==============================================================================
VuMeter::VuMeter (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    levelParam = new VuParam (this, "Level");
    addParam (levelParam);
    direction = new EnumParam (this, "Direction", kUpDown, 2);
    addParam (direction);
    decay = new ADspParam (this, "Decay", 0.0f, 0.95f, 0.5f, false, false);
    addParam (decay);
    hold = new ADspParam (this, "Hold", 0.0f, 5.0f, 0.5f, false, false);
    addParam (hold);
    inertia = new ADspParam (this, "Inertia", 0.0f, 500.0f, 0.0f, false, false);
    addParam (inertia);
    // Linking waits until the three parameters exist, and the level has to be in the list before
    // reset, which rests just what it finds there.
    levelParam->link (decay, hold, direction);
    levels.push_back (levelParam);
    joinFastClock (this);
    reset();
    helpKey = "VuMeter";
    levelParam->helpKey = "VuMeterA";
    direction->helpKey = "VuMeterB";
    decay->helpKey = "VuMeterC";
    hold->helpKey = "VuMeterD";
    inertia->helpKey = "VuMeterE";
}

VuMeter::~VuMeter()
{
    leaveClock (this);
}

void VuMeter::inputSleeping (ADspConnectable* input, bool isSleeping)
{
    // Only level parameters are matched, so a source falling asleep on "Decay" or "Hold" leaves
    // the meter as it is.
    for (auto* l : levels)
        if (input == static_cast<ADspConnectable*> (l))
            l->setAwake (! isSleeping);
}

void VuMeter::reset()
{
    for (auto* l : levels)
        l->rest();
}

void VuMeter::updateParams (int n)
{
    for (auto* l : levels)
        l->capture (n);
}

VuMeter_S::VuMeter_S (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : VuMeter (moduleId, moduleName, rate, p)
{
    // The base constructor has already created, registered and linked this parameter, so it is
    // renamed in place and its observers are told.
    levelParam->name = "L Level";
    levelParam->notify (obsGeneric);
    right = new VuParam (this, "R Level");
    addParam (right);
    right->link (decay, hold, direction);
    levels.push_back (right);
    displayText = new StringVuParam (this, "Display", "-inf");
    addParam (displayText);
    fallback = new EnumParam (this, "Fallback", kOffOnChoices, 2);
    addParam (fallback);
    fallback->setEnumVal (1, obsValueChanged);
    // The reset in the base constructor ran before "R Level" was in the list; this one rests both
    // channels.
    reset();
}

void VuMeter_S::backgroundTasks()
{
    displayText->setValueX (levelParam->getDispModVal (false), false);
}

//==============================================================================
MultibandMeter::MultibandMeter (ADspModule* owner, const juce::String& levelName, float decayDefault)
{
    className = "MultibandMeter";
    level = new VuParam (owner, levelName);
    direction = new EnumParam (owner, "Direction", kUpDown, 2);
    decay = new ADspParam (owner, "Decay", 0.0f, 0.9f, decayDefault, false, false);
    // With the default of 0 the first reading after a capture already decays.
    hold = new ADspParam (owner, "Hold", 0.0f, 5.0f, 0.0f, false, false);
    level->link (decay, hold, direction);
}

MultibandMeter::~MultibandMeter()
{
    QObject::release (direction);
    QObject::release (decay);
    QObject::release (hold);
}

void MultibandMeter::inputSleeping (ADspConnectable* input, bool isSleeping)
{
    if (input == static_cast<ADspConnectable*> (level))
        level->setAwake (! isSleeping);
}

void MultibandMeter::reset()
{
    level->rest();
}

MultibandDisplay::MultibandDisplay (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, (float) rate, p)
{
    auto meter = [this] (const char* name, float decayDefault) {
        auto* m = new MultibandMeter (this, name, decayDefault);
        addParam (m->level);
        return m;
    };
    auto vol = [this] (const char* name, float lo, float hi) {
        auto* v = new VolParam (this, name, lo, hi, 0.0f, true);
        addParam (v);
        return v;
    };
    auto onOff = [this] (const char* name) {
        auto* e = new EnumParam (this, name, kOffOnChoices, 2);
        addParam (e);
        return e;
    };

    // Braced lists are evaluated from left to right, so the parameters are registered in the order
    // written here, low band first.
    levelMeters = { meter ("Low Level", 0.9f), meter ("Mid Level", 0.9f), meter ("High Level", 0.9f) };
    crossoverFreqs = { new FreqParam (this, "F1", 20.0f, 200.0f, true), new FreqParam (this, "F2", 20.0f, 200.0f, true) };
    for (auto* f : crossoverFreqs)
        addParam (f);
    gainMeters = { meter ("Low Gain", 0.25f), meter ("Mid Gain", 0.25f), meter ("High Gain", 0.25f) };
    // Entry 1 is "Down". It is set before the reset at the end, so these meters rest at 0.99
    // rather than 0.01.
    for (auto* m : gainMeters)
        m->direction->setEnumVal (1, obsValueChanged);
    limits = { vol ("LimitL", -30.0f, 0.0f), vol ("LimitM", -30.0f, 0.0f), vol ("LimitH", -30.0f, 0.0f) };
    volumes = { vol ("VolLow", -100.0f, 100.0f), vol ("VolMid", -100.0f, 100.0f), vol ("VolHigh", -100.0f, 100.0f) };
    for (auto* v : volumes)
        v->setRange (0.0f, 30.0f);
    mutes = { onOff ("MuteL"), onOff ("MuteM"), onOff ("MuteH") };
    fftDisplay = onOff ("FFTDisp");

    fftIn = new InputPinS (this, "FFT", &MultibandDisplay::process2, false);
    addInputS (fftIn);
    const char* outNames[] = { "Out", "OutF2", "OutLL", "OutLM", "OutLH", "OutBL",
                               "OutBM", "OutBH", "OutML", "OutMM", "OutMH" };
    for (size_t i = 0; i < outs.size(); ++i)
    {
        outs[i] = new OutputPinM (this, outNames[i], false);
        addOutput (outs[i]);
    }
    // The position ties each control to its output: sent[0], "F1", goes to "Out", sent[2],
    // "LimitL", to "OutLL", and sent[8], "MuteL", to "OutML". Changing the order here or in
    // outNames reroutes controls. updateParams walks both arrays in step, so they are filled
    // before the clock is joined.
    sent = { crossoverFreqs[0], crossoverFreqs[1], limits[0], limits[1], limits[2], volumes[0],
             volumes[1], volumes[2], mutes[0], mutes[1], mutes[2] };
    joinFastClock (this);
    reset();
}

MultibandDisplay::~MultibandDisplay()
{
    // The clock goes first because updateParams reaches the levels through the meters released
    // below.
    leaveClock (this);
    for (auto* m : gainMeters)
        QObject::release (m);
    for (auto* m : levelMeters)
        QObject::release (m);
}

void MultibandDisplay::inputSleeping (ADspConnectable* input, bool isSleeping)
{
    for (auto* m : levelMeters)
        m->inputSleeping (input, isSleeping);
    for (auto* m : gainMeters)
        m->inputSleeping (input, isSleeping);
}

void MultibandDisplay::reset()
{
    for (auto* m : levelMeters)
        m->reset();
    for (auto* m : gainMeters)
        m->reset();
}

void MultibandDisplay::updateParams (int n)
{
    for (size_t i = 0; i < outs.size(); ++i)
        sendConstant (outs[i], sent[i]->getModulatedVal (0), n);
    for (auto* m : levelMeters)
        m->level->capture (n);
    for (auto* m : gainMeters)
        m->level->capture (n);
}

uint32_t MultibandDisplay::process2 (float* left, float* right, int n, uint32_t latency, bool)
{
    for (int i = 0; i < n; ++i)
    {
        // The wrap is checked before writing, so the full ring is handled when sample 4097 arrives
        // and before that sample overwrites the first one.
        if (fftWritePos >= kFrameSize)
        {
            fftWritePos = 0;
            // A relaxed load is enough here, since the flag is set on this same path by takeFrame.
            if (! fftFrameReady.load (std::memory_order_relaxed))
                takeFrame();
        }
        fftRing[(size_t) fftWritePos++] = (left[i] + right[i]) * 0.5f;
    }
    return latency;
}

// Once: the ring windowed in place (Hann, period 4095) and copied; published for readers last.
void MultibandDisplay::takeFrame()
{
    // The weight is 0 at k = 0 and k = 4095 and close to 1 in the middle. Windowing in place costs
    // nothing later, as process2 refills the ring from the start.
    for (int k = 0; k < kFrameSize; ++k)
        fftRing[(size_t) k] *= (float) (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * k / (kFrameSize - 1)));
    fftFrameImag.fill (0.0f);
    fftFrame = fftRing;
    // Pairs with the acquire load in spectrumFrame: a reader that sees true also sees the complete
    // frame.
    fftFrameReady.store (true, std::memory_order_release);
}

//==============================================================================
PanVolGuiModule::PanVolGuiModule (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, (float) rate, p)
{
    for (int c = 0; c < kChannels; ++c)
    {
        const auto k = (size_t) c;
        const juce::String pan = "Pan " + juce::String (c + 1), vol = "Vol " + juce::String (c + 1);
        panParams[k] = new ADspParam (this, pan, 0.0f, 1.0f, 0.5f, true, false);
        addParam (panParams[k]);
        panOutputs[k] = new OutputPinM (this, pan, false);
        addOutput (panOutputs[k]);
        volParams[k] = new ADspParam (this, vol, 0.0f, 1.0f, 0.75f, true, false);
        addParam (volParams[k]);
        volOutputs[k] = new OutputPinM (this, vol, false);
        addOutput (volOutputs[k]);
        heldVol[k] = heldPan[k] = 0.5f;
    }
    joinFastClock (this);
}

PanVolGuiModule::~PanVolGuiModule()
{
    leaveClock (this);
}

void PanVolGuiModule::tick (int n)
{
    // Sending happens here and not in updateParams, which is empty, so the blocks follow the
    // engine tick.
    for (size_t c = 0; c < kChannels; ++c)
    {
        sendConstant (volOutputs[c], heldVol[c], n);
        sendConstant (panOutputs[c], heldPan[c], n);
    }
}
