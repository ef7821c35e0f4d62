#include "lighting/DmxChannelParam.h"

#include "lighting/DmxChannelArrays.h"
#include "lighting/DmxUniverse.h"

#include <cstdio>

DmxChannelParam::DmxChannelParam (float rate, int ch, ADspModule* o, const juce::String& n,
                                  const juce::StringArray& labels)
    : EnumParam (o, n, labels),
      channel (ch),
      owner (dynamic_cast<DmxUniverse*> (o)),
      chName (n.toStdString()),
      sampleRate (rate),
      arrays (owner != nullptr ? owner->arrays : &DmxChannelArrays::shared())
{
    className = "DmxChannelParam";
}

void DmxChannelParam::setVal (float v, ObsReason)
{
    if (fadeActive && v != ADspParam::getUnmodulatedVal())
    {
        fadeStart = ADspParam::getUnmodulatedVal();
        fadeTarget = v;
        return;
    }
    fadeActive = false;
    ADspParam::setVal (v, obsValueChanged);
}

bool DmxChannelParam::overridden (float& overrideValue) const
{
    const int i = channel - 1;
    if (i < 0 || i >= arrays->numChannels())
        return false;
    const auto& mod = arrays->chMod (i);
    if (! mod.overrideOn)
        return false;
    overrideValue = (float) mod.overrideVal * (1.0f / 255.0f);
    return true;
}

float DmxChannelParam::getUnmodulatedVal() const
{
    float v;
    return overridden (v) ? v : ADspParam::getUnmodulatedVal();
}

float DmxChannelParam::getModulatedVal (int i)
{
    float v;
    return overridden (v) ? v : ADspParam::getModulatedVal (i);
}

float DmxChannelParam::getModulatedNormVal (int i)
{
    float v;
    return overridden (v) ? v : ADspParam::getModulatedNormVal (i);
}

void DmxChannelParam::armFade (float seconds)
{
    fadeJumpAtHalf = discrete;
    fadeActive = true;
    fadeLength = sampleRate * seconds;
    fadeProgress = 0.0f;
    fadeCounter = 0;
    if (owner != nullptr)
        owner->fadeArmed (channel - 1);
}

void DmxChannelParam::stepFade (int n)
{
    fadeCounter += n;
    fadeProgress = (float) fadeCounter / fadeLength;
    if (fadeJumpAtHalf)
    {
        if (fadeProgress >= 0.5f)
            ADspParam::setVal (fadeTarget, obsValueChanged);
    }
    else if (fadeLength > (float) fadeCounter)
    {
        ADspParam::setVal (fadeStart + (fadeTarget - fadeStart) * fadeProgress, obsValueChanged);
    }
    else
    {
        ADspParam::setVal (fadeTarget, obsValueChanged);
    }
    if ((float) fadeCounter >= fadeLength)
        fadeActive = false;
}

void DmxChannelParam::setChName (const std::string& text)
{
    chName = text;
    notify (obsLabelChanged);
}

void DmxChannelParam::setFixtureName (const std::string& text)
{
    fixtureName = text;
    notify (obsLabelChanged);
}

namespace
{
// Whether text holds word as a whole word (bounded by the ends or by characters that are neither
// letters nor digits), ignoring case.
bool containsWholeWord (const juce::String& text, const juce::String& word)
{
    for (int at = text.indexOfIgnoreCase (word); at >= 0; at = text.indexOfIgnoreCase (at + 1, word))
    {
        const int end = at + word.length();
        const bool startsWord = at == 0 || ! juce::CharacterFunctions::isLetterOrDigit (text[at - 1]);
        const bool endsWord = end >= text.length() || ! juce::CharacterFunctions::isLetterOrDigit (text[end]);
        if (startsWord && endsWord)
            return true;
    }
    return false;
}
} // namespace

bool DmxChannelParam::isColour (const char* word, const char* letter) const
{
    if (! dimmable)
        return functionName.equalsIgnoreCase (word);
    return functionName.containsIgnoreCase (word) || containsWholeWord (functionName, letter);
}

bool DmxChannelParam::isRed() const { return isColour ("red", "r"); }
bool DmxChannelParam::isGreen() const { return isColour ("green", "g"); }
bool DmxChannelParam::isBlue() const { return isColour ("blue", "b"); }

//==============================================================================
// 0.95 and 1.05 as stored (single precision) are both inside.
bool isUnitSpeed (float v)
{
    return 0.95f <= v && v <= 1.05f;
}

DmxSpeedParam::DmxSpeedParam (ADspModule* o, const juce::String& n)
    : ADspParam (o, n, 0.25f, 4.0f, 1.0f, false, true)
{
    className = helpKey = "TimeParam";
}

juce::String DmxSpeedParam::convertNormValToDispVal (float v, bool)
{
    char text[64];
    if (isUnitSpeed (v))
        std::snprintf (text, sizeof (text), "[%.0f bpm]", (double) tempo);
    else
        std::snprintf (text, sizeof (text), "%.0f bpm", (double) (tempo * v));
    return text;
}

float DmxSpeedParam::convertDispValToNormVal (const juce::String& text)
{
    float typed = 0.0f;
    if (std::sscanf (text.toRawUTF8(), "%f", &typed) != 1)
        return value;
    return typed / tempo;
}
