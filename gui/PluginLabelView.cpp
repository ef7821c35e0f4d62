/*
 * Shows a text through a child label and paints the optional rounded box behind it. A press on the
 * child is handed to the view, which reports it to its listener as a click; a finished edit comes
 * back through labelTextChanged and is reported as a changed value. The views share one
 * look-and-feel, made by the first and counted in plain globals, so they must be created and
 * destroyed on one thread.
 */
#include "gui/PluginLabelView.h"

#include "gui/LumorLookAndFeel.h"

namespace
{
LabelLF* labelLF = nullptr;
int labelViews = 0;
} // namespace

void LabelLF::drawLabel (juce::Graphics& g, juce::Label& l)
{
    // Set at each draw, so the in-place editor's colours follow a changed textColour.
    l.setColour (juce::TextEditor::textColourId, textColour);
    l.setColour (juce::TextEditor::highlightColourId, textColour);
    l.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    l.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::orange);
    juce::LookAndFeel::getDefaultLookAndFeel().drawLabel (g, l);
}

void MyLbl::mouseDown (const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseDown (e.getEventRelativeTo (parent));
}

PluginLabelView::PluginLabelView (PluginObjectListener* l, int x, int y, int w, int h, const std::string& text,
                                  bool editable, juce::Colour colour, float fontSize, bool background)
    : PluginObjectView (l), showBackground (background)
{
    label = std::make_unique<MyLbl> ("PluginLabelView", textFromBytes (text));
    label->setBounds (0, 0, w, h);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, colour);
    label->setMinimumHorizontalScale (0.1f);

    if (labelLF == nullptr)
        labelLF = new LabelLF();
    ++labelViews;
    label->setLookAndFeel (labelLF);
    label->setFont (arialFont (fontSize > 0.0f ? fontSize : 14.0f));

    if (editable)
    {
        // One click or two open the editor; the last argument keeps the typed text when the focus
        // is lost.
        label->setEditable (true, true, false);
        label->addListener (this);
    }
    addAndMakeVisible (*label);
    setBounds (x, y, w, h);
}

PluginLabelView::~PluginLabelView()
{
    // The label must go before the look-and-feel it points to, so it is not left to the member
    // destructors, which run after this body.
    label.reset();
    if (--labelViews == 0)
    {
        delete labelLF;
        labelLF = nullptr;
    }
}

int PluginLabelView::liveCount()
{
    return labelViews;
}

std::string PluginLabelView::getText() const
{
    return label->getText().toStdString();
}

void PluginLabelView::mouseDown (const juce::MouseEvent& e)
{
    if (listener != nullptr)
        listener->clicked (this, e);
}

void PluginLabelView::labelTextChanged (juce::Label* changed)
{
    if (changed == label.get() && listener != nullptr)
        listener->valueChanged (this);
}

void PluginLabelView::lookAndFeelChanged()
{
    if (label != nullptr)
        label->setColour (juce::Label::textColourId, textColour);
}

void PluginLabelView::resized()
{
    if (label != nullptr)
        label->setBounds (getLocalBounds());
}

juce::Colour PluginLabelView::outlineColourOf (juce::Colour background)
{
    // Shrinks the distance to 255 to a third: 160 is 95 away and becomes 223. The result stays
    // within 0..255.
    auto towards255 = [] (juce::uint8 c) { return (juce::uint8) (255.0f + (255.0f - (float) c) * -0.33333334f); };
    return juce::Colour (towards255 (background.getRed()), towards255 (background.getGreen()),
                         towards255 (background.getBlue()), background.getAlpha());
}

void PluginLabelView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (showBackground)
    {
        g.setColour (backgroundColour);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
        if (showOutline)
        {
            g.setColour (outlineColourOf (backgroundColour));
            g.drawRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, 3.0f, 2.0f);
        }
    }
    paintSelection (g);
}
