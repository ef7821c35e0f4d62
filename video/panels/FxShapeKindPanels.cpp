/*
 * Builds the panels of the text, rectangle, mask, star, star-field and projected-area shapes on
 * top of FxShapePanel. The constructors put sliders bound to the shape's properties into
 * ownPanel.content, and those sliders then write the properties themselves; the projected area has
 * only a label. Text and font name are written by FxTextPanel's own callbacks, guarded by a weak
 * reference. Each resized calls FxShapePanel::resized first, because the layout that follows reads
 * the content size set there.
 */
#include "video/panels/FxShapeKindPanels.h"

#include "gui/LumorLookAndFeel.h"

#include <mutex>

namespace
{
// Guards familySource, which fxFontFamilies reads and setFxFontFamilySource replaces.
std::mutex familySourceLock;
std::function<juce::StringArray()> familySource;

int wholeStored (const FxProperty* p) { return fxWholePart (storedValue (p)); }

// The gap after a row or column: 5 pixels, less when less is left, and 0 for a negative rest.
int gapWithin (int rest) { return std::max (0, std::min (rest, 5)); }
} // namespace

juce::StringArray fxFontFamilies()
{
    juce::StringArray names;
    {
        // The source runs while the lock is held and the mutex is not recursive, so a source must
        // not call fxFontFamilies or setFxFontFamilySource itself.
        const std::lock_guard<std::mutex> held (familySourceLock);
        names = familySource ? familySource() : juce::Font::findAllTypefaceNames();
    }
    juce::StringArray families;
    // The duplicate test respects case, so two names that differ only in case both stay, although
    // the sort below ignores case.
    for (const auto& name : names)
        if (! name.startsWith ("."))
            families.addIfNotAlreadyThere (name);
    families.sort (true);
    return families;
}

void setFxFontFamilySource (std::function<juce::StringArray()> source)
{
    const std::lock_guard<std::mutex> held (familySourceLock);
    familySource = std::move (source);
}

std::unique_ptr<FxSlider> makeSizeSlider (FxProperty* property, const juce::String& label, bool horizontal)
{
    auto s = std::make_unique<FxSlider> (property, label, horizontal, 0.01f, 4.0f, 0.001f, storedValue (property), false);
    // The text maps 0.01 to 0% and 1 to 100%, so the upper end, 4, reads 403.0%.
    s->setPercentTop (1.0f);
    s->setSkewFactorFromMidPoint (1.0);
    return s;
}

void stackRows (std::initializer_list<juce::Component*> rows, int width, int height, int rowHeight)
{
    int y = 0;
    size_t i = 0;
    for (auto* row : rows)
    {
        const int rest = std::max (0, height - y);
        const bool last = ++i == rows.size();
        // With height 118 and rowHeight 25, four rows start at 0, 30, 60 and 90 and the last is 28
        // high, so pixels lost to the caller's integer division end up there. A negative
        // rowHeight, as callers compute for very small panels, counts as 0.
        const int h = last ? rest : std::max (0, std::min (rest, rowHeight));
        row->setBounds (0, y, width, h);
        y += h + gapWithin (rest - h);
    }
}

//==============================================================================
FxTextPanel::FxTextPanel (FxText* t)
    : FxShapePanel ("Text", t, true), families (fxFontFamilies()), text (t), alive (t->width)
{
    widthSlider = makeSizeSlider (t->width, "Width", true);
    heightSlider = makeSizeSlider (t->height, "Height", true);
    textEditor.setMultiLine (false);
    textEditor.setText (t->getText(), false);
    // The panel can outlive the shape and text is a plain pointer, so it is used only while alive
    // is still set.
    textEditor.onTextChange = [this] {
        if (alive != nullptr)
            text->setText (textEditor.getText());
    };
    fontList.setModel (this);
    fontList.setOutlineThickness (3);
    fontList.getViewport()->setScrollBarThickness (20);
    // selectRow calls selectedRowsChanged at once; opening is still true then, which keeps the
    // shape's font from being written back. A font missing from families gives -1 and leaves no
    // row selected.
    fontList.selectRow (families.indexOf (t->getFontName()));
    for (juce::Component* c : std::initializer_list<juce::Component*> { widthSlider.get(), heightSlider.get(), &textEditor, &fontList })
        ownPanel.content.addAndMakeVisible (*c);
    opening = false;
}

// The list is a member and is destroyed after this body, so it has to lose its pointer to the
// panel first.
FxTextPanel::~FxTextPanel() { fontList.setModel (nullptr); }

void FxTextPanel::resized()
{
    FxShapePanel::resized();
    const int w = ownPanel.content.getWidth();
    int y = 0, rest = ownPanel.content.getHeight();
    for (juce::Component* row : std::initializer_list<juce::Component*> { widthSlider.get(), heightSlider.get(), &textEditor })
    {
        // Each row takes a sixth of what is still free, so the rows shrink downwards: of 600
        // pixels they get 100, 82 and 68, and the list keeps the last 335.
        const int h = rest / 6;
        row->setBounds (0, y, w, h);
        const int g = gapWithin (rest - h);
        y += h + g;
        rest -= h + g;
    }
    fontList.setBounds (0, y, w, rest);
}

int FxTextPanel::getNumRows() { return families.size(); }

void FxTextPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
    {
        g.setColour (lighterColour);
        g.fillRect (0, 0, width - 4, height);
    }
    g.setColour (textColour);
    // One line at most: a long name is squeezed and then shortened, not wrapped into the next row.
    g.drawFittedText (families[row], 4, 0, width, height, juce::Justification::centredLeft, 1);
}

void FxTextPanel::selectedRowsChanged (int row)
{
    // A row of -1 means the selection was cleared, for example by backgroundClicked. The shape
    // then keeps its font.
    if (row != -1 && ! opening && alive != nullptr)
        text->setFontName (families[row]);
}

void FxTextPanel::listBoxItemClicked (int, const juce::MouseEvent&)
{
    fontList.updateContent();
    repaint();
}

void FxTextPanel::backgroundClicked (const juce::MouseEvent&)
{
    fontList.deselectAllRows();
    repaint();
}

//==============================================================================
FxRectPanel::FxRectPanel (FxRect* r) : FxShapePanel ("Rectangle", r, true)
{
    widthSlider = makeSizeSlider (r->width, "Width", true);
    heightSlider = makeSizeSlider (r->height, "Height", true);
    // wholeStored gives the entry to open with. FxEnumSlider ignores an index outside its names
    // and stays at entry 0.
    alignW = std::make_unique<FxEnumSlider> (r->alignW, "Align W", false, juce::StringArray { "Left", "Centre", "Right" }, wholeStored (r->alignW));
    alignH = std::make_unique<FxEnumSlider> (r->alignH, "Align H", false, juce::StringArray { "Bottom", "Centre", "Top" }, wholeStored (r->alignH));
    for (juce::Component* c : std::initializer_list<juce::Component*> { widthSlider.get(), alignW.get(), heightSlider.get(), alignH.get() })
        ownPanel.content.addAndMakeVisible (*c);
}

void FxRectPanel::resized()
{
    FxShapePanel::resized();
    const int W = ownPanel.content.getWidth(), H = ownPanel.content.getHeight();
    // Each alignment control sits left of the size it belongs to. A content area of 205 by 105
    // gives alignment controls 50 wide, sliders 150 wide from x = 55, and two rows of 50.
    const int cw = std::max (0, std::min (W, (W - 5) / 4));
    const int rh = std::max (0, std::min (H, (H - 5) / 2));
    const int gx = gapWithin (W - cw), gy = gapWithin (H - rh);
    alignW->setBounds (0, 0, cw, rh);
    widthSlider->setBounds (cw + gx, 0, W - cw - gx, rh);
    alignH->setBounds (0, rh + gy, cw, H - rh - gy);
    heightSlider->setBounds (cw + gx, rh + gy, W - cw - gx, H - rh - gy);
}

//==============================================================================
FxMaskPanel::FxMaskPanel (FxMask* m) : FxShapePanel ("Mask", m, true)
{
    type = std::make_unique<FxEnumSlider> (m->maskType, "Type", true, juce::StringArray { "Frame", "Hor", "Vert", "Circle" }, wholeStored (m->maskType));
    size = std::make_unique<FxSlider> (m->dimension, "Size", true, 0.01f, 1.0f, 0.001f, storedValue (m->dimension), false);
    blur = std::make_unique<FxSlider> (m->blur, "Blur", true, 0.0f, 1.0f, 0.001f, storedValue (m->blur), false);
    invert = std::make_unique<FxEnumSlider> (m->maskInvert, "Invert", true, juce::StringArray { "", "" }, wholeStored (m->maskInvert));
    for (juce::Component* c : std::initializer_list<juce::Component*> { type.get(), size.get(), blur.get(), invert.get() })
        ownPanel.content.addAndMakeVisible (*c);
}

void FxMaskPanel::resized()
{
    FxShapePanel::resized();
    const int H = ownPanel.content.getHeight();
    // The 15 stands for the three 5-pixel gaps that stackRows puts between four rows.
    stackRows ({ type.get(), size.get(), blur.get(), invert.get() }, ownPanel.content.getWidth(), H, (H - 15) / 4);
}

//==============================================================================
FxStarPanel::FxStarPanel (FxStar* s) : FxShapePanel ("Star", s, true)
{
    points = std::make_unique<FxSlider> (s->points, "Points", true, 2.0f, 20.0f, 1.0f, storedValue (s->points), false);
    // Points is a count in steps of 1, so its text is the plain number and not a percentage of the
    // range.
    points->setPercentText (false);
    weight = std::make_unique<FxSlider> (s->weight, "Weight", true, 0.1f, 1.0f, 0.001f, storedValue (s->weight), false);
    ownPanel.content.addAndMakeVisible (*points);
    ownPanel.content.addAndMakeVisible (*weight);
}

void FxStarPanel::resized()
{
    FxShapePanel::resized();
    const int H = ownPanel.content.getHeight();
    stackRows ({ points.get(), weight.get() }, ownPanel.content.getWidth(), H, (H - 5) / 2);
}

//==============================================================================
FxStarFieldPanel::FxStarFieldPanel (FxStarField* f) : FxShapePanel ("Star Field", f, true)
{
    count = std::make_unique<FxSlider> (f->numStars, "Count", true, 20.0f, 3000.0f, 1.0f, storedValue (f->numStars), false);
    // Half of the travel covers 20 to 100 and the other half 100 to 3000, so small counts can be
    // set finely.
    count->setSkewFactorFromMidPoint (100.0);
    count->setPercentText (false);
    size = std::make_unique<FxSlider> (f->starSize, "Size", true, 0.001f, 0.05f, 0.001f, storedValue (f->starSize), false);
    widthSlider = makeSizeSlider (f->width, "Width", true);
    heightSlider = makeSizeSlider (f->height, "Height", true);
    for (juce::Component* c : std::initializer_list<juce::Component*> { widthSlider.get(), heightSlider.get(), count.get(), size.get() })
        ownPanel.content.addAndMakeVisible (*c);
}

void FxStarFieldPanel::resized()
{
    FxShapePanel::resized();
    const int H = ownPanel.content.getHeight();
    stackRows ({ widthSlider.get(), heightSlider.get(), count.get(), size.get() }, ownPanel.content.getWidth(), H, (H - 15) / 4);
}

//==============================================================================
FxVideoPanel::FxVideoPanel (FxVideo* marker) : FxShapePanel ("Projected Area", marker, false)
{
    // The area as the universe has it now.
    marker->initialise();
    label.setText ("Adjust the position and size to match your secondary screen or projector", juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    ownPanel.content.addAndMakeVisible (label);
}

void FxVideoPanel::resized()
{
    FxShapePanel::resized();
    // Without the common panels the titled section spans the whole frame, and the label fills its
    // content.
    label.setBounds (ownPanel.content.getLocalBounds());
}
