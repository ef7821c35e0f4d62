#pragma once

#include "services/StartupServices.h"
#include "video/FxFrames.h"
#include "video/FxPixelMapper.h"

#include <juce_events/juce_events.h>

#include <memory>

class SpaceFx;

// The effects of the bundles: the engine is a SpaceFx from the start (the maker is installed when
// the host is made, before the universe that creates the engine is built); startRenderer starts the
// OpenGL renderer where a display and a message loop are, else (or when OpenGL draws nothing within
// three seconds) the software renderer, and the pixel mapper. closeProjector closes the projector
// window.
class BundleEffectsHost : public EffectsHost, private juce::Timer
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
    bool rendersWithOpenGL() const { return openGL; }

private:
    void timerCallback() override;
    void startSoftware (SpaceFx& engine);

    std::unique_ptr<FxRenderer> running;
    std::unique_ptr<FxPixelMapper> mapper;
    bool openGL = false;
};

// Whether an OpenGL renderer can be had here: a display to open its window on.
bool fxDisplayAvailable();
