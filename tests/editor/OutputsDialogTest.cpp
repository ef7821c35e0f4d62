// The "Configure Universes" content over a universe of three: each edit writes the show's universe
// configuration and rebuilds the driver's outputs, which send into recording senders only.
#include "EditorFixture.h"

#include "editor/OutputsDialog.h"
#include "lighting/DmxConfigFile.h"
#include "lighting/DmxUniverseFixture.h"
#include "support/gui/MessageLoop.h"

namespace
{
struct Outputs : ShellFixture
{
    void SetUp() override
    {
        ShellFixture::SetUp();
        DmxHandler::setDependencyFactory ([this] {
            ++driversMade;
            return recordingDriverFactory (arrays, senders)();
        });
        DmxHandler::addReference(); // the processor's
        show = root.getChildFile ("show");
        ASSERT_TRUE (show.createDirectory());
        rig.root.presetsFolder = show.getFullPathName().toStdString();
        DmxOut usb;
        rig.universe->dmxOuts = { usb };
    }
    void TearDown() override
    {
        dialog.reset();
        EXPECT_EQ (DmxHandler::referenceCount(), 1);
        DmxHandler::kill();
        ShellFixture::TearDown();
    }

    AllOutputs& open()
    {
        dialog = std::make_unique<AllOutputs> (*rig.universe);
        return *dialog;
    }
    ArtNetOutput& artNet (size_t row) { return *dynamic_cast<ArtNetOutput*> (dialog->holder.rows.at (row).get()); }
    UsbOutput& usb() { return *dynamic_cast<UsbOutput*> (dialog->holder.rows.at (0).get()); }

    juce::File configFile() const { return show.getChildFile ("DmxConfig.xml"); }
    // The outputs as written; nothing when no file was written since the last call.
    std::optional<std::vector<DmxOut>> written()
    {
        if (! configFile().existsAsFile())
            return std::nullopt;
        auto read = readDmxConfig (configFile().loadFileAsString(), rig.universe->numChannels(), publicDir.getFullPathName());
        configFile().deleteFile();
        return read.config.outs;
    }
    void type (juce::TextEditor& editor, const juce::String& text, DmxOutput& row)
    {
        editor.setText (text, false);
        if (auto* a = dynamic_cast<ArtNetOutput*> (&row))
            a->textEditorFocusLost (editor);
        else
            static_cast<UsbOutput&> (row).textEditorFocusLost (editor);
    }
    int senderBuilds() const { return (int) senders.socketsMade.size(); }

    UniverseRig rig { 3 };
    juce::File show;
    std::unique_ptr<AllOutputs> dialog;
    FakeDialogs dialogs;
    int driversMade = 0;
};

TEST_F (Outputs, ArtNetFieldsKeepValidValuesAndRefuseOthersWithABox)
{
    open();
    dialog->holder.addArtNet();
    auto& row = artNet (1);
    EXPECT_EQ (row.group.getText(), "Send to Art-Net");
    row.mode.setSelectedId (2, juce::sendNotificationSync); // unicast
    EXPECT_TRUE (row.nodeIp.isEnabled());
    ASSERT_TRUE (written().has_value());
    // Each case follows the one before: a refused value leaves the field showing the value kept.
    const struct
    {
        juce::TextEditor ArtNetOutput::*editor;
        juce::String typed, kept;
        bool refused;
    } cases[] = {
        { &ArtNetOutput::net, " 5 ", "5", false },
        { &ArtNetOutput::net, "300", "5", true },
        { &ArtNetOutput::net, "8", "5", true },
        { &ArtNetOutput::uni, "-5", "0", true },
        { &ArtNetOutput::subnet, "abc", "0", true },
        { &ArtNetOutput::subnet, "12 universes", "0", true },
        { &ArtNetOutput::subnet, "012", "12", false },
        { &ArtNetOutput::net, "1e99", "5", true },
        { &ArtNetOutput::uni, "0x7", "0", true },
        { &ArtNetOutput::uni, juce::String::repeatedString ("9", 10000), "0", true },
        { &ArtNetOutput::net, juce::String (juce::CharPointer_UTF8 ("\xd9\xa3")), "5", true }, // an Arabic-Indic 3
        { &ArtNetOutput::nodeIp, "127.0.0.9", "127.0.0.9", false },
        { &ArtNetOutput::nodeIp, "127.0127.0.9", "127.0.0.9", true }, // "127" typed into the address
        { &ArtNetOutput::nodeIp, "example.com", "127.0.0.9", true },
        { &ArtNetOutput::nodeIp, "300.1.1.1", "127.0.0.9", true },
        { &ArtNetOutput::nodeIp, "1.2.3", "127.0.0.9", true },
        { &ArtNetOutput::nodeIp, "1.2.3.4.5", "127.0.0.9", true },
        { &ArtNetOutput::nodeIp, "", "127.0.0.9", true },
        { &ArtNetOutput::nodeIp, "1..2.3", "127.0.0.9", true },
        { &ArtNetOutput::nodeIp, " 127.000.0.010 ", "127.0.0.10", false }, // not octal: the decimal parts as shown
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.substring (0, 16));
        const int builds = senderBuilds();
        const auto boxes = dialogs.shown.size();
        type (row.*(c.editor), c.typed, row);
        const auto& out = rig.universe->dmxOuts[1];
        const auto stored = c.editor == &ArtNetOutput::nodeIp ? out.ipAddress
                            : juce::String (c.editor == &ArtNetOutput::net ? out.net : c.editor == &ArtNetOutput::subnet ? out.subnet : out.universe);
        EXPECT_EQ (stored, c.kept);
        EXPECT_EQ ((row.*(c.editor)).getText(), c.kept);
        // A refused value: a box says so and names the value kept; nothing is written or sent anew.
        // A value kept is written and sent at once.
        const auto saved = written();
        if (c.refused)
        {
            ASSERT_EQ (dialogs.shown.size(), boxes + 1);
            EXPECT_TRUE (dialogs.shown.back().title.endsWith (" not changed")) << dialogs.shown.back().title;
            EXPECT_TRUE (dialogs.shown.back().text.contains (c.kept)) << dialogs.shown.back().text;
            EXPECT_FALSE (saved.has_value());
            EXPECT_EQ (senderBuilds(), builds);
        }
        else
        {
            EXPECT_EQ (dialogs.shown.size(), boxes);
            ASSERT_TRUE (saved.has_value());
            ASSERT_EQ (saved->size(), 2u);
            EXPECT_EQ ((*saved)[1].ipAddress, out.ipAddress);
            EXPECT_EQ (senderBuilds(), builds + 1); // one Art-Net output, rebuilt once
        }
    }

    // Return keeps a field's text as leaving it does.
    row.uni.setText ("9", false);
    row.textEditorReturnKeyPressed (row.uni);
    EXPECT_EQ (rig.universe->dmxOuts[1].universe, 9);
    ASSERT_TRUE (written().has_value());

    // Broadcast hides and disables the address, unicast brings the stored one back.
    row.mode.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (rig.universe->dmxOuts[1].broadcast);
    EXPECT_EQ (row.nodeIp.getText(), "");
    EXPECT_FALSE (row.nodeIp.isEnabled());
    EXPECT_FALSE (row.ipLabel.isEnabled());
    row.mode.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (rig.universe->dmxOuts[1].broadcast);
    EXPECT_EQ (row.nodeIp.getText(), "127.0.0.10");
    ASSERT_TRUE (written().has_value());
    EXPECT_EQ (rig.universe->dmxOuts[1].ipAddress, "127.0.0.10");
}

TEST_F (Outputs, UniverseTogglesOfUsbAndArtNetRows)
{
    open();
    dialog->holder.addArtNet();
    auto& usbToggles = usb().universes->toggles;
    ASSERT_EQ (usbToggles.size(), 3u);
    EXPECT_TRUE (usbToggles[0]->getToggleState());

    // USB: radio buttons that may all be off.
    usbToggles[2]->triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (rig.universe->dmxOuts[0].universeMask, 4);
    EXPECT_FALSE (usbToggles[0]->getToggleState());
    usbToggles[2]->triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (rig.universe->dmxOuts[0].universeMask, 0);
    const auto saved = written();
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->at (0).universeMask, 0);

    // Art-Net: every universe at once.
    auto& artToggles = artNet (1).universes->toggles;
    artToggles[1]->triggerClick();
    artToggles[2]->triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (rig.universe->dmxOuts[1].universeMask, 7);
}

TEST_F (Outputs, RowsKeepTheirRecordsWhenAddingAndDeleting)
{
    open();
    auto& holder = dialog->holder;
    for (int i = 0; i < 3; ++i)
        holder.addArtNet();
    // Added outputs are neither written nor sent before an edit.
    EXPECT_FALSE (written().has_value());
    EXPECT_EQ (senderBuilds(), 0);
    ASSERT_EQ (holder.rows.size(), 4u);
    EXPECT_EQ (holder.getHeight(), 4 * 145);

    type (artNet (1).uni, "1", artNet (1));
    type (artNet (3).uni, "3", artNet (3));
    EXPECT_EQ (rig.universe->dmxOuts[1].universe, 1);
    EXPECT_EQ (rig.universe->dmxOuts[2].universe, 0);
    EXPECT_EQ (rig.universe->dmxOuts[3].universe, 3);
    EXPECT_EQ (senderBuilds(), 6); // three outputs, two edits
    written();

    // The middle one deleted: the first and the third stay, in order, and the rows follow the list.
    artNet (2).deleteButton.triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_EQ (rig.universe->dmxOuts.size(), 3u);
    EXPECT_EQ (rig.universe->dmxOuts[1].universe, 1);
    EXPECT_EQ (rig.universe->dmxOuts[2].universe, 3);
    ASSERT_EQ (holder.rows.size(), 3u);
    EXPECT_EQ (artNet (2).uni.getText(), "3");
    const auto saved = written();
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->size(), 3u);

    // USB: never a second one, never deleted.
    dialog->newUsb.triggerClick();
    usb().deleteButton.triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_EQ (dialogs.shown.size(), 2u);
    EXPECT_EQ (dialogs.shown[0].title, "USB Output");
    EXPECT_EQ (dialogs.shown[0].text, "This release supports exactly one USB-DMX output box");
    EXPECT_EQ (dialogs.shown[1].text, "This release supports exactly one DMX-USB output box");
    EXPECT_EQ (rig.universe->dmxOuts.size(), 3u);
    EXPECT_FALSE (written().has_value());
}

TEST_F (Outputs, DeviceTypeChangeRestartsTheDriverOnce)
{
    DmxHandler::instance();
    ASSERT_EQ (driversMade, 1);
    open();
    auto& row = usb();
    EXPECT_EQ (row.group.getText(), "Send to USB");
    row.deviceType.setSelectedId (1, juce::sendNotificationSync); // the type shown
    EXPECT_EQ (driversMade, 1);
    EXPECT_FALSE (written().has_value());

    row.deviceType.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (driversMade, 2);
    EXPECT_EQ (DmxHandler::referenceCount(), 1);
    EXPECT_TRUE (rig.universe->dmxOuts[0].isOpenBox);
    EXPECT_TRUE (DmxHandler::instance()->openDmxMode);
    ASSERT_TRUE (written().has_value());
    // The tip, once; "Don't show tip again" keeps it away.
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].title, "Pellaro Tip");
    EXPECT_TRUE (dialogs.shown[0].text.startsWith ("If your Open DMX box doesn't transmit data"));
    // What Linux needs for the box, as the README says it; no helper of another system.
    for (auto* need : { "ftdi_sio", "libftdi", "dialout", "udev" })
        EXPECT_TRUE (dialogs.shown[0].text.contains (need)) << need;
    EXPECT_FALSE (dialogs.shown[0].text.contains ("D2xx"));
    EXPECT_EQ (dialogs.shown[0].buttons, (juce::StringArray { "OK", "Don't show tip again" }));

    dialogs.answers = { true }; // OK: shown again next time
    row.deviceType.setSelectedId (1, juce::sendNotificationSync);
    row.deviceType.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (driversMade, 4);
    ASSERT_EQ (dialogs.shown.size(), 2u);
    dialogs.answers = { false };
    row.deviceType.setSelectedId (1, juce::sendNotificationSync);
    row.deviceType.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (dialogs.shown.size(), 3u);
    EXPECT_EQ (user_settings::readInt (settings_keys::d2xxhelperTip, 0), 1);
    row.deviceType.setSelectedId (1, juce::sendNotificationSync);
    row.deviceType.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (dialogs.shown.size(), 3u);

    // The serial is kept as the number the driver reads; text that is not one is refused, and
    // a blank field takes any box.
    type (row.serial, " 012345", row);
    EXPECT_EQ (rig.universe->dmxOuts[0].hwSerial, "12345");
    EXPECT_EQ (row.serial.getText(), "12345");
    EXPECT_EQ (DmxHandler::instance()->hwSerial.load(), 12345u);
    for (const char* bad : { "A6008isP", "0", "4294967295", "12 34" })
    {
        SCOPED_TRACE (bad);
        const auto boxes = dialogs.shown.size();
        type (row.serial, bad, row);
        EXPECT_EQ (rig.universe->dmxOuts[0].hwSerial, "12345");
        EXPECT_EQ (row.serial.getText(), "12345");
        EXPECT_EQ (DmxHandler::instance()->hwSerial.load(), 12345u);
        ASSERT_EQ (dialogs.shown.size(), boxes + 1);
        EXPECT_EQ (dialogs.shown.back().title, "Serial number not changed");
    }
    type (row.serial, " ", row);
    EXPECT_EQ (rig.universe->dmxOuts[0].hwSerial, "");
    EXPECT_EQ (DmxHandler::instance()->hwSerial.load(), 0u);
}
} // namespace
