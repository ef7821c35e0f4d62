#include "lighting/FxEngineLink.h"

#include <algorithm>

void FxEngineState::setTargetSize (int width, int height)
{
    const juce::ScopedLock sl (fxCritSect);
    targetWidth = width;
    targetHeight = height;
}

void FxEngineState::addAudio (const float (&levels)[4], float ms)
{
    const juce::ScopedLock sl (critSect);
    for (int k = 0; k < 4; ++k)
        audioLevels[k] = std::max (audioLevels[k], levels[k]);
    elapsedMs += ms;
}

FxVideoSize fxVideoSize (int index)
{
    static constexpr FxVideoSize sizes[] = { { 640, 480 },  { 640, 480 },  { 640, 480 },
                                             { 640, 480 },  { 800, 600 },  { 1024, 768 },
                                             { 1280, 800 }, { 1280, 720 }, { 1920, 1080 } };
    return sizes[std::clamp (index, 0, (int) std::size (sizes) - 1)];
}

namespace
{
std::function<std::unique_ptr<FxEngineLink>()>& engineMaker()
{
    static std::function<std::unique_ptr<FxEngineLink>()> maker;
    return maker;
}

std::unique_ptr<FxEngineLink>& engine()
{
    static std::unique_ptr<FxEngineLink> instance;
    return instance;
}
} // namespace

FxEngineLink& fxEngineInstance()
{
    auto& e = engine();
    if (e == nullptr)
        e = engineMaker() ? engineMaker()() : std::make_unique<FxEngineState>();
    return *e;
}

void setFxEngineMaker (std::function<std::unique_ptr<FxEngineLink>()> maker)
{
    engineMaker() = std::move (maker);
}
