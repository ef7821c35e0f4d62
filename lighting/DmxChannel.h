#pragma once

#include "framework/framework.h"

#include <atomic>
#include <thread>

class DmxChannelArrays;

// Drives one DMX channel straight from a parameter of the graph: "Value" (256 entries, 0..255)
// goes to the channel "Channel" names, and "CanDim" says whether the grand master scales it.
// Moving to another channel first releases the old one to 0 (255 when inverted). Its "Value"
// carries valueTag, by which the macro engine finds it in a channel compound; a change of "Value"
// renames "Mapping" after it.
class DmxChannel : public ADspModule, public Observer
{
public:
    static constexpr DspId kModuleId = 11000;
    static constexpr int32_t valueTag = 1234;

    // id is not used: the module id is always 11000. arrays: the channel state written (null = the
    // process-wide one); its universe count sets the range of "Channel".
    DmxChannel (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent,
                DmxChannelArrays* arrays = nullptr);
    ~DmxChannel() override;

    // Publishes "Mapping" in the parent compound.
    void postCreate() override;
    void reset() override {}
    // Writes the channel, its value and its dimmable flag into the channel arrays.
    void updateParams (int) override;
    void changed (Observable* source, ObsReason reason) override;
    // Renames "Mapping" for "Value" changes that came from another thread.
    void backgroundTasks() override;

    IntegerParam* channelParam;
    StringParam* mappingParam;
    EnumParam* valueParam;
    IntegerParam* canDimParam;
    StringParam* functionParam;

    float drivenValue = 0.0f;   // the value last written
    int drivenCh = -1;          // the channel driven (1-based), -1 before the first update

private:
    void renameMapping();
    bool drives (int ch) const noexcept;
    void writeValue (int ch, float v);

    DmxChannelArrays& arrays;
    // The thread that builds the module and runs its background passes; a "Value" change on any
    // other thread (host automation, macros on the audio thread) renames in the next pass.
    std::atomic<std::thread::id> home { std::this_thread::get_id() };
    std::atomic<bool> renamePending { false };
};
