#pragma once

#include "framework/graph/ADspModule.h"
#include "modules/Filt.h"

#include <array>
#include <cstdint>
#include <memory>

class EnumParam;

// Modules that each wrap one Chebyshev I or RBJ design of the band filter: they turn their
// parameters into design parameters in updateParams, run the design over a copy of every block
// (with the run-away guard) and push the result on "Out". The "Q" parameter is the passband ripple
// of the Chebyshev design in dB; with "2-pole" the low-, high-, band-pass and band-stop modules
// scale their output by the ripple so the passband peaks at 0 dB.
class FilterModule : public ADspModule
{
public:
    static constexpr int maxBlock = 64;

    ~FilterModule() override;

    uint32_t process(float* block, int n, uint32_t latency, bool flag);
    uint32_t process2(float* left, float* right, int n, uint32_t latency, bool flag);

    void reset() override;

    const Filt* filter() const { return filt; }

protected:
    FilterModule(int32_t id, const juce::String& name, float sampleRate, bool stereo, CompoundModule* parent);

    // The delay the latency probe adds.
    virtual uint32_t latencyFigure() const = 0;
    // The factor applied to the output; 1 leaves it unscaled.
    virtual float outputGain() const { return 1.0f; }

    // Creates "In" and "Out" of the module's form.
    void createPins();
    void useFilter(FiltType type, FiltMode mode, int order);
    ADspParam* addFreq();
    ADspParam* addWidth();
    ADspParam* addQ();
    EnumParam* addType();
    static int indexOf(EnumParam* p);

    Filt* filt = nullptr;
    int numChannels;
    OutputPinM* monoOut = nullptr;
    OutputPinS* stereoOut = nullptr;

private:
    uint32_t run(float* left, float* right, int n, uint32_t latency, bool flag);

    std::unique_ptr<Filt> owned;
    float work[2][maxBlock] {};
};

// The Chebyshev I members with a "Type" order switch and a ripple gain correction: low-pass
// (cut-off "Freq"), high-pass (cut-off "Freq"), band-pass ("Freq" - "Width" / 2 to "Freq" + "Width")
// and band-stop ("Freq" to "Freq" + "Width").
class RippleFilterModule : public FilterModule
{
public:
    void updateParams(int) override;

protected:
    struct HelpKeys
    {
        const char *module, *freq, *width, *q, *type;
    };

    // initialType: the "Type" index taken as already handed on (2 hands the order on at once).
    RippleFilterModule(int32_t id, const juce::String& name, float sampleRate, bool stereo, CompoundModule* parent,
                       FiltMode mode, int initialType, const HelpKeys& keys);

    uint32_t latencyFigure() const override;
    float outputGain() const override;

private:
    FiltMode mode;
    ADspParam* freq;
    ADspParam* width = nullptr;
    ADspParam* q;
    EnumParam* type;
    int lastType;
    float qValue = 0.0f;
};

class LpModule : public RippleFilterModule
{
public:
    static constexpr int32_t monoId = 7, stereoId = 33;
    LpModule(int32_t id, const juce::String& name, float sampleRate, bool stereo, CompoundModule* parent);
};

class HpModule : public RippleFilterModule
{
public:
    static constexpr int32_t monoId = 8, stereoId = 34;
    HpModule(int32_t id, const juce::String& name, float sampleRate, bool stereo, CompoundModule* parent);
};

class BpModule : public RippleFilterModule
{
public:
    static constexpr int32_t monoId = 23, stereoId = 35;
    BpModule(int32_t id, const juce::String& name, float sampleRate, bool stereo, CompoundModule* parent);
};

class BsModule : public RippleFilterModule
{
public:
    static constexpr int32_t monoId = 24, stereoId = 36;
    BsModule(int32_t id, const juce::String& name, float sampleRate, bool stereo, CompoundModule* parent);
};

// RBJ all-pass at "Freq". "Width", "Q" and "Type" are kept with presets but reach nothing.
class ApModule : public FilterModule
{
public:
    static constexpr int32_t monoId = 186, stereoId = 187;
    ApModule(int32_t id, const juce::String& name, float sampleRate, bool stereo, CompoundModule* parent);
    void updateParams(int) override;

protected:
    uint32_t latencyFigure() const override { return 4; }

private:
    ADspParam* freq;
};

// A Chebyshev I filter whose response ("Filter": LP, HP, BP, BS) and order ("Type") are chosen by
// parameters. A change of either switches to a design in the state of a newly built one (history
// cleared, glide from the initial parameters); the eight designs are built up front so the switch
// never allocates on the audio thread.
class MultimodeModule : public FilterModule
{
public:
    static constexpr int32_t monoId = 118, stereoId = 119;
    MultimodeModule(int32_t id, const juce::String& name, float sampleRate, bool stereo, CompoundModule* parent);
    void updateParams(int) override;

protected:
    uint32_t latencyFigure() const override;

private:
    EnumParam* mode;
    ADspParam* freq;
    ADspParam* width;
    ADspParam* q;
    EnumParam* type;
    int lastType = 1;
    int lastMode = -1;
    std::array<std::unique_ptr<Filt>, 8> designs; // index mode * 2 + type
};

// Fixed DC-blocking high-pass: Chebyshev I, 20 Hz, 0.01 dB ripple.
class DcFilter : public ADspModule
{
public:
    static constexpr int32_t monoId = 100, stereoId = 101;
    static constexpr int maxBlock = 64;

    DcFilter(int32_t id, const juce::String& name, float sampleRate, bool stereo, CompoundModule* parent);

    uint32_t process(float* block, int n, uint32_t latency, bool flag);
    uint32_t process2(float* left, float* right, int n, uint32_t latency, bool flag);
    void updateParams(int) override {}
    void reset() override;

    const Filt& filter() const { return *filt; }

private:
    std::unique_ptr<Filt> filt;
    OutputPinM* monoOut = nullptr;
    OutputPinS* stereoOut = nullptr;
    float work[2][maxBlock] {};
};
