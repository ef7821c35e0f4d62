/*
 * Shows one line of text, choosing flash text over a timed message and a timed message over the
 * last preset's text. Parameter changes arrive in changed, which only filters them and leaves the
 * latest in a single slot; pickUpChange later empties the slot and builds the message. The
 * object's own timer then removes the message. A flash text that starts with TUNER is drawn as a
 * note between two rows of lamps instead.
 */
#include "gui/PluginRemoteDisplayView.h"

#include "framework/graph/CompoundModule.h"
#include "gui/EditorDialogs.h"
#include "gui/GuiPrefs.h"
#include "lighting/DmxChannelParam.h"
#include "services/PluginEngine.h"

#include <algorithm>

namespace
{
// Preset and bank changes show whoever makes them; other changes only while the user makes them.
bool showsUnheld (const ADspParam& p)
{
    return p.name == "Preset" || p.name == "Bank";
}

juce::String clipped (const juce::String& text)
{
    return text.substring (0, PluginRemoteDisplayView::kMaxText);
}

// The line's font, and how far it squeezes a text before cutting it.
juce::Font lineFont()
{
    return juce::Font (16.0f, juce::Font::bold);
}
constexpr float kNarrowest = 0.5f;

// The step and the note of a tuner banner.
void readTuner (const juce::String& banner, int& step, juce::String& note)
{
    // For "TUNER -2 A" the rest is "-2 A": the step is read from its start and the note is what
    // follows the first space. Without a space the note is empty.
    const auto s = banner.fromFirstOccurrenceOf ("TUNER ", false, true);
    step = gui_prefs::parseWhole (s);
    note = s.containsChar (' ') ? s.fromFirstOccurrenceOf (" ", false, false) : juce::String();
}
} // namespace

PluginRemoteDisplayView::PluginRemoteDisplayView (CompoundModule* root) : PluginObjectView (nullptr)
{
    const auto prefs = RemoteDisplayPrefs::read (prefsFile);
    if (prefs.showLastPreset)
        presetText = "Signature preset";
    setBounds (prefs.x, prefs.y, prefs.width, prefs.height);
    if (root != nullptr && root->textView != nullptr)
        for (auto* p : root->textView->params)
            if (p != nullptr)
            {
                p->addObs (this);
                // Remembered so that the destructor can unregister from exactly these; a parameter
                // deleted earlier has been taken out by changed.
                observedParams.push_back (p);
            }
    startTimer (kMessageMs);
    poll.startTimer (kPollMs);
}

PluginRemoteDisplayView::~PluginRemoteDisplayView()
{
    poll.stopTimer();
    for (auto* p : observedParams)
        p->removeObs (this);
}

void PluginRemoteDisplayView::changed (Observable* source, ObsReason reason)
{
    auto* p = dynamic_cast<ADspParam*> (source);
    if (p == nullptr)
        return;
    if (reason == obsDeleted)
    {
        // Forgotten, never read again.
        auto* expected = p;
        // Empties the slot only if it still holds this parameter, so a waiting change of another
        // one survives. A failed exchange overwrites its first argument, hence the copy of p.
        lastChanged.compare_exchange_strong (expected, nullptr);
        observedParams.erase (std::remove (observedParams.begin(), observedParams.end(), p), observedParams.end());
        return;
    }
    if (reason != obsValueChanged)
        return;
    // While a preset is being applied, just the parameter named Preset gets through; even Bank is
    // dropped.
    auto* root = p->owner != nullptr ? p->owner->getRoot() : nullptr;
    if (root != nullptr && root->applyingPreset && p->name != "Preset")
        return;
    // Only a change the display shows takes the one place: the engine moves fading and oscillating
    // channels many times a second, and such a change must not push out a preset change before
    // the timer has picked it up.
    const bool held = p->userEditing;
    if (! held && ! showsUnheld (*p))
        return;
    // The flag goes in before the pointer. pickUpChange reads the flag once it has the pointer,
    // and in the other order it could meet the flag of an earlier change.
    lastChangedHeld.store (held);
    lastChanged.store (p);
}

void PluginRemoteDisplayView::pickUpChange()
{
    // Taking the pointer empties the slot, so a change is shown once, and of several changes
    // between two pickups only the last is seen.
    auto* p = lastChanged.exchange (nullptr);
    if (p == nullptr)
        return;
    const bool isPreset = p->name == "Preset", isBank = p->name == "Bank", isTrim = p->name == "Trim";
    if (! showsUnheld (*p) && ! lastChangedHeld.load())
        return;

    auto label = p->functionName;
    if (label.isEmpty() || label == " ")
        label = p->name;
    auto msg = p->getDispVal (false);
    if (! isPreset && ! isBank)
        msg = label + ": " + msg;

    // A new preset replaces the text; a change to anything but Bank or Trim marks it as altered.
    // "Warm" becomes "Warm *" and stays so, because the endsWith test stops a second mark.
    if (isPreset)
        presetText = msg;
    else if (! isBank && ! isTrim && presetText.isNotEmpty() && ! presetText.endsWith ("*"))
        presetText << " *";

    // The channel number is wrapped into 1..512: channel 512 shows as 512 and channel 513 as 1.
    if (auto* channel = dynamic_cast<DmxChannelParam*> (p))
        msg << " | DMX " << channel->indexOfValue (channel->getModulatedVal (0)) << " | Ch "
            << ((channel->channel - 1) % 512 + 1);

    messageText = clipped (msg);
    lastChangedHeld = false;
    repaint();
    startTimer (kMessageMs);
}

void PluginRemoteDisplayView::setFlashText (const juce::String& text)
{
    flashText = clipped (text);
    // A flash text has no timeout: it stays until the next call here or to setTimeoutText.
    stopTimer();
    repaint();
}

void PluginRemoteDisplayView::setTimeoutText (const juce::String& text)
{
    // Cleared because shownText would otherwise go on preferring the flash text to this message.
    flashText.clear();
    messageText = clipped (text);
    startTimer (kMessageMs);
    repaint();
}

void PluginRemoteDisplayView::timerCallback()
{
    if (messageText.isNotEmpty())
    {
        messageText.clear();
        stopTimer();
    }
    repaint();
}

juce::String PluginRemoteDisplayView::shownText() const
{
    return flashText.isNotEmpty() ? flashText : messageText.isNotEmpty() ? messageText : presetText;
}

std::vector<int> PluginRemoteDisplayView::litTunerLamps (const juce::String& banner)
{
    int step = 0;
    juce::String note;
    readTuner (banner, step, note);
    std::vector<int> lit;
    // Lamps 0 to 4 stand for negative steps and 5 to 9 for positive ones, counted outwards from
    // the middle. Step 0 lights 0 and 5, step -2 lights 1, step 3 lights 7, and a step beyond 5
    // either way lights none.
    for (int k = 0; k < 5; ++k)
    {
        if (step == -(k + 1) || (k == 0 && step == 0))
            lit.push_back (k);
        if (step == k + 1 || (k == 0 && step == 0))
            lit.push_back (5 + k);
    }
    std::sort (lit.begin(), lit.end());
    return lit;
}

void PluginRemoteDisplayView::paint (juce::Graphics& g)
{
    if (presetText.isEmpty() && messageText.isEmpty() && flashText.isEmpty())
        return;
    g.setFont (lineFont());
    g.setColour (juce::Colour (0xFF00FF00));
    if (flashText.startsWith ("TUNER"))
        paintTuner (g);
    else
        g.drawFittedText (shownText(), juce::Rectangle<int> (30, 0, juce::jmax (0, getWidth() - 30), getHeight()),
                          juce::Justification::centred, 1, kNarrowest);
    paintSelection (g);
}

bool PluginRemoteDisplayView::shownTextIsCut() const
{
    if (flashText.startsWith ("TUNER"))
        return false;
    const auto text = shownText().trim();
    // Must match the room, font and squeeze that paint uses. With a width of 280 the room is 250,
    // so a text 500 wide, squeezed to 250, already counts as cut. A line break counts too, since
    // paint allows one line.
    const auto room = (float) juce::jmax (0, getWidth() - 30);
    return text.containsAnyOf ("\r\n") || (text.isNotEmpty() && lineFont().getStringWidthFloat (text) * kNarrowest >= room);
}

juce::MouseCursor PluginRemoteDisplayView::getMouseCursor()
{
    return locked && shownTextIsCut() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}

void PluginRemoteDisplayView::mouseUp (const juce::MouseEvent& e)
{
    // The same test as for the hand cursor, plus a release inside the view, so dragging off before
    // letting go opens nothing.
    if (locked && shownTextIsCut() && getLocalBounds().contains (e.getPosition()))
        EditorDialogs::current().showNotice ("Message", shownText(), this);
}

void PluginRemoteDisplayView::paintTuner (juce::Graphics& g)
{
    int step = 0;
    juce::String note;
    readTuner (flashText, step, note);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (note, getLocalBounds(), juce::Justification::centred, false);

    const int w = getWidth(), h = getHeight();
    // The lamp takes the middle third plus the remainder: a height of 32 gives y = 10 and d = 12,
    // with lamps 15 apart. The innermost are centred 20 pixels either side of the middle, leaving
    // room for the note.
    const int d = h - 2 * (h / 3), y = h / 3, spacing = d + 3, c = w / 2;
    const auto lit = litTunerLamps (flashText);
    auto isLit = [&lit] (int lamp) { return std::find (lit.begin(), lit.end(), lamp) != lit.end(); };
    for (int k = 0; k < 5; ++k)
    {
        g.setColour (juce::Colour (isLit (k) ? 0xFFFFFF00 : 0xFF555555));
        g.fillEllipse ((float) (c - 20 - k * spacing - d / 2), (float) y, (float) d, (float) d);
        g.setColour (juce::Colour (isLit (5 + k) ? 0xFFFFFF00 : 0xFF555555));
        g.fillEllipse ((float) (c + 20 + k * spacing - d / 2), (float) y, (float) d, (float) d);
    }
}
