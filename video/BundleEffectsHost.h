#pragma once

#include "services/StartupServices.h"
#include "video/FxFrames.h"
#include "video/FxPixelMapper.h"

#include <memory>

class SpaceFx;

// The effects of the bundles: the engine is a SpaceFx from the start (the maker is installed when
// the host is made, before the universe that creates the engine is built); startRenderer starts the
// software renderer (its own thread, drawing into images: no window, no OpenGL context, no display)
// and the pixel mapper. closeProjector closes the projector window on the message thread (posted
// there from another thread, or with JUCE's shutdown where that comes first; the call never waits
// for it).
class BundleEffectsHost : public EffectsHost
{
public:
    BundleEffectsHost();
    ~BundleEffectsHost() override;

    void startRenderer (ADspModule* universe) override;
    void closeProjector() override;
    void deleteEffectsEngine() override;
    void stopRenderer() override;

    FxRenderer* renderer() const { return running.get(); }
    FxPixelMapper* pixelMapper() const { return mapper.get(); }

private:
    std::unique_ptr<FxRenderer> running;
    std::unique_ptr<FxPixelMapper> mapper;
};
