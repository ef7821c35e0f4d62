#pragma once

// The editor panels of the text, rectangle, mask, star and star-field shapes and of the
// projected-area marker: each shape's own controls in the titled section of its frame.

#include "video/FxMask.h"
#include "video/FxRect.h"
#include "video/FxStar.h"
#include "video/FxStarField.h"
#include "video/FxText.h"
#include "video/FxVideo.h"
#include "video/panels/FxShapePanel.h"

#include <functional>

// The font families the text panel lists: the installed families (or those of the source set),
// without names beginning with ".", without duplicates, sorted ignoring case.
juce::StringArray fxFontFamilies();
void setFxFontFamilySource (std::function<juce::StringArray()> source); // none: the installed ones

class FxTextPanel : public FxShapePanel, private juce::ListBoxModel
{
public:
    explicit FxTextPanel (FxText* text);
    ~FxTextPanel() override;
    void resized() override;

    std::unique_ptr<FxSlider> widthSlider, heightSlider;
    juce::TextEditor textEditor;
    juce::ListBox fontList;
    const juce::StringArray families;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int row) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;

    FxText* text;
    juce::WeakReference<FxProperty> alive; // the shape lives while its first own property does
    bool opening = true;                   // the font shown as the panel opens is not written again
};

class FxRectPanel : public FxShapePanel
{
public:
    explicit FxRectPanel (FxRect* rect);
    void resized() override;

    std::unique_ptr<FxSlider> widthSlider, heightSlider;
    std::unique_ptr<FxEnumSlider> alignW, alignH;
};

class FxMaskPanel : public FxShapePanel
{
public:
    explicit FxMaskPanel (FxMask* mask);
    void resized() override;

    std::unique_ptr<FxEnumSlider> type, invert;
    std::unique_ptr<FxSlider> size, blur;
};

class FxStarPanel : public FxShapePanel
{
public:
    explicit FxStarPanel (FxStar* star);
    void resized() override;

    std::unique_ptr<FxSlider> points, weight;
};

class FxStarFieldPanel : public FxShapePanel
{
public:
    explicit FxStarFieldPanel (FxStarField* field);
    void resized() override;

    std::unique_ptr<FxSlider> widthSlider, heightSlider, count, size;
};

// The projected-area marker's panel: a hint in its titled section, no general or trigger section.
class FxVideoPanel : public FxShapePanel
{
public:
    explicit FxVideoPanel (FxVideo* marker);
    void resized() override;

    juce::Label label;
};

// A size slider of the text, star-field, image and video panels: 0.01 .. 4 with 1 shown as 100%
// and sitting mid-travel.
std::unique_ptr<FxSlider> makeSizeSlider (FxProperty* property, const juce::String& label, bool horizontal);

// Places the components one under another at full width, each rowHeight high with 5-pixel gaps
// (both less when less space remains); the last takes what remains.
void stackRows (std::initializer_list<juce::Component*> rows, int width, int height, int rowHeight);
