#pragma once

#include <juce_core/juce_core.h>

// One configured DMX output: the USB interface or an Art-Net node. A plain value record.
struct DmxOut
{
    bool isArtnet = false;          // Art-Net output; otherwise the USB interface
    bool isOpenBox = false;         // USB: open-DMX box (break and raw bytes), else Pro-widget compatible
    int32_t universeMask = 1;       // bit n set: universe n + 1 is sent on this output
    juce::String hwSerial;          // USB: serial number to open, as decimal text; empty = any
    bool broadcast = true;          // Art-Net: send to the broadcast address instead of ipAddress
    juce::String ipAddress { "192.168.0.100" };
    int32_t net = 0;
    int32_t subnet = 0;
    int32_t universe = 0;           // Art-Net universe number of the first universe sent
};

// One channel's output modification: a fixed override, or the byte confined to a window
// [minVal, maxVal], scaled about the window's middle, bent by the range's skew and shifted.
// A plain value record; whoever changes a field calls updateModified.
struct DmxChMod
{
    bool modified = false;          // derived: the record changes the output
    bool overrideOn = false;
    int32_t overrideVal = 0;
    double scale = 1.0;
    double shift = 0.0;             // fraction of full scale added after the curve
    int32_t minVal = 0;
    int32_t maxVal = 255;
    juce::NormalisableRange<double> range { 0.0, 1.0, (double) 0.001f };   // skew = curve shape

    // Recomputes modified: an override, or any of scale, shift, window or skew off its default.
    void updateModified();

    // The output byte for an input byte 0..255 (an override returns overrideVal as stored).
    int applyMods (int fader) const;
};
