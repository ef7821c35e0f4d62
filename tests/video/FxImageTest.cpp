#include "support/Eventually.h"
#include "support/HostileMedia.h"
#include "tests/video/EffectFixtures.h"
#include "tests/video/EffectsRig.h"
#include "tests/video/MediaFixtures.h"
#include "video/FxImage.h"
#include "video/FxSceneFormat.h"
#include "video/FxVPX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace
{
std::unique_ptr<FxImage> imageShapeFor (const juce::String& path)
{
    juce::XmlElement e ("FxImage");
    e.setAttribute ("path", path);
    auto s = createShapeFromXml (e);
    return std::unique_ptr<FxImage> (dynamic_cast<FxImage*> (s.release()));
}

juce::Colour pictureColour (const FxImage& s)
{
    return s.picture().getPixelAt (2, 2);
}

// A picture of two halves, left and right.
juce::Image halves (int w, int h, juce::Colour left, juce::Colour right)
{
    juce::Image image (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
    image.clear ({ 0, 0, w / 2, h }, left);
    image.clear ({ w / 2, 0, w - w / 2, h }, right);
    return image;
}

void loadSceneShowing (EffectsRig& rig, const char* file)
{
    const auto text = juce::String ("<SpaceFx fxEnabled=\"1\"><FxImage path=\"") + file + "\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/></SpaceFx>";
    rig.load (text.toRawUTF8(), 0.0f);
}

// The image shape of the engine's scene (the preset last applied).
FxImage* sceneImage (SpaceFx& engine)
{
    for (auto& s : engine.scene->shapes)
        if (auto* image = dynamic_cast<FxImage*> (s.get()))
            return image;
    return nullptr;
}
} // namespace

TEST (FxImage, FindsItsPictureWherePathsPoint)
{
    EffectClock clock;
    MediaPlaces places;
    MediaPlaces::writePng (places.publicMedia.getChildFile ("logo.png"), MediaPlaces::solid (8, 8, juce::Colours::red));
    MediaPlaces::writePng (places.show.getChildFile ("logo.png"), MediaPlaces::solid (8, 8, juce::Colours::green));
    MediaPlaces::writePng (places.show.getChildFile ("only.png"), MediaPlaces::solid (8, 8, juce::Colours::blue));
    MediaPlaces::writePng (places.media.getChildFile ("logo.png"), MediaPlaces::solid (8, 8, juce::Colours::yellow));
    MediaPlaces::writePng (places.media.getChildFile ("shared.png"), MediaPlaces::solid (8, 8, juce::Colours::cyan));
    MediaPlaces::writePng (places.temp.dir.getChildFile ("outside.png"), MediaPlaces::solid (8, 8, juce::Colours::white));
    places.show.getChildFile ("folder.png").createDirectory();
    const auto absolute = places.media.getChildFile ("shared.png").getFullPathName();

    struct Case
    {
        juce::String path;
        juce::Colour colour; // transparent: nothing loaded
        juce::String storedPath, name;
    };
    const Case cases[] = {
        { "../logo.png", juce::Colours::red, places.publicFolder.getFullPathName() + "/Media/logo.png", "Image: logo" },
        { "only.png", juce::Colours::blue, "only.png", "Image: only" },
        { "logo.png", juce::Colours::green, "logo.png", "Image: logo" },   // the show's folder first
        { "shared.png", juce::Colours::cyan, "shared.png", "Image: shared" }, // then the media folder
        { absolute, juce::Colours::cyan, absolute, "Image: shared" },
        { "..\\logo.png", juce::Colours::red, places.publicFolder.getFullPathName() + "/Media/logo.png", "Image: logo" },
        { "folder.png", {}, "folder.png", "Image" },
        { "missing.png", {}, "missing.png", "Image" },
        { "x/../../outside.png", {}, "x/../../outside.png", "Image" },
    };
    for (const auto& c : cases)
    {
        auto s = imageShapeFor (c.path);
        ASSERT_NE (s, nullptr);
        if (c.colour.isTransparent())
        {
            // Nothing found: nothing is drawn (never the placeholder on stage), and the path is
            // saved as it was read.
            EXPECT_TRUE (s->getLoadedPath().isEmpty()) << c.path;
            EXPECT_FALSE (s->picture().isValid()) << c.path;
        }
        else
            EXPECT_EQ (pictureColour (*s), c.colour) << c.path;
        EXPECT_EQ (s->toXml()->getStringAttribute ("path"), c.storedPath) << c.path;
        EXPECT_EQ (s->name, c.name) << c.path;
    }

    // A path that names nothing now leaves the shown picture as it is.
    auto s = imageShapeFor ("only.png");
    s->loadFxImage ("gone.png");
    EXPECT_EQ (pictureColour (*s), juce::Colours::blue);
    EXPECT_EQ (s->toXml()->getStringAttribute ("path"), "only.png");
    // A copy finds its picture again.
    EXPECT_EQ (pictureColour (dynamic_cast<FxImage&> (*s->clone())), juce::Colours::blue);
}

TEST (FxImage, PicturesHeldAtTheVideoSizeAndDamagedOnesRefused)
{
    EffectClock clock;
    MediaPlaces places;
    MediaPlaces::writePng (places.media.getChildFile ("wide.png"), MediaPlaces::solid (1920, 1080, juce::Colours::red));
    EXPECT_EQ (imageShapeFor ("wide.png")->picture().getBounds(), juce::Rectangle<int> (800, 600));

    // Cut short, garbage after a valid start, or a header declaring a side its data cannot hold.
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (MediaPlaces::solid (64, 64, juce::Colours::red), png);
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (MediaPlaces::solid (64, 64, juce::Colours::red), jpeg);
    auto bytes = [] (const juce::MemoryOutputStream& m, size_t n) {
        return std::vector<uint8_t> ((const uint8_t*) m.getData(), (const uint8_t*) m.getData() + std::min (n, m.getDataSize()));
    };
    auto huge = bytes (png, png.getDataSize());
    huge[16] = 0, huge[17] = 0, huge[18] = 0x50, huge[19] = 0; // width 20480
    auto garbage = bytes (jpeg, 40);
    garbage.resize (400, 0x5a);
    const std::vector<std::vector<uint8_t>> damaged { bytes (png, 40), garbage, huge, bytes (jpeg, 2) };
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        writeBytes (places.media.getChildFile ("bad.png"), damaged[i]);
        auto s = imageShapeFor ("bad.png");
        EXPECT_FALSE (s->picture().isValid()) << i;
        EXPECT_TRUE (inkBounds (drawn (*s, 64, 48)).isEmpty()) << i;
    }
}

// Pictures past the largest held whole (16,500 pixels wide, or a photo in a JPEG) are read reduced
// and held at the video size; one past the largest read says why in the status text, naming the
// preset and the file.
TEST (FxImage, LargePicturesShowAtTheVideoSizeAndTooLargeOnesSayWhy)
{
    EffectClock clock;
    MediaPlaces places;
    MediaPlaces::writePng (places.media.getChildFile ("wide.png"), halves (16500, 4, juce::Colours::red, juce::Colours::blue));
    const auto photo = hostile_media::fileOf (hostile_media::Format::jpeg, halves (2400, 1800, juce::Colours::green, juce::Colours::white));
    writeBytes (places.media.getChildFile ("photo.jpg"), photo);
    for (const auto* name : { "wide.png", "photo.jpg" })
    {
        SCOPED_TRACE (name);
        const auto s = imageShapeFor (name);
        const auto picture = s->picture();
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (800, 600));
        const auto left = picture.getPixelAt (100, 300), right = picture.getPixelAt (700, 300);
        EXPECT_NE (left, right);
        EXPECT_EQ (left.getAlpha(), 255);
        EXPECT_EQ (s->name, "Image: " + juce::File (name).getFileNameWithoutExtension());
    }

    const auto huge = hostile_media::tinyGif (65535, 65535);
    writeBytes (places.media.getChildFile ("huge.gif"), huge);
    EffectsRig rig;
    CmPreset preset ("Opening");
    rig.clock.root.currentPreset = &preset;
    loadSceneShowing (rig, "huge.gif");
    rig.clock.root.currentPreset = nullptr;
    const auto status = rig.clock.root.errorParam->text;
    EXPECT_TRUE (status.contains ("Opening")) << status;
    EXPECT_TRUE (status.contains (places.media.getChildFile ("huge.gif").getFullPathName())) << status;
    EXPECT_TRUE (status.contains ("65535 x 65535 pixels")) << status;
    ASSERT_NE (sceneImage (rig.engine), nullptr);
    EXPECT_FALSE (sceneImage (rig.engine)->picture().isValid());

    // Pictures and videos that are not there are named together, with the folders they were looked
    // for in, on the status line; such a shape draws nothing (no placeholder).
    const auto folders = places.show.getFullPathName() + "/ (nor in " + places.media.getFullPathName() + "/).";
    struct Case
    {
        const char* shapes;
        juce::String status;
    };
    const Case cases[] = {
        { R"(<FxImage path="gone.png"/>)", "Flash:Preset 'Opening': the picture gone.png is not in " + folders },
        { R"(<FxVPX path="gone.webm"/><FxVPX path="gone.webm"/>)", "Flash:Preset 'Opening': the video gone.webm is not in " + folders },
        { R"(<FxImage path="a.png"/><FxImage path="b.png"/><FxImage path="c.png"/>)",
          "Flash:Preset 'Opening': the pictures a.png, b.png and c.png are not in " + folders },
        { R"(<FxImage path="a.png"/><FxVPX path="b.webm"/>)", "Flash:Preset 'Opening': the media files a.png and b.webm are not in " + folders },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shapes);
        rig.clock.root.currentPreset = &preset;
        rig.clock.root.errorParam->setValueX ({}, false);
        rig.load ((juce::String ("<SpaceFx>") + c.shapes + "</SpaceFx>").toRawUTF8(), 0.0f);
        rig.clock.root.currentPreset = nullptr;
        EXPECT_EQ (rig.clock.root.errorParam->text, c.status);
        for (auto& shape : rig.engine.scene->shapes)
        {
            if (auto* image = dynamic_cast<FxImage*> (shape.get()))
                EXPECT_FALSE (image->picture().isValid());
            if (auto* video = dynamic_cast<FxVPX*> (shape.get()))
                EXPECT_FALSE (video->frame().isValid());
        }
    }
}

// A preset switch never waits for a picture: with every decode held at its start, switching between
// two presets that each show a large photo, and back (which deletes the first scene while its decode
// is held), returns; the pictures come in once the decodes go on.
TEST (FxImageDecoding, PresetSwitchesReturnWhileTheirPicturesAreDecoded)
{
    EffectClock clock;
    MediaPlaces places;
    setPictureDecodeRunner ({}); // the workers, not the places' own decoding at once
    MediaPlaces::writePng (places.media.getChildFile ("a.png"), halves (16500, 8, juce::Colours::red, juce::Colours::red));
    MediaPlaces::writePng (places.media.getChildFile ("b.png"), halves (16500, 8, juce::Colours::blue, juce::Colours::blue));

    // Every decode waits at its start until the gate opens (at the latest when the test ends).
    struct Gate
    {
        void release()
        {
            if (! std::exchange (released, true))
                open.set_value();
        }
        std::promise<void> open;
        std::shared_future<void> opened = open.get_future().share();
        std::atomic<int> held { 0 };
        bool released = false;
    };
    auto gate = std::make_shared<Gate>();
    setPictureReadObserver ([gate] {
        ++gate->held;
        gate->opened.wait();
    });
    struct Ending
    {
        ~Ending()
        {
            gate->release();
            setPictureReadObserver ({});
        }
        std::shared_ptr<Gate> gate;
    } ending { gate };
    {
        EffectsRig rig;
        loadSceneShowing (rig, "a.png");
        ASSERT_TRUE (test_wait::eventually ([&gate] { return gate->held.load() >= 1; }));
        loadSceneShowing (rig, "b.png");
        loadSceneShowing (rig, "a.png");
        // Every switch returned while a decode was held: nothing of either picture is shown yet.
        EXPECT_FALSE (gate->released);
        auto* shown = sceneImage (rig.engine);
        ASSERT_NE (shown, nullptr);
        EXPECT_FALSE (shown->picture().isValid());

        gate->release();
        EXPECT_TRUE (test_wait::eventually ([shown] { return shown->picture().isValid(); }));
        EXPECT_EQ (shown->picture().getBounds(), juce::Rectangle<int> (800, 600));
        EXPECT_EQ (shown->picture().getPixelAt (400, 300), juce::Colours::red);
    }
}

// A picture decoded lately from a file unchanged since is shown at once by a new shape (a preset
// shown again); once the file changes, it is decoded again.
TEST (FxImageDecoding, APictureShownAgainComesAtOnceUntilItsFileChanges)
{
    EffectClock clock;
    MediaPlaces places;
    setPictureDecodeRunner ({});
    auto reads = std::make_shared<std::atomic<int>> (0);
    setPictureReadObserver ([reads] { ++*reads; });
    const auto file = places.media.getChildFile ("again.png");
    MediaPlaces::writePng (file, MediaPlaces::solid (64, 48, juce::Colours::red));

    const auto first = imageShapeFor ("again.png");
    EXPECT_TRUE (test_wait::eventually ([&first] { return first->picture().isValid(); }));
    const auto second = imageShapeFor ("again.png");
    EXPECT_EQ (pictureColour (*second), juce::Colours::red);
    EXPECT_EQ (reads->load(), 1);

    MediaPlaces::writePng (file, MediaPlaces::solid (64, 48, juce::Colours::blue));
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1));
    const auto third = imageShapeFor ("again.png");
    EXPECT_TRUE (test_wait::eventually ([&third] { return third->picture().isValid(); }));
    EXPECT_EQ (pictureColour (*third), juce::Colours::blue);
    EXPECT_EQ (reads->load(), 2);
    setPictureReadObserver ({});
}

TEST (FxImage, StretchedAndCentredInItsArea)
{
    EffectClock clock;
    MediaPlaces places;
    MediaPlaces::writePng (places.media.getChildFile ("pic.png"), MediaPlaces::solid (100, 50, juce::Colours::red));
    auto s = imageShapeFor ("pic.png");
    s->setPosition ({ 0.0f, 0.0f, 1.0f, 1.0f });
    EXPECT_EQ (inkBounds (drawn (*s, 320, 240), 128), juce::Rectangle<int> (0, 0, 320, 240));
    s->width->setValue (0.5f);
    s->height->setValue (0.5f);
    const auto quarter = inkBounds (drawn (*s, 320, 240), 128);
    EXPECT_NEAR (quarter.getX(), 80, 1);
    EXPECT_NEAR (quarter.getY(), 60, 1);
    EXPECT_NEAR (quarter.getRight(), 240, 1);
    EXPECT_NEAR (quarter.getBottom(), 180, 1);
    s->video->setValue (0.9f);
    EXPECT_TRUE (inkBounds (drawn (*s, 320, 240, true)).isEmpty());
    EXPECT_FALSE (inkBounds (drawn (*s, 320, 240, false)).isEmpty());
    s->opacity->setValue (0.5f);
    EXPECT_NEAR (drawn (*s, 320, 240).getPixelAt (160, 120).getAlpha(), 128, 2);

    // A new shape shows its placeholder.
    FxImage fresh;
    EXPECT_EQ (fresh.picture().getBounds(), juce::Rectangle<int> (600, 400));
    EXPECT_EQ (fresh.picture().getPixelAt (5, 5), juce::Colours::firebrick);
}

TEST (EffectSceneFormat, CleanPathFoldsSeparators)
{
    EXPECT_EQ (CleanPath ("a\\b\\\\c//d///e"), "a/b/c/d//e");
    EXPECT_EQ (CleanPath (""), "");
    EXPECT_EQ (CleanPath ("C:\\media\\a.png"), "C:/media/a.png");
    EXPECT_EQ (CleanPath ("/a//b///c"), "/a/b//c");
}
