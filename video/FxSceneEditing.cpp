// The live scene's editing operations of the effects engine: adding, deleting, copying, moving,
// selecting and renaming shapes.

#include "video/FxCircle.h"
#include "video/FxImage.h"
#include "video/FxLocks.h"
#include "video/FxMask.h"
#include "video/FxMediaUpgrade.h"
#include "video/FxRect.h"
#include "video/FxStar.h"
#include "video/FxStarField.h"
#include "video/FxText.h"
#include "video/FxVPX.h"
#include "video/FxVideo.h"
#include "video/SpaceFx.h"

namespace
{
const juce::Identifier starPointsId ("npoints"), starWeightId ("weight"), fieldCountId ("numStars"), fieldStarSizeId ("starSize");
const juce::Identifier editX ("x"), editY ("y"), editW ("w"), editH ("h");

// The one kind of shape that can be neither deleted nor duplicated here.
bool isProjectedArea (const FxShape* s)
{
    return s != nullptr && s->shapeType == fxShapeVideo;
}
} // namespace

juce::String duplicateName (const juce::String& n)
{
    // "Star" becomes "Star (copy)", that becomes "Star (copy 2)", and that "Star (copy 3)".
    juce::String suffix = "(copy)";
    if (n.contains ("(copy)"))
        suffix = "(copy 2)";
    else
        for (int k = 2; k <= 19; ++k)
            if (n.contains ("(copy " + juce::String (k)))
            {
                suffix = "(copy " + juce::String (k + 1) + ")";
                break;
            }
    // The old suffix is cut off first, so that a copy of a copy does not collect several.
    const auto base = n.matchesWildcard ("* (copy*)", false) ? n.upToFirstOccurrenceOf (" (copy", false, false) : n;
    return base + " " + suffix;
}

// The shape is built before the call, so the lock is held only while it is inserted. A live scene
// must exist.
int SpaceFx::addToLiveScene (std::unique_ptr<FxShape> shape)
{
    const juce::ScopedLock sl (loadingCritSect);
    return liveScene->addShape (std::move (shape));
}

int SpaceFx::runCircle() { return addToLiveScene (std::make_unique<FxCircle>()); }
int SpaceFx::runText() { return addToLiveScene (std::make_unique<FxText>()); }
int SpaceFx::runRect() { return addToLiveScene (std::make_unique<FxRect>()); }
int SpaceFx::runMask() { return addToLiveScene (std::make_unique<FxMask>()); }

int SpaceFx::runStar (int points, float weight)
{
    auto star = std::make_unique<FxStar>();
    // Taken before the move, which hands over the pointer but leaves the star itself at its
    // address.
    auto& tree = star->tree;
    // Held over the insertion and both writes, so that no other holder of the lock finds the star
    // with its default points.
    const juce::ScopedLock sl (loadingCritSect);
    const int index = liveScene->addShape (std::move (star));
    tree.setProperty (starPointsId, points, nullptr);
    tree.setProperty (starWeightId, (double) weight, nullptr);
    return index;
}

int SpaceFx::runStarField (int stars, float starSize)
{
    auto field = std::make_unique<FxStarField>();
    // Set while the field still belongs to this function alone, which needs no lock.
    field->tree.setProperty (fieldCountId, stars, nullptr);
    field->tree.setProperty (fieldStarSizeId, (double) starSize, nullptr);
    return addToLiveScene (std::move (field));
}

void SpaceFx::runMediaShape (std::function<std::unique_ptr<FxShape>()> make, std::function<void()> added)
{
    // The answer may come after the engine has gone. This token expires with it and is tested
    // before anything touches the engine.
    std::weak_ptr<bool> living = alive;
    upgradeMediaFolderIfNeeded ([this, living, make = std::move (make), added = std::move (added)] (bool proceed) {
        if (! proceed || living.expired())
            return;
        // The shape is made only once the upgrade has been agreed to; a refusal builds nothing and
        // does not call added.
        addToLiveScene (make());
        if (added)
            added();
    });
}

void SpaceFx::runImage (std::function<void()> added)
{
    runMediaShape ([] { return std::make_unique<FxImage>(); }, std::move (added));
}

void SpaceFx::runVPX (std::function<void()> added)
{
    runMediaShape ([] { return std::make_unique<FxVPX>(); }, std::move (added));
}

// Returns false when no shape is selected or the selected one is the projected area.
bool SpaceFx::deleteCurrentShape()
{
    // Declared outside the locked block, so that the shape is destroyed after the lock is
    // released.
    std::unique_ptr<FxShape> gone;
    {
        const juce::ScopedLock sl (loadingCritSect);
        auto& s = *liveScene;
        if (auto* current = s.currentShape(); current != nullptr && ! isProjectedArea (current))
        {
            gone = std::move (s.shapes[(size_t) s.currentIndex]);
            // The index stays as it is, so a shape that moves up into the gap becomes the current
            // one.
            s.shapes.erase (s.shapes.begin() + s.currentIndex);
            lastProp = nullptr;
        }
        s.recomputeEmpty();
    }
    return gone != nullptr;
}

bool SpaceFx::duplicateCurrentShape()
{
    auto* current = liveScene->currentShape();
    if (current == nullptr || isProjectedArea (current))
        return false;
    // Cloning and naming happen before the lock is taken, which keeps the time under it short.
    auto copy = current->clone();
    copy->setName (duplicateName (current->name));

    const juce::ScopedLock sl (loadingCritSect);
    auto& s = *liveScene;
    s.shapes.push_back (std::move (copy));
    s.currentIndex = (int) s.shapes.size() - 1;
    // Brings the copy from the end to index 0, where selectShapeAt looks first. The loop ends only
    // because each move lowers currentIndex.
    while (s.currentIndex > 0)
        s.moveCurrentForward();
    s.recomputeEmpty();
    return true;
}

void SpaceFx::currentShapeUp()
{
    const juce::ScopedLock sl (loadingCritSect);
    liveScene->currentShapeUp();
}

void SpaceFx::currentShapeDown()
{
    const juce::ScopedLock sl (loadingCritSect);
    liveScene->currentShapeDown();
}

void SpaceFx::setPosition (float x, float y, float w, float h)
{
    if (auto* current = liveScene->currentShape())
    {
        // A ValueTree is a handle to shared data, so writes through this copy reach the shape's
        // own tree and its listeners.
        auto tree = current->tree;
        tree.setProperty (editX, (double) x, nullptr);
        tree.setProperty (editY, (double) y, nullptr);
        tree.setProperty (editW, (double) w, nullptr);
        tree.setProperty (editH, (double) h, nullptr);
    }
}

bool SpaceFx::getPosition (float& x, float& y, float& w, float& h) const
{
    auto* current = liveScene->currentShape();
    // The four outputs are left untouched when nothing is selected.
    if (current == nullptr)
        return false;
    const auto& tree = current->tree;
    // Read through fxNumber because a tree may hold numbers as text.
    x = (float) fxNumber (tree.getProperty (editX));
    y = (float) fxNumber (tree.getProperty (editY));
    w = (float) fxNumber (tree.getProperty (editW));
    h = (float) fxNumber (tree.getProperty (editH));
    return true;
}

void SpaceFx::selectShapeAt (float x, float y)
{
    auto& s = *liveScene;
    // Searches from index 0, so where shapes overlap the one with the lowest index wins.
    for (int k = 0; k < (int) s.shapes.size(); ++k)
    {
        const auto& shape = *s.shapes[(size_t) k];
        // Passed over, so that a click inside it reaches the other shapes.
        if (shape.name == "Projected Area")
            continue;
        const auto box = shape.getPosition();
        // Strict comparisons: a point exactly on an edge misses, and a box without extent cannot
        // be hit.
        if (x > box.getX() && x < box.getX() + box.getWidth() && y > box.getY() && y < box.getY() + box.getHeight())
        {
            s.currentIndex = k;
            return;
        }
    }
    // A click that hits nothing clears the selection.
    s.currentIndex = -1;
}

void SpaceFx::setFxName (int index, const juce::String& name)
{
    if (liveScene != nullptr && index >= 0 && index < (int) liveScene->shapes.size() && liveScene->shapes[(size_t) index] != nullptr)
        liveScene->shapes[(size_t) index]->setName (name);
    // Listeners are told even when the index was out of range and no name changed.
    tellListeners();
}

