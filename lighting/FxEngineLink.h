#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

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

    //==== Effect scene of presets (FxEngineScene.cpp) ==================================================
    // Appends the current scene to parent as a "SpaceFx" element: fxEnabled, then one child per
    // shape in list order; video shapes are left out.
    virtual void writeScene (juce::XmlElement& parent) = 0;
    // Loads a preset's scene element (null when the preset has none) and starts the crossfade to
    // it over fadeTime seconds; effects switch on unless the element's fxEnabled says 0.
    virtual void loadScene (const juce::XmlElement* spaceFx, float fadeTime) = 0;

    // The effects panel's "FX ON": the scene's effects on, the scene live, the engine on.
    virtual void enableEffects() = 0;
    // "FX OFF": the scene's effects off, a new empty scene live, the engine off.
    virtual void disableEffects() = 0;
};

// A scene as the state-only engine keeps it: each shape's state as the XML it travels in.
struct FxSceneState
{
    int fxEnabled = 1;
    std::vector<std::unique_ptr<juce::XmlElement>> shapes;   // index 0 drawn on top
    int currentIndex = -1;
    bool changed = false;
};

// Told after a scene was loaded.
class FxSceneListener
{
public:
    virtual ~FxSceneListener() = default;
    virtual void sceneLoaded() = 0;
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

    //==== Effect scene of presets (FxEngineScene.cpp) ==================================================
    void writeScene (juce::XmlElement& parent) override;
    void loadScene (const juce::XmlElement* spaceFx, float fadeTime) override;
    void enableEffects() override;
    void disableEffects() override;

    juce::CriticalSection loadingCritSect;   // held while a scene loads or effects switch
    std::shared_ptr<FxSceneState> scene = std::make_shared<FxSceneState>();
    std::shared_ptr<FxSceneState> offScene;
    std::shared_ptr<FxSceneState> liveScene = scene;
    std::shared_ptr<FxSceneState> fadingScene;
    bool enabled = true;
    bool fading = false;
    float fadeTime = 0.0f;       // seconds
    float fadeProgress = 0.0f;   // 0..1
    juce::String lastProp;       // the last edited shape property
    std::vector<FxSceneListener*> listeners;   // told the last added first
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
