// The media library: its window's layout, the grid of tiles with their thumbnails, choosing in a
// picker, importing and deleting files, and the image and video panels that pick through it.
#include "fxpanels/MediaFixtures.h"
#include "gui/UserNotificationWindows.h"
#include "support/BmpFiles.h"
#include "tests/video/EffectFixtures.h"
#include "tests/video/SwappedSource.h"
#include "video/FxCircle.h"
#include "video/FxImage.h"
#include "video/FxLocks.h"
#include "video/FxText.h"
#include "video/FxVPX.h"
#include "video/panels/FxMediaShapePanels.h"
#include "video/panels/FxShapeKindPanels.h"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace fx_test;

namespace
{
using R = juce::Rectangle<int>;

// Searches the grid's tiles in order and hands out a plain pointer that the grid still owns. Look
// the tile up again after a rebuild, which may replace the tiles. Null means that no tile has that
// name.
MediaItem* tileNamed (MediaPanel& p, const juce::String& name)
{
    for (auto& t : p.grid.content.tiles)
        if (t->fileName == name)
            return t.get();
    return nullptr;
}

// Hands the mouse events straight to the grid's content, past the window's peer, so it works on
// panels that are on no screen and ignores modal windows. Use clickOnScreen where that check
// matters.
void clickTile (MediaPanel& p, const juce::String& name, int clicks = 1)
{
    auto* t = tileNamed (p, name);
    // ASSERT_NE leaves only this helper. The calling test records the failure and goes on, so a
    // caller that uses the tile afterwards has to check it itself.
    ASSERT_NE (t, nullptr) << name;
    auto& content = p.grid.content;
    // A tile's bounds are already in the coordinates of the content, its parent, so the centre
    // needs no conversion before it goes into the event.
    const auto at = t->getBounds().getCentre();
    // For two clicks the press itself carries the count 2 and the double-click call follows it. No
    // release is sent.
    content.mouseDown (gui_test::mouseEvent (content, at, juce::ModifierKeys::leftButtonModifier, at, clicks));
    if (clicks == 2)
        content.mouseDoubleClick (gui_test::mouseEvent (content, at, juce::ModifierKeys::leftButtonModifier, at, 2));
    // A ChangeBroadcaster tells its listeners from the message loop, not during the click. Without
    // this the caller would look at the panel before its listeners had heard of the choice.
    EXPECT_TRUE (deliverPostedMessages());
}

// Buttons tell their listeners from the message loop.
void press (juce::Button& b)
{
    b.triggerClick();
    EXPECT_TRUE (deliverPostedMessages());
}

// A left click in the middle of a component of a window on the screen, given to the window's peer
// as the X server's pointer events are: moved there, pressed, released. JUCE finds the component
// under the pointer and lets the click through only where no other modal window holds the input.
void clickOnScreen (juce::Component& target)
{
    // Only a component inside a window on the desktop has a peer. A panel made on the stack in a
    // test has none, and the assertion stops here.
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr) << target.getName();
    // The peer takes positions relative to its own top-level component, so the target's centre is
    // converted from the target's space to that one.
    const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    // The three states make one click at one point: no button is the move, the left button the
    // press, no button again the release. The last state also leaves no button held for later
    // events.
    for (const auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
    {
        // JUCE keeps the current modifiers in a global that code may ask instead of the event, so
        // it is set to the same state before each event.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }
}

// The desktop lists only top-level components, and a dialog window's name is its title. Null is a
// normal answer here: tests use it to show that a window has not opened.
juce::DialogWindow* windowOnScreen (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)); w != nullptr && w->getName() == title)
            return w;
    return nullptr;
}

using Media = MediaLibrary;

TEST_F (Media, WindowLayoutAndChildrenPerMode)
{
    MediaPanel panel;
    EXPECT_EQ (panel.getBounds(), R (0, 0, 800, 500));
    // The grid ends at x = 660, and the column of 120-pixel buttons starts 10 pixels further at
    // 670 and ends at 790, which leaves 10 pixels free at the right of the 800.
    EXPECT_EQ (panel.grid.getBounds(), R (10, 10, 650, 480));
    EXPECT_EQ (panel.listBtn.getBounds(), R (766, 20, 25, 28));
    EXPECT_EQ (panel.deleteBtn.getBounds(), R (670, 120, 120, 28));
    EXPECT_EQ (panel.cancelBtn.getY(), 455);
    EXPECT_EQ (panel.useBtn.getName(), "useBtn");

    // The arguments are selection, images and videos. With selection false the panel is the
    // library, which adds and deletes files; with true it is a picker, which answers with one
    // file.
    panel.setMode (false, true, true);
    for (auto* c : std::initializer_list<juce::Component*> { &panel.importBtn, &panel.deleteBtn, &panel.smallBtn, &panel.listBtn })
        EXPECT_TRUE (c->isVisible()) << c->getName();
    for (auto* c : std::initializer_list<juce::Component*> { &panel.useBtn, &panel.cancelBtn, &panel.hintLbl })
        EXPECT_FALSE (c->isVisible()) << c->getName();
    // Empty library: the headings and the message under them.
    auto& content = panel.grid.content;
    EXPECT_TRUE (content.message.isVisible());
    EXPECT_EQ (content.message.getText(), "Click 'Add new...' to add some media files to this show.");
    EXPECT_EQ (content.message.getY(), 105);

    // The same panel is switched in place, so setMode has to undo the visibility the library mode
    // left as well as show the picker's own controls.
    panel.setMode (true, true, false);
    EXPECT_TRUE (panel.useBtn.isVisible());
    EXPECT_TRUE (panel.hintLbl.isVisible());
    EXPECT_FALSE (panel.importBtn.isVisible());
    EXPECT_FALSE (content.imagesHeading.isVisible());
}

TEST_F (Media, GridLayout)
{
    for (auto* n : { "a.png", "b.png", "c.png", "d.png", "e.png" })
        picture (n);
    video ("v1.webm");
    video ("v2.webm");
    MediaPanel panel;
    buildGrid (panel, false, true, true);
    auto& c = panel.grid.content;
    // All positions below follow from this width, so the test stops here if it differs rather than
    // report every tile.
    ASSERT_EQ (c.getWidth(), 650);
    ASSERT_EQ (c.tiles.size(), 7u);
    // Tiles are 120 wide with gaps of 15, so columns step by 135: 15, 150, 285, 420. A fifth at
    // 555 would end at 675, past 650, so "e.png" wraps to y = 60 + 135 = 195. The videos start a
    // row of their own.
    const R expected[] = { { 15, 60, 120, 120 },  { 150, 60, 120, 120 },  { 285, 60, 120, 120 }, { 420, 60, 120, 120 },
                           { 15, 195, 120, 120 }, { 15, 375, 120, 120 }, { 150, 375, 120, 120 } };
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (c.tiles[i]->getBounds(), expected[i]) << c.tiles[i]->fileName;
    // The last row of images ends at 195 + 120 = 315, and the heading follows 15 below at 330. The
    // videos' tiles start 45 under it at 375, so the content ends at 375 + 120 + 15 = 510.
    EXPECT_EQ (c.videosHeading.getY(), 330);
    EXPECT_EQ (c.getHeight(), 510);

    // The list layout: 280 x 70 tiles, one a row below 605 pixels, two at 605.
    press (panel.listBtn);
    // Two list tiles need 15 + 280 + 15 + 280 + 15 = 605 pixels, and the content has 650, so the
    // second stands beside the first at x = 310.
    EXPECT_EQ (c.tiles[0]->getBounds(), R (15, 60, 280, 70));
    EXPECT_EQ (c.tiles[1]->getBounds(), R (310, 60, 280, 70));
    // One pixel less than two columns need: the second tile goes under the first, at y = 60 + 70 +
    // 15 = 145.
    c.setSize (604, c.getHeight());
    EXPECT_EQ (c.tiles[1]->getBounds(), R (15, 145, 280, 70));

    // The size choice outlives the panel, not the process.
    press (panel.largeBtn);
    // The first panel is still alive, yet the new one starts with its size of 160: the choice is
    // shared by the panels of the process. Resetting that state brings back 120, which SetUp
    // relies on to keep tests independent.
    MediaPanel next;
    EXPECT_EQ (next.grid.content.tileSize, 160);
    MediaPanel::resetProcessState();
    MediaPanel fresh;
    EXPECT_EQ (fresh.grid.content.tileSize, 120);
}

TEST_F (Media, TilePainting)
{
    picture ("used.png");
    picture ("free.png");
    picture ("sel.png", juce::Colours::blue);
    // This scan answers at once, so the marks are there when the grid is built. It stands in a
    // static place shared by all panels until TearDown clears it.
    MediaPanel::setUsageScan ([] { return juce::StringArray { "used.png" }; });
    MediaPanel panel;
    buildGrid (panel, false, true, false);
    auto* used = tileNamed (panel, "used.png");
    ASSERT_NE (used, nullptr);
    EXPECT_TRUE (used->inUse);
    auto shot = gui_test::snapshot (*used);
    // Near the bottom of a 120-pixel tile the bar under the picture is painted in the colour for
    // used files. The tile of "free.png" has darkerColour there instead.
    EXPECT_TRUE (gui_test::near (shot.getPixelAt (3, 108), juce::Colour (182, 49, 0), 3)) << gui_test::describe (shot.getPixelAt (3, 108));
    EXPECT_TRUE (gui_test::near (shot.getPixelAt (1, 96), juce::Colours::black));
    EXPECT_TRUE (gui_test::near (gui_test::snapshot (*tileNamed (panel, "free.png")).getPixelAt (3, 116), darkerColour));

    clickTile (panel, "sel.png");
    auto* sel = tileNamed (panel, "sel.png");
    EXPECT_TRUE (sel->selected);
    // From the corner inwards the selected tile shows its yellow frame at (1, 1), black at (3, 3)
    // and then the picture. The picture gets a wider tolerance because it has been scaled through
    // a thumbnail.
    shot = gui_test::snapshot (*sel);
    EXPECT_TRUE (gui_test::near (shot.getPixelAt (1, 1), juce::Colours::yellow));
    EXPECT_TRUE (gui_test::near (shot.getPixelAt (3, 3), juce::Colours::black));
    EXPECT_TRUE (gui_test::near (shot.getPixelAt (60, 50), juce::Colours::blue, 8));

    // Small tiles: a 15-pixel bar and no name; a picker's tile is all picture.
    press (panel.smallBtn);
    // The pointer was taken before the button was pressed, so this relies on a change of size
    // laying out the same tiles again instead of making new ones.
    shot = gui_test::snapshot (*used);
    EXPECT_TRUE (gui_test::near (shot.getPixelAt (40, 72), juce::Colour (182, 49, 0), 3));
    EXPECT_TRUE (gui_test::near (shot.getPixelAt (40, 60), juce::Colours::red, 8));
    // The usage scan still names "used.png", but the picker shows red even at y = 76, lower than
    // the bar seen at y = 72 in the library's small tile.
    MediaPanel picker;
    buildGrid (picker, true, true, false);
    press (picker.smallBtn);
    shot = gui_test::snapshot (*tileNamed (picker, "used.png"));
    EXPECT_TRUE (gui_test::near (shot.getPixelAt (40, 76), juce::Colours::red, 8));
}

TEST_F (Media, Thumbnails)
{
    auto sunset = showFolder().getChildFile ("sunset.jpg");
    {
        // The inner block closes the stream before the library reads the file: a FileOutputStream
        // holds bytes back and writes the last of them when it is destroyed.
        juce::Image big (juce::Image::RGB, 1920, 1080, true);
        big.clear (big.getBounds(), juce::Colours::orange);
        juce::FileOutputStream out (sunset);
        juce::JPEGImageFormat().writeImageToStream (big, out);
    }
    video ("ten.webm", 10);
    video ("two.webm", 2);
    // Same contents as "two.webm", yet the list below leaves it out: the "_png" in its name alone
    // keeps it from getting a tile.
    video ("demo_png.webm", 2);
    MediaPanel panel;
    buildGrid (panel, false, true, true);
    EXPECT_EQ (tileNames (panel.grid.content), (std::vector<juce::String> { "sunset.jpg", "ten.webm", "two.webm" }));
    // The suffix is added to the whole file name, giving "sunset.jpg.thumb", so files that differ
    // only in extension keep separate thumbnails. Videos use ".vthumb" in the same way.
    const auto thumb = juce::File (sunset.getFullPathName() + ".thumb");
    auto stored = juce::ImageFileFormat::loadFrom (thumb);
    // The stored thumbnail is square whatever the picture's shape: 1920 x 1080 becomes 256 x 256
    // as well.
    EXPECT_EQ (stored.getBounds(), R (0, 0, 256, 256));
    EXPECT_TRUE (gui_test::near (stored.getPixelAt (128, 128), juce::Colours::orange, 12));
    // Reads the stored file and not the tile, so it tells what was written to disk. A missing or
    // unreadable file gives a null image, whose pixels match none of the expected colours.
    auto frameOf = [this] (const char* name) {
        return juce::ImageFileFormat::loadFrom (showFolder().getChildFile (juce::String (name) + ".vthumb")).getPixelAt (128, 128);
    };
    // Each frame has its own colour, so the colour tells which one was taken: frame 3 of ten,
    // frame 1 of two. The tolerance of 40 leaves room for the lossy coding of the video.
    EXPECT_TRUE (gui_test::near (frameOf ("ten.webm"), frameColour (3), 40)) << gui_test::describe (frameOf ("ten.webm"));
    EXPECT_TRUE (gui_test::near (frameOf ("two.webm"), frameColour (1), 40)) << gui_test::describe (frameOf ("two.webm"));

    // A thumbnail deleted or cut is built again.
    thumb.deleteFile();
    buildGrid (panel, false, true, true);
    EXPECT_TRUE (thumb.existsAsFile());
    juce::MemoryBlock bytes;
    thumb.loadFileAsData (bytes);
    // A third of the bytes leaves a file that exists but does not decode whole, so finding the
    // file is not enough for the library: it has to notice the damage and write a new one.
    thumb.replaceWithData (bytes.getData(), bytes.getSize() / 3);
    buildGrid (panel, false, true, true);
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (thumb).getWidth(), 256);
    EXPECT_TRUE (tileNamed (panel, "sunset.jpg")->thumbnail.isValid());

    // Stored thumbnails not in memory yet: the tiles come at once, their pictures after.
    clearThumbnailCache();
    // Uses setMode and not buildGrid, which would wait for the thumbnails and hide that the tiles
    // are there before them.
    panel.setMode (false, true, true);
    EXPECT_EQ (panel.grid.content.tiles.size(), 3u);
    waitForTiles (panel.grid.content);
    // Both conditions count: the picture has arrived, and the tile no longer asks for a read.
    for (auto& t : panel.grid.content.tiles)
        EXPECT_TRUE (t->thumbnail.isValid() && ! t->thumbnailToRead) << t->fileName;

    // Names sort upper case first; a folder named like a picture hides no video.
    picture ("Beach.png");
    picture ("apple.png");
    buildGrid (panel, true, true, false);
    // Plain character order puts "B" before "a", so the capital comes first although "apple"
    // precedes "Beach" in a dictionary.
    EXPECT_EQ (tileNames (panel.grid.content), (std::vector<juce::String> { "Beach.png", "apple.png", "sunset.jpg" }));
    // The places are asked for through a function that reads showName each time, so the next build
    // already uses the new folder. Its path holds "png", which must not count against "clip.webm"
    // as it does in a file's own name.
    showName = "png shows";
    showFolder().createDirectory();
    video ("clip.webm");
    buildGrid (panel, true, false, true);
    EXPECT_EQ (tileNames (panel.grid.content), (std::vector<juce::String> { "clip.webm" }));
}

TEST_F (Media, ManyMissingThumbnailsAreBuiltOnAWorker)
{
    for (int i = 0; i < 10; ++i)
        picture ("p" + juce::String (i) + ".png");
    MediaPanel panel;
    // Ten missing thumbnails are still built within the call, so the tiles are complete as soon as
    // setMode returns. buildGrid would wait and so could not show that.
    panel.setMode (true, true, false);
    EXPECT_FALSE (panel.grid.content.isBuilding());
    EXPECT_EQ (panel.grid.content.tiles.size(), 10u);

    // The first ten have their thumbnails by now, so these eleven are what is missing. That is one
    // more than the call above built by itself, and the work goes to a worker.
    for (int i = 10; i < 21; ++i)
        picture ("p" + juce::String (i) + ".png");
    panel.setMode (true, true, false);
    // The tile asked for does not exist yet. A selection made during the build has to be accepted
    // without one.
    panel.startSelection ("p20.png");
    EXPECT_TRUE (panel.grid.content.isBuilding());
    EXPECT_EQ (panel.grid.content.message.getText(), "Creating thumbnails...");
    buildGrid (panel, true, true, false); // a second build replaces the first
    EXPECT_EQ (panel.grid.content.tiles.size(), 21u);
    EXPECT_FALSE (panel.grid.content.message.isVisible());
    // Two pickers of one folder: one job builds, the other waits for it and finds the thumbnails.
    for (int i = 0; i < 21; ++i)
        juce::File (showFolder().getChildFile ("p" + juce::String (i) + ".png.thumb")).deleteFile();
    // Both panels start with no thumbnail stored, so they compete for the same 21 files. Equal
    // names and a full count show that neither lost tiles to the other.
    MediaPanel other;
    panel.setMode (true, true, false);
    other.setMode (true, true, false);
    waitForTiles (panel.grid.content);
    waitForTiles (other.grid.content);
    EXPECT_EQ (tileNames (other.grid.content), tileNames (panel.grid.content));
    EXPECT_EQ (other.grid.content.tiles.size(), 21u);
    // The destroyed panel's worker stops with it.
    for (int i = 0; i < 21; ++i)
        juce::File (showFolder().getChildFile ("p" + juce::String (i) + ".png.thumb")).deleteFile();
    // Destroyed straight after the worker has started on 21 files. Delivering the messages
    // afterwards gives a late one, addressed to the panel that has gone, the chance to do its harm
    // within this test.
    auto gone = std::make_unique<MediaPanel>();
    gone->setMode (true, true, false);
    gone.reset();
    EXPECT_TRUE (deliverPostedMessages());
}

TEST_F (Media, ChoosingInAPicker)
{
    picture ("a.png");
    picture ("b.png");
    int messages = 0;
    MediaPanel panel;
    // Counts through a reference, so the test reads its own variable. The listener is declared
    // after the panel and dies before it, so it has to be removed at the end, or the panel would
    // keep a pointer to a dead object.
    struct Count : juce::ChangeListener
    {
        explicit Count (int& n) : count (n) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } listener (messages);
    panel.addChangeListener (&listener);
    buildGrid (panel, true, true, false);
    panel.startSelection ("");
    clickTile (panel, "b.png");
    EXPECT_EQ (messages, 1);
    // A single click is only a preview: the listener is told of the file, but the choice is not
    // final. The double click below clears previewOnly, which is how an owner knows that it may
    // close the picker.
    EXPECT_TRUE (panel.previewOnly);
    EXPECT_EQ (panel.selectedFile, "b.png");
    clickTile (panel, "a.png", 2);
    EXPECT_FALSE (panel.previewOnly);
    EXPECT_EQ (panel.selectedFile, "a.png");

    // A click on empty space selects nothing.
    auto& content = panel.grid.content;
    content.mouseDown (gui_test::mouseEvent (content, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, { 5, 5 }));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (panel.selectedFile, "");

    // "Use" with nothing chosen is a final answer too. It leaves the name empty, so an owner has
    // to handle an empty selectedFile that was not cancelled.
    panel.startSelection ("");
    press (panel.useBtn);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_FALSE (panel.previewOnly);
    EXPECT_EQ (panel.selectedFile, "");
    press (panel.cancelBtn);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (panel.cancelled);

    // Starting a selection clears the cancelled flag of the last one. Without that an owner that
    // uses the picker again would take the next choice for a cancel.
    panel.startSelection ("b.png");
    EXPECT_FALSE (panel.cancelled);
    EXPECT_TRUE (tileNamed (panel, "b.png")->selected);
    EXPECT_EQ (panel.grid.viewport.getViewPosition(), juce::Point<int> (0, 0)); // all fits: no scrolling
    // A path that leads out of the show's folder is another file, even with the same last name, so
    // the tile of the show's own "b.png" must not be marked.
    panel.startSelection ("../b.png");
    EXPECT_FALSE (tileNamed (panel, "b.png")->selected);

    // Library clicks toggle.
    MediaPanel library;
    buildGrid (library, false, true, true);
    clickTile (library, "a.png");
    EXPECT_TRUE (tileNamed (library, "a.png")->selected);
    clickTile (library, "a.png");
    EXPECT_FALSE (tileNamed (library, "a.png")->selected);
    panel.removeChangeListener (&listener);
}

TEST_F (Media, StartSelectionScrollsToTheTile)
{
    for (int i = 0; i < 30; ++i)
        picture ("p" + juce::String (i) + ".png");
    MediaPanel panel;
    buildGrid (panel, true, true, false);
    panel.startSelection ("p9.png");
    // Names compare by character, so "p9.png" comes after "p29.png" and stands in the last row.
    // Its top cannot reach the top of the view, because the content ends first, so the lesser
    // value, content height minus view height, applies.
    EXPECT_EQ (panel.grid.viewport.getViewPositionY(), std::min (tileNamed (panel, "p9.png")->getY(),
                                                                 panel.grid.content.getHeight() - panel.grid.viewport.getViewHeight()));
    EXPECT_GT (panel.grid.viewport.getViewPositionY(), 0);
}

TEST_F (Media, Import)
{
    const auto source = temp.dir.getChildFile ("from");
    source.createDirectory();
    const auto clip = source.getChildFile ("clip.webm");
    writeBytes (clip, webmFile (encodeVideo (false, 64, 48, 2, 1)));
    MediaPanel panel;
    buildGrid (panel, false, true, true);
    juce::Array<juce::File> chosen;
    // Replaces the file dialog and answers at once. The list is captured by reference, so each
    // step below only has to change chosen before pressing the button.
    panel.chooseFiles = [&chosen] (const juce::File&, std::function<void (juce::Array<juce::File>)> answer) { answer (chosen); };

    chosen = { clip };
    // The first import finds no file of that name and asks nothing, so an answer is queued only
    // for the second and third. An unused answer would stay in the queue and be given to a later
    // question.
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            dialogs.buttons.push_back (2); // "Keep both"
        press (panel.importBtn);
    }
    // "-" comes before "." in character order, so the numbered copies stand ahead of "clip.webm".
    EXPECT_EQ (tileNames (panel.grid.content), (std::vector<juce::String> { "clip-1.webm", "clip-2.webm", "clip.webm" }));
    EXPECT_EQ (settings.getValue ("mediaImportDir"), source.getFullPathName());

    // "Overwrite", "Yes": the new file and a new thumbnail.
    const auto inLibrary = showFolder().getChildFile ("clip.webm");
    const auto oldThumb = juce::File (inLibrary.getFullPathName() + ".vthumb");
    ASSERT_TRUE (oldThumb.existsAsFile());
    // One second instead of two, and blue: the size shows that the file was replaced, and the
    // colour that its thumbnail was not left over from the old clip.
    writeBytes (clip, webmFile (encodeVideo (false, 64, 48, 1, 1, juce::Colours::blue)));
    // Overwriting takes two answers: the button 1 for the file already there, then a yes to the
    // warning about presets.
    dialogs.buttons.push_back (1);
    dialogs.yesNo.push_back (true);
    press (panel.importBtn);
    EXPECT_EQ (inLibrary.getSize(), clip.getSize());
    EXPECT_TRUE (gui_test::near (juce::ImageFileFormat::loadFrom (oldThumb).getPixelAt (128, 128), juce::Colours::blue, 40));

    // Not media: refused with the format text; a picture under another name is taken.
    const auto text = source.getChildFile ("x.png");
    // The names mislead on purpose: text called .png and a picture called .dat. The contents
    // decide, so the first is refused and the second copied under its own name.
    text.replaceWithText ("hello");
    const auto pic = source.getChildFile ("pic.dat");
    gui_test::writePng (juce::Image (juce::Image::ARGB, 8, 8, true), pic);
    chosen = { text, pic };
    press (panel.importBtn);
    ASSERT_EQ (dialogs.messages.size(), 1);
    EXPECT_TRUE (dialogs.messages[0].startsWith ("Could not load 'x.png' | You can import image files"));
    EXPECT_TRUE (showFolder().getChildFile ("pic.dat").existsAsFile());
    EXPECT_FALSE (showFolder().getChildFile ("x.png").exists());

    // A folder that takes no file: the copy text, and nothing lost.
    ::chmod (showFolder().getFullPathName().toRawUTF8(), 0555);
    // The folder has mode 0555 now, so no entry can be made or removed in it. A new file and an
    // overwrite are tried together, since both have to leave the library as it was.
    const auto other = source.getChildFile ("other.png");
    gui_test::writePng (juce::Image (juce::Image::ARGB, 8, 8, true), other);
    chosen = { other, clip };
    dialogs.buttons.push_back (1);
    dialogs.yesNo.push_back (true);
    // The mode is set back right after this press, before an assertion can leave the test, so that
    // the temporary folder can still be emptied.
    press (panel.importBtn);
    ::chmod (showFolder().getFullPathName().toRawUTF8(), 0755);
    // Root writes in spite of the permission bits, so the copies would succeed and there would be
    // nothing to check.
    if (::geteuid() != 0)
    {
        // One message is left from "x.png" above, and each of the two failed copies adds its own.
        ASSERT_EQ (dialogs.messages.size(), 3);
        EXPECT_TRUE (dialogs.messages[1].startsWith ("Could not copy 'other.png'"));
        EXPECT_TRUE (dialogs.messages[2].startsWith ("Could not copy 'clip.webm'"));
        EXPECT_TRUE (oldThumb.existsAsFile());
    }
}

// An import copies the file it checked, through the descriptor the check read: a picture swapped
// for a link to a private file once the check has read it still arrives as the picture, with
// permissions no wider than its own.
TEST_F (Media, AnImportCopiesTheFileItChecked)
{
    const auto source = temp.dir.getChildFile ("from");
    source.createDirectory();
    const auto pic = source.getChildFile ("pic.png");
    gui_test::writePng (juce::Image (juce::Image::ARGB, 8, 8, true), pic);
    MediaPanel panel;
    buildGrid (panel, false, true, true);
    panel.chooseFiles = [&pic] (const juce::File&, std::function<void (juce::Array<juce::File>)> answer) { answer ({ pic }); };
    // Made after the grid and just before the press, so the import is the read after which the
    // source changes. It has to live until the copy has been compared.
    const SourceSwappedAfterItsCheck swap (pic, source.getChildFile ("id_secret"));
    press (panel.importBtn);
    swap.expectCopiedInto (showFolder().getChildFile ("pic.png"));
}

// Bitmap pictures of every layout: imported through "Add new...", tiled with their picture and drawn
// by an image shape pixel for pixel; a damaged one is refused with the text of what can be imported.
TEST_F (Media, BitmapsImportTileAndDraw)
{
    using namespace bmp_test;
    EffectClock clock;
    const auto source = temp.dir.getChildFile ("from");
    source.createDirectory();
    juce::Array<juce::File> chosen;
    // Keeps what went into each file, so that the thumbnail and the drawing are compared with the
    // original pixels and not with another decoding of the same file.
    std::map<juce::String, std::pair<juce::Image, int>> pictures; // file name: picture, tolerance
    for (const auto& c : allLayouts())
    {
        const juce::String name = juce::String (c.name) + ".bmp";
        // A width of 13 makes row padding matter: at 24 bits a row has 39 bytes and is padded to
        // 40. A reader that forgot the padding would shift each following row.
        const auto picture = testPicture (13, 6, coloursFor (c.layout));
        writeBytes (source.getChildFile (name), bmpFile (picture, c.layout));
        chosen.add (source.getChildFile (name));
        pictures[name] = { picture, std::max (2, toleranceFor (c.layout)) };
    }
    // The pixels take 6 rows of 40 bytes, 240 in all, more than the headers. Half the file
    // therefore keeps its headers whole and breaks off within the pixels.
    auto damaged = bmpFile (testPicture (13, 6, 14), Layout::rgb24);
    damaged.resize (damaged.size() / 2);
    writeBytes (source.getChildFile ("damaged.bmp"), damaged);
    chosen.add (source.getChildFile ("damaged.bmp"));

    MediaPanel panel;
    buildGrid (panel, false, true, true);
    panel.chooseFiles = [&chosen] (const juce::File&, std::function<void (juce::Array<juce::File>)> answer) { answer (chosen); };
    press (panel.importBtn);
    waitForTiles (panel.grid.content);
    // Comparing the whole list shows two things at once: the damaged file is refused with this
    // text, and none of the good layouts caused a message.
    EXPECT_EQ (dialogs.messages, juce::StringArray ("Could not load 'damaged.bmp' | You can import image files (png, jpg, gif, or "
                                                    "bmp formats) and WebM video files (encoded with VP8/VP9 codec)"));
    EXPECT_FALSE (showFolder().getChildFile ("damaged.bmp").exists());
    ASSERT_EQ (panel.grid.content.tiles.size(), pictures.size());

    for (const auto& [name, expected] : pictures)
    {
        // Adds the file's name to each failure in this round, which otherwise would not tell which
        // layout was wrong.
        SCOPED_TRACE (name);
        const auto& [picture, tolerance] = expected;
        auto* tile = tileNamed (panel, name);
        ASSERT_NE (tile, nullptr);
        ASSERT_TRUE (tile->thumbnail.isValid());
        FxImage shape;
        shape.loadFxImage (name);
        shape.setPosition ({ 0.0f, 0.0f, 1.0f, 1.0f });
        // 260 x 120 is 13 x 20 by 6 x 20, and the shape fills it all, so each pixel of the picture
        // becomes a square of 20.
        const auto drawnShape = drawn (shape, 260, 120);
        // The middle of each picture pixel (where smoothing moves its colour a few steps at most):
        // in the tile's thumbnail (256 x 256) and in the shape's drawing (twenty times the
        // picture's size).
        for (const juce::Point<int> p : { juce::Point<int> (0, 0), { 6, 1 }, { 12, 2 }, { 0, 5 }, { 7, 4 }, { 12, 5 } })
        {
            const auto want = picture.getPixelAt (p.x, p.y);
            // Adding 0.5 aims at the middle of the pixel. For (6, 1) that is 6.5 * 256 / 13 = 128
            // across and 1.5 * 256 / 6 = 64 down.
            const auto thumb = tile->thumbnail.getPixelAt ((int) ((p.x + 0.5f) * 256 / 13), (int) ((p.y + 0.5f) * 256 / 6));
            EXPECT_TRUE (gui_test::near (thumb, want, tolerance + 8)) << p.toString() << " " << gui_test::describe (thumb);
            // The same pixel (6, 1) has its middle at 6 * 20 + 10 = 130 and 1 * 20 + 10 = 30 in
            // the drawing. Tolerance is wider here than for the thumbnail.
            const auto shown = drawnShape.getPixelAt (p.x * 20 + 10, p.y * 20 + 10);
            EXPECT_TRUE (gui_test::near (shown, want, tolerance + 16)) << p.toString() << " " << gui_test::describe (shown);
        }
    }
}

// A picture wider than the largest held whole (16,500 pixels) imports and tiles, and an image shape
// shows it at the video size: it is read reduced.
TEST_F (Media, PicturesWiderThanTheLargestHeldWholeImport)
{
    EffectClock clock;
    juce::Image wide (juce::Image::RGB, 16500, 4, true);
    // Two halves of 8,250 pixels in different colours show that the reduced picture still covers
    // the whole width. A reader that only cut off the excess could lose part of the blue.
    wide.clear ({ 0, 0, 8250, 4 }, juce::Colours::red);
    wide.clear ({ 8250, 0, 8250, 4 }, juce::Colours::blue);
    const auto source = temp.dir.getChildFile ("wide.png");
    gui_test::writePng (wide, source);

    MediaPanel panel;
    buildGrid (panel, false, true, true);
    panel.chooseFiles = [&source] (const juce::File&, std::function<void (juce::Array<juce::File>)> answer) { answer ({ source }); };
    press (panel.importBtn);
    waitForTiles (panel.grid.content);
    EXPECT_TRUE (dialogs.messages.isEmpty()) << dialogs.messages.joinIntoString ("\n");
    auto* tile = tileNamed (panel, "wide.png");
    ASSERT_NE (tile, nullptr);
    ASSERT_TRUE (tile->thumbnail.isValid());
    // Column 10 of 256 stands for about pixel 640 of 16,500 and column 245 for about 15,800. Both
    // are far from the middle, where scaling mixes the two colours.
    EXPECT_TRUE (gui_test::near (tile->thumbnail.getPixelAt (10, 128), juce::Colours::red, 8));
    EXPECT_TRUE (gui_test::near (tile->thumbnail.getPixelAt (245, 128), juce::Colours::blue, 8));

    FxImage shape;
    shape.loadFxImage ("wide.png");
    // The size held does not follow the source's shape: 16,500 x 4 pixels still give a picture of
    // 800 x 600.
    EXPECT_EQ (shape.picture().getBounds(), juce::Rectangle<int> (800, 600));
    EXPECT_EQ (shape.name, "Image: wide");
}

TEST_F (Media, Delete)
{
    const auto a = picture ("a.png");
    const auto b = picture ("b.png");
    picture ("c.png");
    // Public "Media" folder's b.png is another file than the show's.
    temp.dir.getChildFile ("Media").createDirectory();
    // Three ways in which a preset may name a file: by name, by a path that leaves the show's
    // folder, and by full path. The first and last mean files of this show and block their
    // deletion; the middle one must not block the show's "b.png".
    juce::StringArray used { "a.png", "../b.png", CleanPath (showFolder().getChildFile ("c.png").getFullPathName()) };
    // Captured by reference, so emptying the list further down changes what the next scan answers.
    MediaPanel::setUsageScan ([&used] { return used; });
    MediaPanel panel;
    buildGrid (panel, false, true, false);

    press (panel.deleteBtn);
    EXPECT_EQ (dialogs.messages.joinIntoString ("\n"), "Nothing selected! | Please select a media file to delete.");
    // The second click at the end of each round takes the selection back, since library clicks
    // toggle, so the next round starts with nothing selected.
    for (auto* name : { "a.png", "c.png" })
    {
        dialogs.messages.clear();
        clickTile (panel, name);
        press (panel.deleteBtn);
        EXPECT_TRUE (dialogs.messages.joinIntoString ("").startsWith ("Media file in use")) << name;
        clickTile (panel, name);
    }
    // "No" keeps it; "Yes" removes the file and its thumbnail.
    clickTile (panel, "b.png");
    dialogs.yesNo = { false };
    press (panel.deleteBtn);
    EXPECT_TRUE (b.existsAsFile());
    // No click is needed before the second try: after "No" the file is still selected.
    dialogs.yesNo = { true };
    press (panel.deleteBtn);
    EXPECT_FALSE (b.exists());
    EXPECT_FALSE (juce::File (b.getFullPathName() + ".thumb").exists());
    EXPECT_EQ (tileNames (panel.grid.content), (std::vector<juce::String> { "a.png", "c.png" }));

    if (::geteuid() != 0)
    {
        // With no file in use the deletion gets past the usage check and reaches the file system,
        // which is what has to fail here. The grid is built again so that it learns the new
        // answer.
        used.clear();
        buildGrid (panel, false, true, false);
        ::chmod (showFolder().getFullPathName().toRawUTF8(), 0555);
        dialogs.messages.clear();
        clickTile (panel, "a.png");
        dialogs.yesNo = { true };
        press (panel.deleteBtn);
        ::chmod (showFolder().getFullPathName().toRawUTF8(), 0755);
        // Removing a file needs write permission on its folder, not on the file, so mode 0555 is
        // enough to make it fail. The file and the message both have to show it.
        EXPECT_EQ (dialogs.messages.joinIntoString (""), "Delete failed | 'a.png' is in use and cannot be deleted.");
        EXPECT_TRUE (a.existsAsFile());
    }
}

// The "Media Files" window on a show of 3,000 presets, with the real scan behind its real progress
// window: the progress window comes first, holding the input, and the library window once the scan
// has ended, with its whole answer: Delete then keeps a used file and warns, naming the presets that
// use it, which the scan reaches last.
TEST_F (Media, TheLibraryComesAfterThePresetScanAndKeepsAUsedFile)
{
    picture ("used.png");
    picture ("free.png");
    const auto presets = temp.dir.getChildFile ("Shows").getChildFile (showName);
    // Makes the bank's folder when the name holds one, so "Zulu/Intro" becomes "Zulu/Intro.prt"
    // under the show's presets. The path goes into the XML as it is, so it must hold no character
    // that needs escaping.
    auto writePreset = [&presets] (const juce::String& name, const juce::String& path) {
        const auto f = presets.getChildFile (name + ".prt");
        f.getParentDirectory().createDirectory();
        f.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<HarnwickPreset name="P"><DmxUniverse><SpaceFx><FxImage path=")" + path + R"("/></SpaceFx></DmxUniverse></HarnwickPreset>)");
    };
    // 2,997 presets in banks of a hundred, "Bank 0" to "Bank 29". They name "other-0.png" to
    // "other-6.png", which are not in the library, so they mark no tile.
    for (int i = 0; i < 2997; ++i)
        writePreset ("Bank " + juce::String (i / 100) + "/" + juce::String (i), "other-" + juce::String (i % 7) + ".png");
    // These complete the 3,000. "Zulu" sorts after each "Bank", so an answer taken before the scan
    // had ended would miss "used.png" and let it be deleted.
    for (auto* name : { "Zulu/Intro", "Zulu/Outro", "Zulu/Finale" })
        writePreset (name, "used.png");

    // Real progress windows take the place of the fixture's fake for this test. They are local, so
    // the fake has to be installed again before they go out of scope.
    UserNotificationWindows windows;
    UserNotifications::install (&windows);
    setMediaLibraryCheck ([] (std::function<void (bool)> answer) { answer (true); });
    openMediaLibrary (nullptr);
    auto* front = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (front, nullptr);
    EXPECT_EQ (front->getName(), "Scanning media library");
    EXPECT_EQ (windowOnScreen ("Media Files"), nullptr);

    juce::DialogWindow* window = nullptr;
    // The predicate also stores the window it finds for the steps below. The bound is two minutes,
    // since thousands of files have to be read first.
    ASSERT_TRUE (waitFor ([&] { return (window = windowOnScreen ("Media Files")) != nullptr; }, 120000));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), window);
    auto& panel = dynamic_cast<MediaPanel&> (*window->getContentComponent());
    auto* used = tileNamed (panel, "used.png");
    ASSERT_NE (used, nullptr);
    EXPECT_TRUE (used->inUse);
    EXPECT_FALSE (tileNamed (panel, "free.png")->inUse);
    EXPECT_FALSE (panel.scanStatus.isVisible());

    // This goes through the peer, so it also proves that the progress window has released the
    // input: a modal window left behind would swallow the click.
    clickOnScreen (*used);
    EXPECT_TRUE (used->selected);
    clickOnScreen (panel.deleteBtn);
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (showFolder().getChildFile ("used.png").existsAsFile());
    // The presets were written as Intro, Outro, Finale but are listed in sorted order, so the text
    // does not depend on the order of writing.
    EXPECT_EQ (dialogs.messages, juce::StringArray ("Media file in use | 'used.png' is used in at least one preset, it cannot be "
                                                    "safely deleted.\n\nPresets that use it: Zulu/Finale, Zulu/Intro, Zulu/Outro."));
    EXPECT_TRUE (dialogs.questions.isEmpty());

    // The window goes while the test's settings and dialogs are still installed, since TearDown
    // takes both away.
    delete window;
    UserNotifications::install (&notifications);
}

// Notifications whose progress jobs wait for the test: their work runs when it says, and the end
// is told when it says.
struct HeldJobs : FakeNotifications
{
    // Takes the progress that the held work reports and drops it, so the work can run with no
    // progress window behind it.
    struct Silent : ProgressReport
    {
        void setStatus (const juce::String&) override {}
        void setProgress (double) override {}
    };
    // Reads of imported files run through the base class at once. Other jobs are only noted by
    // title and stored, so their caller sees a job that has started and not ended until the test
    // calls work() and end().
    void runWithProgress (const juce::String& title, std::function<void (ProgressReport&)> work, std::function<void()> done) override
    {
        // Reading an imported file is not held: only the presets' scan waits for the test.
        if (title.startsWith ("Reading '"))
            return FakeNotifications::runWithProgress (title, std::move (work), std::move (done));
        progressTitles.add (title);
        jobs.push_back ({ std::move (work), std::move (done) });
    }
    // Runs the stored work on the calling thread and keeps the jobs, because end() still needs
    // them. Call it once before end(): a second call would run the same work again.
    void work()
    {
        Silent report;
        for (auto& job : jobs)
            job.first (report);
    }
    void end()
    {
        // The list is emptied before the first end is told. An end may start another job, which
        // then goes into the new list and neither disturbs this loop nor ends along with it.
        for (auto& job : std::exchange (jobs, {}))
            job.second();
    }
    // The first of each pair is the work, the second its end.
    std::vector<std::pair<std::function<void (ProgressReport&)>, std::function<void()>>> jobs;
};

// While the presets' scan runs, the bars of the files it has found show, and overwriting a file
// waits for its whole answer: the question names the presets the new file would change.
TEST_F (Media, WhileThePresetScanRunsMarksShowAndOverwriteWaits)
{
    picture ("clip.png", juce::Colours::red);
    const auto preset = temp.dir.getChildFile ("Shows").getChildFile (showName).getChildFile ("Bank/One.prt");
    preset.getParentDirectory().createDirectory();
    preset.replaceWithText (R"(<HarnwickPreset><DmxUniverse><SpaceFx><FxImage path="clip.png"/></SpaceFx></DmxUniverse></HarnwickPreset>)");
    const auto source = temp.dir.getChildFile ("from/clip.png");
    source.getParentDirectory().createDirectory();
    gui_test::writePng (juce::Image (juce::Image::ARGB, 8, 8, true), source);

    HeldJobs scan;
    MediaPanel panel;
    buildGrid (panel, false, true, false);
    EXPECT_TRUE (panel.scanStatus.isVisible());
    panel.chooseFiles = [&source] (const juce::File&, std::function<void (juce::Array<juce::File>)> answer) { answer ({ source }); };
    // Both answers are ready beforehand, but only the button's is used at once. The yes stays in
    // the queue until the scan has ended and the second question comes.
    dialogs.buttons = { 1 }; // "Overwrite"
    dialogs.yesNo = { true };
    press (panel.importBtn);
    EXPECT_EQ (dialogs.questions, juce::StringArray ("'clip.png' is already in the library."));
    EXPECT_EQ (panel.scanStatus.getText(), "Waiting to learn which presets use the file...");

    // The scan has read the presets, its end is still to come: the bar shows, nothing is replaced.
    scan.work();
    EXPECT_TRUE (deliverPostedMessages());
    // The mark comes from the work alone, as end() has not been called. The status line is still
    // there because the answer is not yet whole.
    EXPECT_TRUE (tileNamed (panel, "clip.png")->inUse);
    EXPECT_TRUE (panel.scanStatus.isVisible());
    EXPECT_EQ (dialogs.questions.size(), 1);
    // The library's picture is 64 x 48 and the new one 8 x 8, so their sizes tell whether the file
    // has been replaced.
    EXPECT_NE (showFolder().getChildFile ("clip.png").getSize(), source.getSize());

    // The end of the scan takes up the waiting import by itself: the question is asked, answered
    // with yes and the file copied, with no further click.
    scan.end();
    ASSERT_EQ (dialogs.questionTexts.size(), 1);
    EXPECT_EQ (dialogs.questionTexts[0], "Overwriting the existing media file will change any existing presets which use it. Do you really "
                                         "want to continue?\n\nPresets that use it: Bank/One.");
    EXPECT_EQ (showFolder().getChildFile ("clip.png").getSize(), source.getSize());
    EXPECT_FALSE (panel.scanStatus.isVisible());
    UserNotifications::install (&notifications);
}

// Delete on a used file while the panel's scan runs waits for the whole answer: the panel says it
// waits, a second click replaces the first, and the end of the scan keeps the file and warns once,
// naming the preset.
TEST_F (Media, DeleteDuringThePresetScanWaitsForItsEnd)
{
    const auto used = picture ("used.png");
    const auto preset = temp.dir.getChildFile ("Shows").getChildFile (showName).getChildFile ("Bank/One.prt");
    preset.getParentDirectory().createDirectory();
    preset.replaceWithText (R"(<HarnwickPreset><DmxUniverse><SpaceFx><FxImage path="used.png"/></SpaceFx></DmxUniverse></HarnwickPreset>)");

    HeldJobs scan;
    UserNotifications::install (&scan);
    MediaPanel panel;
    buildGrid (panel, false, true, false);
    EXPECT_EQ (panel.scanStatus.getText(), "Finding the media files your presets use...");
    clickTile (panel, "used.png");
    // With "yes" ready, a deletion question asked too early would really remove the file, and the
    // checks at the end would show it.
    dialogs.yesNo = { true, true };
    press (panel.deleteBtn);
    EXPECT_EQ (panel.scanStatus.getText(), "Waiting to learn which presets use the file...");
    press (panel.deleteBtn); // asked twice, answered once
    EXPECT_TRUE (dialogs.messages.isEmpty());
    EXPECT_TRUE (dialogs.questions.isEmpty());

    // Order matters: the work gathers which presets use the file, and the end then acts on the
    // complete answer for the one deletion that is waiting.
    scan.work();
    scan.end();
    EXPECT_TRUE (used.existsAsFile());
    EXPECT_EQ (dialogs.messages, juce::StringArray ("Media file in use | 'used.png' is used in at least one preset, it cannot be "
                                                    "safely deleted.\n\nPresets that use it: Bank/One."));
    EXPECT_TRUE (dialogs.questions.isEmpty());
    EXPECT_FALSE (panel.scanStatus.isVisible());
    UserNotifications::install (&notifications);
}

// An editor that closes while the presets' scan runs gets no library window once the scan ends.
TEST_F (Media, NoLibraryWindowAfterTheEditorClosedDuringTheScan)
{
    const auto preset = temp.dir.getChildFile ("Shows").getChildFile (showName).getChildFile ("One.prt");
    preset.getParentDirectory().createDirectory();
    preset.replaceWithText ("<HarnwickPreset/>");
    HeldJobs scan;
    UserNotifications::install (&scan);
    setMediaLibraryCheck ([] (std::function<void (bool)> answer) { answer (true); });
    // A bare component is enough as the editor here: what matters is that it is given to
    // openMediaLibrary and then destroyed.
    auto editor = std::make_unique<juce::Component>();
    openMediaLibrary (editor.get());
    EXPECT_EQ (scan.progressTitles, juce::StringArray { "Scanning media library" });
    // Destroyed between the start of the scan and its work. The end is still told, so it has to
    // find out that the editor has gone instead of using a pointer to it.
    editor.reset();
    scan.work();
    scan.end();
    // A window opened from a posted message would appear only now, so the messages are delivered
    // before looking for one.
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_EQ (windowOnScreen ("Media Files"), nullptr);
    UserNotifications::install (&notifications);
}

TEST_F (Media, TipAndLibraryWindow)
{
    // SetUp marks the tip as already shown so that other tests are not asked. Here the mark is
    // removed to let it appear.
    settings.removeValue ("mediaWinTip");
    dialogs.choices = { false };
    {
        // The first panel asks and stores 1 in the settings, so the second, made while the first
        // is still open, asks nothing.
        MediaPanel first;
        MediaPanel second;
    }
    EXPECT_EQ (dialogs.questions, juce::StringArray { "Pellaro Tip" });
    EXPECT_EQ (settings.getIntValue ("mediaWinTip"), 1);

    // A file added while the library is open shows in an open picker once it closes.
    MediaPanel picker;
    buildGrid (picker, true, true, false);
    EXPECT_TRUE (picker.grid.content.tiles.empty());
    {
        MediaPanel library;
        buildGrid (library, false, true, true);
        // Written after the library has built its grid, and the picker is told nothing directly.
        // Only the closing of the library, at the end of this block, can make the picker look
        // again.
        picture ("new.png");
    }
    EXPECT_TRUE (waitFor ([&picker] { return tileNames (picker.grid.content) == std::vector<juce::String> { "new.png" }; }))
        << "the open picker rebuilds once the library closes";
}

// Without a scan of its own the library scans the show's presets; the picker asks the upgrade
// question of a show without a media folder.
TEST_F (Media, PresetScanAndUpgradeQuestion)
{
    picture ("used.png");
    picture ("free.png");
    const auto preset = temp.dir.getChildFile ("Shows/Live/Bank/1.prt");
    preset.getParentDirectory().createDirectory();
    preset.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<HarnwickPreset name="P"><DmxUniverse><SpaceFx><FxImage path="used.png"/></SpaceFx></DmxUniverse></HarnwickPreset>)");
    // No usage scan was set in this test, so the library runs its own over the presets, and its
    // title shows up among the fake's progress jobs.
    MediaPanel library;
    buildGrid (library, false, true, false);
    EXPECT_EQ (notifications.progressTitles, juce::StringArray { "Scanning media library" });
    EXPECT_TRUE (tileNamed (library, "used.png")->inUse);
    EXPECT_FALSE (tileNamed (library, "free.png")->inUse);

    FxImage image;
    // The shape gets its picture before its panel is made. A new shape would open the picker by
    // itself, and the question below should come from the button.
    image.loadFxImage ("used.png");
    // This show has no media folder, and its preset names a picture by full path. Together these
    // lead to the upgrade question instead of the picker.
    showName = "Older";   // its preset names a picture from elsewhere on disk
    const auto elsewhere = temp.dir.getChildFile ("elsewhere.png");
    gui_test::writePng (juce::Image (juce::Image::ARGB, 8, 8, true), elsewhere);
    const auto old = temp.dir.getChildFile ("Shows/Older/Bank/1.prt");
    old.getParentDirectory().createDirectory();
    old.replaceWithText ("<HarnwickPreset><DmxUniverse><SpaceFx><FxImage path=\"" + elsewhere.getFullPathName()
                         + "\"/></SpaceFx></DmxUniverse></HarnwickPreset>");
    auto made = image.createPanel();
    auto& panel = dynamic_cast<FxImagePanel&> (*made);
    press (panel.chooseButton);
    // The fake keeps the question until the test answers it, so the picker can be checked both
    // while the answer is open and after "No".
    ASSERT_EQ (notifications.questions.size(), 1u);
    EXPECT_FALSE (panel.mediaPanel.isVisible());
    notifications.answer (false);
    EXPECT_FALSE (panel.mediaPanel.isVisible());
}

TEST_F (Media, ShowNamesThatNameNoFolder)
{
    picture ("a.png");
    const auto outside = temp.dir.getChildFile ("media").getChildFile ("x");
    outside.createDirectory();
    gui_test::writePng (juce::Image (juce::Image::ARGB, 8, 8, true), outside.getChildFile ("b.png"));
    const auto source = temp.dir.getChildFile ("c.png");
    gui_test::writePng (juce::Image (juce::Image::ARGB, 8, 8, true), source);
    // None of these is the name of one folder directly under the media folder: "../x" and ".."
    // lead upwards, and "a/b" is two levels deep.
    for (auto* name : { "../x", "a/b", ".." })
    {
        showName = name;
        MediaPanel panel;
        buildGrid (panel, false, true, true);
        EXPECT_TRUE (panel.grid.content.tiles.empty()) << name;
        EXPECT_EQ (panel.grid.content.message.getText(), "This show's name cannot name a media folder.");
        dialogs.messages.clear();
        panel.chooseFiles = [&source] (const juce::File&, std::function<void (juce::Array<juce::File>)> answer) { answer ({ source }); };
        press (panel.importBtn);
        EXPECT_EQ (dialogs.messages.size(), 1) << name;
    }
    // Still only "b.png": nothing was imported into the neighbouring folder, and no thumbnail was
    // written there either.
    EXPECT_EQ (outside.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
    EXPECT_FALSE (temp.dir.getChildFile ("media").getChildFile ("c.png").exists());
}

TEST_F (Media, BadFilesGiveNoTileAndNoHang)
{
    const auto f = showFolder();
    f.getChildFile ("damaged.png").replaceWithText ("\x89PNG\r\n\x1a\n garbage");
    f.getChildFile ("damaged.jpg").replaceWithText ("\xff\xd8\xff garbage");
    {
        // A PNG header declaring 100000 x 100000 pixels.
        juce::MemoryOutputStream png;
        const unsigned char head[] = { 0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                       0, 1, 0x86, 0xa0, 0, 1, 0x86, 0xa0, 8, 6, 0, 0, 0, 0, 0, 0, 0 };
        // The file ends with the header. At four bytes a pixel the declared size would need 40 GB,
        // so the picture has to be refused before memory is taken for it.
        f.getChildFile ("huge.png").replaceWithData (head, sizeof (head));
    }
    auto clip = webmFile (encodeVideo (false, 64, 48, 2, 1));
    // Half a clip may still hold frames that can be read, so the check at the end allows a tile
    // for it without demanding one.
    clip.resize (clip.size() / 2);
    writeBytes (f.getChildFile ("cut.webm"), clip);
    ::mkfifo (f.getChildFile ("pipe.png").getFullPathName().toRawUTF8(), 0600);
    ::mkfifo (f.getChildFile ("pipe.webm").getFullPathName().toRawUTF8(), 0600);
    // Not valid UTF-8: the byte 0xe9 opens a sequence of three bytes, but a plain "." follows.
    // Linux allows such names, so a media folder may hold one.
    const char latin1[] = { 'c', 'a', 'f', (char) 0xe9, '.', 'p', 'n', 'g', 0 };
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        const auto path = f.getFullPathName().toStdString() + "/" + latin1;
        // Opened by its raw bytes, because a juce::String would encode the name anew and create a
        // different file.
        if (auto* out = std::fopen (path.c_str(), "wb"))
        {
            std::fwrite (png.getData(), 1, png.getDataSize(), out);
            std::fclose (out);
        }
    }
    MediaPanel panel;
    // Nothing writes to the two pipes, so an ordinary open for reading would block for good. That
    // this wait ends shows they do not hold up the build.
    buildGrid (panel, false, true, true);
    for (auto& t : panel.grid.content.tiles)
        EXPECT_TRUE (t->fileName == "cut.webm" || t->fileName.startsWith ("caf")) << t->fileName;
}

//==============================================================================
// The image and video panels pick through the library.
TEST_F (Media, ImagePanelPicksThroughTheLibrary)
{
    picture ("a.png", juce::Colours::red);
    picture ("b.png", juce::Colours::blue);
    FxImage image;
    auto made = image.createPanel();
    // The cast to a reference throws if the shape made another kind of panel, so the test ends
    // here rather than go on with a wrong type.
    auto& panel = dynamic_cast<FxImagePanel&> (*made);
    panel.setBounds (0, 0, 1020, 300);
    auto& picker = panel.mediaPanel;
    // A new shape opens the picker at once, nothing selected.
    EXPECT_TRUE (picker.isVisible());
    EXPECT_EQ (picker.grid.content.tiles.size(), 2u);
    for (auto& t : picker.grid.content.tiles)
        EXPECT_FALSE (t->selected);

    clickTile (picker, "b.png");
    ASSERT_TRUE (deliverPostedMessages());
    // A preview already loads the file into the shape, so the user sees it in the picture, while
    // the picker stays open for another choice.
    EXPECT_EQ (image.tree.getProperty ("path").toString(), "b.png");
    EXPECT_EQ (image.name, "Image: b");
    EXPECT_TRUE (picker.isVisible());
    clickTile (picker, "a.png", 2);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (image.tree.getProperty ("path").toString(), "a.png");
    EXPECT_FALSE (picker.isVisible());

    // Opened on a.png: previews, then "Cancel", give a.png back.
    press (panel.chooseButton);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (picker.isVisible());
    EXPECT_TRUE (tileNamed (picker, "a.png")->selected);
    // The preview overwrites the shape's path, so the panel has to remember what was there when
    // the picker opened. That is what "Cancel" puts back.
    clickTile (picker, "b.png");
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (image.tree.getProperty ("path").toString(), "b.png");
    press (picker.cancelBtn);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (image.tree.getProperty ("path").toString(), "a.png");
    EXPECT_FALSE (picker.isVisible());

    // "No" to moving an older show's media opens nothing; an answer after the panel went is dropped.
    std::function<void (bool)> pending;
    // Keeps the answer instead of giving it, as a question still open on the screen would. The
    // test then chooses the moment.
    setMediaLibraryCheck ([&pending] (std::function<void (bool)> answer) { pending = std::move (answer); });
    press (panel.chooseButton);
    pending (false);
    EXPECT_FALSE (picker.isVisible());
    press (panel.chooseButton);
    // The panel is destroyed while the question is still open. The answer that follows must not
    // touch it, and neither may this test: panel and picker refer to what has gone.
    made.reset();
    pending (true);
}

TEST_F (Media, VideoPanelPicksThroughTheLibrary)
{
    video ("clip.webm");
    picture ("a.png");
    FxVPX shape;
    {
        // Cancel on a new shape loads nothing.
        auto made = shape.createPanel();
        auto& panel = dynamic_cast<FxVPXPanel&> (*made);
        EXPECT_TRUE (panel.mediaPanel.isVisible());
        // The folder also holds "a.png", which a picker for videos must not offer.
        EXPECT_EQ (tileNames (panel.mediaPanel.grid.content), std::vector<juce::String> { "clip.webm" });
        press (panel.mediaPanel.cancelBtn);
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_FALSE (panel.mediaPanel.isVisible());
        // The property must be absent, not merely empty: cancelling leaves the shape as it was
        // when new.
        EXPECT_FALSE (shape.tree.hasProperty ("path"));
    }
    // The shape still has no video after the cancel, so its second panel opens the picker again
    // without a press of the button.
    auto made = shape.createPanel();
    auto& panel = dynamic_cast<FxVPXPanel&> (*made);
    clickTile (panel.mediaPanel, "clip.webm", 2);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (shape.tree.getProperty ("path").toString(), "clip.webm");
    EXPECT_EQ (shape.name, "Video: clip");
    EXPECT_FALSE (panel.mediaPanel.isVisible());
    // With a video the panel opens without the picker.
    auto again = shape.createPanel();
    EXPECT_FALSE (dynamic_cast<FxVPXPanel&> (*again).mediaPanel.isVisible());
}
} // namespace

namespace
{
// The render thread draws the shapes while the panels edit them: the panels take no lock, the
// shapes keep what drawing reads safe (run under the thread sanitizer too).
TEST_F (Media, RenderingWhilePanelsEdit)
{
    picture ("a.png", juce::Colours::red);
    picture ("b.png", juce::Colours::blue);
    // A fixed list gives the font list its two rows on any machine, and the loop below switches
    // between them.
    setFxFontFamilySource ([] { return juce::StringArray { "DejaVu Sans", "Liberation Sans" }; });
    FxCircle circle;
    FxText text;
    FxImage image;
    image.loadFxImage ("a.png");
    auto c = circle.createPanel();
    auto t = text.createPanel();
    auto i = image.createPanel();
    // The panels need a size before the loop clicks at a point within a slider.
    for (auto* p : { c.get(), t.get(), i.get() })
        p->setBounds (0, 0, 1020, 300);

    // Written by this thread and read by the renderer, so it is atomic: a plain bool would itself
    // be a data race.
    std::atomic<bool> stop { false };
    std::thread renderer ([&] {
        juce::Image target (juce::Image::ARGB, 320, 240, true);
        while (! stop)
        {
            juce::Graphics g (target);
            // Held for one pass over the three shapes and released before the next, as a renderer
            // would do for each frame. The loop below edits without taking it.
            const juce::ScopedLock sl (loadingCritSect);
            for (FxShape* s : { (FxShape*) &circle, (FxShape*) &text, (FxShape*) &image })
            {
                const float levels[4] { 0.5f, 0.5f, 0.5f, 0.5f };
                tickShape (*s, levels, 50.0f);
                s->renderShape (g, true, 320.0f, 240.0f, 20);
            }
        }
    });
    auto& cp = dynamic_cast<FxCirclePanel&> (*c);
    auto& tp = dynamic_cast<FxTextPanel&> (*t);
    auto& ip = dynamic_cast<FxImagePanel&> (*i);
    // Each round changes sizes, colour, text, font and picture, so the renderer meets values and
    // pictures in the middle of being replaced.
    for (int k = 0; k < 20; ++k)
    {
        cp.sizeSlider->setValue (0.1 * (k % 10), juce::sendNotificationSync);
        cp.generalPanel->colourPanel->colourA->hue->setValue (0.05 * k, juce::sendNotificationSync);
        gui_test::Mouse (*cp.sizeSlider).click (20, 10);
        cp.saPanel->oscillate->setValue (k % 5, juce::sendNotificationSync);
        tp.textEditor.setText ("text " + juce::String (k), true);
        tp.fontList.selectRow (k % 2);
        ip.widthSlider->setValue (0.5 + 0.1 * (k % 10), juce::sendNotificationSync);
        press (ip.chooseButton);
        // The shape starts with "a.png" and the first round picks "b.png". After that the two
        // alternate, so each round really loads another picture.
        clickTile (ip.mediaPanel, k % 2 == 0 ? "b.png" : "a.png");
        pump (10);
    }
    // Set before the join, which would otherwise wait for ever. The join in turn has to come
    // before the shapes go out of scope, as the renderer draws them until its last pass.
    stop = true;
    renderer.join();
    setFxFontFamilySource ({});
    EXPECT_TRUE (image.tree.getProperty ("path").toString() == "a.png" || image.tree.getProperty ("path").toString() == "b.png");
}
} // namespace
