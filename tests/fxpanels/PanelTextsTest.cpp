// What the shape panels show just after they open, drawn as the editor draws them: every value box
// reads the value of the setting it shows, and titles and value texts fit their boxes whole (no
// ellipsis, no extra line), at the editor's default size and at its smallest.
#include "fxpanels/FxPanelFixtures.h"
#include "fxpanels/MediaFixtures.h"
#include "gui/LumorLookAndFeel.h"
#include "video/FxRect.h"
#include "video/FxStarField.h"
#include "video/FxText.h"
#include "video/panels/FxMediaShapePanels.h"

using namespace fx_test;

namespace
{
// The Effects tab's frame in the editor at its default size (1200 x 700) and at its smallest
// (800 x 600).
const juce::Rectangle<int> editorFrames[] = { { 0, 0, 1200, 294 }, { 0, 0, 800, 228 } };

// The components of a kind in c and its visible children, at any depth.
template <class Found>
void collect (juce::Component& c, std::vector<Found*>& found)
{
    if (auto* f = dynamic_cast<Found*> (&c))
        found.push_back (f);
    for (auto* child : c.getChildren())
        if (child->isVisible())
            collect (*child, found);
}

template <class Found>
std::vector<Found*> allOf (juce::Component& c)
{
    std::vector<Found*> found;
    collect (c, found);
    return found;
}

// The ink of drawn text in rows top .. bottom of a picture: the columns that hold ink, in runs of
// adjacent columns (about a glyph each), each with the height of its ink.
struct InkRun
{
    int left = 0, right = 0, top = 0, bottom = 0;
    int height() const { return bottom - top + 1; }
};

template <class IsInk>
std::vector<InkRun> inkRuns (const juce::Image& image, int top, int bottom, IsInk isInk)
{
    std::vector<InkRun> runs;
    bool inRun = false;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        int first = -1, last = -1;
        for (int y = top; y <= bottom; ++y)
            if (isInk (image.getPixelAt (x, y)))
            {
                first = first < 0 ? y : first;
                last = y;
            }
        if (first < 0)
        {
            inRun = false;
            continue;
        }
        if (! inRun)
            runs.push_back ({ x, x, first, last });
        auto& r = runs.back();
        r.right = x;
        r.top = std::min (r.top, first);
        r.bottom = std::max (r.bottom, last);
        inRun = true;
    }
    return runs;
}

// The rows of each line of drawn text, from halfway to the line above to halfway to the line
// below. A line is a band of rows with at least a quarter of the inkiest row's ink (which leaves
// out the sparse rows of descenders between lines), at least a third as tall as the tallest band.
template <class IsInk>
std::vector<std::pair<int, int>> inkLines (const juce::Image& image, IsInk isInk)
{
    std::vector<int> counts ((size_t) image.getHeight());
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            counts[(size_t) y] += isInk (image.getPixelAt (x, y)) ? 1 : 0;
    const int most = counts.empty() ? 0 : *std::max_element (counts.begin(), counts.end());
    std::vector<std::pair<int, int>> lines;
    bool inLine = false;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const bool dense = most > 0 && counts[(size_t) y] * 4 >= most;
        if (dense && ! inLine)
            lines.push_back ({ y, y });
        if (dense)
            lines.back().second = y;
        inLine = dense;
    }
    // A lone dense row or two (a descender's tail) is no line.
    int tallest = 0;
    for (const auto& [top, bottom] : lines)
        tallest = std::max (tallest, bottom - top + 1);
    lines.erase (std::remove_if (lines.begin(), lines.end(), [tallest] (auto l) { return (l.second - l.first + 1) * 3 < tallest; }),
                 lines.end());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const int top = i == 0 ? 0 : (lines[i - 1].second + lines[i].first + 1) / 2;
        const int bottom = i + 1 == lines.size() ? image.getHeight() - 1 : (lines[i].second + lines[i + 1].first) / 2;
        lines[i].first = top;
        lines[i].second = bottom;
    }
    return lines;
}

// A line drawn whole: legible, and ending in a full glyph, where a cut line ends in the low dots
// of an ellipsis.
template <class IsInk>
void expectWholeLine (const juce::Image& image, int top, int bottom, IsInk isInk, const juce::String& what)
{
    const auto runs = inkRuns (image, top, bottom, isInk);
    ASSERT_FALSE (runs.empty()) << what;
    int inkTop = runs.front().top, inkBottom = runs.front().bottom;
    for (const auto& r : runs)
        inkTop = std::min (inkTop, r.top), inkBottom = std::max (inkBottom, r.bottom);
    EXPECT_GE (inkBottom - inkTop + 1, 6) << what;
    EXPECT_GE (runs.back().height() * 10, (inkBottom - inkTop + 1) * 4) << what << ": ends in a dot";
}

struct PanelTexts : MediaLibrary
{
    void SetUp() override
    {
        MediaLibrary::SetUp();
        look.install (1.4f, 0xFF303848);
        LumorLookAndFeelHost::putOnDesktop();
        setMediaLibraryCheck ([] (std::function<void (bool)> answer) { answer (true); });
    }

    // Opens the shape's panel in the frame with the trigger panel on the property, as it shows
    // once the property's slider was pressed.
    std::unique_ptr<juce::Component> open (FxShape& shape, FxProperty* pressed, juce::Rectangle<int> frame)
    {
        auto panel = shape.createPanel();
        panel->setBounds (frame);
        lastProp = pressed;
        auto& sa = *dynamic_cast<FxShapePanel&> (*panel).saPanel;
        EXPECT_TRUE (waitFor ([&sa, pressed] { return sa.title->getText().endsWith (pressed->name); }));
        EXPECT_TRUE (deliverPostedMessages());
        return panel;
    }

    LumorLookAndFeelHost look;
};

TEST_F (PanelTexts, PanelsJustOpenedShowTheirValuesWhole)
{
    picture ("a.png");
    video ("v.webm");
    FxImage image;
    image.loadFxImage ("a.png");
    FxVPX clip;
    clip.loadFxVideo ("v.webm");
    FxText text;
    FxRect rect;
    FxStarField field;
    struct Case
    {
        const char* kind;
        FxShape* shape;
        FxProperty* pressed;
        std::vector<std::pair<juce::String, juce::String>> ownTexts; // slider name, value text
    };
    const std::vector<std::pair<juce::String, juce::String>> size { { "Width", "100.0%" }, { "Height", "100.0%" } };
    const Case cases[] = {
        { "image", &image, image.width, size },
        { "video", &clip, clip.width, { { "Width", "100.0%" }, { "Height", "100.0%" }, { "Speed", "1.000" } } },
        { "text", &text, text.width, size },
        { "rectangle", &rect, rect.height, size },
        { "star field", &field, field.width, { { "Width", "100.0%" }, { "Height", "100.0%" }, { "Count", "30" } } },
    };
    // The trigger panel on a property with its settings as a new shape has them.
    const std::pair<const char*, const char*> triggerTexts[] = { { "Audio", "OFF" }, { "Dir", "UP" }, { "Level", "25.0%" },
                                                                 { "Oscillate", "OFF" }, { "Speed", "1 bar" }, { "Phase", "0.0%" } };
    const auto white = [] (juce::Colour c) { return std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) > 160; };
    const auto opaque = [] (juce::Colour c) { return c.getAlpha() > 90; };

    for (const auto& frame : editorFrames)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.kind) + " at " + frame.toString());
            auto panel = open (*c.shape, c.pressed, frame);
            auto& shapePanel = dynamic_cast<FxShapePanel&> (*panel);
            ASSERT_TRUE (allOf<MediaPanel> (*panel).empty()) << "a picker over the panel";

            auto expectTexts = [] (juce::Component& within, const auto& texts) {
                const auto sliders = allOf<FxSlider> (within);
                for (const auto& [name, expected] : texts)
                {
                    const auto it = std::find_if (sliders.begin(), sliders.end(), [&name] (FxSlider* s) { return s->label == name; });
                    ASSERT_NE (it, sliders.end()) << name;
                    EXPECT_EQ (shownText (**it), juce::String (expected)) << name;
                }
            };
            expectTexts (shapePanel.ownPanel, c.ownTexts);
            auto& sa = *shapePanel.saPanel;
            expectTexts (sa, triggerTexts);
            EXPECT_EQ (shownText (*sa.oscLevel), "10.0%");

            // Drawn: each title on as many lines as it has, each value whole.
            for (auto* title : allOf<FxTitle> (*panel))
            {
                const auto drawn = gui_test::paintOnce (*title);
                const auto lines = inkLines (drawn, white);
                ASSERT_EQ ((int) lines.size(), juce::StringArray::fromLines (title->getText()).size()) << title->getText();
                for (const auto& [top, bottom] : lines)
                    expectWholeLine (drawn, top, bottom, white, title->getText());
            }
            for (auto* s : allOf<FxSlider> (*panel))
                if (auto* box = valueBox (*s); box != nullptr && box->getText().isNotEmpty())
                {
                    const auto drawn = gui_test::paintOnce (*box);
                    const auto lines = inkLines (drawn, opaque);
                    ASSERT_EQ (lines.size(), 1u) << s->label << " " << box->getText();
                    expectWholeLine (drawn, lines[0].first, lines[0].second, opaque, s->label + " " + box->getText());
                }
        }
}
} // namespace
