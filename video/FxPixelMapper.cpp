/*
 * Samples the lights image into a private buffer under the image lock, then holds the engine lock
 * only for the final copy.
 */
#include "video/FxPixelMapper.h"

#include "lighting/DmxUniverse.h"
#include "video/SpaceFx.h"

FxPixelMapper::FxPixelMapper (SpaceFx& e) : engine (e) {}

FxPixelMapper::~FxPixelMapper()
{
    // Ends the passes before any member goes, as their callback uses this object.
    passes.stop();
}

void FxPixelMapper::mapPass()
{
    engine.releaseRetiredScenes();
    auto* u = engine.universe();
    if (u == nullptr)
    {
        viewer.want (false, false);
        return;
    }
    const int count = u->numChannels();
    // The lights image is drawn while a head takes levels from it.
    viewer.want (headsTakeLevels (u->fixtures, count), false);
    levels.resize ((size_t) count);
    {
        const juce::ScopedLock sl (fxCritSect);
        // The levels handed over last stay in force.
        if (! fxImageGrab.isValid())
            return;
        mapPixels (fxImageGrab, u->fixtures, levels.data(), count);
    }
    const MeteredLock::ScopedHold sl (u->arrays->engineLock);
    std::copy (levels.begin(), levels.end(), u->pixelMapValues.begin());
}
