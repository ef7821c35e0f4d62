#pragma once

#include "video/FxMedia.h"
#include "video/FxShape.h"

#include <functional>
#include <memory>
#include <mutex>

// Guards the pictures of image shapes: loading swaps a picture under it, drawing holds it.
extern juce::CriticalSection imageCritSect;

// One still picture of the media library, stretched to "width" x "height" of the shape's area and
// centred in it. Its "path" is a bare name of the media folders, an absolute path, or "../"
// below the public folder's "Media" folder. A new shape shows the "SELECT AN IMAGE!" placeholder
// until a picture is chosen; a shape of a scene whose picture is not there draws nothing.
//
// The picture is decoded by a worker, reduced to the video size as it is decoded: building a shape
// (a preset switch) never waits for it. A shape built from a scene element draws nothing until its
// picture is in; the picture then takes its place at once, and "path" and the name follow on the
// message thread.
class FxImage : public FxShape
{
public:
    static constexpr const char* tag = "FxImage";

    // Who is told, and for which preset, when the picture or video of a shape built from a scene is
    // not there or cannot be read: set while a preset's scene is built (ScopedOrigin), taken by each
    // shape built then. report is called on the message thread, only while the shape lives.
    struct Origin
    {
        juce::String preset;
        std::function<void (const juce::String&)> report;
    };
    // Shapes built on this thread while it lives take its origin. The media files they did not
    // find are told in one text when it ends, naming the media folders they were looked for in.
    class ScopedOrigin
    {
    public:
        explicit ScopedOrigin (Origin o);
        ~ScopedOrigin();
        ScopedOrigin (const ScopedOrigin&) = delete;
        ScopedOrigin& operator= (const ScopedOrigin&) = delete;

        // The origin of the shapes built now on this thread (none: an empty one).
        static Origin current();
        // A shape built now did not find the media file its "path" names (nothing when no origin
        // is set).
        static void mediaMissing (const juce::String& path, bool video);

    private:
        Origin origin;
        juce::StringArray missingPictures, missingVideos;
        ScopedOrigin* outer;
    };

    FxImage();
    explicit FxImage (const juce::XmlElement& e);
    // Cancels a decode still running; its result is dropped.
    ~FxImage() override;

    void initialise();
    std::unique_ptr<FxShape> clone() const override;
    void drawShape (juce::Graphics& g, bool videoTarget) override;

    // Finds the file the path names and shows its picture once decoded; a path that names no file
    // changes nothing, a file that is no picture leaves no picture.
    void loadFxImage (const juce::String& path);

    // The picture drawn (null: nothing drawn) and the file it came from (empty until one loaded).
    juce::Image picture() const;
    juce::String getLoadedPath() const;
    // Whether a picture is being decoded for the shape.
    bool isLoading() const;

    FxProperty* width = nullptr;
    FxProperty* height = nullptr;

private:
    struct Load;
    // What drawing and the decoding worker share (under imageCritSect): it outlives the shape
    // while a decode runs.
    struct Held
    {
        juce::Image image;
        juce::String loadedPath;
        std::shared_ptr<Load> pending; // the latest decode asked for
    };

    // A picture decoded lately from the same file, unchanged, is taken at once; any other is decoded
    // by the workers.
    void startLoad (const FxMediaFile& found);
    static void takePicture (Held& slot, Load& load, PictureRead read);
    void finishLoad (const Load& load);

    // Whether the shape still lives, for the message thread's part of a decode (its destructor may
    // run on another thread).
    struct Life
    {
        std::mutex lock;
        bool alive = true;
    };

    std::shared_ptr<Held> held = std::make_shared<Held>();
    std::shared_ptr<Life> life = std::make_shared<Life>();
    Origin origin;
};

// Runs the decodes of image shapes' pictures: by default on two workers of their own. A test may
// run them itself (at once on the calling thread, or held); none: the workers.
void setPictureDecodeRunner (std::function<void (std::function<void()>)> runner);

// The 600 x 400 picture a shape shows until it has one: the colour, with the text in black, centred.
juce::Image placeholderPicture (juce::Colour colour, const juce::String& text);

// What the user is told of the media files a preset's shapes did not find: the files and the media
// folders they were looked for in (the show's, then the media folder itself), named from the
// public folder when they lie in it ("Media Library/My Show/"). No preset name: no "Preset '...':".
juce::String missingMediaText (const juce::String& preset, const juce::StringArray& pictures, const juce::StringArray& videos);

// Draws a picture stretched to wf x hf of the area and centred in it, at opacity a.
void drawStretched (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area, float wf, float hf, float a);
