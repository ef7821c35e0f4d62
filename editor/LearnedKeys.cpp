#include "editor/LearnedKeys.h"

#include "lighting/DmxUniverse.h"

juce::KeyPress LearnedKeys::keyOfDescription (const juce::String& description)
{
    // JUCE reads any text as some key (its last character at worst); only a description that
    // names its key again is one the panel stored.
    const auto key = juce::KeyPress::createFromDescription (description);
    return description.isNotEmpty() && key.getTextDescription().equalsIgnoreCase (description) ? key : juce::KeyPress();
}

void LearnedKeys::setDescriptions (const std::array<juce::String, count>& descriptions)
{
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = keyOfDescription (descriptions[i]);
}

void LearnedKeys::loadFromEngine()
{
    const auto& g = dmxGlobals;
    setDescriptions ({ g.tapTempoKey, g.midiFadeOnKey, g.nextBankKey, g.prevBankKey, g.nextPresetKey, g.prevPresetKey });
}

int LearnedKeys::keyStateChanged (const IsDown& isDown)
{
    const auto pressed = [&] (size_t i) { return keys[i].isValid() && isDown (keys[i]); };
    for (size_t i = 0; i < keys.size(); ++i)
        if (! down[i] && pressed (i))
        {
            down[i] = true;
            return (int) i;
        }
    for (size_t i = 0; i < keys.size(); ++i)
        down[i] = pressed (i);
    return -1;
}
