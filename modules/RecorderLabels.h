#pragma once

#include "framework/graph/ADspModule.h"
#include "framework/graph/ADspParam.h"

// A position in seconds, shown as minutes, seconds and tenths ("2 : 5 . 3" for 125.37 s), each
// truncated and none padded. Text entry reads a number of seconds.
class QrTimeParam : public ADspParam
{
public:
    QrTimeParam (ADspModule* owner, const juce::String& name, float maximum);
    juce::String convertNormValToDispVal (float v, bool flag) override;
};

// A parameter that shows its label text whatever its value (0..1). The text can be replaced without
// touching the value.
class QrLabel : public ADspParam
{
public:
    QrLabel (ADspModule* owner, const juce::String& name, const juce::String& label);
    juce::String convertNormValToDispVal (float v, bool flag) override;

    juce::String label;
};

// The labels of a 16-channel desk with four stereo subgroups, for the multitrack strip to copy:
// "Top-1".."Top-16" read 1..16, "Top-17".."Top-20" "Subgroup 1-2".."Subgroup 7-8"; "Bottom-1"..
// "Bottom-16" read "Ch 1".."Ch 16", "Bottom-17".."Bottom-20" "1-2".."7-8". No pins, no work.
class QrLabels : public ADspModule
{
public:
    QrLabels (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void reset() override {}
    void updateParams (int) override {}
};
