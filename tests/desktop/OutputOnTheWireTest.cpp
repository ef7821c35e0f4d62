// The DMX output of a rig with an Art-Net node and no USB box, as a user meets it: the driver sends
// to a node on 127.0.0.1 (broadcast off), a socket on the loopback reads what it sends, and the
// status lamp is read back from the X server's pixels. The Grand Master is typed into its label.
#include "DesktopEditor.h"
#include "gui/GuiResources.h"
#include "gui/LumorLookAndFeel.h"
#include "gui/PluginImage.h"
#include "gui/PluginKnobView.h"
#include "gui/PluginLabelView.h"
#include "gui/PluginViewContainer.h"

using namespace desktop;

namespace
{
struct ArtNetRig : DesktopEditor
{
    void SetUp() override
    {
        DesktopEditor::SetUp();
        processor.reset();
        ASSERT_TRUE (receiver.bindToPort (0, "127.0.0.1"));
        const int port = receiver.getBoundPort();
        // The machine's driver without a USB layer (the rig has no box), on the real clock, with real
        // UDP senders that reach only the loopback receiver.
        DmxHandler::setDependencyFactory ([port] {
            DmxDriverDependencies d;
            d.arrays = &DmxChannelArrays::shared();   // the engine's channels and master
            d.clock = std::make_unique<SystemDmxClock>();
            d.artnetPort = port;
            return d;
        });
        // The shipped fixture library.
        ASSERT_TRUE (juce::File (PELLARO_SOURCE_DIR "/resources/DmxLibrary").copyDirectoryTo (publicDir.getChildFile ("DmxLibrary")));
        processor = std::make_unique<PluginAudioProcessor>();
    }

    // The Art-Net row beside the USB row, as the outputs dialog leaves it, handed to the driver.
    void addNode()
    {
        ASSERT_NE (theDU, nullptr);
        DmxOut node;
        node.isArtnet = true;
        node.broadcast = false;
        node.ipAddress = "127.0.0.1";
        node.universeMask = 1;
        theDU->dmxOuts.push_back (node);
        DmxHandler::instance()->initialiseComms (theDU->dmxOuts);
    }

    // The channels of the next ArtDmx packet that arrives; empty when none comes.
    std::vector<uint8_t> nextPacket()
    {
        std::vector<uint8_t> packet (530);
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            if (receiver.waitUntilReady (true, 100) != 1)
            {
                deliverPostedMessages();
                continue;
            }
            if (receiver.read (packet.data(), (int) packet.size(), false) == 530)
                return { packet.begin() + 18, packet.end() };
        }
        return {};
    }

    // The lamp's two pictures as drawn over the settings column: unlit, lit.
    static juce::Image lampPicture (const char* name)
    {
        const auto bytes = EmbeddedGuiResources().getNamedResource (PluginImage::resourceName (name));
        const auto lamp = juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size());
        juce::Image drawn (juce::Image::RGB, PluginViewContainer::kLampWidth, PluginViewContainer::kLampHeight, true);
        juce::Graphics g (drawn);
        g.fillAll (darkerColour);
        g.drawImageAt (lamp, 0, 0);
        return drawn;
    }
    bool lampShows (const juce::Image& picture)
    {
        auto& column = *tree().upperRow->settingsColumn;
        const auto corner = onScreen (column, juce::Point<int> (10, column.getHeight() - 32));
        const auto shot = x.screenshot ({ corner.x, corner.y, picture.getWidth(), picture.getHeight() });
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int px = 0; px < picture.getWidth(); ++px)
            {
                const auto a = shot.getPixelAt (px, y), b = picture.getPixelAt (px, y);
                if (std::abs (a.getRed() - b.getRed()) > 3 || std::abs (a.getGreen() - b.getGreen()) > 3
                    || std::abs (a.getBlue() - b.getBlue()) > 3)
                    return false;
            }
        return true;
    }

    juce::DatagramSocket receiver;
};
} // namespace

// Packets reach the node while the USB row has no box: the lamp lights.
TEST_F (ArtNetRig, TheLampLightsWhileTheArtNetNodeSends)
{
    openEditor();
    addNode();
    ASSERT_FALSE (nextPacket().empty()) << "the node gets the driver's packets";
    const auto lit = lampPicture ("statuslamp_on.png");
    EXPECT_TRUE (waitFor ([&] { return lampShows (lit); }, kEventually)) << "the lamp never lit";
    EXPECT_FALSE (nextPacket().empty());
}

// The shipped RGB par at full, the Grand Master typed to 0.5: the node gets half on the dimmer and
// the colours as they are (half the light, not a quarter).
TEST_F (ArtNetRig, HalfMasterHalvesTheShippedRgbParsLightOnce)
{
    ASSERT_EQ (theDU->parseFixtureFile ("RGB Par", publicDir.getFullPathName().toStdString() + "/DmxLibrary/Generic/RGB Par.dmx", 1,
                                        true, false, false), 5);
    openEditor();
    addNode();
    for (int i = 0; i < 4; ++i)
        theDU->channels[(size_t) i]->setVal (1.0f, obsValueChanged);

    auto* knob = findShowing<PluginKnobView> (*editor, [] (PluginKnobView& k) { return k.param != nullptr && k.param->name == "Grand Master"; });
    ASSERT_NE (knob, nullptr);
    auto* label = findShowing<PluginLabelView> (*knob->getParentComponent(), [knob] (PluginLabelView& l) {
        return knob->getBounds().contains (l.getBounds()) && l.label->isEditableOnSingleClick();
    });
    ASSERT_NE (label, nullptr);
    quickClick (*label);
    ASSERT_TRUE (waitFor ([&] { return label->label->getCurrentTextEditor() != nullptr && x.focusWindow() == nativeWindowOf (*editor); },
                          kEventually));
    x.type ("0.5\n");

    std::vector<uint8_t> channels;
    const auto halfSent = [&] {
        channels = nextPacket();
        return channels.size() == 512 && channels[0] == 127;
    };
    ASSERT_TRUE (waitFor (halfSent, kEventually)) << "dimmer " << (channels.empty() ? -1 : channels[0]);
    for (size_t i : { 1, 2, 3 })
        EXPECT_EQ (channels[i], 255) << "colour channel " << i + 1;
}
