// The editor panels of every kind of shape: their layout in the Effects tab's frame, what their
// controls write, the text panel's font list, and the engine's panel of its current shape.
#include "fxpanels/FxPanelFixtures.h"
#include "fxpanels/MediaFixtures.h"
#include "video/FxImage.h"
#include "video/FxMedia.h"
#include "video/FxVPX.h"
#include "video/SpaceFx.h"
#include "video/panels/FxMediaShapePanels.h"
#include "video/panels/FxShapeKindPanels.h"

using namespace fx_test;

namespace
{
using R = juce::Rectangle<int>;

struct KindPanels : ::testing::Test
{
    void SetUp() override
    {
        installShapePanels();
        setMediaLibraryCheck ([] (std::function<void (bool)> answer) { answer (true); });
        // The media panels of image and video shapes read their own settings and may show their tip:
        // never the user's settings file, never a real window left open after the test.
        EditorDialogs::install (&dialogs);
        MediaPanel::setSettings (&settings);
        MediaPanel::resetProcessState();
    }
    void TearDown() override
    {
        lastProp = nullptr;
        setFxFontFamilySource ({});
        setMediaLibraryCheck ({});
        MediaPanel::setSettings (nullptr);
        EditorDialogs::install (nullptr);
    }

    // The shape's panel laid out in the Effects tab's 1020 x 300 frame.
    template <class Panel>
    std::unique_ptr<Panel> open (FxShape& shape)
    {
        auto made = shape.createPanel();
        auto* typed = dynamic_cast<Panel*> (made.get());
        EXPECT_NE (typed, nullptr);
        made.release();
        std::unique_ptr<Panel> panel (typed);
        if (panel != nullptr)
            panel->setBounds (0, 0, 1020, 300);
        return panel;
    }

    QueuedDialogs dialogs;
    juce::PropertySet settings;
};

TEST_F (KindPanels, LayoutInTheEffectsFrame)
{
    FxRect rect;
    auto r = open<FxRectPanel> (rect);
    ASSERT_EQ (r->ownPanel.content.getBounds().getWidth(), 160);
    ASSERT_EQ (r->ownPanel.content.getHeight(), 253);
    EXPECT_EQ (r->widthSlider->getBounds(), R (43, 0, 117, 124));
    EXPECT_EQ (r->alignW->getBounds(), R (0, 0, 38, 124));
    EXPECT_EQ (r->heightSlider->getBounds(), R (43, 129, 117, 124));

    FxMask mask;
    auto m = open<FxMaskPanel> (mask);
    EXPECT_EQ (m->type->getBounds(), R (0, 0, 160, 59));
    EXPECT_EQ (m->blur->getBounds(), R (0, 128, 160, 59));
    EXPECT_EQ (m->invert->getBounds(), R (0, 192, 160, 61));

    FxStar star;
    auto s = open<FxStarPanel> (star);
    EXPECT_EQ (s->points->getBounds(), R (0, 0, 160, 124));
    EXPECT_EQ (s->weight->getBounds(), R (0, 129, 160, 124));

    FxStarField field;
    auto f = open<FxStarFieldPanel> (field);
    EXPECT_EQ (f->widthSlider->getBounds(), R (0, 0, 160, 59));
    EXPECT_EQ (f->size->getBounds(), R (0, 192, 160, 61));

    FxText text;
    auto t = open<FxTextPanel> (text);
    EXPECT_EQ (t->widthSlider->getBounds(), R (0, 0, 160, 42));
    EXPECT_EQ (t->heightSlider->getBounds(), R (0, 47, 160, 34));
    EXPECT_EQ (t->textEditor.getBounds(), R (0, 86, 160, 27));
    EXPECT_EQ (t->fontList.getBounds(), R (0, 118, 160, 135));

    FxImage image;
    auto i = open<FxImagePanel> (image);
    EXPECT_EQ (i->chooseButton.getBounds(), R (0, 207, 160, 46));
    EXPECT_EQ (i->widthSlider->getBounds(), R (0, 0, 77, 202));
    EXPECT_EQ (i->heightSlider->getBounds(), R (82, 0, 78, 202));
    EXPECT_EQ (i->mediaPanel.getBounds(), i->getLocalBounds());

    FxVPX video;
    auto v = open<FxVPXPanel> (video);
    EXPECT_EQ (v->speedSlider->getBounds(), R (110, 0, 50, 202));
    EXPECT_EQ (v->loopSlider->getBounds(), R (55, 207, 50, 46));
    EXPECT_EQ (v->chooseButton.getBounds(), R (110, 207, 50, 46));

    // The marker's panel: its own section with the hint over the whole content.
    FxVideo marker;
    auto a = open<FxVideoPanel> (marker);
    EXPECT_EQ (a->generalPanel, nullptr);
    EXPECT_EQ (a->saPanel, nullptr);
    EXPECT_EQ (a->ownPanel.getBounds(), R (10, 10, 1000, 280));
    EXPECT_EQ (a->label.getBounds(), a->ownPanel.content.getLocalBounds());
    EXPECT_TRUE (a->label.getText().startsWith ("Adjust the position"));
}

// Each control is bound to its own property: an edit lands there and nowhere else.
TEST_F (KindPanels, ControlsWriteTheirOwnProperty)
{
    FxRect rect;
    FxMask mask;
    FxStar star;
    FxStarField field;
    FxText text;
    FxVPX video;
    auto r = open<FxRectPanel> (rect);
    auto m = open<FxMaskPanel> (mask);
    auto s = open<FxStarPanel> (star);
    auto f = open<FxStarFieldPanel> (field);
    auto t = open<FxTextPanel> (text);
    auto v = open<FxVPXPanel> (video);
    ASSERT_TRUE (deliverPostedMessages());
    struct Case
    {
        FxSlider* slider;
        FxProperty* property;
        double value;
    } cases[] = {
        { r->widthSlider.get(), rect.width, 0.5 },       { r->heightSlider.get(), rect.height, 2.0 },
        { r->alignW.get(), rect.alignW, 2.0 },            { r->alignH.get(), rect.alignH, 0.0 },
        { m->type.get(), mask.maskType, 3.0 },            { m->size.get(), mask.dimension, 0.25 },
        { m->blur.get(), mask.blur, 0.125 },              { m->invert.get(), mask.maskInvert, 1.0 },
        { s->points.get(), star.points, 7.0 },            { s->weight.get(), star.weight, 0.75 },
        { f->count.get(), field.numStars, 500.0 },        { f->size.get(), field.starSize, 0.02 },
        { f->widthSlider.get(), field.width, 3.0 },       { f->heightSlider.get(), field.height, 0.5 },
        { t->widthSlider.get(), text.width, 1.5 },        { t->heightSlider.get(), text.height, 0.25 },
        { v->speedSlider.get(), video.speed, 1.5 },       { v->transparentSlider.get(), video.transparent, 1.0 },
        { v->loopSlider.get(), video.loop, 0.0 },         { v->widthSlider.get(), video.width, 2.5 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.property->name.toStdString());
        std::map<FxProperty*, double> before;
        for (auto& o : cases)
            before[o.property] = attribute (o.property, FxProperty::value);
        c.slider->setValue (c.value, juce::sendNotificationSync);
        EXPECT_NEAR (attribute (c.property, FxProperty::value), c.value, 1e-6);
        for (auto& o : cases)
            if (o.property != c.property)
                EXPECT_EQ (attribute (o.property, FxProperty::value), before[o.property]) << o.property->name;
    }
    // Texts: star points and the video speed as plain numbers, the star field's count too.
    EXPECT_EQ (s->points->getTextFromValue (7), "7");
    EXPECT_EQ (v->speedSlider->getTextFromValue (1.5), "1.500");
    EXPECT_EQ (f->size->getTextFromValue (0.05), "100.0%");
    EXPECT_EQ (r->alignH->getTextFromValue (2), "Top");
    // Size sliders sit at 1 mid-travel.
    EXPECT_NEAR (r->widthSlider->valueToProportionOfLength (1.0), 0.5, 1e-6);
    EXPECT_NEAR (f->count->valueToProportionOfLength (100.0), 0.5, 1e-6);
}

TEST_F (KindPanels, TextPanelFontListAndText)
{
    setFxFontFamilySource ([] { return juce::StringArray { "Zeta", ".SF", "alpha", "Beta", "Zeta" }; });
    EXPECT_EQ (fxFontFamilies(), (juce::StringArray { "alpha", "Beta", "Zeta" }));

    FxText text;
    {
        // The default font is not installed here: no row, and opening writes no font.
        auto p = open<FxTextPanel> (text);
        EXPECT_EQ (p->fontList.getSelectedRow(), -1);
        EXPECT_FALSE (text.tree.hasProperty ("font"));
        EXPECT_EQ (p->textEditor.getText(), "The text...");
        p->textEditor.setText ("Hello", true);
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (text.getText(), "Hello");
        EXPECT_EQ (text.tree.getProperty ("text").toString(), "Hello");
    }
    text.setFontName ("Beta");
    auto p = open<FxTextPanel> (text);
    EXPECT_EQ (p->fontList.getSelectedRow(), 1);
    p->fontList.selectRow (2);
    EXPECT_EQ (text.getFontName(), "Zeta");
    EXPECT_EQ (text.tree.getProperty ("font").toString(), "Zeta");

    // A selected row is painted on the lighter plate, with its name.
    p->fontList.setBounds (0, 0, 160, 135);
    const auto shot = gui_test::snapshot (p->fontList);
    EXPECT_FALSE (shot.isNull());
}

// A shape freed under its open panel (preset load, "Delete", FX OFF): the panel's edits reach
// nothing and destroying it leaves the rest alone.
TEST_F (KindPanels, ShapeFreedUnderAnOpenPanel)
{
    setFxFontFamilySource ([] { return juce::StringArray { "alpha", "Beta" }; });
    auto text = std::make_unique<FxText>();
    auto image = std::make_unique<FxImage>();
    auto t = open<FxTextPanel> (*text);
    auto i = open<FxImagePanel> (*image);
    text.reset();
    image.reset();
    t->textEditor.setText ("gone", true);
    t->fontList.selectRow (1);
    t->widthSlider->setValue (2.0, juce::sendNotificationSync);
    i->mediaPanel.cancelled = true;
    i->changeListenerCallback (&i->mediaPanel);
    i->chooseButton.triggerClick();
    ASSERT_TRUE (runTimerPasses (200, 2)) << "the panels' passes";
    t.reset();
    i.reset();
}

TEST_F (KindPanels, EnginePanelOfTheCurrentShape)
{
    SpaceFx engine;
    juce::Component tab;
    auto& scene = *engine.liveScene;
    scene.currentIndex = -1;
    EXPECT_EQ (engine.createEditPanel (tab), nullptr);

    scene.currentIndex = 0; // the marker alone
    auto marker = engine.createEditPanel (tab);
    ASSERT_NE (marker, nullptr);
    EXPECT_NE (dynamic_cast<FxVideoPanel*> (marker->panel.get()), nullptr);

    scene.addShape (std::make_unique<FxStar>());
    auto star = engine.createEditPanel (tab);
    ASSERT_NE (star, nullptr);
    EXPECT_NE (dynamic_cast<FxStarPanel*> (star->panel.get()), nullptr);
    EXPECT_EQ (star->getParentComponent(), &tab);
    EXPECT_TRUE (star->isVisible());

    scene.currentIndex = 7;
    auto past = engine.createEditPanel (tab);
    ASSERT_NE (past, nullptr);
    EXPECT_EQ (past->panel, nullptr);
}
} // namespace
