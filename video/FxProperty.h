#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CompoundModule;
class FxProperty;

// The 21 oscillator speeds, "1/16 bar" to "128 bars"; entry i lasts the lighting engine's
// bar16ths[i] sixteenth notes.
extern const char* const speedNames[21];

// The root whose host tempo the effect oscillators follow (120 bpm while there is none).
void setFxTempoRoot (CompoundModule* root);
float fxHostTempo();

// Base of effect shapes and modifiers: the tree that holds every attribute of the object, the band
// levels (SUB, LO, MID, HI) and milliseconds of the latest audio update, and the object's animatable
// properties in creation order.
class FxAudioTracker
{
public:
    explicit FxAudioTracker (const juce::Identifier& treeType);
    virtual ~FxAudioTracker();
    FxAudioTracker (const FxAudioTracker&) = delete;
    FxAudioTracker& operator= (const FxAudioTracker&) = delete;

    virtual void doTick (float ms) = 0;

    juce::ValueTree tree;
    float levels[4] {};
    float elapsedMs = 0.0f;

    const std::vector<std::unique_ptr<FxProperty>>& properties() const { return owned; }

protected:
    // Creates a property of this object (its attributes written with their defaults).
    FxProperty* addProperty (const juce::String& displayName, const juce::String& id, float defaultValue,
                             float minimum, float maximum);
    void removeProperty (FxProperty* p);
    void tickProperties (float ms);
    void resyncProperties();

private:
    std::vector<std::unique_ptr<FxProperty>> owned;
};

// A property's oscillator: an 8000-entry wavetable read at a position that advances with the host
// tempo, a period being a length of the speed table. Time counts in samples of 44100 a second.
struct FxMod
{
    static constexpr int64_t tableLength = 8000;
    static constexpr float referenceRate = 44100.0f;

    FxMod() { initLookupTable(); }

    std::array<float, tableLength> table; // filled by the constructor
    float depth = 0.5f;
    float width = 0.5f;     // the wave's skew; stays 0.5
    float phase = 0.0f;
    float frequency = 0.5f;
    float increment = (float) tableLength * 0.5f / referenceRate;
    float position = 0.0f;
    float period = 88200.0f;
    int waveShape = 0;      // 0 sine, 1 square, 2 triangle, 3 saw up, 4 saw down
    float lastTempo = 120.0f;
    float speedIndex = -1.0f; // -1 until a speed is set: free-running, deaf to tempo and clock

    void initLookupTable();
    // One audio update of ms milliseconds.
    void tick (float ms);
    // Puts the position where the global sample clock says (with force, even while clock sync is off).
    void syncToClock (bool force);
    // The cycle restarts at the phase.
    void restartAtPhase();
    // The table entry at the position.
    float value() const noexcept;

    // The speed index from a stored speed: whole, 0 .. 20 (7 for a value that is not a number).
    static float speedIndexFor (float speed);
    // Frequency, increment and period for the speed index at tempo (when the tempo is above 0).
    void retune (float tempo);
};

// One animatable number of a shape or modifier: a base value plus a sound trigger plus an
// oscillator, kept as nine attributes of the owner's tree. The render and decoder threads never read
// the tree: they read numeric mirrors of the nine attributes, which the setters and writes straight
// into the tree keep up to date. A text that is not a number reads as its leading number (0 without
// one); a value that is not finite reads as the attribute's default.
class FxProperty : private juce::ValueTree::Listener
{
public:
    enum Attribute { value, saType, saLevel, saDir, oscType, oscLevel, oscPhase, oscSpeed, oscShape, attributeCount };

    FxProperty (FxAudioTracker* owner, const juce::String& displayName, const juce::String& id, float defaultValue,
                float minimum, float maximum);
    ~FxProperty() override;

    // Base value plus trigger plus oscillator, limited to minimum .. maximum.
    float getValueWithMods() const noexcept;
    // The same before the limit (never NaN).
    float unlimitedValueWithMods() const noexcept;
    // Advances the oscillator by ms milliseconds of audio (render pass, under loadingCritSect).
    void tickMs (float ms) { mod.tick (ms); }
    // Restarts the oscillator in step with the global clock, at its phase.
    void resync();

    // Setters: each stores its attribute; the oscillator's follow under loadingCritSect.
    void setValue (float v);
    void setOscType (int type);
    void setOscLevel (float level);
    void setOscPhase (float p);
    void setOscSpeed (float speed);
    void setOscShape (float shape);

    // Reads this property's attribute group from an element (the owner's element).
    void loadFromXml (const juce::XmlElement* e);

    // The attribute as the render thread sees it.
    float mirror (Attribute a) const noexcept { return mirrors[(size_t) a].load (std::memory_order_relaxed); }
    const juce::Identifier& attributeName (Attribute a) const { return names[(size_t) a]; }

    FxMod mod;
    FxAudioTracker* const tracker;
    const juce::String name;
    const juce::String id;
    const float minimum, maximum;

private:
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& property) override;
    void refreshMirror (Attribute a);

    std::array<juce::Identifier, attributeCount> names;
    std::array<float, attributeCount> defaults;
    std::array<std::atomic<float>, attributeCount> mirrors;

    // Editor panels hold properties weakly: a scene change may free them under an open panel.
    JUCE_DECLARE_WEAK_REFERENCEABLE (FxProperty)
};

// Whole part of a float that may be anything, as an int (0 for NaN).
int fxWholePart (float v);

// The leading number of an attribute's text (0 when there is none), or the number it holds.
double fxNumber (const juce::var& v);
// A number as an attribute keeps it: a finite one as a number, "nan", "inf" or "-inf" as that text
// (JUCE's writer cannot turn a non-finite double into text).
juce::var fxStoredNumber (double v);
