#include "editor/LearnedKeys.h"

#include "lighting/DmxUniverse.h"

void LearnedKeys::setDescriptions (const std::array<juce::String, count>& descriptions)
{
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = descriptions[i].isEmpty() ? juce::KeyPress() : juce::KeyPress::createFromDescription (descriptions[i]);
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
