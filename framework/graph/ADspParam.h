#pragma once

#include "framework/graph/ParamClock.h"
#include "framework/graph/Pins.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <typeinfo>

class CompoundModule;

// How a parameter's values read as texts and texts as values (what getDispVal (false) shows for a
// value, what setDispVal reads), held apart from the parameter: an immutable copy for threads that
// may not touch the parameter, usable while it changes or after it has gone.
class ValueTexts
{
public:
    virtual ~ValueTexts() = default;
    virtual juce::String text (float value) const = 0;
    virtual float value (const juce::String& text) const = 0;
};

// ValueTexts of two functions (or lambdas holding copies of what they need).
template <class TextFunction, class ValueFunction>
std::shared_ptr<const ValueTexts> makeValueTexts (TextFunction text, ValueFunction value)
{
    struct Made final : ValueTexts
    {
        Made (TextFunction t, ValueFunction v) : toText (std::move (t)), toValue (std::move (v)) {}
        juce::String text (float v) const override { return toText (v); }
        float value (const juce::String& t) const override { return toValue (t); }
        TextFunction toText;
        ValueFunction toValue;
    };
    return std::make_shared<const Made> (std::move (text), std::move (value));
}

// ValueTexts of two plain functions of the value or the text alone: one object for the process.
template <juce::String (*Text) (float), float (*Value) (const juce::String&)>
std::shared_ptr<const ValueTexts> valueTextsOf()
{
    static const auto made = makeValueTexts (Text, Value);
    return made;
}

// A parameter's smoothing switch. Every assignment, on any parameter, counts in one process-wide
// generation, so that a caller that copied the switches of many parameters knows when to read
// them again.
class SmoothingFlag
{
public:
    SmoothingFlag& operator= (bool on) noexcept
    {
        value = on;
        generation.fetch_add (1, std::memory_order_release);
        return *this;
    }
    operator bool() const noexcept { return value; }

    static uint32_t assignments() noexcept { return generation.load (std::memory_order_acquire); }

private:
    bool value = false;
    static inline std::atomic<uint32_t> generation { 0 };
};

// A float value of a module in its own unit, kept inside a range. It is a mono input pin, so an
// output pin can modulate it at audio rate, and a smoothable of the root's parameter clock, so a
// change can ramp over several 64-sample blocks. Every change is announced to its observers.
class ADspParam : public InputPinM, public ParamClockSmoothable
{
public:
    static constexpr int kBlockSize = 64;

    // The owner must already be attached to its parent: the parameter finds the root compound
    // (parameter clock, modulation mode, prepared flag, MIDI lists) through it.
    ADspParam (ADspModule* owner, const juce::String& name, float min, float max, float defaultValue,
               bool visible, bool smoothable);
    ~ADspParam() override;

    void setSource (OutputPinM* pin) override;
    void disconnectSource() override;
    uint32_t processSample (float* block, int n) override;

    virtual void setVal (float v, ObsReason reason);
    virtual juce::String getDispModVal (bool flag);
    virtual juce::String getDispVal (bool flag);
    virtual void setDispVal (const juce::String& text);
    // Text to a value in the parameter's own unit, and back.
    virtual float convertDispValToNormVal (const juce::String& text);
    virtual juce::String convertNormValToDispVal (float v, bool flag);
    virtual float getUnmodulatedVal() const;
    // The texts of values as they read now, apart from the parameter (message thread). Null for a
    // class whose texts depend on more than it copies: a class that reads texts otherwise than its
    // base answers for itself, and an answer is given only for the exact class that made it.
    virtual std::shared_ptr<const ValueTexts> valueTexts();
    // The texts of the base class: two decimals, and the number a text begins with (0 for none).
    static juce::String plainText (float v);
    static float plainValue (const juce::String& text);
    // Value at sample i (0..63) of the current block, with smoothing or modulation applied.
    virtual float getModulatedVal (int i);
    virtual float getModulatedNormVal (int i);
    void doSmoothing (int n) override;

    // The callback an output pin calls with each block of the modulation source. Returns 0.
    virtual uint32_t processSample (float* block, int n, uint32_t latency, bool flag);

    // Assign the parameter to a controller or NRPN; a new assignment moves it to the end of the
    // root's list of those. Message thread.
    void setMidiCC (int8_t channel, int8_t controller);
    void setMidiNRPN (int8_t channel, int16_t nrpnNumber);
    // Channel, controller and NRPN number back to -1, out of both of the root's lists. Message thread.
    void clearMidiAssignment();
    // setMinimum then setMaximum. Each bound is limited to the construction range and the value is
    // set again; equal bounds make the maximum the minimum + 1.
    void setRange (float lo, float hi);
    void setMinimum (float lo);
    void setMaximum (float hi);

    int32_t paramTag = -1;
    bool enabled = true;
    // MIDI assignment (setMidiCC, setMidiNRPN); the MIDI stage reads it on the audio thread.
    std::atomic<int8_t> midiChannel { -1 };
    std::atomic<int8_t> midiController { -1 };
    std::atomic<int16_t> nrpn { -1 };
    bool selected = false;
    SmoothingFlag smoothing;
    float modBlock[kBlockSize];
    float smoothBlock[kBlockSize];
    float value;
    float previousValue = 0.0f;
    float min, max;
    float constructionMin, constructionMax;
    float savedNormValue = -1.0f;
    bool additiveModulation = false;
    float defaultValue;
    bool hasSource = false;
    bool chaos = true;
    bool smoothable;
    float smoothTarget = 0.0f;
    float smoothFactor = 1.0f;
    float changeThreshold;
    bool atTarget = true;
    int32_t curve = 0;
    ParamCallback selfCallback;
    bool userEditing = false;
    juce::String functionName { " " };

protected:
    // Whether the parameter is of exactly that class, not of one derived from it.
    template <class Self>
    bool isExactly() const
    {
        return typeid (*this) == typeid (Self);
    }
    // v limited to [smaller bound, larger bound] of min and max; NaN gives the larger bound.
    float clamp (float v) const;
    // The value at sample i when the modulation there is the given one (getModulatedVal with
    // modBlock[i]).
    float modulatedWith (float modulation, int i);

private:
    float limitToConstructionRange (float v) const;
    float thresholdForRange() const;
    bool rootPrepared() const;

    CompoundModule* root;
    bool listedForCC = false, listedForNRPN = false; // in the root's lists
};

// DMX channel parameters are recognised by their class name, which their constructor sets.
inline bool isDmxChannel (const ADspParam* p)
{
    return p != nullptr && p->className == "DmxChannelParam";
}
