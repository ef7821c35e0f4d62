#include "editor/PresetLists.h"

#include "framework/presets/CmPreset.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/presets/PresetControl.h"
#include "gui/LumorLookAndFeel.h"

namespace
{
constexpr int kOutline = 3;
constexpr int kScrollBar = 20;
constexpr int kLineInset = 4;
} // namespace

PresetListBase::PresetListBase (const juce::String& text, PresetControl* control)
    : juce::ListBox (text, nullptr), description (text), presetControl (control)
{
    // The model is set by the lists themselves, once their row count can be asked.
    setOutlineThickness (kOutline);
    getViewport()->setScrollBarThickness (kScrollBar);
    setMultipleSelectionEnabled (false);
}

int PresetListBase::insertIndexAt (int offset, int y, int rowHeight, int rowCount)
{
    if (rowHeight <= 0)
        return 0;
    return std::clamp ((offset + y + rowHeight / 2) / rowHeight, 0, std::max (0, rowCount));
}

void PresetListBase::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
    {
        g.setColour (lighterColour);
        g.fillRect (0, 0, width - kLineInset, height);
    }
    const auto text = rowText (row);
    if (text.isNotEmpty())
    {
        g.setColour (textColour);
        g.drawFittedText (text, 4, 0, width, height, juce::Justification::centredLeft, 1);
    }
    g.setColour (juce::Colour (0xFFFFFF00));
    if (insertIndex == row + 1)
        g.drawLine (0.0f, (float) height - 1.0f, (float) (width - kLineInset), (float) height - 1.0f, 2.0f);
    else if (row == 0 && insertIndex == 0)
        g.drawLine (0.0f, 1.0f, (float) (width - kLineInset), 1.0f, 2.0f);
}

void PresetListBase::backgroundClicked (const juce::MouseEvent&)
{
    deselectAllRows();
    repaint();
}

void PresetListBase::listBoxItemClicked (int, const juce::MouseEvent&)
{
    updateContent();
    repaint();
}

bool PresetListBase::isInterestedInDragSource (const SourceDetails& d)
{
    return sortEnabled && d.description.toString() == description;
}

void PresetListBase::itemDragMove (const SourceDetails& d)
{
    if (! isInterestedInDragSource (d))
        return;
    const auto* viewport = getViewport();
    insertIndex = d.localPosition.x >= 0 && d.localPosition.x < getWidth()
                      ? insertIndexAt (viewport->getViewPositionY(), d.localPosition.y - viewport->getY(), getRowHeight(),
                                       getNumRows())
                      : -1;
    repaint();
}

void PresetListBase::itemDragExit (const SourceDetails&)
{
    insertIndex = -1;
    repaint();
}

void PresetListBase::itemDropped (const SourceDetails& d)
{
    if (isInterestedInDragSource (d) && insertIndex >= 0 && presetControl != nullptr)
        moveTo (insertIndex);
    insertIndex = -1;
    repaint();
}

void PresetListBase::selectOnly (int row)
{
    // Nothing loads: a preset chosen elsewhere and not yet applied (a pad, MIDI, the host) stays chosen.
    const juce::ScopedValueSetter<bool> quiet (following, true);
    if (row < 0)
    {
        deselectAllRows();
        return;
    }
    selectRangeOfRows (row, row, true);
    scrollToEnsureRowIsOnscreen (row);
}

//==============================================================================
LumorPresetsList::LumorPresetsList (PresetControl* control) : PresetListBase ("LumorPresetsList", control)
{
    setModel (this);
}

// A row is a place: a preset file of the bank that could not be read keeps its row, marked.
int LumorPresetsList::getNumRows()
{
    auto* bank = presetControl != nullptr ? presetControl->selectedBank() : nullptr;
    return bank != nullptr ? bank->placeCount() : 0;
}

juce::String LumorPresetsList::rowText (int row)
{
    auto* bank = presetControl != nullptr ? presetControl->selectedBank() : nullptr;
    if (bank == nullptr || row < 0 || row >= bank->placeCount())
        return {};
    const auto name = juce::String::fromUTF8 (bank->namesByPlace()[(size_t) row].c_str());
    return bank->notReadAt (row) != nullptr ? name + kNotReadMark : name;
}

void LumorPresetsList::selectedRowsChanged (int row)
{
    if (following || row < 0 || presetControl == nullptr)
        return;
    // Picking a preset that could not be read loads nothing and says why.
    if (const auto why = presetControl->whyNotReadAt (row); why.isNotEmpty())
    {
        presetControl->setStatus (why);
        doRefresh();
        return;
    }
    presetControl->loadPreset (row);
}

void LumorPresetsList::doRefresh()
{
    updateContent();
    CmPreset* loaded = nullptr;
    int index = -1;
    if (presetControl != nullptr && presetControl->getLoadedPreset (loaded, &index) && index >= 0)
        selectOnly (index);
    else
        deselectAllRows();
    repaint();
}

void LumorPresetsList::moveTo (int boundary)
{
    CmPreset* loaded = nullptr;
    int l = -1;
    if (! presetControl->getLoadedPreset (loaded, &l) || l < 0)
        return;
    presetControl->moveCurrentPresetBy (boundary > l ? boundary - l - 1 : boundary - l);
}

//==============================================================================
LumorBanksList::LumorBanksList (PresetControl* control, LumorPresetsList& presets)
    : PresetListBase ("LumorBanksList", control), presetsList (presets)
{
    setModel (this);
    selectRow (0);
}

int LumorBanksList::getNumRows()
{
    return presetControl != nullptr ? (int) presetControl->banks().size() : 0;
}

juce::String LumorBanksList::rowText (int row)
{
    if (presetControl == nullptr || row < 0 || row >= (int) presetControl->banks().size())
        return {};
    return juce::String::fromUTF8 (presetControl->banks()[(size_t) row]->name.c_str());
}

int LumorBanksList::currentBankRow() const
{
    if (presetControl == nullptr)
        return -1;
    const auto& banks = presetControl->banks();
    for (int i = (int) banks.size(); --i >= 0;)
        if (banks[(size_t) i]->bankSelected)
            return i;
    return -1;
}

void LumorBanksList::selectedRowsChanged (int row)
{
    if (following)
        return;
    if (presetControl != nullptr)
        presetControl->loadBank (row, false);
    presetsList.doRefresh();
}

void LumorBanksList::doRefresh()
{
    updateContent();
    selectOnly (currentBankRow());
    repaint();
}

void LumorBanksList::moveTo (int boundary)
{
    const int current = currentBankRow();
    if (current < 0)
        return;
    // A boundary below the bank's own row counts the bank itself: the bank lands at the line.
    const int target = boundary <= current ? boundary : boundary - 1;
    presetControl->moveCurrentBankTo (target);
    selectRow (target);
}
