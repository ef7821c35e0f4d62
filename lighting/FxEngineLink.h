#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What the lighting engine hands to the effects engine: the render size and, per module tick,
// the audio band levels and the time that passed. The effects engine implements it; until it is
// installed, a state-only engine keeps what it is given.
class FxEngineLink
{
public:
    virtual ~FxEngineLink() = default;

    // Sets the size the effects render at, under the engine's size lock.
    virtual void setTargetSize (int width, int height) = 0;
    // Under the engine's level lock: raises each band level (SUB, LO, MID, HI) to levels[k] when
    // that is higher and adds ms to the elapsed time. The next render consumes and clears both.
    virtual void addAudio (const float (&levels)[4], float ms) = 0;
};

// An effects engine without a renderer: it only keeps its state.
class FxEngineState : public FxEngineLink
{
public:
    void setTargetSize (int width, int height) override;
    void addAudio (const float (&levels)[4], float ms) override;

    juce::CriticalSection critSect;      // level lock
    juce::CriticalSection fxCritSect;    // size lock
    float audioLevels[4] {};
    float elapsedMs = 0.0f;
    int targetWidth = 800;
    int targetHeight = 600;
};

// Render size of a "fxEngineVideoRes" index: 0..3 640 x 480, 4 800 x 600, 5 1024 x 768,
// 6 1280 x 800, 7 1280 x 720, 8 1920 x 1080. Indexes outside the table take its nearest end.
struct FxVideoSize
{
    int width, height;
};
FxVideoSize fxVideoSize (int index);

// The process-wide effects engine, created by its first user with the installed maker (the
// state-only engine while none is installed). Message thread.
FxEngineLink& fxEngineInstance();
// Installs the maker of the process-wide engine; takes effect for the next engine created.
void setFxEngineMaker (std::function<std::unique_ptr<FxEngineLink>()> maker);
