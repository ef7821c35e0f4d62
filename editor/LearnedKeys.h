#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The six learned keys of the remote control, in the order they are tried: tap tempo, crossfade
// override, next bank, previous bank, next preset, previous preset. A held key fires once; it fires
// again only after a key state change at which no learned key fired while it was up.
class LearnedKeys
{
public:
    enum Action { tapTempo, fadeOverride, nextBank, prevBank, nextPreset, prevPreset, count };
    using IsDown = std::function<bool (const juce::KeyPress&)>;

    // The key a stored description names; an invalid key for an empty or damaged description.
    static juce::KeyPress keyOfDescription (const juce::String& description);
    // Takes the key descriptions (empty or damaged ones never fire).
    void setDescriptions (const std::array<juce::String, count>& descriptions);
    // The descriptions held by the lighting engine's globals.
    void loadFromEngine();

    // One key state change: the action that fires, or -1 (then every flag follows its key).
    int keyStateChanged (const IsDown& isDown);

private:
    std::array<juce::KeyPress, count> keys;
    std::array<bool, count> down {};
};
