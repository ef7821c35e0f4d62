#pragma once

#include "lighting/FxEngineLink.h"

#include <memory>
#include <vector>

// A scene as the recording engine keeps it: each shape's state as the XML it travels in.
struct FxSceneState
{
    int fxEnabled = 1;
    std::vector<std::unique_ptr<juce::XmlElement>> shapes;   // index 0 drawn on top
    int currentIndex = -1;
    bool changed = false;
};

// An effects engine without shapes or rendering: it records what the lighting engine hands it and
// keeps scenes as XML, switching them as the real engine does.
class FxEngineState : public FxEngineLink
{
public:
    void setTargetSize (int width, int height) override;
    void addAudio (const float (&levels)[4], float ms) override;
    void attachUniverse (DmxUniverse* u) override;
    void detachUniverse (DmxUniverse* u) override;
    void resyncOscillators() override { ++resyncs; }

    juce::CriticalSection critSect;      // level lock
    float audioLevels[4] {};
    float elapsedMs = 0.0f;
    int targetWidth = 800;
    int targetHeight = 600;
    DmxUniverse* universe = nullptr;
    int resyncs = 0;

    void writeScene (juce::XmlElement& parent) override;
    void loadScene (const juce::XmlElement* spaceFx, float fadeTime) override;
    uint64_t sceneFingerprint() override;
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

// While it lives, the process-wide effects engine is a recording one (made on first use).
struct RecordingEffectsEngine
{
    RecordingEffectsEngine();
    ~RecordingEffectsEngine();
    FxEngineState* get() const { return dynamic_cast<FxEngineState*> (fxEngineInstance()); }
};
