#include "editor/PresetPanel.h"

#include "editor/EditorGlobals.h"
#include "framework/presets/CmPreset.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/presets/PresetControl.h"
#include "framework/presets/ShowManager.h"
#include "gui/EditorDialogs.h"
#include "gui/LumorLookAndFeel.h"
#include "services/EditorServices.h"

namespace
{
constexpr int kRow = 28;
constexpr int kMaxNameBytes = 255;

juce::String utf8 (const std::string& s)
{
    return juce::String::fromUTF8 (s.c_str());
}

// Cuts rows from the top of a column, each no higher than what is left of it.
struct Column
{
    int x, width, y, bottom;

    juce::Rectangle<int> take (int gap, int height)
    {
        y += std::min (gap, std::max (0, bottom - y));
        const int h = std::min (height, std::max (0, bottom - y));
        juce::Rectangle<int> r (x, y, width, h);
        y += h;
        return r;
    }
    int left() const { return std::max (0, bottom - y); }
};
} // namespace

PresetPanel::PresetPanel (juce::Component* mainView, EditorServices& p)
    : PluginViewContainer (mainView, {}, true, false, 1000, 1000), processor (p)
{
    presetControl = PresetControl::lastOf (p.getRootModule());
    if (presetControl != nullptr)
        presetControl->addObs (this);

    banksTitle = std::make_unique<FxTitle> ("Banks");
    presetsTitle = std::make_unique<FxTitle> ("Presets");
    addAndMakeVisible (*banksTitle);
    addAndMakeVisible (*presetsTitle);

    const auto next = editorImage ("next_png"), prev = editorImage ("prev_png");
    nextBankButton = std::make_unique<IcButton> (next);
    prevBankButton = std::make_unique<IcButton> (prev);
    nextPresetButton = std::make_unique<IcButton> (next);
    prevPresetButton = std::make_unique<IcButton> (prev);
    for (auto* b : { nextBankButton.get(), prevBankButton.get(), nextPresetButton.get(), prevPresetButton.get() })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    newBankButton = std::make_unique<juce::TextButton> ("New");
    nameBankButton = std::make_unique<juce::TextButton> ("Name");
    deleteBankButton = std::make_unique<juce::TextButton> ("Delete");
    newPresetButton = std::make_unique<juce::TextButton> ("New");
    namePresetButton = std::make_unique<juce::TextButton> ("Name");
    savePresetButton = std::make_unique<juce::TextButton> ("Save");
    deletePresetButton = std::make_unique<juce::TextButton> ("Delete");
    sortButton = std::make_unique<juce::TextButton> ("Sort");
    sortButton->setClickingTogglesState (true);
    for (auto* b : { newBankButton.get(), nameBankButton.get(), deleteBankButton.get(), newPresetButton.get(),
                     namePresetButton.get(), savePresetButton.get(), deletePresetButton.get(), sortButton.get() })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    presetsList = std::make_unique<LumorPresetsList> (presetControl);
    banksList = std::make_unique<LumorBanksList> (presetControl, *presetsList);
    addAndMakeVisible (*presetsList);
    addAndMakeVisible (*banksList);
    refreshPage();
}

PresetPanel::~PresetPanel()
{
    *alive = false;
    if (presetControl != nullptr)
        presetControl->removeObs (this);
    for (auto* b : { newBankButton.get(), nameBankButton.get(), deleteBankButton.get(), newPresetButton.get(),
                     namePresetButton.get(), savePresetButton.get(), deletePresetButton.get(), sortButton.get() })
        b->removeListener (this);
    owned.clear();
    banksList.reset();
    presetsList.reset();
}

juce::String PresetPanel::nameRefusal (const juce::String& name)
{
    if (name.isEmpty())
        return "Name cannot be empty!";
    if (name.containsAnyOf ("/\\:*?\"<>|"))
        return "Name cannot contain these characters:\n\n / \\ : * ? \" < > |";
    const auto bytes = name.toStdString();
    for (unsigned char c : bytes)
        if (c >= 128 || c < 32 || c == 127)
            return "Name cannot contain special or extended characters.";
    // These name the show folder itself or its parent.
    if (name == "." || name == "..")
        return "Name cannot be '" + name + "'.";
    if (bytes.size() > kMaxNameBytes)
        return "Name cannot be longer than 255 characters.";
    return {};
}

bool PresetPanel::isValidFilename (const juce::String& name)
{
    const auto refusal = nameRefusal (name);
    if (refusal.isNotEmpty())
        EditorDialogs::current().showMessage ("Error", refusal, dialogParent());
    return refusal.isEmpty();
}

juce::Component* PresetPanel::dialogParent()
{
    return mainView != nullptr ? mainView : this;
}

bool PresetPanel::stillLoaded (CmPreset* preset)
{
    CmPreset* loaded = nullptr;
    return presetControl != nullptr && presetControl->getLoadedPreset (loaded, nullptr) && loaded == preset
           && preset->bank == presetControl->selectedBank();
}

bool PresetPanel::stillCurrent (CmPresetBank* bank) const
{
    return presetControl != nullptr && bank != nullptr && presetControl->selectedBank() == bank;
}

//==============================================================================
void PresetPanel::buttonClicked (juce::Button* b)
{
    if (presetControl == nullptr)
        return;
    if (b == nextBankButton.get())
        presetControl->nextBank();
    else if (b == prevBankButton.get())
        presetControl->prevBank();
    else if (b == nextPresetButton.get())
        presetControl->nextPreset();
    else if (b == prevPresetButton.get())
        presetControl->prevPreset();
    else if (b == sortButton.get())
        banksList->sortEnabled = presetsList->sortEnabled = sortButton->getToggleState();
    else if (b == newBankButton.get())
        return newBank();
    else if (b == nameBankButton.get())
        return renameBank();
    else if (b == deleteBankButton.get())
        return deleteBank();
    else if (b == newPresetButton.get())
        return doNew();
    else if (b == namePresetButton.get())
        return renamePreset();
    else if (b == savePresetButton.get())
        return doSave();
    else if (b == deletePresetButton.get())
        return deletePreset();
    refreshPage();
}

void PresetPanel::askName (const juce::String& title, const juce::String& initial,
                           std::function<void (const juce::String&)> act)
{
    EditorDialogs::current().askText (title, initial, dialogParent(),
                                      [this, alive = alive, act = std::move (act)] (std::optional<juce::String> name)
                                      {
                                          if (! *alive)
                                              return;
                                          if (name)
                                          {
                                              if (! isValidFilename (*name))
                                                  return;
                                              act (*name);
                                          }
                                          refreshPage();
                                      });
}

void PresetPanel::confirm (const juce::String& question, std::function<void()> act)
{
    EditorDialogs::current().askYesNo ({}, question, dialogParent(),
                                       [this, alive = alive, act = std::move (act)] (bool yes)
                                       {
                                           if (! *alive)
                                               return;
                                           if (yes)
                                               act();
                                           refreshPage();
                                       });
}

void PresetPanel::showError (const juce::String& text)
{
    EditorDialogs::current().showMessage ("Error", text, dialogParent());
}

bool PresetPanel::bankFolderExists (const juce::String& name)
{
    // Any entry of that name in the show folder, listed or not, is taken.
    return juce::File (utf8 (processor.getRootModule()->presetsFolder)).getChildFile (name).exists();
}

bool PresetPanel::presetFileExists (CmPresetBank& bank, const juce::String& name)
{
    CmPreset probe (name.toStdString());
    probe.bankName = bank.name;
    probe.bank = &bank;
    return juce::File (utf8 (processor.getRootModule()->getFullPresetPath (&probe))).exists();
}

void PresetPanel::newBank()
{
    askName ("Type a name for your new bank:", {}, [this] (const juce::String& name)
    {
        if (bankFolderExists (name))
            showError ("Bank '" + name + "' already exists. \nPlease choose another name.");
        else
            presetControl->createBank (name);
    });
}

void PresetPanel::renameBank()
{
    auto* bank = presetControl->selectedBank();
    if (bank == nullptr)
        return EditorDialogs::current().showMessage ({}, "Please select a bank first.", dialogParent());
    askName ("Modify the bank name:", utf8 (bank->name), [this, bank] (const juce::String& name)
    {
        if (! stillCurrent (bank))
            return;
        if (name != utf8 (bank->name) && bankFolderExists (name))
            showError ("Bank '" + name + "' already exists. \nPlease choose another name.");
        else
            presetControl->renameSelectedBank (name);
    });
}

void PresetPanel::deleteBank()
{
    auto* bank = presetControl->selectedBank();
    if (bank == nullptr)
        return EditorDialogs::current().showMessage ({}, "Please select a bank first.", dialogParent());
    confirm ("Really delete bank '" + utf8 (bank->name) + "' and all its presets?\n\nThis action cannot be undone!",
             [this, bank]
             {
                 if (! stillCurrent (bank))
                     return;
                 presetControl->deleteSelectedBank();
                 presetControl->deleteEnableParam->setVal (0.0f, obsValueChanged);
             });
}

void PresetPanel::renamePreset()
{
    CmPreset* preset = nullptr;
    if (! presetControl->getLoadedPreset (preset, nullptr))
        return EditorDialogs::current().showMessage ({}, "Please select a preset first.", dialogParent());
    askName ("Modify the preset name:", utf8 (preset->name), [this, preset] (const juce::String& name)
    {
        // A preset loaded while the prompt was open is not the one named.
        if (! stillLoaded (preset))
            return;
        if (name == utf8 (preset->name))
            presetControl->overwriteLoadedPreset();
        else if (presetFileExists (*preset->bank, name))
            showError ("Preset '" + name + "' already exists.\nPlease choose another name.");
        else
            presetControl->renameLoadedPreset (name);
    });
}

void PresetPanel::deletePreset()
{
    CmPreset* preset = nullptr;
    if (! presetControl->getLoadedPreset (preset, nullptr))
        return EditorDialogs::current().showMessage ({}, "Please select a preset first.", dialogParent());
    confirm ("Really delete preset '" + utf8 (preset->name) + "'?\n\nThis action cannot be undone!", [this, preset]
    {
        if (stillLoaded (preset))
            presetControl->deleteLoadedPreset();
    });
}

void PresetPanel::doSave()
{
    CmPreset* preset = nullptr;
    if (presetControl == nullptr || ! presetControl->getLoadedPreset (preset, nullptr))
        return EditorDialogs::current().showMessage ({}, "Please select a preset first.", dialogParent());
    confirm ("Overwrite preset '" + utf8 (preset->name) + "' with the current settings?", [this, preset]
    {
        if (! stillLoaded (preset))
            return;
        const auto bankName = preset->bank->name, presetName = preset->name;
        presetControl->overwriteLoadedPreset();
        ShowManager::getInstance()->loadBankAndPreset (bankName, presetName);
    });
}

void PresetPanel::doNew()
{
    if (presetControl == nullptr)
        return;
    auto* shown = presetControl->selectedBank();
    const auto shownName = shown != nullptr ? shown->name : std::string();
    askName ("Type a name for your new preset:", {}, [this, shown, shownName] (const juce::String& name)
    {
        // A show without banks gets its first one ("Bank 1"), so that the preset and the name typed
        // for it are kept; a bank that stopped being current while the prompt was open is not
        // replaced by another.
        auto* bank = shown;
        auto bankName = shownName;
        if (bank == nullptr)
        {
            if ((bank = presetControl->selectedOrNewBank()) == nullptr)
                return; // the status text says why
            bankName = bank->name;
        }
        if (! stillCurrent (bank))
            showError ("Please select a bank first.");
        else if (presetFileExists (*bank, name))
            showError ("Preset '" + name + "' already exists.\nPlease choose another name.");
        else
            presetControl->createPreset (name);
        // Also after a refusal: a preset of that name that exists loads.
        ShowManager::getInstance()->loadBankAndPreset (bankName, name.toStdString());
    });
}

//==============================================================================
void PresetPanel::createControls (ADspParamListener* listener, ControllerRefresh& refresh)
{
    auto* root = processor.getRootModule();
    if (root == nullptr)
        return;
    if (auto* list = dynamic_cast<EnumParam*> (root->getNamedParam ("Autoplay Bank")))
    {
        owned.push_back (std::make_unique<PluginEnumController> (this, root, list, 0, 0, listener));
        autoplayControl = static_cast<PluginEnumController*> (owned.back().get());
        autoplayControl->paramListener = listener;
        autoplayControl->setName ("Autoplay");
        refresh.add (autoplayControl);
    }
    const auto knob = [&] (const char* name, const char* shown) -> PluginKnobController*
    {
        auto* param = root->getNamedParam (name);
        if (param == nullptr)
            return nullptr;
        owned.push_back (std::make_unique<PluginKnobController> (this, root, param, 0, 0, listener));
        owned.back()->setName (shown);
        return static_cast<PluginKnobController*> (owned.back().get());
    };
    bankTempoKnob = knob ("MasterTempo", "Bank\nTempo");
    fadeKnob = knob ("Crossfade", "Fade");
    // A preset's custom data is applied before its values, so a change fades over the time in
    // force, which the preset being left set; the target's own time governs the change after it.
    if (fadeKnob != nullptr)
        fadeKnob->setTooltip (kFadeTip);
    controlsReady = true;
    resized();
}

void PresetPanel::changed (Observable*, ObsReason reason)
{
    if (reason == obsListsChanged)
        refreshPending = true;
}

void PresetPanel::timerCallback()
{
    PluginViewContainer::timerCallback(); // the panel's status lamp
    if (! refreshPending)
        return;
    refreshPending = false;
    refreshPage();
}

void PresetPanel::refreshPage()
{
    banksList->doRefresh();
    presetsList->doRefresh();
    for (auto* k : { bankTempoKnob, fadeKnob })
        if (k != nullptr)
            k->refreshGraphics();
}

void PresetPanel::paint (juce::Graphics& g)
{
    g.fillAll (mainColour);
}

void PresetPanel::resized()
{
    if (banksList == nullptr)
        return;
    const int a = std::max (getWidth() - 16, 0), h0 = std::max (getHeight() - 16, 0);
    const int c = std::min (h0, 24);
    banksTitle->setBounds (8, 8, a / 2, c);
    presetsTitle->setBounds (8 + a / 2, 8, a - a / 2, c);
    const int g = std::min (h0 - c, 4);
    const int y0 = 8 + c + g + 4;
    const int h1 = std::max (h0 - c - g - 8, 0);
    const int e = std::min (a, (int) (0.125 * a));
    const int B = std::min (a - e, (int) (0.375 * a));
    const int A = std::min (a - e - B, (int) (0.375 * a));
    const int C = std::max (a - e - B - A, 0);
    const int r0 = std::min (h1, kRow);

    // Step arrows: the previous one left, the next one after a gap of up to 4.
    const auto arrows = [&] (juce::Component& prev, juce::Component& next, int x, int width)
    {
        const int p = std::min (width, (width - 4) / 2);
        const int gap = std::min (width - p, 4);
        prev.setBounds (x, y0, p, r0);
        next.setBounds (x + p + gap, y0, std::max (0, width - p - gap), r0);
    };

    // The bank column.
    arrows (*prevBankButton, *nextBankButton, 8, e);
    Column banks { 8, e, y0 + r0, y0 + h1 };
    newBankButton->setBounds (banks.take (4, kRow));
    nameBankButton->setBounds (banks.take (4, kRow));
    deleteBankButton->setBounds (banks.take (4, kRow));
    banks.take (8, 0);
    const auto tempoArea = banks.take (0, banks.left() / 2);
    const auto autoplayArea = banks.take (4, banks.left());

    banksList->setBounds (8 + e + 4, y0, std::max (B - 8, 0), h1);
    presetsList->setBounds (8 + e + B + 4, y0, std::max (A - 8, 0), h1);

    // The preset column.
    const int G = e + B + A + 8;
    arrows (*prevPresetButton, *nextPresetButton, G, C);
    Column presets { G, C, y0 + r0, y0 + h1 };
    newPresetButton->setBounds (presets.take (8, kRow));
    namePresetButton->setBounds (presets.take (4, kRow));
    savePresetButton->setBounds (presets.take (4, kRow));
    deletePresetButton->setBounds (presets.take (4, kRow));
    const int s = std::min (presets.left(), 32);
    sortButton->setBounds (G, y0 + h1 - s, C, s);
    presets.bottom = y0 + h1 - s - 4;
    const auto fadeArea = presets.take (4, presets.left());

    if (! controlsReady)
        return;
    if (bankTempoKnob != nullptr)
        bankTempoKnob->setBounds (tempoArea);
    if (autoplayControl != nullptr)
        autoplayControl->setBounds (autoplayArea);
    if (fadeKnob != nullptr)
        fadeKnob->setBounds (fadeArea);
}
