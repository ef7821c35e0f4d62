#pragma once

#include "framework/graph/ADspModule.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class DmxUniverse;

// What the lighting engine hands to the effects engine: the render size and, per module tick,
// the audio band levels and the time that passed. The video library implements it (and installs
// its maker); a universe built while none is installed runs without effects.
class FxEngineLink
{
public:
    virtual ~FxEngineLink() = default;

    // Sets the size the video target renders at.
    virtual void setTargetSize (int width, int height) = 0;
    // Audio thread, without a lock: raises each band level (SUB, LO, MID, HI) to levels[k] when
    // that is higher and adds ms to the elapsed time. The next lights render takes and clears both.
    virtual void addAudio (const float (&levels)[4], float ms) = 0;

    // The universe module whose projected area, configuration and fixtures the effects use: the
    // first one attached, until it detaches (its constructor and destructor call these).
    virtual void attachUniverse (DmxUniverse* universe) = 0;
    virtual void detachUniverse (DmxUniverse* universe) = 0;

    // Restarts the oscillators of the live scene's shapes in step with the clock (tap tempo).
    virtual void resyncOscillators() = 0;

    //==== Effect scene of presets ====================================================================
    // Appends the current scene to parent as a "SpaceFx" element: fxEnabled, then one child per
    // shape in list order; projected-area markers are left out.
    virtual void writeScene (juce::XmlElement& parent) = 0;
    // The scene as writeScene would append it now, copied for writing later on any thread. The
    // default writes it now; an engine whose scene is costly to write copies what writing needs.
    virtual std::shared_ptr<const CustomDataCopy> copyScene();
    // Loads a preset's scene element (null when the preset has none) and starts the crossfade to
    // it over fadeTime seconds; effects switch on unless the element's fxEnabled says 0.
    virtual void loadScene (const juce::XmlElement* spaceFx, float fadeTime) = 0;
    // A hash of what writeScene writes, far cheaper than writing it (framework/threads/Fingerprint.h).
    virtual uint64_t sceneFingerprint() = 0;

    // The effects panel's "FX ON": the scene's effects on, the scene live, the engine on.
    virtual void enableEffects() = 0;
    // "FX OFF": the scene's effects off, a new empty scene live, the engine off.
    virtual void disableEffects() = 0;
};

// Told after a scene was loaded or a shape renamed through the engine, the last added first.
class FxSceneListener
{
public:
    virtual ~FxSceneListener() = default;
    virtual void fxChanged() = 0;
};

// Render size of a "fxEngineVideoRes" index: 0..3 640 x 480, 4 800 x 600, 5 1024 x 768,
// 6 1280 x 800, 7 1280 x 720, 8 1920 x 1080. Indexes outside the table take its nearest end.
struct FxVideoSize
{
    int width, height;
};
FxVideoSize fxVideoSize (int index);

// The process-wide effects engine, created by its first user with the installed maker; null while
// no maker is installed. Message thread.
FxEngineLink* fxEngineInstance();
// Installs the maker of the process-wide engine; takes effect for the next engine created.
void setFxEngineMaker (std::function<std::unique_ptr<FxEngineLink>()> maker);
// Ends the process-wide engine (the next user creates a new one).
void deleteEffectsEngine();
