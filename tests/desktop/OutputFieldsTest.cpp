// An output's fields in the output configuration, typed as a user types them: a Node IP that is
// not an address is refused in a box once Return is pressed, the field shows again the address the
// output sends to, and the output's destination stays as it was. (Loopback addresses only.)
#include "DesktopEditor.h"
#include "editor/OutputsDialog.h"
#include "lighting/DmxUniverse.h"

using namespace desktop;

namespace
{
struct OutputFields : DesktopEditor
{
};
} // namespace

TEST_F (OutputFields, ANodeIpThatIsNoAddressIsRefusedAndTheFieldShowsTheAddressInUse)
{
    ASSERT_NE (theDU, nullptr);
    DmxOut node;
    node.isArtnet = true;
    node.broadcast = false;
    node.ipAddress = "127.0.0.9";
    theDU->dmxOuts.push_back (node);
    const auto nodeIndex = theDU->dmxOuts.size() - 1;

    openEditor();
    auto* button = findButton (*editor, "Configure\nuniverses");
    ASSERT_NE (button, nullptr);
    click (*button);
    auto* window = waitForFrontWindow ("Configure Universes");
    ASSERT_NE (window, nullptr);
    auto* row = findShowing<ArtNetOutput> (*window);
    ASSERT_NE (row, nullptr);
    auto& field = row->nodeIp;
    ASSERT_EQ (field.getText(), "127.0.0.9");

    // The caret goes after "127.0" and "127" is typed there, then Return.
    click (field);
    ASSERT_TRUE (waitUntilKeysLand (field));
    x.keys ({ "End" });
    for (int i = 0; i < 4; ++i)
        x.keys ({ "Left" });
    x.type ("127");
    ASSERT_TRUE (waitFor ([&] { return field.getText() == "127.0127.0.9"; }, kEventually)) << "the field holds '" << field.getText() << "'";
    x.keys ({ "Return" });

    // A box says it is not an address and names the address the output goes on with; the field
    // shows that address, and the output still sends there.
    auto* box = waitForFrontAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Node IP not changed");
    EXPECT_TRUE (box->getDescription().contains ("127.0127.0.9")) << box->getDescription();
    EXPECT_TRUE (box->getDescription().contains ("127.0.0.9.")) << box->getDescription();
    EXPECT_EQ (field.getText(), "127.0.0.9");
    EXPECT_EQ (theDU->dmxOuts[nodeIndex].ipAddress, "127.0.0.9");

    auto* ok = findButton (*box, "OK");
    ASSERT_NE (ok, nullptr);
    juce::Component::SafePointer<juce::Component> shown (box);
    click (*ok);
    ASSERT_TRUE (waitFor ([&] { return shown == nullptr || ! shown->isShowing(); }, kEventually));
    EXPECT_EQ (field.getText(), "127.0.0.9");
    EXPECT_EQ (theDU->dmxOuts[nodeIndex].ipAddress, "127.0.0.9");
    EXPECT_FALSE (theDU->dmxOuts[nodeIndex].broadcast);
}
