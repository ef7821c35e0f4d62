/*
 * Copies a preset and edits its numeric entries in place. The setters share one linear search over
 * presetParams, so of two entries with the same name they reach the first.
 */
#include "framework/presets/CmPreset.h"

// The copy constructor runs through this operator too, so a field added to the class must be added
// here or copies lose it.
CmPreset& CmPreset::operator= (const CmPreset& other)
{
    if (this == &other)
        return *this;
    name = other.name;
    bankName = other.bankName;
    algorithmName = other.algorithmName;
    loaded = other.loaded;
    // Copies the pointer alone: the bank's own list gains no entry for the copy until
    // CmPresetBank::add.
    bank = other.bank;
    presetParams = other.presetParams;
    textParams = other.textParams;
    customData = other.customData;
    return *this;
}

void CmPreset::addCmPresetParam (const std::string& paramName, float v, int8_t channel, int8_t controller,
                                 int16_t nrpnNumber)
{
    // Growing the vector can move its entries, so pointers from an earlier findParam no longer
    // hold.
    presetParams.emplace_back (paramName, v, channel, controller, nrpnNumber);
}

CmPresetParam* CmPreset::findParam (const std::string& paramName)
{
    for (auto& p : presetParams)
        if (p.name == paramName)
            return &p;
    return nullptr;
}

const CmPresetParam* CmPreset::findParam (const std::string& paramName) const
{
    return const_cast<CmPreset*> (this)->findParam (paramName);
}

void CmPreset::setParamVal (const std::string& paramName, float v, int8_t channel, int8_t controller,
                            int16_t nrpnNumber)
{
    // Replaces the whole entry, MIDI assignment included, where the two-argument form keeps it.
    if (auto* p = findParam (paramName))
        *p = CmPresetParam (paramName, v, channel, controller, nrpnNumber);
}

void CmPreset::setParamVal (const std::string& paramName, float v)
{
    if (auto* p = findParam (paramName))
        p->value = v;
}

void CmPreset::setParamMidiCC (const std::string& paramName, int8_t channel, int8_t controller)
{
    if (auto* p = findParam (paramName))
    {
        p->midiChannel = channel;
        p->midiController = controller;
    }
}

void CmPreset::setParamMidiNRPN (const std::string& paramName, int8_t channel, int16_t nrpnNumber)
{
    if (auto* p = findParam (paramName))
    {
        p->midiChannel = channel;
        p->nrpn = nrpnNumber;
    }
}
