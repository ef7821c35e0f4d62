/*
 * Edits the DMX outputs of a universe, saving an accepted field and sending it to the driver at
 * once. AllOutputs holds the add buttons and a scrolling OutputHolder, which keeps one row for
 * each record in dmxOuts. A row knows its record only by index, so the rows are rebuilt after a
 * deletion. Typed text passes through the parsers in outputs_dialog; a good value goes into the
 * record and on to saveAndSend, while a refused one gives way to the stored value. Changing the
 * USB box type also replaces the driver, which must happen before the outputs are sent.
 */
#include "editor/OutputsDialog.h"

#include "editor/EditorGlobals.h"
#include "editor/LumorV2View.h"
#include "gui/EditorDialogs.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxHandler.h"
#include "lighting/DmxUniverse.h"
#include "services/UserSettings.h"

namespace
{
constexpr int kPro = 1, kOpen = 2;
constexpr int kBroadcast = 1, kUnicast = 2;
constexpr const char* kUsbBoxTitle = "USB Output";
// What an open-DMX box needs on Linux, as the README says it: the kernel's FTDI serial driver or
// libftdi, and the user's access to the device.
constexpr const char* kTipText =
    "If your Open DMX box doesn't transmit data, check that Linux gives Pellaro the box: it is reached through the "
    "kernel's FTDI serial driver (ftdi_sio, /dev/ttyUSB*) or through libftdi (package libftdi1), and your user needs "
    "access to it. Add your user to the 'dialout' group (sudo usermod -aG dialout $USER, then log in again), or give "
    "it the USB device through a udev rule.";

void setUpEditor (juce::TextEditor& e, juce::TextEditor::Listener* listener)
{
    e.setMultiLine (false);
    e.setIndents (8, 8);
    e.setReturnKeyStartsNewLine (false);
    // Return and Escape do nothing in a field: they go on to the window, whose Escape closes it.
    e.setEscapeAndReturnKeysConsumed (false);
    e.addListener (listener);
}

// A value the output cannot use, refused in a box over the field; the field then shows the value
// the output goes on with.
// Nothing is said once the window has left the screen (its close took the keyboard from the field).
void refuse (juce::TextEditor& field, const juce::String& what, const juce::String& typed, const juce::String& valid,
             const juce::String& kept)
{
    if (auto* window = field.getTopLevelComponent(); window->isOnDesktop() && ! window->isShowing())
        return;
    // Only the first 40 characters of the typed text are quoted, followed by dots when it was
    // longer, so that a long paste does not swell the box.
    EditorDialogs::current().showMessage (what + " not changed",
                                          "\"" + typed.substring (0, 40) + (typed.length() > 40 ? "...\"" : "\"")
                                              + " is not " + valid + ".\n\nThis output goes on with " + kept + ".",
                                          &field);
}

// The driver made afresh so that the interface opens in the other mode; the editor's status sink
// moves to the new driver.
void restartDriver()
{
    // No outputs are handed over here, so the caller must follow with initialiseComms, as
    // UsbOutput::comboBoxChanged does.
    DmxHandler::recreate();
    DmxHandler::instance();
    if (lumorView != nullptr)
        lumorView->connectDriverStatus();
}
} // namespace

namespace outputs_dialog
{
namespace
{
// The text's ASCII digits as a number when it is nothing else and at most maxDigits long.
std::optional<juce::int64> digitsOnly (const juce::String& text, int maxDigits)
{
    // The length is limited before the conversion, so the number cannot overflow. Empty text needs
    // its own test because containsOnly accepts it; signs, points and inner spaces fail the digit
    // test.
    if (text.isEmpty() || text.length() > maxDigits || ! text.containsOnly ("0123456789"))
        return std::nullopt;
    return text.getLargeIntValue();
}
} // namespace

// Nine digits always fit an int, so the cast loses nothing. For a range of 0 to 7, " 07 " gives 7,
// while "8", "-1" and "3.5" give no value.
std::optional<int> wholeNumber (const juce::String& text, int lo, int hi)
{
    const auto value = digitsOnly (text.trim(), 9);
    if (! value || *value < lo || *value > hi)
        return std::nullopt;
    return (int) *value;
}

// Each part is kept as its decimal value: a resolver reads a part with a leading zero as octal
// ("010" as 8), and the output would send elsewhere than the field shows.
std::optional<juce::String> dottedAddress (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text.trim(), ".", {});
    if (parts.size() != 4)
        return std::nullopt;
    juce::StringArray decimal;
    for (const auto& part : parts)
    {
        const auto value = digitsOnly (part, 3);
        if (! value || *value > 255)
            return std::nullopt;
        decimal.add (juce::String (*value));
    }
    return decimal.joinIntoString (".");
}

std::optional<juce::String> usbSerial (const juce::String& text)
{
    const auto trimmed = text.trim();
    // A blank field is a valid answer, returned as an empty string; the missing value below means
    // refused. Callers must keep the two apart.
    if (trimmed.isEmpty())
        return juce::String();
    // The driver matches 1 to 2^32 - 2; 0 would open any box, and 2^32 - 1 none.
    const auto value = digitsOnly (trimmed, 10);
    if (! value || *value < 1 || *value > 0xfffffffeLL)
        return std::nullopt;
    // Going through the number drops leading zeros, so "0012" is kept as "12". The limit of 10
    // digits is the length of the largest serial allowed, 4294967294.
    return juce::String (*value);
}

// The whole output list goes to the driver, not a single change, so the record must already hold
// its new value when this is called.
void saveAndSend (DmxUniverse& universe)
{
    universe.doSave();
    DmxHandler::instance()->initialiseComms (universe.dmxOuts);
}
} // namespace outputs_dialog

using outputs_dialog::saveAndSend;

//==============================================================================
UnivSel::UnivSel (OutputHolder& h, int recordIndex, int most) : holder (h), record (recordIndex), maxOn (most)
{
    const auto mask = holder.universe.dmxOuts[(size_t) record].universeMask;
    for (int u = 1; u <= holder.universe.numUniverses(); ++u)
    {
        auto t = std::make_unique<juce::ToggleButton> (juce::String (u));
        t->setClickingTogglesState (true);
        // Bit u - 1 stands for universe u: a mask of 5, binary 101, switches on toggles 1 and 3.
        // The state is set silently, so building the row saves nothing.
        t->setToggleState ((mask & (1 << (u - 1))) != 0, juce::dontSendNotification);
        t->addListener (this);
        addAndMakeVisible (*t);
        toggles.push_back (std::move (t));
    }
}

UnivSel::~UnivSel()
{
    for (auto& t : toggles)
        t->removeListener (this);
}

void UnivSel::resized()
{
    // Without toggles the width below would be divided by zero.
    if (toggles.empty())
        return;
    const int w = (getWidth() - 20) / (int) toggles.size();
    for (size_t i = 0; i < toggles.size(); ++i)
        toggles[i]->setBounds (10 + (int) i * w, 10, w, std::max (0, getHeight() - 20));
}

void UnivSel::buttonClicked (juce::Button* clicked)
{
    std::vector<juce::ToggleButton*> on;
    for (auto& t : toggles)
        if (t->getToggleState())
            on.push_back (t.get());
    // The clicked toggle has already flipped, so it counts here. With a limit of 1 and universe 2
    // on, a click on 4 makes two; the first that was not clicked, 2, goes off and the mask becomes
    // 8. Switching one off is enough, since a click adds at most one.
    if ((int) on.size() > maxOn)
        for (auto* t : on)
            if (t != clicked)
            {
                t->setToggleState (false, juce::dontSendNotification);
                break;
            }

    // The mask is built from nothing, so a bit for a universe that has no toggle does not survive
    // a click.
    int32_t mask = 0;
    for (size_t i = 0; i < toggles.size(); ++i)
        if (toggles[i]->getToggleState())
            mask |= (int32_t) (1u << i);
    holder.universe.dmxOuts[(size_t) record].universeMask = mask;
    saveAndSend (holder.universe);
}

//==============================================================================
DmxOutput::DmxOutput (OutputHolder& h, int recordIndex, const juce::String& title)
    : holder (h), group ("Group", title), index (recordIndex)
{
    // An Art-Net output may carry every universe at once, a USB output only one. record() works
    // here because the initialiser list has already set the holder and the index.
    universes = std::make_unique<UnivSel> (holder, index,
                                           record().isArtnet ? holder.universe.numUniverses() : 1);
    addAndMakeVisible (group);
    addAndMakeVisible (*universes);
    deleteButton.addListener (this);
    addAndMakeVisible (deleteButton);
}

DmxOutput::~DmxOutput()
{
    deleteButton.removeListener (this);
}

// The record is looked up on each call, since adding or erasing an output can move the vector's
// storage and leave a kept reference dangling. The index is fixed for the life of the row, so it
// is right only as long as no earlier record is erased without a refresh.
DmxOut& DmxOutput::record()
{
    return holder.universe.dmxOuts[(size_t) index];
}

void DmxOutput::buttonClicked (juce::Button* b)
{
    // Nothing may follow this call in the function, as the members may be gone when it returns.
    if (b == &deleteButton)
        holder.deleteOutput (this); // may delete this row
}

void DmxOutput::resized()
{
    const int w = getWidth(), h = juce::Component::getHeight();
    group.setBounds (10, 5, w - 20, h - 10);
    deleteButton.setBounds (w - 40, 5, 20, 20);
    universes->setBounds (10, 25, w - 20, 60);
    // The part left to the subclass starts at 85, where the universe toggles end (25 + 60), and
    // stops 20 above the bottom. It must be set before layOutContent, which reads it.
    content = { 25, 85, std::max (0, w - 50), std::max (0, h - 105) };
    layOutContent();
}

//==============================================================================
UsbOutput::UsbOutput (OutputHolder& h, int recordIndex) : DmxOutput (h, recordIndex, "Send to USB")
{
    deviceType.addItem ("DMX Pro widget compatible box", kPro);
    deviceType.addItem ("Open DMX compatible box", kOpen);
    // The stored type is shown silently and before the listener is added, so opening the window
    // does not restart the driver.
    deviceType.setSelectedId (record().isOpenBox ? kOpen : kPro, juce::dontSendNotification);
    deviceType.addListener (this);
    setUpEditor (serial, this);
    serial.setInputRestrictions (config_bytes::maxSerialLength);
    serial.setText (record().hwSerial, false);
    serialLabel.setJustificationType (juce::Justification::centredRight);
    for (juce::Component* c : { (juce::Component*) &deviceType, (juce::Component*) &serialLabel, (juce::Component*) &serial })
        addAndMakeVisible (c);
}

UsbOutput::~UsbOutput()
{
    deviceType.removeListener (this);
    serial.removeListener (this);
}

void UsbOutput::keepTyped()
{
    // Only text that differs from the record is kept, so closing an untouched window neither saves
    // nor sends. A bad value is dropped without a message, as the window is on its way out.
    if (serial.getText() != record().hwSerial)
        keepSerial (false);
}

void UsbOutput::layOutContent()
{
    auto r = content;
    // A width of 420 gives the type box 200, the label 100 and the serial field the remaining 100,
    // with two gaps of 10.
    const int w = r.getWidth();
    deviceType.setBounds (r.removeFromLeft ((w - 20) / 2));
    r.removeFromLeft (10);
    serialLabel.setBounds (r.removeFromLeft ((w - 20) / 4));
    r.removeFromLeft (10);
    serial.setBounds (r);
}

void UsbOutput::textEditorFocusLost (juce::TextEditor&)
{
    keepSerial (true);
}

void UsbOutput::textEditorReturnKeyPressed (juce::TextEditor&)
{
    keepSerial (true);
}

void UsbOutput::keepSerial (bool tellRefusal)
{
    const auto typed = serial.getText();
    if (const auto kept = outputs_dialog::usbSerial (typed))
    {
        record().hwSerial = *kept;
        // The field shows the serial as it was stored, without spaces or leading zeros, so
        // keepTyped later finds no difference.
        serial.setText (*kept, false);
        saveAndSend (holder.universe);
        return;
    }
    const auto stored = record().hwSerial;
    // The stored text goes back before the box opens. If the box takes the keyboard from the
    // field, the focus-lost call finds that text and not the refused one, so no second box
    // appears.
    serial.setText (stored, false);
    // A stored serial that was never valid (a file edited by hand) is shown as it is.
    if (tellRefusal && typed != stored)
        refuse (serial, "Serial number", typed, "the serial number of a USB DMX box (a whole number); a blank field takes any box",
                stored.isEmpty() ? juce::String ("any box") : "the box " + stored);
}

void UsbOutput::comboBoxChanged (juce::ComboBox*)
{
    const bool open = deviceType.getSelectedId() == kOpen;
    // Choosing the type already stored must not restart the driver.
    if (open == record().isOpenBox)
        return;
    record().isOpenBox = open;
    // saveAndSend would not do here: the box opens in its new mode only with a new driver, so the
    // restart has to come between saving and sending.
    holder.universe.doSave();
    restartDriver();
    DmxHandler::instance()->initialiseComms (holder.universe.dmxOuts);

    // The tip concerns open boxes only, and a stored value other than 0 keeps it away from then
    // on.
    if (! open || user_settings::readInt (settings_keys::d2xxhelperTip, 0) != 0)
        return;
    // The callback captures nothing, so it can still run after this row has been deleted.
    EditorDialogs::current().askNoticeChoice ("Pellaro Tip", kTipText, "OK", "Don't show tip again", &deviceType,
                                        [] (bool ok) {
                                            if (! ok)
                                                user_settings::open().setValue (settings_keys::d2xxhelperTip, 1);
                                        });
}

//==============================================================================
ArtNetOutput::ArtNetOutput (OutputHolder& h, int recordIndex) : DmxOutput (h, recordIndex, "Send to Art-Net")
{
    mode.addItem ("Broadcast", kBroadcast);
    mode.addItem ("Unicast", kUnicast);
    mode.setSelectedId (record().broadcast ? kBroadcast : kUnicast, juce::dontSendNotification);
    mode.addListener (this);
    addAndMakeVisible (mode);
    for (auto* e : { &nodeIp, &net, &subnet, &uni })
    {
        setUpEditor (*e, this);
        addAndMakeVisible (e);
    }
    for (auto* l : { &ipLabel, &netLabel, &subnetLabel, &uniLabel })
    {
        l->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (l);
    }
    net.setText (juce::String (record().net), false);
    subnet.setText (juce::String (record().subnet), false);
    uni.setText (juce::String (record().universe), false);
    // The node address is not filled in above because its text depends on the mode.
    showMode();
}

ArtNetOutput::~ArtNetOutput()
{
    mode.removeListener (this);
    for (auto* e : { &nodeIp, &net, &subnet, &uni })
        e->removeListener (this);
}

void ArtNetOutput::showMode()
{
    const bool broadcast = record().broadcast;
    nodeIp.setText (broadcast ? juce::String() : record().ipAddress, false);
    nodeIp.setEnabled (! broadcast);
    ipLabel.setEnabled (! broadcast);
}

void ArtNetOutput::layOutContent()
{
    auto r = content;
    // The seven shares below add up to 0.925 of this width and their gaps take 28. The last field
    // gets whatever is left, including the pixels lost when the shares are cut to whole numbers.
    const double u = content.getWidth() - 32;
    const auto next = [&r] (juce::Component& c, double width)
    {
        c.setBounds (r.removeFromLeft ((int) width));
        r.removeFromLeft (4);
    };
    next (mode, 0.2 * u);
    next (ipLabel, 0.1 * u);
    next (nodeIp, 0.225 * u);
    next (netLabel, 0.075 * u);
    next (net, 0.075 * u);
    next (subnetLabel, 0.1 * u);
    next (subnet, 0.075 * u);
    next (uniLabel, 0.075 * u);
    uni.setBounds (r);
}

void ArtNetOutput::comboBoxChanged (juce::ComboBox*)
{
    // The record changes first, because showMode reads the mode from it and not from the box.
    record().broadcast = mode.getSelectedId() == kBroadcast;
    showMode();
    saveAndSend (holder.universe);
}

void ArtNetOutput::keepTyped()
{
    const auto& out = record();
    // These texts must equal what the constructor and showMode put into the fields, including the
    // blank address while broadcasting; otherwise an untouched field would count as edited and be
    // saved on closing.
    const std::pair<juce::TextEditor*, juce::String> fields[] = { { &nodeIp, out.broadcast ? juce::String() : out.ipAddress },
                                                                  { &net, juce::String (out.net) },
                                                                  { &subnet, juce::String (out.subnet) },
                                                                  { &uni, juce::String (out.universe) } };
    for (const auto& [field, stored] : fields)
        if (field->getText() != stored)
            keepField (*field, false);
}

void ArtNetOutput::textEditorFocusLost (juce::TextEditor& e)
{
    keepField (e, true);
}

void ArtNetOutput::textEditorReturnKeyPressed (juce::TextEditor& e)
{
    keepField (e, true);
}

void ArtNetOutput::keepField (juce::TextEditor& e, bool tellRefusal)
{
    auto& out = record();
    const auto typed = e.getText();
    if (&e == &nodeIp)
    {
        // While broadcasting the field is off and shows nothing; the stored address waits for unicast.
        // Only a dotted address is kept, so the driver never has a name to resolve.
        if (out.broadcast)
            nodeIp.setText ({}, false);
        else if (const auto address = outputs_dialog::dottedAddress (typed))
        {
            out.ipAddress = *address;
            nodeIp.setText (*address, false);
        }
        else
        {
            nodeIp.setText (out.ipAddress, false);
            // A stored address that was never valid (a file edited by hand) is shown as it is.
            if (tellRefusal && typed != out.ipAddress)
                refuse (nodeIp, "Node IP", typed, "an IP address: four numbers from 0 to 255 with dots between them, as 192.168.0.100",
                        "the address " + out.ipAddress);
            // The record is unchanged after a refusal, so this return skips saving and sending.
            return;
        }
    }
    else
    {
        struct Field
        {
            // A reference into the record, so assigning to it below changes the output itself.
            int32_t& value;
            const char* name;
            int hi;
        };
        // The last case needs no test: besides the address, only net, subnet and uni have this row
        // as their listener.
        const auto field = &e == &net ? Field { out.net, "Net", 7 } : &e == &subnet ? Field { out.subnet, "SubNet", 15 } : Field { out.universe, "Uni", 15 };
        const auto number = outputs_dialog::wholeNumber (typed, 0, field.hi);
        if (number)
            field.value = *number;
        // Runs for both outcomes. In Net, " 07 " is stored and shown as 7; a 9 is over the limit,
        // so with 3 stored the field returns to 3 and the message names both.
        e.setText (juce::String (field.value), false);
        if (! number)
        {
            if (tellRefusal)
                refuse (e, field.name, typed, juce::String ("a ") + field.name + " number: a whole number from 0 to " + juce::String (field.hi),
                        juce::String (field.name) + " " + juce::String (field.value));
            return;
        }
    }
    saveAndSend (holder.universe);
}

//==============================================================================
OutputHolder::OutputHolder (DmxUniverse& u) : universe (u) {}

// The universe must still be alive at this point, because a field that keeps its text writes to
// the record and saves.
OutputHolder::~OutputHolder()
{
    // The window ended with the editor: a field still holding text typed keeps it, as when the
    // field loses the keyboard (the window's own close takes the keyboard from it first).
    for (auto& row : rows)
        row->keepTyped();
    rows.clear();
}

// Only creates the row and makes it visible. The caller must call resized() afterwards to give it
// a place and the holder its new height.
void OutputHolder::addRowFor (int recordIndex)
{
    std::unique_ptr<DmxOutput> row;
    if (universe.dmxOuts[(size_t) recordIndex].isArtnet)
        row = std::make_unique<ArtNetOutput> (*this, recordIndex);
    else
        row = std::make_unique<UsbOutput> (*this, recordIndex);
    addAndMakeVisible (*row);
    rows.push_back (std::move (row));
}

void OutputHolder::refresh()
{
    // All rows are made anew because their indices are fixed. After record 1 of 0 to 2 is erased,
    // the old row 2 would look past the end of the list, while its record now sits at 1.
    rows.clear();
    for (int i = 0; i < (int) universe.dmxOuts.size(); ++i)
        addRowFor (i);
    resized();
    repaint();
}

// Adds no record; the button only explains the limit.
void OutputHolder::addUsb()
{
    EditorDialogs::current().showNotice (kUsbBoxTitle, "This release supports exactly one USB-DMX output box", this);
}

void OutputHolder::addArtNet()
{
    DmxOut out;
    out.isArtnet = true;
    // The room is checked before anything is added, so a refusal leaves the records and the rows
    // as they were and its text is shown as the reason.
    if (const auto why = universe.configRoomRefusal (config_bytes::outputAtMost (out)); why.isNotEmpty())
    {
        EditorDialogs::current().showNotice ("Output not added", why, this);
        return;
    }
    universe.addDmxOut (out);
    // The new record is the last one, so the indices of the existing rows stay right and one more
    // row is enough, unlike after a deletion.
    addRowFor ((int) universe.dmxOuts.size() - 1);
    resized();
}

void OutputHolder::deleteOutput (DmxOutput* row)
{
    // A row of any other kind than Art-Net is kept, and the user is told why.
    if (dynamic_cast<ArtNetOutput*> (row) == nullptr)
    {
        EditorDialogs::current().showNotice (kUsbBoxTitle, "This release supports exactly one DMX-USB output box", this);
        return;
    }
    const int index = row->recordIndex();
    if (index < 0 || index >= (int) universe.dmxOuts.size())
        return;
    universe.dmxOuts.erase (universe.dmxOuts.begin() + index);
    saveAndSend (universe);
    // This destroys the row whose delete button started the call, so it comes last and the pointer
    // must not be used after it.
    refresh();
}

// A gap is counted after the last row too, just as resized() advances y, so the two must be
// changed together.
int OutputHolder::rowsHeight() const
{
    int h = 0;
    for (const auto& r : rows)
        h += r->rowHeight() + kGap;
    return h;
}

void OutputHolder::resized()
{
    const int height = rowsHeight();
    // The holder sets its own height to fit its rows. The nested call finds the height equal and
    // does the layout, so the recursion ends after one step and the outer call has nothing left to
    // place.
    if (getHeight() != height)
    {
        setSize (getWidth(), height); // calls resized again
        return;
    }
    int y = 0;
    for (auto& r : rows)
    {
        r->setBounds (0, y, getWidth(), r->rowHeight());
        y += r->rowHeight() + kGap;
    }
}

//==============================================================================
AllOutputs::AllOutputs (DmxUniverse& universe) : holder (universe)
{
    for (auto* b : { &newUsb, &newArtNet })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }
    // The viewport is told not to own the holder, which is a member here and would otherwise be
    // deleted twice.
    viewport.setViewedComponent (&holder, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (kScrollBar);
    viewport.getVerticalScrollBar().setAutoHide (false);
    addAndMakeVisible (viewport);
    // A provisional width for the first layout of the rows; the setSize at the end leads to
    // resized(), which sets the real one.
    holder.setSize (300, 0);
    holder.refresh();
    setSize (kWidth, kHeight);
}

AllOutputs::~AllOutputs()
{
    for (auto* b : { &newUsb, &newArtNet })
        b->removeListener (this);
    // The viewport lets go of the holder before the members are destroyed, so it is not left
    // pointing at a component that is gone.
    viewport.setViewedComponent (nullptr, false);
}

void AllOutputs::paint (juce::Graphics& g)
{
    g.fillAll (lighterColour);
}

void AllOutputs::resized()
{
    const int w = getWidth();
    const int bw = (w - 20) / 3;
    // Centres the pair of buttons: at a width of 620 each is 200 wide, the first starts at 105 and
    // the second at 315, which leaves 105 on the right as well.
    const int x = (w - (2 * bw + 10)) / 2;
    newUsb.setBounds (x, 15, bw, 30);
    newArtNet.setBounds (x + bw + 10, 15, bw, 30);
    viewport.setBounds (0, 55, w, std::max (0, getHeight() - 55));
    holder.setSize (std::max (0, w - 20), holder.rowsHeight());
    // Called directly as well, because setSize calls resized() only when the size really changes,
    // and the rows need placing in either case.
    holder.resized();
}

void AllOutputs::buttonClicked (juce::Button* b)
{
    if (b == &newUsb)
        holder.addUsb();
    else
        holder.addArtNet();
}
