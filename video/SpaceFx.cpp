/*
 * Holds the effects engine's scenes, swaps them when a preset loads, and renders them with a
 * crossfade. The audio side leaves levels and elapsed time in atomics; the lights pass takes them,
 * smooths the levels, ticks the scenes and, after drawing, steps the fade. Scene changes build
 * their shapes first, then exchange pointers under loadingCritSect, which a render pass holds from
 * start to end. Scenes replaced by a change go into a list that outlives the lock. A scene that
 * has faded out is instead handed over through retired, for releaseRetiredScenes to delete.
 */
#include "video/SpaceFx.h"

#include "framework/threads/Fingerprint.h"
#include "lighting/DmxUniverse.h"
#include "video/FxImage.h"
#include "video/FxLocks.h"
#include "video/FxSceneFormat.h"
#include "video/FxVideo.h"

#include <cmath>

namespace
{
bool isMarker (const FxShape& s)
{
    return s.shapeType == fxShapeVideo;
}

// The leading whole number of an attribute, as the preset formats read it.
bool attributeOn (const juce::XmlElement& e, const char* name)
{
    // "1" and "12" count as on; "0", "-1", a missing attribute and text without a leading number
    // count as off.
    return e.getStringAttribute (name).getIntValue() > 0;
}

// Raises an atomic level to v when v is higher.
void raise (std::atomic<float>& level, float v)
{
    float seen = level.load (std::memory_order_relaxed);
    // A failed exchange reloads seen, so the comparison runs again against the newer value:
    // raising 0.3 to 0.5 stops without a write if another thread has stored 0.6 meanwhile.
    while (v > seen && ! level.compare_exchange_weak (seen, v, std::memory_order_relaxed))
    {
    }
}

void add (std::atomic<float>& sum, float v)
{
    float seen = sum.load (std::memory_order_relaxed);
    // If the render thread takes the sum and leaves 0 between the load and the exchange, the
    // exchange fails and v is added to that 0, so time already taken is not counted twice.
    while (! sum.compare_exchange_weak (seen, seen + v, std::memory_order_relaxed))
    {
    }
}

// The root module of the engine's universe: it holds the preset being applied and the status text.
CompoundModule* rootOf (const SpaceFx& engine)
{
    auto* universe = engine.universe();
    return universe != nullptr ? universe->getRoot() : nullptr;
}

// Image and video shapes of the preset being applied report a picture or video they cannot show
// on the status line (a banner that stays until the next: nothing to click mid-show).
FxImage::Origin pictureOrigin (const SpaceFx& engine)
{
    auto* root = rootOf (engine);
    const auto preset = root != nullptr && root->currentPreset != nullptr ? juce::String::fromUTF8 (root->currentPreset->name.c_str())
                                                                         : juce::String();
    // The preset's name is fixed when the origin is made, but the root is looked up again for each
    // message, as the universe may have been detached by then. The engine is captured by reference
    // and must outlive the origin.
    return { preset, [&engine] (const juce::String& text) {
                if (auto* r = rootOf (engine); r != nullptr && r->errorParam != nullptr)
                    r->errorParam->setValueX ("Flash:" + text, true);
            } };
}

// Scenes let go of under loadingCritSect, deleted once it is released.
using Dropped = std::vector<std::shared_ptr<FxCompoundShape>>;
// Moves the reference into the list, so that if it is the last one the scene dies with the list
// and not at the call. Null is skipped, and s is null afterwards.
void drop (Dropped& dropped, std::shared_ptr<FxCompoundShape>& s)
{
    if (s != nullptr)
        dropped.push_back (std::move (s));
    s = nullptr;
}
} // namespace

//==============================================================================
FxCompoundShape::FxCompoundShape (SpaceFx* engine) : FxShape (fxShapeCompound, tag, {})
{
    colour.setColour (juce::Colours::transparentBlack, juce::Colours::transparentBlack);
    addShape (std::make_unique<FxVideo> (engine));
}

FxCompoundShape::FxCompoundShape (const juce::XmlElement& e) : FxShape (fxShapeCompound, tag, {})
{
    loadFromXml (&e);
    // Children go into the tree, not into shapes: a nested scene has no marker and no current
    // shape. The four tags skipped here are not appended.
    for (const auto* child : e.getChildIterator())
    {
        const auto childTag = child->getTagName();
        if (childTag != "FxColour" && childTag != "FxRotator" && childTag != "FxScroller" && childTag != "FxTrails")
            tree.appendChild (juce::ValueTree::fromXml (*child), nullptr);
    }
}

FxCompoundShape::~FxCompoundShape() = default;

std::unique_ptr<FxShape> FxCompoundShape::clone() const
{
    return std::make_unique<FxCompoundShape> (*toXml());
}

int FxCompoundShape::addShape (std::unique_ptr<FxShape> shape)
{
    // The shape must not be null, and a list being rendered needs loadingCritSect held by the
    // caller. Adding B to A, marker gives A, marker, B, then B is swapped forward to B, A, marker.
    shapes.push_back (std::move (shape));
    currentIndex = (int) shapes.size() - 1;
    while (currentIndex > 0)
        moveCurrentForward();
    for (int k = 0; k < (int) shapes.size(); ++k)
        if (isMarker (*shapes[(size_t) k]))
        {
            // currentIndex serves as the cursor of the swaps here, which is why it is set back to
            // 0 below.
            currentIndex = k;
            while (currentIndex < (int) shapes.size() - 1)
                moveCurrentBack();
            break;
        }
    currentIndex = 0;
    recomputeEmpty();
    return currentIndex;
}

void FxCompoundShape::moveCurrentForward()
{
    if (currentIndex > 0 && currentIndex < (int) shapes.size())
    {
        std::swap (shapes[(size_t) currentIndex], shapes[(size_t) currentIndex - 1]);
        --currentIndex;
    }
}

void FxCompoundShape::moveCurrentBack()
{
    if (currentIndex >= 0 && currentIndex < (int) shapes.size() - 1)
    {
        std::swap (shapes[(size_t) currentIndex], shapes[(size_t) currentIndex + 1]);
        ++currentIndex;
    }
}

void FxCompoundShape::currentShapeUp()
{
    if (currentIndex > 0 && currentIndex < (int) shapes.size() && ! isMarker (*shapes[(size_t) currentIndex])
        && ! isMarker (*shapes[(size_t) currentIndex - 1]))
        moveCurrentForward();
}

void FxCompoundShape::currentShapeDown()
{
    if (currentIndex >= 0 && currentIndex < (int) shapes.size() - 1 && ! isMarker (*shapes[(size_t) currentIndex])
        && ! isMarker (*shapes[(size_t) currentIndex + 1]))
        moveCurrentBack();
}

FxShape* FxCompoundShape::currentShape() const
{
    return currentIndex >= 0 && currentIndex < (int) shapes.size() ? shapes[(size_t) currentIndex].get() : nullptr;
}

void FxCompoundShape::recomputeEmpty()
{
    // A lone marker counts as empty; two entries do not, whatever they are.
    empty = shapes.empty() || (shapes.size() == 1 && shapes.front()->tree.hasType (FxVideo::tag));
}

void FxCompoundShape::processAudio (float ms, float sub, float lo, float mid, float hi)
{
    const float levels[4] = { sub, lo, mid, hi };
    for (auto& s : shapes)
        tickShape (*s, levels, ms);
}

//==============================================================================
float SpaceFx::BandFollower::next (float level)
{
    // About 0.000048 (-86.4 dB): anything quieter is taken as silence, and so is a NaN, which
    // fails the comparison.
    static const float floor = std::pow (10.0f, -4.32f);
    static const auto attack = (float) std::exp (-100000.0 / 44100.0);
    static const auto release = (float) std::exp (-12503.126 / 44100.0);
    const float x = std::abs (level) >= floor ? std::abs (level) : 0.0f;
    // The coefficients apply per call, not per millisecond, so the refresh rate sets how fast a
    // level moves. Attack is about 0.104 and release about 0.753: from 0, a level of 1 gives
    // 0.896, and silence on the next call gives about 0.675.
    state = x + (state - x) * (x > state ? attack : release);
    // Keeps a long decay from sinking into denormal numbers; it is far too small to alter an
    // audible level.
    state += 1e-20f;
    return state;
}

SpaceFx::SpaceFx()
{
    // Room for the render thread to push finished scenes without allocating under its locks.
    retired.reserve (4);
    scene = newScene();
    liveScene = scene;
}

SpaceFx::~SpaceFx()
{
    releaseRetiredScenes();
}

std::shared_ptr<FxCompoundShape> SpaceFx::newScene()
{
    return std::make_shared<FxCompoundShape> (this);
}

void SpaceFx::setTargetSize (int width, int height)
{
    videoWidth = width;
    videoHeight = height;
}

juce::Point<int> SpaceFx::targetSize (int target) const
{
    if (target == 0)
        return { lightsWidth, lightsHeight };
    return { videoWidth.load(), videoHeight.load() };
}

void SpaceFx::setRefreshRate (int passesPerSecond)
{
    // The result lies in 1 to 60 and is never 0, which matters because the fade step in pass
    // divides by it.
    refresh = passesPerSecond < 1 ? 20 : std::min (passesPerSecond, 60);
}

void SpaceFx::addAudio (const float (&levels)[4], float ms)
{
    // Levels keep their peak and time adds up until the next lights pass: blocks of 0.2, 0.7 and
    // 0.4, 3 ms each, arrive there as 0.7 and 9 ms. Levels below 0 are never stored.
    for (int k = 0; k < 4; ++k)
        raise (audioLevels[k], levels[k]);
    add (elapsedMs, ms);
}

void SpaceFx::attachUniverse (DmxUniverse* u)
{
    DmxUniverse* none = nullptr;
    // The first universe attached stays: a second one changes nothing until the first is detached.
    universeModule.compare_exchange_strong (none, u);
}

void SpaceFx::detachUniverse (DmxUniverse* u)
{
    // Clears the pointer only if it is still u, so a universe that was never taken cannot detach
    // the one in use.
    universeModule.compare_exchange_strong (u, nullptr);
}

void SpaceFx::resyncOscillators()
{
    const juce::ScopedLock sl (loadingCritSect);
    if (liveScene != nullptr)
        for (auto& s : liveScene->shapes)
            s->resyncOscs();
}

//==============================================================================
void SpaceFx::addListener (FxSceneListener* l)
{
    if (std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void SpaceFx::removeListener (FxSceneListener* l)
{
    if (auto it = std::find (listeners.begin(), listeners.end(), l); it != listeners.end())
        listeners.erase (it);
}

void SpaceFx::tellListeners()
{
    for (int k = (int) listeners.size() - 1; k >= 0; --k)
    {
        // A listener may have removed itself or others during its call, so the index is brought
        // back inside the list; if none are left it becomes -1 and the loop ends. Listeners added
        // meanwhile land behind the index and are not told this time.
        k = std::min (k, (int) listeners.size() - 1);
        if (k < 0)
            break;
        listeners[(size_t) k]->fxChanged();
    }
}

void SpaceFx::releaseRetiredScenes()
{
    Dropped gone;
    {
        const juce::SpinLock::ScopedLockType sl (retiredLock);
        if (retired.empty())
            return;
        // The scenes are swapped out under the spin lock and deleted when gone leaves scope, after
        // the lock is released, so the render thread does not wait for their destruction. The swap
        // leaves retired without capacity, hence the new reserve.
        gone.swap (retired);
        retired.reserve (4);
    }
}

//==============================================================================
std::unique_ptr<FxShape> SpaceFx::makeSceneShape (const juce::XmlElement& e)
{
    const auto tag = e.getTagName();
    // Handled first because the marker needs this engine, which createShapeFromXml is not given.
    if (tag == FxVideo::tag)
        return std::make_unique<FxVideo> (e, this);
    if (auto built = createShapeFromXml (e))
        return built;
    if (const int type = fxShapeTypeOfTag (tag); type >= 0)
        return std::make_unique<FxStoredShape> ((FxShapeType) type, e);
    return nullptr;
}

void SpaceFx::writeScene (juce::XmlElement& parent)
{
    copyScene()->write (parent);
}

std::shared_ptr<const CustomDataCopy> SpaceFx::copyScene()
{
    // Deep copies: the trees hold texts and numbers only, which the copies share with nothing the
    // message thread changes.
    struct Trees final : CustomDataCopy
    {
        void write (juce::XmlElement& parent) const override
        {
            auto* element = parent.createNewChildElement ("SpaceFx");
            element->setAttribute ("fxEnabled", enabled ? 1 : 0);
            for (const auto& tree : shapes)
                element->addChildElement (tree.createXml().release());
        }
        bool enabled = false;
        std::vector<juce::ValueTree> shapes;
    };
    auto copy = std::make_shared<Trees>();
    // Taken from scene, not liveScene, so the preset's own shapes are saved even while effects are
    // off. Markers are left out, as the constructor puts one into a new scene.
    copy->enabled = scene->fxEnabled;
    for (auto& s : scene->shapes)
        if (! isMarker (*s) && s->tree.isValid())
            copy->shapes.push_back (s->tree.createCopy());
    return copy;
}

uint64_t SpaceFx::sceneFingerprint()
{
    // The list by its shapes, each with the count of its tree's edits.
    uint64_t h = scene->fxEnabled ? 1 : 0;
    // Replacing a shape changes the address, editing it changes the count. Addresses hold only
    // within this run, so the value must not be stored.
    for (auto& s : scene->shapes)
        if (! isMarker (*s))
            h = fingerprintMix (fingerprintMix (h, (uint64_t) reinterpret_cast<uintptr_t> (s.get())), s->treeEdits());
    return h;
}

void SpaceFx::loadScene (const juce::XmlElement* spaceFx, float seconds)
{
    releaseRetiredScenes();

    // Everything that is built is built before the lock: the preset's shapes in their list order,
    // and the new scene the switch may need.
    std::unique_ptr<FxCompoundShape> loaded;
    if (spaceFx != nullptr)
    {
        FxImage::ScopedOrigin origin (pictureOrigin (*this)); // tells of missing media as it ends
        loaded = std::make_unique<FxCompoundShape> (this);
        for (const auto* child : spaceFx->getChildIterator())
        {
            auto shape = makeSceneShape (*child);
            if (shape == nullptr)
                continue;
            // Kept because shape is empty after the move, and the loop below has to find it again.
            auto* added = shape.get();
            loaded->addShape (std::move (shape));
            // addShape puts a shape in front, but a preset lists front to back, so it is taken to
            // the end and the marker then moved behind it: loading B into A, marker gives B, A,
            // marker, then A, marker, B, then A, B, marker.
            while (loaded->shapes.back().get() != added)
                loaded->moveCurrentBack();
            for (int k = 0; k < (int) loaded->shapes.size(); ++k)
                if (isMarker (*loaded->shapes[(size_t) k]))
                {
                    loaded->currentIndex = k;
                    while (loaded->currentIndex < (int) loaded->shapes.size() - 1)
                        loaded->moveCurrentBack();
                    break;
                }
        }
    }
    // At most one of the two branches below takes it; left over, it is deleted at the end of the
    // function, outside the lock.
    auto fresh = newScene();

    // Declared outside the locked block so that the scenes in it are deleted after the lock is
    // released.
    Dropped dropped;
    {
        const juce::ScopedLock sl (loadingCritSect);
        // A time that is not finite becomes 0; 0 or less means a cut. A cut during a running fade
        // leaves fading set, and the next lights pass ends it.
        fadeTime = std::isfinite (seconds) ? seconds : 0.0f;
        const bool wasEnabled = enabled;
        enabled = true;
        if (spaceFx != nullptr && spaceFx->hasAttribute ("fxEnabled"))
            enabled = attributeOn (*spaceFx, "fxEnabled");

        // Going from on to off keeps the previous scene as the off scene, which stays the one
        // rendered, while the preset's shapes go unseen into the fresh scene.
        if (wasEnabled && ! enabled)
        {
            drop (dropped, offScene);
            offScene = scene;
            scene = std::move (fresh);
        }
        if (enabled)
        {
            drop (dropped, offScene);
            if (fadeTime > 0.0f)
            {
                fading = true;
                fadeProgress = 0.0f;
                drop (dropped, fadingScene);
                // When effects were off, liveScene still holds the off scene dropped above, so the
                // fade starts from what was showing. A fade already under way loses its outgoing
                // scene, and the one coming in now fades out.
                fadingScene = liveScene;
                drop (dropped, scene);
                scene = std::move (fresh);
                liveScene = scene;
            }
        }

        if (loaded != nullptr)
        {
            scene->fxEnabled = ! spaceFx->hasAttribute ("fxEnabled") || attributeOn (*spaceFx, "fxEnabled");
            // May point to a property of a shape that is about to be replaced.
            lastProp = nullptr;
            // The old shapes end up in loaded and are deleted with it after the lock. Without a
            // fade, this swap inside the same scene is the whole change.
            std::swap (scene->shapes, loaded->shapes);
            scene->recomputeEmpty();
            scene->currentIndex = -1;
        }

        drop (dropped, liveScene);
        liveScene = enabled ? scene : offScene;
        // Runs with loadingCritSect held: a listener can take it again on this thread, but slow
        // work there holds up rendering.
        tellListeners();
    }
}

void SpaceFx::enableEffects()
{
    const juce::ScopedLock sl (loadingCritSect);
    scene->fxEnabled = true;
    // Switches at once, without a fade. offScene keeps its reference, so the off scene is not
    // deleted under the lock.
    liveScene = scene;
    enabled = true;
}

void SpaceFx::disableEffects()
{
    auto fresh = newScene();
    // Must stay declared before the lock: locals are destroyed in reverse order, so the lock is
    // released first and the dropped scenes are deleted after it.
    Dropped dropped;
    const juce::ScopedLock sl (loadingCritSect);
    scene->fxEnabled = false;
    drop (dropped, offScene);
    offScene = std::move (fresh);
    drop (dropped, liveScene);
    // An empty scene is rendered from here on; scene itself is kept, so enableEffects can bring it
    // back.
    liveScene = offScene;
    enabled = false;
}

//==============================================================================
void SpaceFx::drawScene (FxCompoundShape& s, juce::Graphics* g, bool videoTarget, juce::Point<int> size, int rate)
{
    for (int k = (int) s.shapes.size() - 1; k >= 0; --k)
        if (auto& shape = *s.shapes[(size_t) k]; ! isMarker (shape))
        {
            if (g != nullptr)
                shape.renderShape (*g, videoTarget, (float) size.x, (float) size.y, rate);
            else
                shape.skipShape ((float) size.x, (float) size.y, rate);
        }
}

void SpaceFx::tick (juce::Graphics& g, int target)
{
    pass (&g, target);
}

void SpaceFx::skip (int target)
{
    pass (nullptr, target);
}

void SpaceFx::pass (juce::Graphics* g, int target)
{
    // Returns before the levels and time are taken, so they keep accumulating until a universe is
    // attached.
    if (universe() == nullptr)
        return;
    const juce::ScopedLock sl (loadingCritSect);
    const auto size = targetSize (target);
    const int rate = refreshRate();
    const bool crossfading = fading && fadingScene != nullptr;

    if (target == 0)
    {
        // Smoothed once and handed to both scenes: a second call to next would advance the
        // followers twice. The exchange restarts the peaks at 0, so a band not reported since the
        // last lights pass decays.
        float smoothed[4];
        for (int k = 0; k < 4; ++k)
            smoothed[k] = bandFollowers[k].next (audioLevels[k].exchange (0.0f));
        const float ms = elapsedMs.exchange (0.0f);
        if (liveScene != nullptr)
            liveScene->processAudio (ms, smoothed[0], smoothed[1], smoothed[2], smoothed[3]);
        if (crossfading)
            fadingScene->processAudio (ms, smoothed[0], smoothed[1], smoothed[2], smoothed[3]);
    }

    // Set on every pass, so a shape whose fade has ended or been cut returns to full. At a
    // progress of 0.25 the live scene has 0.25 and the outgoing one 0.75.
    if (liveScene != nullptr)
        for (auto& s : liveScene->shapes)
            s->alpha = crossfading ? fadeProgress : 1.0f;
    if (crossfading)
        for (auto& s : fadingScene->shapes)
            s->alpha = 1.0f - fadeProgress;

    if (liveScene != nullptr)
        drawScene (*liveScene, g, target == 1, size, rate);
    // Drawn second, so the outgoing scene lies over the live one.
    if (crossfading)
        drawScene (*fadingScene, g, target == 1, size, rate);

    // Stepping in the lights pass alone keeps the length of a fade independent of the video pass.
    // With 2 s at 20 passes a second, a step is just under 0.025, which takes about 40 passes.
    if (target == 0 && fading)
    {
        // Linear in lights renders: fadeTime seconds at the render rate (0 ends it at once).
        if (fadeTime > 0.0f)
            fadeProgress = fadeProgress + 999.99994f / (fadeTime * 1000.0f * (float) rate);
        if (! (fadeTime > 0.0f) || fadeProgress > 1.0f)
        {
            fadeProgress = 0.0f;
            fading = false;
            // The scene is moved to retired rather than deleted here, which would hold up the
            // render thread. This lock is taken inside loadingCritSect; releaseRetiredScenes takes
            // it alone, so the two cannot block each other.
            const juce::SpinLock::ScopedLockType rl (retiredLock);
            if (fadingScene != nullptr)
                retired.push_back (std::move (fadingScene));
            fadingScene = nullptr;
        }
    }
}

//==============================================================================
void installSpaceFxMaker()
{
    // Builds nothing yet: the engine is made when the maker is called.
    setFxEngineMaker ([] { return std::make_unique<SpaceFx>(); });
}

SpaceFx* spaceFxInstance()
{
    return dynamic_cast<SpaceFx*> (fxEngineInstance());
}
