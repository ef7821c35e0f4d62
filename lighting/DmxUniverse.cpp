/*
 * Builds the lighting engine module, takes it down again, and sets its channels' oscillators,
 * invert flags and fixture names. The constructor reads the user settings, fills the per-channel
 * arrays, brings them to the sample rate, creates the parameters and starts the timer last; the
 * destructor stops the timer first. The per-channel arrays hold what was chosen for a channel,
 * while its running oscillator and follower are changed through changeOscillator and
 * changeFollower, which also refresh the engine tick's copies. Invert settings have a second copy
 * in the driver's arrays, which must follow them.
 */
#include "lighting/DmxUniverse.h"

#include "lighting/FixtureProfile.h"
#include "lighting/DmxUserInterface.h"
#include "lighting/RemoteLearning.h"

#include "framework/text/NumberText.h"
#include "framework/text/XmlBytes.h"
#include "modules/Filt.h"

#include <algorithm>
#include <cmath>
#include <limits>

DmxEngineGlobals dmxGlobals;
DmxUniverse* dmxu = nullptr;
juce::CriticalSection dmxuSect;
const float bar16ths[21] = { 1, 2, 3, 4, 6, 8, 12, 16, 32, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024, 1536, 2048 };

namespace
{
const juce::PropertySet* systemSettings = nullptr;

// The first universe shows plain numbers, later ones universe:channel, both counted from 1: index
// 511 gives "512" and index 512 gives "2:1".
juce::String channelName (int i)
{
    constexpr int perUniverse = DmxChannelArrays::channelsPerUniverse;
    if (i < perUniverse)
        return juce::String (i + 1);
    return juce::String (i / perUniverse + 1) + ":" + juce::String (i % perUniverse + 1);
}

// Clamps because a plain narrowing would wrap: 200 becomes 127 here, not -56.
int8_t toMidiAssignment (int v)
{
    return (int8_t) std::clamp (v, -128, 127);
}

// Converting a NaN, an infinity or a number beyond the int range is undefined, so the first two
// give 0 and the rest is clamped before the cast. The cast cuts towards zero: 15.9 gives 15 and
// -1.5 gives -1.
int32_t truncateToInt (double v)
{
    return std::isfinite (v) ? (int32_t) std::clamp (v, -2147483648.0, 2147483647.0) : 0;
}
} // namespace

// Hands out the settings pointer as it stands at the call, so setSystemSettings has to run before
// a universe is constructed with these services.
DmxUniverseServices DmxUniverseServices::system()
{
    return { &DmxChannelArrays::shared(), systemSettings, fxEngineInstance() };
}

void DmxUniverseServices::setSystemSettings (const juce::PropertySet* settings)
{
    systemSettings = settings;
}

//==============================================================================
DmxUniverse::DmxUniverse (int32_t, const juce::String& moduleName, double rate, CompoundModule* p,
                          DmxUniverseServices services)
    : ADspModule (kModuleId, moduleName, rate, p),
      arrays (services.arrays != nullptr ? services.arrays : &DmxChannelArrays::shared()),
      fx (services.fx != nullptr ? services.fx : fxEngineInstance()),
      parentCompound (p),
      tickInterval (rate * 0.025),
      universes (arrays->numUniverses())
{
    className = helpKey = "DmxUniverse";

    // Comes before the effects engine is set up, because the render size just below is looked up
    // from fxEngineVideoRes.
    readSettings (services.settings);
    if (fx != nullptr)
    {
        const auto size = fxVideoSize (dmxGlobals.fxEngineVideoRes);
        fx->setTargetSize (size.width, size.height);
        fx->attachUniverse (this);
    }

    dmxu = this;
    if (auto* root = getRoot())
        root->addMidiReceiveModule (this);
    oscillatorClock.origin = 0;   // a new engine's oscillators follow the clock from its start

    const int n = numChannels();
    oscType.fill (0);
    oscAmount.fill (0.5f);
    oscPhase.fill (0.0f);
    oscFreeRate.fill (10.0f);
    oscSpeed.fill (7);
    oscShape.fill (0.5f);
    invert.fill (0);
    pixelMapValues.fill (0.0f);
    enabled.fill (0);
    // The pool has to exist before applySampleRate and initControlData, which both work on its
    // oscillators.
    oscillators = DmxChannelOscPool (n);
    refreshTickState();
    // Enables just the channels the universe count covers. This has to come before
    // initControlData, which passes over channels that are not enabled.
    std::fill_n (enabled.begin(), n, 1);

    addInputS (new InputPinS (this, "In", &DmxUniverse::process2, false));
    outPin = new OutputPinS (this, "Out", false);
    addOutputS (outPin);

    // Room for several notifications of every channel between two timer passes, so that queueing
    // on the audio thread does not allocate.
    changedQueue.reserve ((size_t) n * 4 + 64);
    handledQueue.reserve ((size_t) n * 4 + 64);
    changedSlots.reserve ((size_t) n * 4 + 64);
    handledSlots.reserve ((size_t) n * 4 + 64);
    applySampleRate();   // the oscillators and followers are made for 44.1 kHz
    initControlData();

    // The first universe's channels go in ahead of the controls and the other universes' channels
    // after them, so the controls keep their place in the parameter list whether there is one
    // universe or sixteen.
    addChannels (0, std::min (n, DmxChannelArrays::channelsPerUniverse));

    pageParam = new IntegerParam (this, "Page", 1, 16, 1, false);
    nextPageParam = new IntegerParam (this, "NextPage", 0, 1, 0, false);
    prevPageParam = new IntegerParam (this, "PrevPage", 0, 1, 0, false);
    speedParam = new DmxSpeedParam (this, "Master Speed");
    tempoParam = new IntegerParam (this, "Tempo", 60, 300, 120, false);
    macrosParam = new IntegerParam (this, "Macros", 0, 1, 0, false);
    addParam (pageParam);
    // "Page" is added above without an observer. The destructor takes the observer off this same
    // list, so the two lists must stay equal.
    for (ADspParam* param : std::initializer_list<ADspParam*> { nextPageParam, prevPageParam, speedParam,
                                                                 tempoParam, macrosParam })
    {
        addParam (param);
        param->addObs (this);
    }

    // With a single universe the range is empty and nothing is added.
    addChannels (DmxChannelArrays::channelsPerUniverse, n);

    for (int r = 1; r <= 10; ++r)
        addParam (new IntegerParam (this, "not used " + juce::String (r), 0, 1, 0, false));

    buildBandFilters();
    reset();
    addDmxOut (DmxOut {});
    // Started last, because the callback works with the channels, parameters and queues set up
    // above.
    periodic.start (timerIntervalMs, [this] { timerCallback(); });
}

DmxUniverse::~DmxUniverse()
{
    // Waits for a timer call under way (on the message thread), never for that thread.
    periodic.stop();
    if (fx != nullptr)
        fx->detachUniverse (this);
    // The timer that would have written a waiting tempo has stopped, so it is written here.
    flushBankTempo();
    if (auto* root = getRoot())
        root->midiReceivers.remove (this);

    oscillators = {};

    for (ADspParam* param : std::initializer_list<ADspParam*> { nextPageParam, prevPageParam, speedParam,
                                                                 tempoParam, macrosParam })
        param->removeObs (this);
    for (int i = 0; i < numChannels(); ++i)
        channels[(size_t) i]->removeObs (this);

    // A universe constructed later may have taken over the pointer, which then stays as it is.
    if (dmxu == this)
        dmxu = nullptr;
}

void DmxUniverse::readSettings (const juce::PropertySet* s)
{
    auto& g = dmxGlobals;
    // Tests for null settings first, so every key reads as missing without them.
    const auto has = [s] (const char* key) { return s != nullptr && s->containsKey (key); };
    const auto readInt = [&] (const char* key, int def) { return has (key) ? textToInt (s->getValue (key).toRawUTF8()) : def; };

    // Each value is brought into its range: the grid's pad count (rows x columns) stays far inside
    // the int range, and velocities are MIDI data bytes.
    constexpr int32_t anyInt = std::numeric_limits<int32_t>::max();
    // The bounds -anyInt - 1 and anyInt span the whole int32_t range, so perfPanelMidiCh passes
    // unchanged, while 500 rows become 128.
    const struct
    {
        const char* key;
        int32_t& value;
        int32_t lo, hi;
    } ints[] = { { "perfPanelMidiCh", g.perfPanelMidiCh, -anyInt - 1, anyInt },
                 { "perfPanelRows", g.perfPanelRows, 0, 128 },
                 { "perfPanelCols", g.perfPanelCols, 0, 128 },
                 { "perfPanelOrigin", g.perfPanelOrigin, 0, 3 } };
    for (auto& e : ints)
        if (has (e.key))
            e.value = std::clamp (readInt (e.key, 0), e.lo, e.hi);

    // Real numbers truncated to integers.
    const struct
    {
        const char* key;
        int32_t& value;
        int32_t lo, hi;
    } reals[] = { { "perfPanelMidiDelay", g.perfPanelMidiDelay, -anyInt - 1, anyInt },
                  { "perfPanelVelocityOff", g.perfPanelVelocityOff, 0, 127 },
                  { "perfPanelVelocityActive", g.perfPanelVelocityActive, 0, 127 } };
    // Truncates first and clamps afterwards: a velocity of 130.7 becomes 130 and then 127.
    for (auto& e : reals)
        if (has (e.key))
            e.value = std::clamp (truncateToInt (textToReal (s->getValue (e.key).toRawUTF8())), e.lo, e.hi);

    if (has ("syncPlugin"))
        g.syncPlugin = readInt ("syncPlugin", 0) == 1;
    // Stands outside the condition so that the clock takes the current value even when the key is
    // missing.
    oscillatorClock.useSyncToClock = g.syncPlugin;

    if (has ("fxEngineVideoRes"))
        g.fxEngineVideoRes = std::clamp (readInt ("fxEngineVideoRes", 0), 3, 8);

    const struct
    {
        const char* key;
        Relaxed<int8_t>& value;
    } midi[] = { { "tapTempoCh", g.tapTempoCh },     { "tapTempoCc", g.tapTempoCc },
                 { "midiFadeCh", g.midiFadeCh },     { "midiFadeCc", g.midiFadeCc },
                 { "midiFadeOnCh", g.midiFadeOnCh }, { "midiFadeOnCc", g.midiFadeOnCc },
                 { "audioLevelCh", g.audioLevelCh }, { "audioLevelCc", g.audioLevelCc } };
    for (auto& e : midi)
        e.value = toMidiAssignment (readInt (e.key, 0));

    remote_settings::readKeysInto (g, s);
}

// endIndex is exclusive, and a channel's number is its index plus 1.
void DmxUniverse::addChannels (int firstIndex, int endIndex)
{
    const auto& labels = plainValueLabels();
    for (int i = firstIndex; i < endIndex; ++i)
    {
        auto* p = new DmxChannelParam ((float) sampleRate, i + 1, this, channelName (i), labels);
        channels[(size_t) i] = p;
        addParam (p);
        p->addObs (this);
        p->hasSource = true;
        // The observer is already registered, so the starting value is queued for the timer like
        // any later change.
        p->notify (obsValueChanged);
    }
}

// Makes two equally tuned filters for each band: indexes 0 and 1 SUB, 2 and 3 LO, 4 and 5 MID, 6
// and 7 HI.
void DmxUniverse::buildBandFilters()
{
    const auto rate = (float) sampleRate;
    const auto make = [rate] (FiltType type, FiltMode mode) {
        return std::make_unique<Filt> (new FiltBuilder (rate, 2, type, mode, 2));
    };
    for (int k = 0; k < 2; ++k)
    {
        auto& sub = bandFilters[(size_t) k] = make (FiltType::chebyshev1, FiltMode::lowPass);
        sub->setCutoff (75.0f);
        sub->setRipple (-1.0f);
        auto& lo = bandFilters[(size_t) (2 + k)] = make (FiltType::bessel, FiltMode::bandPass);
        lo->setFreq (100.0f, 350.0f);
        auto& mid = bandFilters[(size_t) (4 + k)] = make (FiltType::bessel, FiltMode::bandPass);
        mid->setFreq (500.0f, 2500.0f);
        auto& hi = bandFilters[(size_t) (6 + k)] = make (FiltType::chebyshev1, FiltMode::highPass);
        hi->setCutoff (5000.0f);
        hi->setRipple (-1.0f);
    }
}

//==============================================================================
void DmxUniverse::setSampleRate (long rate)
{
    sampleRate = (double) rate;
    reset();
    applySampleRate();
}

void DmxUniverse::applySampleRate()
{
    const auto sr = (float) sampleRate;
    // The interval need not be whole: 44100 samples per second give 1102.5 samples per engine
    // tick.
    tickInterval = sampleRate * 0.025;
    // The tick keeps the phases, so the oscillators take them over before their rate changes;
    // refreshTickState below copies everything back to the tick. Without this pair the oscillators
    // would go on from an outdated phase.
    storeTickPhases();
    for (int k = 0; k < oscillators.oscillatorCount(); ++k)
        if (auto& m = oscillators.oscillator ((size_t) k); m.sampleRate != sr)
            m.setSampleRate (sr);
    for (int i = 0; i < numChannels(); ++i)
    {
        oscillators[(size_t) i]->sampleRate = sr;
        followers[(size_t) i].setSampleRate ((int) sampleRate);
        // Still null when the constructor first calls this; the channel parameters are then
        // created with the rate already set.
        if (channels[(size_t) i] != nullptr)
            channels[(size_t) i]->sampleRate = sr;
    }
    refreshTickState();
    for (auto& f : bandFilters)
        if (f != nullptr)
            f->setSampleRate (sr);
}

void DmxUniverse::reset()
{
    for (auto& f : bandFilters)
        if (f != nullptr)
            f->clearBlowUp();
}

void DmxUniverse::initControlData()
{
    resetControlData();
    applyInvertSettings();
}

void DmxUniverse::applyInvertSettings()
{
    // The universe count was taken once at construction; the smaller of the two counts keeps the
    // index inside both sets of arrays.
    const int n = std::min (numChannels(), arrays->numChannels());
    forEachInPieces (arrays->engineLock, 0, n, [this] (int i) {
        if (enabled[(size_t) i] != 0)
            arrays->setInvert (i, invert[(size_t) i] != 0);
    });
}

// Puts the settings back to the constructor's starting values but leaves the driver's invert flags
// alone, so applyInvertSettings has to follow once the final settings stand.
void DmxUniverse::resetControlData()
{
    // In short pieces of the engine lock, each channel whole within one.
    forEachInPieces (arrays->engineLock, 0, numChannels(), [this] (int i) {
        const auto k = (size_t) i;
        if (enabled[k] == 0)
            return;
        oscType[k] = 0;
        oscAmount[k] = 0.5f;
        oscPhase[k] = 0.0f;
        oscSpeed[k] = 7;
        oscFreeRate[k] = 10.0f;
        oscShape[k] = 0.5f;
        invert[k] = 0;

        changeFollower (i, [] (StlFollower& f) {
            f.setAttack (1.0f);
            f.setRelease (50.0f);
            f.gain = 0.0f;
            f.direction = 0;
            f.band = 0;
        });
        // Shape, depth, rate and width can stay as they are, since setModType loads them again
        // when it turns the oscillator on.
        changeOscillator (i, [] (Modulator2& m) {
            m.setPhaseOffset (0.0f);
            rephaseOscillator (m);
        });
    });
}

// At 120 beats per minute and 44100 samples per second a beat is 22050 samples; speed step 7
// stands for 16 sixteenths, so the period is 16 * 22050 * 0.25 = 88200 samples, or two seconds.
float DmxUniverse::oscPeriodSamples (int i) const
{
    const auto k = (size_t) i;
    if (! oscTempoSync)
        return oscFreeRate[k] * (float) sampleRate;
    const auto beat = (float) (sampleRate * 60.0 / (double) lastTempo);
    // The clamp keeps a stored speed step outside 0..20 from reading beyond the table.
    return bar16ths[std::clamp (oscSpeed[k], 0, (int) std::size (bar16ths) - 1)] * beat * 0.25f;
}

void DmxUniverse::retuneOscillator (Modulator2& m, int i) const
{
    // A period of 88200 samples at 44100 gives 0.5 Hz. The period is counted at the module's rate,
    // so m has to run at that same rate; a period of 0 divides to infinity, which the next line
    // turns into 0.
    const float f = m.sampleRate / oscPeriodSamples (i);
    m.setFrequency (std::isfinite (f) && f > 0.0f ? f : 0.0f);
}

void DmxUniverse::rephaseOscillator (Modulator2& m)
{
    m.syncToGlobalClock (oscillatorClock.modClockSpeed);
}

// The index is not checked against the module's own array, so the caller must keep it below
// maxChannels; the driver's flag is set only where its arrays have the channel.
void DmxUniverse::setInvert (int i, int32_t setting)
{
    invert[(size_t) i] = setting;
    if (i < arrays->numChannels())
        arrays->setInvert (i, setting != 0);
}

void DmxUniverse::setModType (int i, int type)
{
    if (i < 0 || i >= numChannels())
        return;
    const auto k = (size_t) i;
    // A rebuild may free the table the engine tick is reading.
    const MeteredLock::ScopedHold sl (arrays->engineLock);
    // Turning on from 0 loads every stored setting, because the running oscillator need not have
    // followed changes made while it was off. A change from one shape to another needs only the
    // new shape and a phase back in step with the clock.
    if (oscType[k] == 0 && type > 0)
    {
        changeOscillator (i, [this, i, k, type] (Modulator2& m) {
            m.setShape (type - 1);
            m.setDepth (oscAmount[k]);
            m.setPhaseOffset (oscPhase[k]);
            retuneOscillator (m, i);
            m.setWidth (std::clamp (oscShape[k], 0.0f, 1.0f));
            rephaseOscillator (m);
        });
    }
    else if (oscType[k] != 0 && type > 0)
    {
        changeOscillator (i, [type] (Modulator2& m) {
            m.setShape (type - 1);
            rephaseOscillator (m);
        });
    }
    // Stored last, since the branches above compare with the old type. Turning off does nothing
    // but this: the oscillator keeps its settings.
    oscType[k] = type;
}

void DmxUniverse::renameFixture (int ch, const std::string& newName, bool save)
{
    if (ch < 1 || ch > numChannels())
        return;
    const auto fixture = std::find_if (fixtures.begin(), fixtures.end(), [ch] (const DmxFixtureMapping& f) { return f.firstCh <= ch && ch <= f.lastCh; });
    if (fixture != fixtures.end())
    {
        // Counts only the growth of the written name: "Par" to "Par Left" adds 5 bytes. The
        // comparison matters because a shorter name would make the unsigned difference wrap to a
        // huge number.
        const auto longer = xml_bytes::escapedUtf8 (newName), now = xml_bytes::escapedUtf8 (fixture->dispName);
        if (const auto why = configRoomRefusal (longer > now ? longer - now : 0); why.isNotEmpty())
        {
            dmxUserInterface().showWarning ("Fixture not renamed", why);
            // Leaves before anything is changed, so the fixture and its channels keep the old name
            // together.
            return;
        }
    }
    // Only the channel asked for also takes the name as its channel name; the fixture's others get
    // just the fixture name below.
    auto* p = channels[(size_t) (ch - 1)];
    p->setFixtureName (newName);
    p->setChName (newName);
    // Every channel of the fixture carries its name, so that lists of channels name each fixture.
    for (auto& f : fixtures)
    {
        if (f.firstCh <= ch && ch <= f.lastCh)
        {
            f.dispName = newName;
            // Clipped to the universe's channels, since beyond them there is no parameter to name.
            for (int k = std::max (f.firstCh, 1); k <= std::min (f.lastCh, numChannels()); ++k)
                if (k != ch)
                    channels[(size_t) (k - 1)]->setFixtureName (newName);
            break;
        }
    }
    if (save)
        doSave();
}

// Goes through the fixtures in list order. A selected one without "Pan" or "Tilt" does not end the
// search.
bool DmxUniverse::isMoverSelected (bool& oscillating)
{
    oscillating = false;
    bool found = false;
    for (auto& f : fixtures)
    {
        const int first = std::max (f.firstCh, 1), last = std::min (f.lastCh, numChannels());
        // Passes over the remaining fixtures once one was found, and over those lying wholly
        // outside the universe's channels.
        if (found || first > last)
            continue;
        bool anySelected = false;
        // One selected channel of whatever function is enough to count the fixture as selected.
        for (int ch = first; ch <= last && ! anySelected; ++ch)
            anySelected = channels[(size_t) (ch - 1)]->selected;
        if (! anySelected)
            continue;
        for (int ch = first; ch <= last; ++ch)
        {
            const auto& fn = channels[(size_t) (ch - 1)]->functionName;
            if (fn == "Pan" || fn == "Tilt")
            {
                found = true;
                // The fixture's first "Pan" or "Tilt" channel alone decides, as the loop ends
                // here.
                oscillating = oscType[(size_t) (ch - 1)] > 0;
                break;
            }
        }
    }
    return found;
}
