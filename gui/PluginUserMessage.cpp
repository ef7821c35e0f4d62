/*
 * Builds the editor's message box once and then reuses it for every message. The constructor
 * bounds the preferences, renders the background into an image and creates all buttons and the
 * text field hidden. Showing a message only swaps the texts, the visible buttons and the stored
 * callback. A button press arrives through valueChanged, a Return or Escape through the text
 * field's listener, and both end in answer, which hides the box before it calls the callback.
 */
#include "gui/PluginUserMessage.h"

#include "gui/LumorLookAndFeel.h"
#include "services/PluginEngine.h"

#include <cmath>

namespace
{
// The box's preferences made safe to draw: sides within 0..kMaxSide, finite ratios and radii, a
// shading that cannot divide by zero, a readable font size.
DialogBoxPrefs saneLook (DialogBoxPrefs p)
{
    const DialogBoxPrefs defaults;
    auto side = [] (int v) { return juce::jlimit (0, PluginUserMessage::kMaxSide, v); };
    // Needed before each jlimit: NaN compares false with both limits and would pass through
    // unchanged. An infinite value also becomes the default rather than the nearest limit.
    auto finiteOr = [] (float v, float fallback) { return std::isfinite (v) ? v : fallback; };
    p.w = side (p.w);
    p.h = side (p.h);
    p.bw = side (p.bw);
    p.bh = side (p.bh);
    p.hratio = juce::jlimit (0.0f, 1.0f, finiteOr (p.hratio, defaults.hratio));
    p.vratio = juce::jlimit (0.0f, 1.0f, finiteOr (p.vratio, defaults.vratio));
    // Colour's brighter and darker work with 1 / (1 + amount), so an amount of -1 would divide by
    // zero; from 0 upwards the divisor is at least 1.
    p.bright = juce::jlimit (0.0f, 1000.0f, finiteOr (p.bright, defaults.bright));
    p.corner = juce::jlimit (0.0f, (float) PluginUserMessage::kMaxSide, finiteOr (p.corner, defaults.corner));
    // A size out of range is replaced, not clamped: 5000 gives the default size, not 1000.
    if (p.fontSize < 1 || p.fontSize > 1000)
        p.fontSize = defaults.fontSize;
    return p;
}

// Renders the look once, so that paint only copies an image: the whole area in bgcolour, then the
// inner box on top with rounded corners and a vertical gradient.
juce::Image drawBackground (const DialogBoxPrefs& p, juce::Rectangle<float> inner)
{
    // An image needs at least one pixel a side. The box takes its bounds from this image, so a
    // preference of 0 gives a box one pixel wide or high.
    juce::Image image (juce::Image::ARGB, std::max (1, p.w), std::max (1, p.h), true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.fillAll (juce::Colour (p.bgcolour));

    juce::Path outline;
    // The outline starts in the middle of the top edge, so each corner lies between two drawn
    // lines and none falls on the closing point.
    outline.startNewSubPath (inner.getCentreX(), inner.getY());
    outline.lineTo (inner.getTopRight());
    outline.lineTo (inner.getBottomRight());
    outline.lineTo (inner.getBottomLeft());
    outline.lineTo (inner.getTopLeft());
    outline.closeSubPath();
    const juce::Colour colour (p.colour);
    // The gradient spans the whole image, not the inner box: at h = 200 and vratio = 0.5 the inner
    // box covers y 50 to 150 and shows only the middle half of the shading.
    g.setGradientFill (juce::ColourGradient (colour.brighter (p.bright), 0.0f, 0.0f,
                                             colour.darker (p.bright).darker (p.bright), 0.0f, (float) p.h, false));
    g.fillPath (outline.createPathWithRoundedCorners (p.corner));
    return image;
}
} // namespace

PluginUserMessage::PluginUserMessage (juce::Component* mainView)
    : view (mainView), look (saneLook (DialogBoxPrefs::read (prefsFile)))
{
    const float w = (float) look.w, h = (float) look.h;
    // The inner box is a centred share of the whole: w = 400 and hratio = 0.5 give a width of 200
    // starting at x = 100.
    const float innerW = look.hratio * w, innerH = look.vratio * h;
    const juce::Rectangle<float> innerBox (w / 2.0f - innerW / 2.0f, h / 2.0f - innerH / 2.0f, innerW, innerH);
    // Cut to whole pixels for placing text and buttons; the background is drawn from the
    // fractional rectangle.
    inner = { (int) innerBox.getX(), (int) innerBox.getY(), (int) innerBox.getWidth(), (int) innerBox.getHeight() };
    background = drawBackground (look, innerBox);
    setBounds (0, 0, background.getWidth(), background.getHeight());

    // Leaves 10 pixels below the buttons: an inner box from y = 50 with height 200 and bh = 30
    // puts them at 210 to 240, above its end at 250.
    const int top = inner.getY() + inner.getHeight() - look.bh - 10;
    // Buttons are added without being shown; show decides which of them a message displays.
    auto button = [this, top] (const char* caption, int x)
    {
        auto b = std::make_unique<PluginKnobView> (nullptr, this, nullptr, juce::String(), x, top, (float) look.fontSize,
                                                   drawButton, look.bw, look.bh, 0, juce::Colour (look.bcol));
        b->setBehaviourType (ctlToggle);
        b->caption = caption;
        addChildComponent (*b);
        return b;
    };
    // The single OK sits in the middle, the pair is centred on the thirds, hence two separate OK
    // buttons. With an inner width of 300 and bw = 60 the offsets are 120 for the single one, 70
    // and 170 for the pair.
    okButton = button ("OK", inner.getX() + inner.getWidth() / 2 - look.bw / 2);
    pairOkButton = button ("OK", inner.getX() + inner.getWidth() / 3 - look.bw / 2);
    cancelButton = button ("Cancel", inner.getX() + inner.getWidth() - inner.getWidth() / 3 - look.bw / 2);

    textField = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    textField->setFont (juce::Font ((float) look.fontSize));
    for (int id : { (int) juce::TextEditor::textColourId, (int) juce::CaretComponent::caretColourId, (int) juce::TextEditor::highlightColourId })
        textField->setColour (id, juce::Colours::white);
    for (int id : { (int) juce::TextEditor::highlightedTextColourId, (int) juce::TextEditor::backgroundColourId })
        textField->setColour (id, juce::Colours::black);
    for (int id : { (int) juce::TextEditor::outlineColourId, (int) juce::TextEditor::focusedOutlineColourId, (int) juce::TextEditor::shadowColourId })
        textField->setColour (id, juce::Colour (0x00000000));
    // Two thirds of the inner width, two font sizes high, centred in the whole box.
    textField->setBounds (getWidth() / 2 - inner.getWidth() / 3, getHeight() / 2 - look.fontSize,
                          2 * inner.getWidth() / 3, 2 * look.fontSize);
    textField->addListener (this);
    addChildComponent (*textField);

    setVisible (false);
    // Without a main view the box simply has no parent. The main view does not own it; Component's
    // destructor takes it out again.
    if (view != nullptr)
        view->addChildComponent (this);
}

PluginUserMessage::~PluginUserMessage()
{
    textField->removeListener (this);
}

void PluginUserMessage::okMessage (const juce::String& t, const juce::String& m,
                                   juce::ModalComponentManager::Callback* unused, bool)
{
    // The box takes over the callback here too, so the caller must not delete it or use it
    // afterwards.
    delete unused;
    show (t, m, false, nullptr);
}

void PluginUserMessage::yesNoMessage (const juce::String& t, const juce::String& m,
                                      juce::ModalComponentManager::Callback* newCallback, bool)
{
    show (t, m, true, newCallback);
}

// Common path of both message kinds. All visibilities are set anew, so nothing of the previous
// message stays on screen.
void PluginUserMessage::show (const juce::String& t, const juce::String& m, bool pair,
                              juce::ModalComponentManager::Callback* newCallback)
{
    title = t;
    message = m;
    pairOkButton->setVisible (pair);
    cancelButton->setVisible (pair);
    textField->setVisible (false);
    okButton->setVisible (! pair);
    callback.reset (newCallback); // a replaced callback goes uncalled
    setVisible (true);
    toFront (true);
    repaint();
}

void PluginUserMessage::valueChanged (const PluginObject* source)
{
    // Once answered the box is hidden, so a late change from one of its buttons cannot answer a
    // second time.
    if (! isVisible())
        return;
    if (source == okButton.get())
        answer (1);
    else if (source == pairOkButton.get())
    {
        // Stored before answering, because the callback runs inside answer and may read it.
        enteredText = textField->getText();
        answer (1);
    }
    else if (source == cancelButton.get())
        answer (0);
}

void PluginUserMessage::textEditorReturnKeyPressed (juce::TextEditor&)
{
    enteredText = textField->getText();
    answer (1);
}

void PluginUserMessage::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    answer (0);
}

void PluginUserMessage::answer (int result)
{
    // Hidden first: the callback may show the next message in this box.
    setVisible (false);
    // Moving the callback out empties the member first. A callback that shows another message
    // therefore stores its successor without destroying itself while it runs; it is deleted when
    // this statement ends.
    if (auto told = std::move (callback))
        told->modalStateFinished (result);
}

void PluginUserMessage::paint (juce::Graphics& g)
{
    g.drawImageAt (background, 0, 0);
    const float fontHeight = (float) look.fontSize;
    if (title.isNotEmpty())
    {
        g.setColour (juce::Colour (0xFFFFFF00));
        g.setFont (arialFont (fontHeight));
        // Room for one line more than the title has: "A\nB" counts as 3 lines, 60 pixels at a font
        // height of 20, and never less than 30.
        const int lines = 2 + title.retainCharacters ("\n").length();
        g.drawFittedText (title, inner.getX() + 10, inner.getY() + 10, inner.getWidth() - 20,
                          std::max (30, (int) ((float) lines * g.getCurrentFont().getHeight())),
                          juce::Justification::centred, 10, 0.0f);
    }
    if (message.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (arialFont (fontHeight));
        // Leaving out a button's height moves the text up: an inner height of 200 with bh = 30
        // centres it at 85 instead of 100. An inner box narrower than 30 pixels gets width 0, not
        // a negative one.
        g.drawFittedText (message, inner.getX() + 30, inner.getY(), std::max (0, inner.getWidth() - 30),
                          inner.getHeight() - std::max (0, look.bh), juce::Justification::centred, 10, 0.0f);
    }
}
