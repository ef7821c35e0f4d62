/*
 * Keeps the state an effects engine would hold, with no drawing behind it, so a test can read what
 * it was told. Audio levels and elapsed time gather under critSect, while scene switches run under
 * loadingCritSect. Loading moves shared scene pointers between the edited, live, fading and
 * switched-off roles, then tells the listeners. The guard at process level swaps the engine maker
 * on construction and clears it on destruction.
 */
#include "tests/support/FxEngineState.h"

#include "framework/text/NumberText.h"

#include <algorithm>
#include <iterator>

void FxEngineState::setTargetSize (int width, int height)
{
    targetWidth = width;
    targetHeight = height;
}

void FxEngineState::addAudio (const float (&levels)[4], float ms)
{
    const juce::ScopedLock sl (critSect);
    // Keeps the peak of each level across calls: 0.2 then 0.1 leaves 0.2, while the times add up.
    for (int k = 0; k < 4; ++k)
        audioLevels[k] = std::max (audioLevels[k], levels[k]);
    elapsedMs += ms;
}

void FxEngineState::attachUniverse (DmxUniverse* u)
{
    // The first universe attached stays until that same one detaches; a later one is ignored.
    if (universe == nullptr)
        universe = u;
}

void FxEngineState::detachUniverse (DmxUniverse* u)
{
    if (universe == u)
        universe = nullptr;
}

RecordingEffectsEngine::RecordingEffectsEngine()
{
    // Any existing engine goes first, so that the next use makes one through the new maker.
    deleteEffectsEngine();
    setFxEngineMaker ([] { return std::make_unique<FxEngineState>(); });
}

RecordingEffectsEngine::~RecordingEffectsEngine()
{
    deleteEffectsEngine();
    setFxEngineMaker (nullptr);
}

namespace
{
const char* const shapeTags[] = { "FxStar",  "FxStarField", "FxRect",  "FxCircle", "FxMask",
                                  "FxImage", "FxVideo",     "FxVPX",   "FxText",   "FxCompoundShape" };

bool isShapeTag (const juce::String& tag)
{
    return std::any_of (std::begin (shapeTags), std::end (shapeTags), [&tag] (const char* t) { return tag == t; });
}

bool isVideoShape (const juce::XmlElement& shape)
{
    return shape.hasTagName ("FxVideo");
}
} // namespace

void FxEngineState::writeScene (juce::XmlElement& parent)
{
    const juce::ScopedLock sl (loadingCritSect);
    auto* element = parent.createNewChildElement ("SpaceFx");
    element->setAttribute ("fxEnabled", scene->fxEnabled);
    // Video layers are left out because loadScene appends one itself; writing them would add
    // another on every round trip.
    for (auto& shape : scene->shapes)
        if (! isVideoShape (*shape))
            element->addChildElement (new juce::XmlElement (*shape));
}

uint64_t FxEngineState::sceneFingerprint()
{
    juce::XmlElement written ("Scene");
    writeScene (written);
    return (uint64_t) written.toString().hashCode64();
}

void FxEngineState::loadScene (const juce::XmlElement* spaceFx, float seconds)
{
    fadeTime = seconds;
    {
        const juce::ScopedLock sl (loadingCritSect);
        const bool wasOn = enabled;
        // A missing element or attribute counts as on; only a value of 0 or below switches off.
        enabled = spaceFx == nullptr || ! spaceFx->hasAttribute ("fxEnabled") || intAttribute (*spaceFx, "fxEnabled") > 0;

        if (wasOn && ! enabled)
        {
            offScene = scene;
            scene = std::make_shared<FxSceneState>();
        }
        if (enabled)
        {
            offScene.reset();
            if (fadeTime > 0.0f)
            {
                fading = true;
                fadeProgress = 0.0f;
                fadingScene = liveScene;
                // A fresh scene object is needed here: the clear below would otherwise empty the
                // one fading out.
                scene = std::make_shared<FxSceneState>();
                liveScene = scene;
            }
        }

        if (spaceFx != nullptr)
        {
            scene->fxEnabled = spaceFx->hasAttribute ("fxEnabled") ? (intAttribute (*spaceFx, "fxEnabled") > 0 ? 1 : 0) : 1;
            lastProp.clear();
            scene->shapes.clear();
            scene->changed = true;
            // The preset's shapes in file order; the default video layer always ends the list.
            for (auto* child : spaceFx->getChildIterator())
                if (isShapeTag (child->getTagName()))
                    scene->shapes.push_back (std::make_unique<juce::XmlElement> (*child));
            scene->shapes.push_back (std::make_unique<juce::XmlElement> ("FxVideo"));
            scene->currentIndex = -1;
        }

        // When off, the live scene is the one set aside at the switch, while the loaded shapes
        // wait in scene.
        liveScene = enabled ? scene : offScene;
    }
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->fxChanged();
}

void FxEngineState::enableEffects()
{
    const juce::ScopedLock sl (loadingCritSect);
    scene->fxEnabled = 1;
    liveScene = scene;
    enabled = true;
}

void FxEngineState::disableEffects()
{
    const juce::ScopedLock sl (loadingCritSect);
    scene->fxEnabled = 0;
    // The shapes stay in scene, so enableEffects can make them live again.
    liveScene = std::make_shared<FxSceneState>();
    enabled = false;
}
