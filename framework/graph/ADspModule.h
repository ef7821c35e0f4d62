#pragma once

#include "framework/graph/ParamClock.h"
#include "framework/graph/Pins.h"
#include "framework/graph/QObject.h"

#include <functional>
#include <memory>

namespace juce
{
class XmlElement;
}

class ADspParam;
class CompoundModule;

// A module's custom data as it was when copied, written later, on any thread, as getCustomData
// wrote it then: an immutable copy of what the writing needs.
class CustomDataCopy
{
public:
    virtual ~CustomDataCopy() = default;
    virtual void write (juce::XmlElement& parent) const = 0;
};

// Custom data written at once by write (into a holder element), kept as its elements.
std::shared_ptr<const CustomDataCopy> writtenNow (const std::function<void (juce::XmlElement&)>& write);

// Base of every processing module. It owns its pins and parameters (registered with the add
// functions) and is driven by its compound and the root's parameter clock.
class ADspModule : public QObject, public Observable, public ParamClockObserver, public Changeable
{
public:
    ADspModule (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~ADspModule() override;

    virtual void postCreate() {}
    virtual void getCustomData (juce::XmlElement*) {}
    virtual void setCustomData (juce::XmlElement*) {}
    // A hash of what getCustomData writes, far cheaper than writing it, so that whoever keeps a
    // copy knows when to write it again; 0 for a module without custom data.
    virtual uint64_t customDataFingerprint() { return 0; }
    // The custom data copied for writing later (message thread). The default writes it now into a
    // copy; a module with much of it copies what the writing needs, which is far cheaper.
    virtual std::shared_ptr<const CustomDataCopy> copyCustomData();
    virtual void setSampleRate (long rate);
    // An input went to sleep or woke up; the default passes it to every input downstream.
    virtual void inputSleeping (ADspConnectable* input, bool isSleeping);
    virtual void tick (int) {}
    virtual bool needsTick() { return false; }
    virtual void backgroundTasks() {}
    // Writes out what the module still holds back for the root's banks; the root calls it before it
    // deletes its banks.
    virtual void flushBankChanges() {}
    virtual void postLoad() { updateParams (0); }
    virtual void monoInputConnected (InputPinM*) {}
    virtual void monoInputDisconnected (InputPinM*) {}
    virtual void stereoInputConnected (InputPinS*) {}
    virtual void stereoInputDisconnected (InputPinS*) {}
    virtual void reset() = 0;
    virtual void resetLatencyCalc() {}

    void addInput (InputPinM* pin);
    void addInputS (InputPinS* pin);
    void addOutput (OutputPinM* pin);
    void addOutputS (OutputPinS* pin);
    void addParam (ADspParam* param);

    // The first parameter with exactly this name, or null.
    ADspParam* getParamByName (const juce::String& paramName) const;

    // The compound at the top of the parent chain (this module when it is a parentless compound);
    // null when the chain does not end in a compound.
    CompoundModule* getRoot();
    // The root's parameter clock, or null.
    ParamClock* getParamClock();

    CompoundModule* parent;
    bool backgroundInit = true;
    int32_t x = 0, y = 0;
    double sampleRate;
    juce::String name;
    juce::String helpKey { "nohelp" };
    std::vector<ADspParam*> params;
    std::vector<InputPinM*> monoInputsAndParams;
    std::vector<InputPinM*> monoInputs;
    std::vector<InputPinS*> stereoInputs;
    std::vector<OutputPinM*> monoOutputs;
    std::vector<OutputPinS*> stereoOutputs;
    int32_t id;
};

// Modules that take MIDI from the processor implement this and register with the root compound
// (CompoundModule::addMidiReceiveModule).
class MidiReceiver
{
public:
    virtual ~MidiReceiver() = default;
    virtual bool canDoNotes() = 0;
    virtual bool canDoControllers() = 0;
    virtual bool canDoProgramChange() = 0;
    // One message (status byte with the channel in its low 4 bits, two data bytes); returns whether
    // the module took it. Notes are offered once with retry false and, when nobody took them, again
    // with retry true.
    virtual bool processMidiMessage (uint8_t status, uint8_t data1, uint8_t data2, uint32_t position,
                                     bool retry) = 0;
};
