#pragma once

#include "lighting/FxEngineLink.h"
#include "video/FxShape.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class FxMainPanel;
class SpaceFx;

// A scene: an ordered list of shapes, index 0 in front (drawn last), ending with the
// projected-area marker. As a shape of a scene (nested) it is kept but neither drawn nor ticked.
class FxCompoundShape : public FxShape
{
public:
    static constexpr const char* tag = "FxCompoundShape";

    // An empty scene: the marker alone, no shape current, colours transparent.
    explicit FxCompoundShape (SpaceFx* engine = nullptr);
    // A nested scene from its element: its attributes; its child elements are kept as they stand.
    explicit FxCompoundShape (const juce::XmlElement& e);
    ~FxCompoundShape() override;

    void doTick (float) override {}
    std::unique_ptr<FxShape> clone() const override;
    void drawShape (juce::Graphics&, bool) override {}

    // Puts the shape in front and makes it current (index 0, the result), then moves the first
    // marker back to the end.
    int addShape (std::unique_ptr<FxShape> shape);
    // Swap the current shape with the one before (up) or after (down); the index follows it. The
    // editing moves: nothing when either of the two is the projected-area marker, so the marker
    // stays last.
    void currentShapeUp();
    void currentShapeDown();
    // The same swaps without regard to the marker, for putting a list in order.
    void moveCurrentForward();
    void moveCurrentBack();
    void recomputeEmpty();
    // The current shape, null when the index designates none.
    FxShape* currentShape() const;

    // Hands the levels and ms to every shape of the list and ticks it and its modifiers.
    void processAudio (float ms, float sub, float lo, float mid, float hi);

    std::vector<std::unique_ptr<FxShape>> shapes;
    int currentIndex = -1;
    bool fxEnabled = true;
    bool empty = true;
};

// The effects engine: the scene of the preset last applied (scene), the one rendered (liveScene:
// the scene, or the off scene while effects are off) and, during a crossfade, the one fading out.
// It renders the live scene into the lights image (target 0), which the pixel mapper samples at
// the fixture heads, and the video image (target 1), which the projector shows.
//
// Threads: the render thread runs tick under loadingCritSect; the message thread installs scenes,
// switches effects and edits lists, each change of a list or scene taking loadingCritSect briefly
// (shapes are built and deleted outside it); the audio thread only calls addAudio, lock-free.
class SpaceFx : public FxEngineLink
{
public:
    static constexpr int lightsWidth = 320, lightsHeight = 240;

    SpaceFx();
    ~SpaceFx() override;

    //==== FxEngineLink =============================================================================
    void setTargetSize (int width, int height) override;
    void addAudio (const float (&levels)[4], float ms) override;
    void attachUniverse (DmxUniverse* u) override;
    void detachUniverse (DmxUniverse* u) override;
    void resyncOscillators() override;
    void writeScene (juce::XmlElement& parent) override;
    // The shapes' trees, copied: written later as writeScene writes them.
    std::shared_ptr<const CustomDataCopy> copyScene() override;
    void loadScene (const juce::XmlElement* spaceFx, float fadeTime) override;
    uint64_t sceneFingerprint() override;
    void enableEffects() override;
    void disableEffects() override;

    //==== Rendering ================================================================================
    // One render pass into g, a cleared image of targetSize (target): 0 lights, 1 video. The lights
    // pass takes the band levels and time reported since the last one, ticks the scenes and steps
    // the crossfade. Without a universe it draws and advances nothing. Render thread.
    void tick (juce::Graphics& g, int target);
    // The same pass drawing nothing, for a target no one looks at: the lights pass still takes the
    // band levels and time, ticks the scenes and steps the crossfade, and every pass turns and
    // scrolls the shapes, so that what is seen later keeps its pace. Render thread.
    void skip (int target);
    juce::Point<int> targetSize (int target) const;
    // Render passes a second: fewer than 1 counts as 20, more than 60 as 60.
    void setRefreshRate (int passesPerSecond);
    int refreshRate() const { return refresh.load(); }

    DmxUniverse* universe() const { return universeModule.load(); }

    //==== Listeners (message thread) ================================================================
    void addListener (FxSceneListener* l);
    void removeListener (FxSceneListener* l);
    // fxChanged on every listener, the last added first; one may remove itself.
    void tellListeners();

    // Deletes the scenes the render thread let go of (a crossfade's end). Message thread: the
    // renderer's timer and every scene change call it.
    void releaseRetiredScenes();

    //==== Editing the live scene (message thread) ===================================================
    // Each change of the list takes loadingCritSect briefly; shapes are built and deleted outside it.
    // Each adds a new shape of its kind in front of the live scene and makes it current; the result
    // is the new current index (0).
    int runCircle();
    int runText();
    int runRect();
    int runMask();
    int runStar (int points, float weight);        // "npoints" and "weight" set once added
    int runStarField (int stars, float starSize);  // "numStars" and "starSize" set before
    // Image and video shapes need the show's media folder: the check (upgradeMediaFolderIfNeeded)
    // may ask first; the shape is added only once it answers true, then added() follows.
    void runImage (std::function<void()> added = {});
    void runVPX (std::function<void()> added = {});

    // Deletes the current shape; the index stays, designating the shape that followed. The marker
    // is refused (false), as is an index that designates no shape.
    bool deleteCurrentShape();
    // A copy of the current shape named by duplicateName, in front and current; the marker is
    // refused (false).
    bool duplicateCurrentShape();
    // The editing moves of the live scene's current shape (see FxCompoundShape).
    void currentShapeUp();
    void currentShapeDown();
    // Sets (each notifying the shape) or reads "x", "y", "w", "h" of the current shape; nothing, or
    // false, without one.
    void setPosition (float x, float y, float w, float h);
    bool getPosition (float& x, float& y, float& w, float& h) const;
    // Makes current the front-most shape whose box strictly contains the point, skipping shapes
    // named "Projected Area"; none (-1) when no shape does.
    void selectShapeAt (float x, float y);
    // Renames shape index of the live scene (nothing for an index out of range), then tells the
    // listeners in every case.
    void setFxName (int index, const juce::String& name);

    // A shape of a preset's scene element, by its tag: a marker of this engine, a shape of a kind
    // built, or (a kind not built here) one that keeps the element to write it back; null for
    // another tag.
    std::unique_ptr<FxShape> makeSceneShape (const juce::XmlElement& e);

    // The editor panel of the live scene's current shape, in a holder added to parent (which sizes
    // it): none while no shape is current. Message thread; built by the display library
    // (video/FxMainPanel.cpp).
    std::unique_ptr<FxMainPanel> createEditPanel (juce::Component& parent);

    // Under loadingCritSect for the render thread's sake; the message thread reads them freely.
    std::shared_ptr<FxCompoundShape> scene, offScene, liveScene, fadingScene;
    bool enabled = true;
    bool fading = false;
    float fadeTime = 0.0f;       // seconds
    float fadeProgress = 0.0f;   // 0 .. 1
    FxProperty* lastProp = nullptr; // the property last pressed in an effect panel

private:
    // A smoothed band level: quick attack, slower release, once per lights render.
    struct BandFollower
    {
        float state = 0.0f;
        float next (float level);
    };

    std::shared_ptr<FxCompoundShape> newScene();
    int addToLiveScene (std::unique_ptr<FxShape> shape);
    // Adds a shape of the kind once the media folder check answers true.
    void runMediaShape (std::function<std::unique_ptr<FxShape>()> make, std::function<void()> added);
    // One pass into g, or without drawing (g null).
    void pass (juce::Graphics* g, int target);
    void drawScene (FxCompoundShape& s, juce::Graphics* g, bool videoTarget, juce::Point<int> size, int rate);

    std::atomic<float> audioLevels[4] {};
    std::atomic<float> elapsedMs { 0.0f };
    BandFollower bandFollowers[4];
    std::atomic<int> videoWidth { 800 }, videoHeight { 600 };
    std::atomic<int> refresh { 20 };
    std::atomic<DmxUniverse*> universeModule { nullptr };
    std::vector<FxSceneListener*> listeners;

    juce::SpinLock retiredLock;
    std::vector<std::shared_ptr<FxCompoundShape>> retired;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true); // for answers that come later
};

// The name of a copy of a shape named n: "Star" gives "Star (copy)", "Star (copy)" gives
// "Star (copy 2)", and so on to "(copy 20)"; the first of the copy markers that n contains decides,
// so "Star (copy 20)" gives "Star (copy 3)".
juce::String duplicateName (const juce::String& n);

// Installs the effects engine's maker, so that the process-wide engine (fxEngineInstance) is a
// SpaceFx.
void installSpaceFxMaker();
// The process-wide engine as a SpaceFx; null when there is none or it is another kind.
SpaceFx* spaceFxInstance();
