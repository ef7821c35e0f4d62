/*
 * Buffers text written by scripts and links them to the lighting engine's status text and channel
 * count, coping when no engine exists.
 */
#include "plugin/scripting/DmxApiActions.h"

#include "framework/CompoundModule.h"
#include "framework/TypedParams.h"
#include "lighting/DmxUniverse.h"

namespace dmx_api
{
std::deque<std::string> pythonBuffer;

namespace
{
CompoundModule* engineRoot()
{
    return dmxu != nullptr ? dmxu->getRoot() : nullptr;
}
} // namespace

int lumorWrite (const std::string& text)
{
    // Dropping first holds the limit: 100 entries become 99, then 100 again.
    if (pythonBuffer.size() >= kPythonBufferSize)
        pythonBuffer.pop_front();
    pythonBuffer.push_back (text);
    return 0;
}

void message (const std::string& text)
{
    if (auto* root = engineRoot(); root != nullptr && root->errorParam != nullptr)
        root->errorParam->setValueX (juce::String::fromUTF8 (text.data(), (int) text.size()), false);
}

int getMaxNumCh()
{
    // Without a universe module, the shared channel arrays supply the count.
    return dmxu != nullptr ? dmxu->numChannels() : DmxChannelArrays::shared().numChannels();
}
} // namespace dmx_api
