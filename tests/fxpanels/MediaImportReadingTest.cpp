// Importing pictures that declare far more than their bytes hold: the media panel reads each one on
// a worker behind a progress window and refuses it with the text of what can be imported (or, for a
// picture past the size bound, its size and the bound), while the message thread goes on handling
// events. A picture wider than the largest held whole imports: it is read reduced.
#include "fxpanels/MediaFixtures.h"
#include "gui/UserNotificationWindows.h"
#include "support/HostileMedia.h"

#include <atomic>
#include <memory>

using namespace fx_test;
using namespace hostile_media;

namespace media_import_reading
{
// What the picture reads saw, told from the reading threads.
struct Reads
{
    std::atomic<int> count { 0 }, onMessageThread { 0 }, answered { 0 };
    juce::StringArray frontWindows; // message thread only
};
} // namespace media_import_reading

using namespace media_import_reading;

// Each read waits for the message thread to handle an event it posts, naming the window in front:
// were a file read on the message thread, the event could not be handled until the read had ended,
// and the read would give up waiting.
TEST_F (MediaLibrary, OverDeclaredPicturesAreRefusedWhileTheMessageThreadRuns)
{
    const auto from = temp.dir.getChildFile ("from");
    from.createDirectory();
    juce::Array<juce::File> files;
    const juce::String kinds = "You can import image files (png, jpg, gif, or bmp formats) and WebM video files (encoded with VP8/VP9 codec)";
    const struct
    {
        const char* name;
        Bytes bytes;
        juce::String text;
    } hostile[] = {
        { "big.png", declaring (Format::png, fileOf (Format::png, noise (8, 8)), 16384, 2048), kinds },
        { "big.jpg", declaring (Format::jpeg, fileOf (Format::jpeg, noise (8, 8)), 16384, 2048), kinds },
        { "big.gif", tinyGif (65535, 65535),
          "The picture cannot be read: it is 65535 x 65535 pixels; pictures of up to 65535 pixels a side and 268 megapixels are read." },
        { "big.bmp", tinyRunLengthBmp (16384, 2048), kinds },
    };
    for (const auto& h : hostile)
    {
        const auto f = from.getChildFile (h.name);
        ASSERT_TRUE (f.replaceWithData (h.bytes.data(), h.bytes.size()));
        files.add (f);
    }

    UserNotificationWindows windows;
    UserNotifications::install (&windows);
    MediaPanel panel;
    buildGrid (panel, false, true, true);
    panel.chooseFiles = [&files] (const juce::File&, std::function<void (juce::Array<juce::File>)> answer) { answer (files); };

    auto reads = std::make_shared<Reads>();
    setPictureReadObserver ([reads] {
        ++reads->count;
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            ++reads->onMessageThread;
            return;
        }
        auto handled = std::make_shared<juce::WaitableEvent>();
        juce::MessageManager::callAsync ([reads, handled] {
            auto* front = juce::Component::getCurrentlyModalComponent();
            reads->frontWindows.add (front != nullptr ? front->getName() : juce::String());
            handled->signal();
        });
        if (handled->wait ((int) test_wait::generousBound.count()))
            ++reads->answered;
    });

    panel.importBtn.triggerClick();
    EXPECT_TRUE (waitFor ([this] { return dialogs.messages.size() == 4; }));
    setPictureReadObserver ({});
    UserNotifications::install (&notifications);

    EXPECT_EQ (reads->onMessageThread.load(), 0);
    EXPECT_EQ (reads->answered.load(), reads->count.load());
    EXPECT_GE (reads->count.load(), 4);
    EXPECT_EQ (reads->frontWindows, juce::StringArray ({ "Reading 'big.png'", "Reading 'big.jpg'", "Reading 'big.gif'", "Reading 'big.bmp'" }));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (dialogs.messages[i], "Could not load '" + files[i].getFileName() + "' | " + hostile[i].text);
        EXPECT_FALSE (showFolder().getChildFile (files[i].getFileName()).exists());
    }
}
