#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CmPresetBank;

// One numeric entry of a preset: a parameter's value in its own unit and its MIDI assignment
// (channel below 0 = any channel; controller and NRPN -1 = none).
class CmPresetParam
{
public:
    CmPresetParam() = default;
    CmPresetParam (std::string n, float v, int8_t channel, int8_t controller, int16_t nrpnNumber)
        : name (std::move (n)), value (v), midiChannel (channel), midiController (controller), nrpn (nrpnNumber)
    {
    }
    virtual ~CmPresetParam() = default;

    std::string name;
    float value = 0.0f;
    int8_t midiChannel = 0;
    int8_t midiController = 0;
    int16_t nrpn = 0;
};

// One text entry of a preset; the numeric fields stay 0.
class CmPresetStrParam : public CmPresetParam
{
public:
    CmPresetStrParam (std::string n, std::string t) : CmPresetParam (std::move (n), 0.0f, 0, 0, 0), text (std::move (t)) {}

    std::string text;
};

// A stored state of a compound module: parameter values with their MIDI assignments, text entries
// and the modules' custom data as XML text. Entries are matched to parameters by exact name.
class CmPreset
{
public:
    explicit CmPreset (std::string presetName = {}) : name (std::move (presetName)) {}
    CmPreset (const CmPreset& other) { *this = other; }
    CmPreset& operator= (const CmPreset& other);
    virtual ~CmPreset() = default;

    // Appends an entry; an entry of the same name may already exist.
    void addCmPresetParam (const std::string& paramName, float v, int8_t channel, int8_t controller, int16_t nrpnNumber);
    // These change the first entry of that name; nothing happens when there is none.
    void setParamVal (const std::string& paramName, float v, int8_t channel, int8_t controller, int16_t nrpnNumber);
    void setParamVal (const std::string& paramName, float v);
    void setParamMidiCC (const std::string& paramName, int8_t channel, int8_t controller);
    void setParamMidiNRPN (const std::string& paramName, int8_t channel, int16_t nrpnNumber);

    // The first entry of that name, or null.
    CmPresetParam* findParam (const std::string& paramName);
    const CmPresetParam* findParam (const std::string& paramName) const;

    std::string name;
    std::string bankName;
    std::string algorithmName;
    std::vector<CmPresetParam> presetParams;
    std::vector<CmPresetStrParam> textParams;
    bool loaded = false;
    CmPresetBank* bank = nullptr;
    std::string customData;
};
