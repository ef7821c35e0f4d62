#include "support/FakeNotifications.h"
#include "tests/video/EffectsRig.h"
#include "tests/video/MediaFixtures.h"
#include "video/FxMediaUpgrade.h"
#include "video/FxStar.h"
#include "video/FxStarField.h"

#include <gtest/gtest.h>

namespace
{
// The live scene's names, front first.
juce::StringArray namesOf (const FxCompoundShape& scene)
{
    juce::StringArray names;
    for (auto& s : scene.shapes)
        names.add (s->name);
    return names;
}

struct SceneEditing : ::testing::Test
{
    FxCompoundShape& live() { return *rig.engine.liveScene; }

    // A preset's scene of rectangles with these names, front first, then the marker; none current.
    void makeScene (std::initializer_list<const char*> names)
    {
        juce::XmlElement scene ("SpaceFx");
        for (auto* name : names)
            scene.createNewChildElement ("FxRect")->setAttribute ("name", name);
        rig.engine.loadScene (&scene, 0.0f);
    }

    EffectsRig rig;
};
} // namespace

TEST_F (SceneEditing, AddingPutsEachNewShapeInFrontOfTheMarker)
{
    EXPECT_TRUE (live().empty);
    EXPECT_EQ (rig.engine.runCircle(), 0);
    EXPECT_EQ (tagsOf (live()), juce::StringArray ("FxCircle", "FxVideo"));
    EXPECT_EQ (live().currentIndex, 0);
    EXPECT_FALSE (live().empty);
    rig.engine.runRect();
    rig.engine.runText();
    rig.engine.runMask();
    EXPECT_EQ (tagsOf (live()), juce::StringArray ("FxMask", "FxText", "FxRect", "FxCircle", "FxVideo"));
    EXPECT_EQ (namesOf (live()), juce::StringArray ("Mask", "Text", "Rectangle", "Circle", "Projected Area"));

    rig.engine.runStar (6, 0.5f);
    auto& star = dynamic_cast<FxStar&> (*live().shapes[0]);
    EXPECT_EQ (star.tree.getProperty ("npoints"), juce::var (6));
    EXPECT_EQ ((double) star.tree.getProperty ("weight"), (double) 0.5f);
    rig.engine.runStarField (300, 0.02f);
    auto& field = dynamic_cast<FxStarField&> (*live().shapes[0]);
    EXPECT_EQ (field.tree.getProperty ("numStars"), juce::var (300));
    EXPECT_EQ ((double) field.tree.getProperty ("starSize"), (double) 0.02f);
    EXPECT_EQ (live().shapes.back()->tree.getType().toString(), "FxVideo");
}

TEST_F (SceneEditing, MovesStopAtTheEndsAndNeverPassTheMarker)
{
    struct Case
    {
        int current;
        bool up;
        const char* order;
        int indexAfter;
    };
    const Case cases[] = {
        { 0, true, "A B C", 0 },    // front shape up
        { 2, false, "A B C", 2 },   // down onto the marker
        { 3, true, "A B C", 3 },    // the marker itself
        { 3, false, "A B C", 3 },
        { 1, true, "B A C", 0 },
        { 1, false, "A C B", 2 },
        { 4, true, "A B C", 4 },    // no shape current
        { -1, false, "A B C", -1 },
    };
    for (const auto& c : cases)
    {
        makeScene ({ "A", "B", "C" });
        live().currentIndex = c.current;
        c.up ? rig.engine.currentShapeUp() : rig.engine.currentShapeDown();
        EXPECT_EQ (namesOf (live()).joinIntoString (" "), juce::String (c.order) + " Projected Area") << c.current << c.up;
        EXPECT_EQ (live().currentIndex, c.indexAfter) << c.current << c.up;
    }
}

TEST_F (SceneEditing, DeletingKeepsTheIndexAndRefusesTheMarker)
{
    makeScene ({ "A", "B" });
    live().currentIndex = 1;
    EXPECT_TRUE (rig.engine.deleteCurrentShape());
    EXPECT_EQ (namesOf (live()), juce::StringArray ("A", "Projected Area"));
    // The index now designates the marker: the next delete, copy and moves do nothing.
    EXPECT_EQ (live().currentIndex, 1);
    EXPECT_FALSE (rig.engine.deleteCurrentShape());
    EXPECT_FALSE (rig.engine.duplicateCurrentShape());
    rig.engine.currentShapeUp();
    EXPECT_EQ (namesOf (live()), juce::StringArray ("A", "Projected Area"));
    EXPECT_FALSE (live().empty);

    live().currentIndex = 0;
    EXPECT_TRUE (rig.engine.deleteCurrentShape());
    EXPECT_TRUE (live().empty);

    // An index at or past the count designates nothing.
    for (int index : { 1, 5, -1 })
    {
        live().currentIndex = index;
        EXPECT_FALSE (rig.engine.deleteCurrentShape());
        EXPECT_FALSE (rig.engine.duplicateCurrentShape());
        float x = -1, y = -1, w = -1, h = -1;
        EXPECT_FALSE (rig.engine.getPosition (x, y, w, h));
        EXPECT_EQ (x, -1.0f);
        rig.engine.setPosition (0.1f, 0.1f, 0.1f, 0.1f);
        EXPECT_EQ (live().currentIndex, index);
    }
    EXPECT_EQ (live().shapes.size(), 1u);
}

TEST (DuplicateName, CopyMarkersFollowTheFirstMatchingTest)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Star", "Star (copy)" },
        { "Star (copy)", "Star (copy 2)" },
        { "Star (copy 2)", "Star (copy 3)" },
        { "Star (copy 9)", "Star (copy 10)" },
        { "Star (copy 19)", "Star (copy 20)" },
        { "Star (copy 20)", "Star (copy 3)" },
        { "Star(copy)", "Star(copy) (copy 2)" },
        { "", " (copy)" },
        { "A (copy) (copy 4)", "A (copy 2)" },
    };
    for (const auto& [name, copy] : cases)
        EXPECT_EQ (duplicateName (name), copy) << name;
}

TEST_F (SceneEditing, ADuplicateGoesInFrontUnderItsCopyName)
{
    makeScene ({ "A", "Star" });
    live().currentIndex = 1;
    live().shapes[1]->setPosition ({ 0.2f, 0.3f, 0.4f, 0.5f });
    EXPECT_TRUE (rig.engine.duplicateCurrentShape());
    EXPECT_TRUE (rig.engine.duplicateCurrentShape());
    EXPECT_EQ (namesOf (live()), juce::StringArray ("Star (copy 2)", "Star (copy)", "A", "Star", "Projected Area"));
    EXPECT_EQ (live().currentIndex, 0);
    EXPECT_EQ (live().shapes[0]->getPosition(), juce::Rectangle<float> (0.2f, 0.3f, 0.4f, 0.5f));
    // A copy of its own: renaming it leaves the original alone.
    live().shapes[0]->setName ("Other");
    EXPECT_EQ (live().shapes[1]->name, "Star (copy)");
}

TEST_F (SceneEditing, PositionAndSelectionByPoint)
{
    makeScene ({ "Front", "Back" });
    live().shapes[0]->setPosition ({ 0.1f, 0.1f, 0.3f, 0.3f });
    live().shapes[1]->setPosition ({ 0.0f, 0.0f, 1.0f, 1.0f });
    struct Case
    {
        float x, y;
        int selected;
    };
    const Case cases[] = {
        { 0.2f, 0.2f, 0 },   // both contain it: the front one
        { 0.6f, 0.6f, 1 },
        { 0.1f, 0.2f, 1 },   // on Front's left edge
        { 0.0f, 0.5f, -1 },  // on Back's edge, inside only the marker, which is skipped
        { 1.5f, 0.5f, -1 },
    };
    for (const auto& c : cases)
    {
        live().currentIndex = 0;
        rig.engine.selectShapeAt (c.x, c.y);
        EXPECT_EQ (live().currentIndex, c.selected) << c.x << "," << c.y;
    }

    live().currentIndex = 1;
    rig.engine.setPosition (0.25f, 0.5f, 0.125f, 0.75f);
    float x, y, w, h;
    ASSERT_TRUE (rig.engine.getPosition (x, y, w, h));
    EXPECT_EQ (juce::Rectangle<float> (x, y, w, h), juce::Rectangle<float> (0.25f, 0.5f, 0.125f, 0.75f));
    EXPECT_EQ (live().shapes[1]->getPosition(), juce::Rectangle<float> (0.25f, 0.5f, 0.125f, 0.75f));

    // The marker's box is the universe's projected area.
    live().currentIndex = 2;
    rig.engine.setPosition (0.5f, 0.5f, 0.25f, 0.25f);
    const auto* area = rig.universe->projectedArea;
    EXPECT_EQ (juce::Rectangle<float> (area[0], area[1], area[2], area[3]), juce::Rectangle<float> (0.5f, 0.5f, 0.25f, 0.25f));
}

TEST_F (SceneEditing, RenamingTellsTheListenersLastFirstEvenForABadIndex)
{
    makeScene ({ "A" });
    std::vector<int> calls;
    struct Recorder : FxSceneListener
    {
        Recorder (std::vector<int>& c, int i) : calls (c), id (i) {}
        void fxChanged() override { calls.push_back (id); }
        std::vector<int>& calls;
        int id;
    } first (calls, 1), second (calls, 2);
    rig.engine.addListener (&first);
    rig.engine.addListener (&second);
    rig.engine.setFxName (0, "Wash");
    rig.engine.setFxName (7, "Nope");
    rig.engine.setFxName (-1, "Nope");
    EXPECT_EQ (namesOf (live()), juce::StringArray ("Wash", "Projected Area"));
    EXPECT_EQ (live().shapes[0]->tree.getProperty ("name"), juce::var ("Wash"));
    EXPECT_EQ (calls, (std::vector<int> { 2, 1, 2, 1, 2, 1 }));
    rig.engine.removeListener (&first);
    rig.engine.removeListener (&second);
}

TEST_F (SceneEditing, MediaShapesWaitForTheMediaFolderCheck)
{
    MediaPlaces places;
    FakeNotifications notifications;
    int added = 0;

    // The show media folder exists: added at once.
    rig.engine.runImage ([&] { ++added; });
    rig.engine.runVPX ([&] { ++added; });
    EXPECT_EQ (tagsOf (live()), juce::StringArray ("FxVPX", "FxImage", "FxVideo"));
    EXPECT_EQ (added, 2);
    EXPECT_TRUE (notifications.questions.empty());

    // Without it an older show's question comes first; "No" adds nothing, "Yes" adds once the
    // upgrade is done.
    places.show.deleteRecursively();
    places.makeOlderShow();
    setShowReloadAfterUpgrade ([] (const juce::String&) {});
    rig.engine.runImage ([&] { ++added; });
    ASSERT_EQ (notifications.openQuestions.size(), 1u);
    notifications.answer (false);
    EXPECT_EQ (live().shapes.size(), 3u);
    rig.engine.runImage ([&] { ++added; });
    notifications.answer (true);
    setShowReloadAfterUpgrade ({});
    EXPECT_EQ (tagsOf (live()), juce::StringArray ("FxImage", "FxVPX", "FxImage", "FxVideo"));
    EXPECT_EQ (added, 3);
}
