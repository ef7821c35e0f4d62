/*
 * Lists controls and gives the selected rows whatever MIDI or key arrives while the panel is
 * learning. Events travel from the processor's MIDI monitor into a queue, and the timer drains it
 * on the message thread into Thing::updateMIDI, which writes either a parameter and its preset
 * entry or settings under the row's key prefix. Keys always go to the settings. Changes only raise
 * a shared dirty flag, and a slower pass of the same timer saves the universe and repaints. Rows
 * need a root compound and learning needs a processor, so nothing works until setCM has supplied
 * both.
 */
#include "editor/MidiLearnPanel.h"

#include "editor/EditorGlobals.h"
#include "editor/LumorV2View.h"
#include "framework/presets/CmPreset.h"
#include "framework/graph/CompoundModule.h"
#include "gui/EditorDialogs.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxChannelParam.h"
#include "lighting/DmxUniverse.h"
#include "services/EditorServices.h"
#include "services/PluginEngine.h"
#include "services/UserSettings.h"

#include <unordered_map>

namespace
{
constexpr const char* kSelectFirst = "Select something in the list first.";
constexpr const char* kReallyClear = "Really clear assignments for the selected controls?";

// "Note 60 (ch10)" or "CC 7 (ch1)" for an assignment that incoming MIDI can meet; empty for none
// (-1) and for a channel that no message carries (0 or above 16, as the shipped algorithm gives a
// few channel parameters). A negative channel matches every channel.
juce::String midiText (int channel, int8_t controller)
{
    if (controller == -1 || channel == 0 || channel > 16)
        return {};
    const auto ch = channel < 0 ? juce::String (" (any ch)") : " (ch" + juce::String (channel) + ")";
    // A note is stored as its number plus 128 in a signed byte, so it comes out negative, and
    // masking brings the number back: note 60 is stored as 188, which reads as -68, and -68 & 127
    // is 60.
    if (controller < -1)
        return "Note " + juce::String (controller & 127) + ch;
    return "CC " + juce::String (controller) + ch;
}

// The universe count of the root's first universe module; 1 without one.
int universeCount (const CompoundModule& root)
{
    for (auto* m : root.modules)
        if (auto* u = dynamic_cast<DmxUniverse*> (m))
            return u->numUniverses();
    return 1;
}

// The parameters of the root's modules by name, the first in module order winning, as
// CompoundModule::getNamedParam finds them; built once for the thousands of channel rows.
std::unordered_map<juce::String, ADspParam*> parametersByName (const CompoundModule& root)
{
    std::unordered_map<juce::String, ADspParam*> byName;
    // emplace leaves a name that is already there alone, which is what makes the first parameter
    // win. Assigning through the index operator would let the last one win.
    for (auto* m : root.modules)
        for (auto* p : m->params)
            byName.emplace (p->name, p);
    return byName;
}
} // namespace

//==============================================================================
bool Thing::updateMIDI (int8_t channel, int8_t value)
{
    if (param != nullptr)
    {
        // An unchanged assignment reports false, so turning the same knob on does not mark the
        // panel dirty and save the configuration again and again.
        if (param->midiChannel == channel && param->midiController == value)
            return false;
        param->setMidiCC (channel, value);
        // The NRPN is set to -1, as clear() does, so that an earlier NRPN assignment does not stay
        // beside the newly learned one.
        param->setMidiNRPN (channel, -1);
        // The loaded preset holds its own copy of the assignment, found by parameter name, and
        // must change together with the live parameter. Without a compound or a loaded preset only
        // the parameter changes.
        if (auto* loaded = compound != nullptr ? compound->currentPreset : nullptr)
        {
            loaded->setParamMidiCC (param->name.toStdString(), channel, value);
            loaded->setParamMidiNRPN (param->name.toStdString(), channel, -1);
        }
        return true;
    }
    // A row with neither a parameter nor a prefix has nowhere to keep an assignment.
    if (settings == nullptr || keyPrefix.isEmpty())
        return false;
    // For the prefix "midiFade", CC 7 on channel 1 is kept as midiFadeCh = 1 and midiFadeCc = 7.
    // Stored values are not compared first, so this branch reports a change even when they are the
    // same.
    settings->setValue (keyPrefix + "Ch", (int) channel);
    settings->setValue (keyPrefix + "Cc", (int) value);
    return true;
}

// A key is kept in the settings even when the row has a parameter: "Perform : Next Bank" puts its
// MIDI into the BankDown parameter but its key under "nextBankKey". A row without a prefix
// therefore takes no key.
bool Thing::learnKey (const juce::String& description)
{
    if (! keyLearnable || keyPrefix.isEmpty() || description.isEmpty() || settings == nullptr)
        return false;
    settings->setValue (keyPrefix + "Key", description);
    return true;
}

void Thing::clear()
{
    if (param != nullptr)
    {
        param->clearMidiAssignment();
        if (auto* loaded = compound != nullptr ? compound->currentPreset : nullptr)
        {
            loaded->setParamMidiCC (param->name.toStdString(), -1, -1);
            loaded->setParamMidiNRPN (param->name.toStdString(), -1, -1);
        }
    }
    else if (settings != nullptr && keyPrefix.isNotEmpty())
    {
        // The MIDI entries stay in the settings with -1 for none, whereas the key entry below is
        // removed, because assignmentText shows a key whenever the entry exists.
        settings->setValue (keyPrefix + "Ch", -1);
        settings->setValue (keyPrefix + "Cc", -1);
    }
    // This stands outside the branches above because one row can have both a parameter for its
    // MIDI and a prefix for its key.
    if (settings != nullptr && keyPrefix.isNotEmpty() && settings->containsKey (keyPrefix + "Key"))
        settings->removeValue (keyPrefix + "Key");
}

juce::String Thing::labelText() const
{
    // The static_cast is valid only behind the isDmxChannel test. A channel 5 with fixture "Par"
    // and function "Red" reads "5 (Par Red)"; without a fixture name it stays "5".
    if (isDmxChannel (param))
        if (const auto* channel = static_cast<const DmxChannelParam*> (param); ! channel->fixtureName.empty())
            return name + " (" + juce::String::fromUTF8 (channel->fixtureName.c_str()) + " " + param->functionName + ")";
    return name;
}

juce::String Thing::assignmentText() const
{
    juce::String text;
    if (settings != nullptr && keyPrefix.isNotEmpty() && settings->containsKey (keyPrefix + "Key"))
        text = "Key " + settings->getValue (keyPrefix + "Key");

    // These defaults mean no assignment to midiText, so a row with neither a parameter nor usable
    // settings shows no MIDI text.
    int channel = -1;
    int8_t controller = -1;
    if (param != nullptr)
    {
        channel = param->midiChannel;
        controller = param->midiController;
    }
    else if (settings != nullptr && keyPrefix.isNotEmpty())
    {
        // As the engine reads them: a value out of range is no assignment, and it matches no
        // message without a channel.
        channel = remote_settings::readChannel (*settings, keyPrefix);
        controller = channel > 0 ? remote_settings::readController (*settings, keyPrefix) : (int8_t) -1;
    }
    const auto midi = midiText (channel, controller);
    if (midi.isNotEmpty() && text.isNotEmpty())
        text << " | ";
    return text + midi;
}

//==============================================================================
ThingsList::ThingsList (MidiLearnPanel& owner) : juce::ListBox ("new component", nullptr), panel (owner)
{
    setModel (this);
    setMultipleSelectionEnabled (true);
}

void ThingsList::addThing (CompoundModule* compound, const juce::String& name, ADspParam* param,
                           const juce::String& keyPrefix, bool keyLearnable)
{
    // The row keeps the settings pointer as it is now; a later change of the global does not reach
    // rows already made.
    auto* settings = appProperties;
    things.push_back ({ settings, compound, param, name, keyPrefix, keyLearnable });
    updateContent();
}

void ThingsList::addPrefThing (CompoundModule* compound, const juce::String& name, const juce::String& keyPrefix,
                               bool keyLearnable)
{
    addThing (compound, name, nullptr, keyPrefix, keyLearnable);
}

// The pointers lead into the things vector and hold only until a row is added or removed, so fetch
// them afresh for each use instead of storing them.
std::vector<Thing*> ThingsList::getSelectedThings()
{
    std::vector<Thing*> selected;
    const auto rows = getSelectedRows();
    for (int i = 0; i < rows.size(); ++i)
        if (const int row = rows[i]; row >= 0 && row < (int) things.size())
            selected.push_back (&things[(size_t) row]);
    return selected;
}

void ThingsList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // JUCE may ask for rows beyond the last one in order to fill a list taller than its content.
    if (row < 0 || row >= (int) things.size())
        return;
    const auto& thing = things[(size_t) row];
    g.fillAll (selected ? textColour : mainColour);
    g.setColour (selected ? textInvColour : textColour);
    const juce::Rectangle<int> box (5, 0, width - 10, height);
    g.drawText (thing.labelText(), box, juce::Justification::centredLeft, true);
    g.drawText (thing.assignmentText(), box, juce::Justification::centredRight, true);
}

//==============================================================================
// Hears the panel and every component around it change visibility, place or window.
struct MidiLearnPanel::ShowingWatch : juce::ComponentMovementWatcher
{
    explicit ShowingWatch (MidiLearnPanel& p) : juce::ComponentMovementWatcher (&p), panel (p) {}
    // Moving or resizing does not change whether the panel shows, so only the two callbacks below
    // lead to followShowing.
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { panel.followShowing(); }
    void componentVisibilityChanged() override { panel.followShowing(); }

    MidiLearnPanel& panel;
};

MidiLearnPanel::MidiLearnPanel()
{
    // The keyPressed implemented here belongs to KeyListener, not to Component, so the panel must
    // register with itself to be called. Keys that a focused child does not use then travel up to
    // it.
    addKeyListener (this);

    list = std::make_unique<ThingsList> (*this);
    addAndMakeVisible (*list);

    clearButton = std::make_unique<juce::TextButton> ("Clear...");
    clearButton->setName ("forgetBtn");
    clearButton->setConnectedEdges (juce::Button::ConnectedOnTop);
    clearButton->addListener (this);
    addAndMakeVisible (*clearButton);

    const auto label = [this] (const juce::String& text, float height, bool bold) {
        auto l = std::make_unique<juce::Label> ("new label", text);
        l->setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
        l->setJustificationType (juce::Justification::centred);
        l->setEditable (false, false, false);
        l->setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (*l);
        return l;
    };
    titleLabel = label ("- Listening for MIDI or keyboard presses -", 21.2f, true);
    hintLabel = label ("Select one or more controls below, then transmit some MIDI data or press a key.", 17.8f, false);

    // setSize calls resized(), which places the list, the button and both labels, so all of them
    // must exist by now.
    setSize (kWidth, kHeight);
    InitThingList();
    startTimer (kApplyMs);
    showingWatch = std::make_unique<ShowingWatch> (*this);
}

MidiLearnPanel::~MidiLearnPanel()
{
    // The watcher goes first and the timer next, so that neither can call followShowing and start
    // learning again during the teardown. endLearning comes last but still inside the destructor,
    // because the monitor holds the address of the queue and the final drain needs the list.
    showingWatch.reset();
    stopTimer();
    removeKeyListener (this);
    endLearning();
}

// Learning begins before the panel sits in a window. everShown is still false then, so
// followShowing does not end it for not showing yet. The processor and the root must outlive the
// panel, since endLearning and the rows go on using them.
void MidiLearnPanel::setCM (EditorServices* p, CompoundModule* root)
{
    processor = p;
    compound = root;
    InitThingList();
    startLearning();
}

// Runs on every timer tick as well as from the watcher, so it does nothing when the state is
// unchanged: startLearning returns at once while learning, and the other branch needs learning to
// be set.
void MidiLearnPanel::followShowing()
{
    if (isShowing())
    {
        everShown = true;
        startLearning();
    }
    else if (everShown && learning)
    {
        endLearning();
    }
}

void MidiLearnPanel::startLearning()
{
    if (learning || processor == nullptr)
        return;
    learning = true;
    // The callback takes only the queue's address and touches no row or parameter; those are
    // changed in applyLearned. The address stays good because endLearning removes the monitor
    // before the queue is destroyed.
    processor->setMidiMonitor ([queue = &learned] (const juce::MidiBuffer& midi) {
        if (const auto e = lastLearnableEvent (midi))
            queue->push (*e);
    });
}

void MidiLearnPanel::endLearning()
{
    // learning can be true only with a processor, as startLearning refuses without one, so the
    // pointer needs no test here.
    if (learning)
        processor->setMidiMonitor ({}); // returns once the audio thread is out of the monitor
    learning = false;

    // What arrived in the last moments still counts, and is saved now rather than lost.
    applyLearned();
    savePass();

    // The settings are read back after the final drain, so that an assignment learned in the last
    // moments is included.
    if (appProperties != nullptr)
        remote_settings::reloadInto (dmxGlobals, *appProperties);
    if (lumorView != nullptr)
        lumorView->reloadLearnedKeys();
}

void MidiLearnPanel::InitThingList()
{
    // The constructor's call stops here because there is no root yet; the one from setCM fills the
    // list, and a list once filled is left as it is.
    if (compound == nullptr || ! list->things.empty())
        return;

    const struct
    {
        const char* label;
        const char* param;   // null: kept in the settings
        // Used for the key, and for MIDI only when the row has no parameter. Empty means that the
        // row keeps nothing in the settings.
        const char* prefix;
        bool keyLearnable;
    } named[] = {
        { "Master", "Grand Master", "", false },
        { "Speed", "Master Speed", "", false },
        { "Fade Time ON/OFF", nullptr, "midiFadeOn", true },
        { "Fade Time", nullptr, "midiFade", false },
        { "Audio", nullptr, "audioLevel", false },
        { "Tap Tempo", nullptr, "tapTempo", true },
        { "Perform : Previous Bank", "BankUp", "prevBank", true },
        { "Perform : Next Bank", "BankDown", "nextBank", true },
        { "Perform : Previous Preset", "PresetUp", "prevPreset", true },
        { "Perform : Next Preset", "PresetDown", "nextPreset", true },
        { "Perform : Autoplay", "Autoplay Bank", "autoplay", false },
    };
    auto& things = list->things;
    const int universes = universeCount (*compound);
    things.reserve (std::size (named) + (size_t) universes * DmxChannelArrays::channelsPerUniverse);
    auto* settings = appProperties;
    for (const auto& n : named)
    {
        auto* p = n.param != nullptr ? compound->getNamedParam (n.param) : nullptr;
        things.push_back ({ settings, compound, p, n.label, n.prefix, n.keyLearnable });
    }

    const auto byName = parametersByName (*compound);
    for (int u = 1; u <= universes; ++u)
        for (int c = 1; c <= DmxChannelArrays::channelsPerUniverse; ++c)
        {
            // These names must match the parameters' own names: channel 5 is "5" in universe 1 and
            // "2:5" in universe 2.
            const auto name = u == 1 ? juce::String (c) : juce::String (u) + ":" + juce::String (c);
            const auto found = byName.find (name);
            // A channel without a parameter still gets its row. With no prefix either, updateMIDI
            // returns false for it and nothing is stored.
            things.push_back ({ settings, compound, found != byName.end() ? found->second : nullptr, name, {}, false });
        }
    // The rows went straight into the vector, so the list box is told once here and not once for
    // each of the many channels.
    list->updateContent();
}

void MidiLearnPanel::applyLearned()
{
    // The selection is read anew for each event and every selected row gets it. An event drained
    // while nothing is selected is lost.
    learned.drain ([this] (LearnedMidi e) {
        for (auto* thing : list->getSelectedThings())
            if (thing->updateMIDI (e.channel, e.value))
                dirty = true;
    });
}

void MidiLearnPanel::savePass()
{
    msSinceSave = 0;
    if (! dirty)
        return;
    dirty = false;
    // Rows kept in the settings were written as they were learned, so this save is for the
    // universe's configuration. The repaint below happens without a universe too, as a settings
    // row has also changed its text.
    if (theDU != nullptr)
        theDU->doSave();
    repaint();
    list->updateContent();
    list->repaint();
}

void MidiLearnPanel::timerCallback()
{
    // A window minimised or put away tells its components nothing.
    followShowing();
    applyLearned();
    // With ticks of 20 ms the limit of 250 is first reached on the 13th tick, at 260 ms, since 12
    // ticks make only 240.
    msSinceSave += kApplyMs;
    if (msSinceSave >= kSaveMs)
        savePass();
}

bool MidiLearnPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key == juce::KeyPress::escapeKey)
        return false; // closes the dialog
    const auto text = key.getTextDescription();
    for (auto* thing : list->getSelectedThings())
        thing->learnKey (text);
    // Set without asking whether a row took the key; the next save pass then refreshes the list.
    // Every key except Escape counts as used here, even with nothing selected.
    dirty = true;
    return true;
}

void MidiLearnPanel::buttonClicked (juce::Button* b)
{
    if (b != clearButton.get())
        return;
    auto& dialogs = EditorDialogs::current();
    if (list->getSelectedThings().empty())
    {
        dialogs.showMessage ({}, kSelectFirst, this);
        return;
    }
    // The panel may be gone by the time the answer comes, hence the safe pointer. The rows cleared
    // are those selected at the moment of the answer.
    dialogs.askYesNo ({}, kReallyClear, this, [safe = juce::Component::SafePointer<MidiLearnPanel> (this)] (bool yes) {
        if (yes && safe != nullptr)
            safe->clearSelected();
    });
}

void MidiLearnPanel::clearSelected()
{
    for (auto* thing : list->getSelectedThings())
        thing->clear();
    dirty = true;
}

void MidiLearnPanel::paint (juce::Graphics& g)
{
    g.fillAll (lighterColour);
}

void MidiLearnPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // At 650 x 500 the list is 540 x 410, which leaves a strip of 100 on the right for the button
    // at x = 560. The labels start at 16 and are 617 wide.
    list->setBounds (10, 80, w - 110, h - 90);
    clearButton->setBounds (w - 90, 88, 80, 48);
    const int x = juce::roundToInt (0.0246 * w), labelWidth = juce::roundToInt (0.9496 * w);
    titleLabel->setBounds (x, 10, labelWidth, 24);
    hintLabel->setBounds (x, 40, labelWidth, 24);
}

//==============================================================================
juce::Component* showRemoteControlDialog (EditorServices& processor, juce::Component* centreAround)
{
    auto* root = processor.getRootModule();
    if (root == nullptr)
        return nullptr;
    auto panel = std::make_unique<MidiLearnPanel>();
    // The rows are filled and learning is on before the window opens. The panel is handed over in
    // the next call and must not be used here after it.
    panel->setCM (&processor, root);
    return EditorDialogs::current().showWindow ("Remote Control", std::move (panel), centreAround);
}
