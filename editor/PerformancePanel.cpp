#include "editor/PerformancePanel.h"

#include "framework/presets/CmPreset.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/presets/PresetControl.h"
#include "framework/presets/ShowManager.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxUniverse.h"
#include "services/PluginEngine.h"

static_assert (PerformancePanel::kMaxSide == maxPerfSide, "the universe configuration reads every button the page can have");

namespace
{
constexpr int kDragStart = 21;
constexpr int kGap = 6;

int low7 (int32_t v)
{
    return std::min (v & 0xff, 127);
}
} // namespace

PerfButton::PerfButton (juce::MidiBuffer& buffer, int i) : feedback (buffer), index (i)
{
    setClickingTogglesState (true);
}

void PerfButton::assign (const std::string& bank, const std::string& preset)
{
    bankName = bank;
    presetName = preset;
    setButtonText (juce::String::fromUTF8 (preset.c_str()));
    setBgCol();
}

void PerfButton::clear()
{
    bankName.clear();
    presetName.clear();
    if (getButtonText().isNotEmpty())
        setButtonText ({});
    setBgCol();
    state = empty;
    queue (low7 (dmxGlobals.perfPanelVelocityOff));
}

void PerfButton::setBgCol()
{
    if (isAssigned())
    {
        const auto c = complementColour.withAlpha ((juce::uint8) 0x99);
        setColour (juce::TextButton::buttonColourId, c);
        setColour (juce::TextButton::buttonOnColourId, c.withMultipliedBrightness (1.8f));
        state = assigned;
        queue (1);
    }
    else
    {
        setColour (juce::TextButton::buttonColourId, mainColour);
        setColour (juce::TextButton::buttonOnColourId, lightestColour);
        state = empty;
        queue (low7 (dmxGlobals.perfPanelVelocityOff));
    }
}

void PerfButton::updateController()
{
    const bool lit = getToggleState();
    const bool hasBank = ! bankName.empty();
    if (lit)
    {
        if (state != active)
        {
            state = active;
            queue (low7 (dmxGlobals.perfPanelVelocityActive));
        }
        else if (hasBank)
        {
            state = assigned;
            queue (1);
        }
        else
        {
            state = empty;
            queue (low7 (dmxGlobals.perfPanelVelocityOff));
        }
    }
    else if (hasBank)
    {
        if (state == assigned)
        {
            state = empty;
            queue (low7 (dmxGlobals.perfPanelVelocityOff));
        }
        else
        {
            state = assigned;
            queue (1);
        }
    }
    else if (state != empty)
    {
        state = empty;
        queue (low7 (dmxGlobals.perfPanelVelocityOff));
    }
}

void PerfButton::queue (int velocity)
{
    if (index > 127)
        return;
    const int channel = std::clamp ((int) dmxGlobals.perfPanelMidiCh, 1, 16);
    const int last = feedback.getNumEvents() > 0 ? feedback.getLastEventTime() : 0;
    feedback.addEvent (juce::MidiMessage::noteOn (channel, index, (juce::uint8) velocity),
                       last + (int) dmxGlobals.perfPanelMidiDelay);
}

void PerfButton::paint (juce::Graphics& g)
{
    juce::TextButton::paint (g);
    g.setColour (textColour.withAlpha ((juce::uint8) 0x80));
    g.setFont (arialFont (12.0f));
    g.drawText (juce::String (index), getLocalBounds().reduced (3), juce::Justification::topLeft, true);
}

void PerfButton::mouseDrag (const juce::MouseEvent& e)
{
    if (juce::roundToInt (e.getDistanceFromDragStart()) >= kDragStart)
        startDragging ("PerfButton", this, juce::ScaledImage(), true);
}

//==============================================================================
PerformancePanel::PerformancePanel (PresetControl* control) : ColouredBox (mainColour), presetControl (control)
{
    if (presetControl != nullptr)
        presetControl->addObs (this);
    loadButtonPanel();
    startTimer (kTimerMs);
}

PerformancePanel::~PerformancePanel()
{
    stopTimer();
    for (auto& pad : pads)
        pad->removeListener (this);
    if (presetControl != nullptr)
        presetControl->removeObs (this);
    savePerfLayout();
    pads.clear();
}

void PerformancePanel::loadButtonPanel()
{
    hovered = nullptr;
    for (auto& pad : pads)
        pad->removeListener (this);
    pads.clear();
    const int rows = std::min ((int) dmxGlobals.perfPanelRows, kMaxSide);
    const int cols = std::min ((int) dmxGlobals.perfPanelCols, kMaxSide);
    if (rows > 0 && cols > 0)
        for (int i = 0; i < rows * cols; ++i)
        {
            pads.push_back (std::make_unique<PerfButton> (feedback, i));
            addAndMakeVisible (*pads.back());
            pads.back()->addListener (this);
        }
    for (auto& pad : pads)
        pad->clear();
    if (theDU != nullptr)
    {
        const auto banks = theDU->perfLayoutBanks;
        const auto presets = theDU->perfLayoutPresets;
        for (size_t i = 0; i < pads.size() && i < banks.size() && i < presets.size(); ++i)
            pads[i]->assign (banks[i], presets[i]);
    }
    resized();
}

void PerformancePanel::resized()
{
    const int rows = std::min ((int) dmxGlobals.perfPanelRows, kMaxSide);
    const int cols = std::min ((int) dmxGlobals.perfPanelCols, kMaxSide);
    const int origin = dmxGlobals.perfPanelOrigin;
    if (origin < 0 || origin > 3 || rows <= 0 || cols <= 0)
        return;
    const float w = (float) getWidth() / (float) cols, h = (float) getHeight() / (float) rows;
    for (auto& pad : pads)
    {
        const int row = pad->index / cols, col = pad->index % cols;
        const int x = (origin == 1 || origin == 3) ? cols - 1 - col : col;
        const int y = (origin == 2 || origin == 3) ? rows - 1 - row : row;
        pad->setBounds ((int) ((float) x * w + 3.0f), (int) ((float) y * h + 3.0f), (int) (w - (float) kGap),
                        (int) (h - (float) kGap));
    }
}

void PerformancePanel::lookAndFeelChanged()
{
    setColour (mainColour);
}

PerfButton* PerformancePanel::padAt (juce::Point<int> p) const
{
    for (auto& pad : pads)
    {
        const auto r = pad->getBounds();
        if (p.x >= r.getX() && p.x <= r.getRight() && p.y >= r.getY() && p.y <= r.getBottom())
            return pad.get();
    }
    return nullptr;
}

void PerformancePanel::buttonClicked (juce::Button* b)
{
    auto* pad = dynamic_cast<PerfButton*> (b);
    if (pad == nullptr)
        return;
    pad->updateController();
    deselectAllButtons();
    if (pad->isAssigned())
        ShowManager::getInstance()->loadBankAndPreset (pad->bankName, pad->presetName);
}

void PerformancePanel::deselectAllButtons()
{
    for (auto& pad : pads)
        if (pad->getToggleState())
        {
            pad->setToggleState (false, juce::dontSendNotification);
            pad->updateController();
        }
}

void PerformancePanel::changed (Observable*, ObsReason reason)
{
    if (reason == obsListsChanged)
        loadedChanged = true;
}

bool PerformancePanel::isInterestedInDragSource (const SourceDetails& d)
{
    const auto text = d.description.toString();
    return text == "PerfButton" || text == "LumorPresetsList";
}

void PerformancePanel::itemDragMove (const SourceDetails& d)
{
    if (! isInterestedInDragSource (d))
        return;
    forgetHovered();
    auto* pad = padAt (d.localPosition);
    if (pad != nullptr && pad->isAssigned())
        hovered = pad;
}

void PerformancePanel::forgetHovered()
{
    if (hovered != nullptr)
        hovered->setBgCol();
    hovered = nullptr;
}

void PerformancePanel::itemDropped (const SourceDetails& d)
{
    auto* target = padAt (d.localPosition);
    if (d.description.toString() == "PerfButton")
    {
        auto* source = dynamic_cast<PerfButton*> (d.sourceComponent.get());
        const bool ours = std::any_of (pads.begin(), pads.end(), [source] (auto& p) { return p.get() == source; });
        if (! ours || ! source->isAssigned() || target == nullptr)
            return;
        if (target != source)
        {
            const auto bank = target->bankName, preset = target->presetName;
            target->assign (source->bankName, source->presetName);
            source->assign (bank, preset);
        }
    }
    else if (d.description.toString() == "LumorPresetsList")
    {
        CmPreset* preset = nullptr;
        if (target == nullptr || presetControl == nullptr || ! presetControl->getLoadedPreset (preset, nullptr))
            return;
        target->assign (preset->bankName, preset->name);
    }
    else
        return;
    endDrop();
}

void PerformancePanel::endDrop()
{
    forgetHovered();
    resized();
    layoutChanged = true;
}

void PerformancePanel::itemDragExit (const SourceDetails& d)
{
    forgetHovered();
    if (d.description.toString() == "PerfButton")
    {
        auto* source = dynamic_cast<PerfButton*> (d.sourceComponent.get());
        const bool ours = std::any_of (pads.begin(), pads.end(), [source] (auto& p) { return p.get() == source; });
        if (! ours || ! source->isAssigned())
            return;
        source->clear();
    }
    resized();
    layoutChanged = true;
}

void PerformancePanel::timerCallback()
{
    // No output takes the pad controller's feedback: the notes are dropped.
    feedback.clear();
    if (loadedChanged)
    {
        loadedChanged = false;
        deselectAllButtons();
        CmPreset* preset = nullptr;
        if (presetControl != nullptr && presetControl->getLoadedPreset (preset, nullptr))
            for (auto& pad : pads)
                if (pad->bankName == preset->bankName && pad->presetName == preset->name)
                {
                    pad->setToggleState (true, juce::dontSendNotification);
                    pad->updateController();
                    break;
                }
    }
    if (++saveTicks >= kSaveEveryTicks)
    {
        saveTicks = 0;
        savePerfLayout();
    }
}

void PerformancePanel::savePerfLayout()
{
    if (theDU == nullptr || ! layoutChanged)
        return;
    layoutChanged = false;
    theDU->perfLayoutBanks.clear();
    theDU->perfLayoutPresets.clear();
    for (auto& pad : pads)
    {
        theDU->perfLayoutBanks.push_back (pad->bankName);
        theDU->perfLayoutPresets.push_back (pad->presetName);
    }
    theDU->doSave();
}
