#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

// A picture of the embedded resources, cut into the frames of a film strip: one wide picture of N
// equally wide frames side by side, N written in the file name as the three digits before a
// four-character extension (knob-075.png holds 75 frames). Frames are cut once per process and
// shared by every image of that file name; a name that failed to load is tried again next time.
class PluginImage
{
public:
    explicit PluginImage (const juce::String& file);
    virtual ~PluginImage() = default;

    // "folder\knob-075.png" -> "knob075_png": the text after the last "\" and "/", without "-",
    // with "." made "_".
    static juce::String resourceName (const juce::String& file);
    // The number read from the text 7 characters before the end (-075.png gives 75); 1 when
    // nothing can be read or the name is shorter.
    static int frameCountOf (const juce::String& file);

    const std::vector<juce::Image>* frames;
    juce::String text { "No text available" };
    double frameHeight = 0.0;
    double frameWidth = 0.0;
    bool loaded = false;
    juce::String file;
};

// What views create for their film strip.
class PluginImages : public PluginImage
{
public:
    using PluginImage::PluginImage;
};

// The frames of every picture loaded so far, by file name. Entries are never removed; the store
// lives until JUCE's shutdown. Message thread, but for the creation of the instance.
class ImageStore : public juce::DeletedAtShutdown
{
public:
    ImageStore() = default;
    ~ImageStore() override;

    // Fills the image's frame fields from the store, cutting and storing the file's frames on its
    // first successful load.
    void addImage (const juce::String& file, PluginImage* image);

    JUCE_DECLARE_SINGLETON (ImageStore, false)

private:
    std::map<juce::String, std::vector<juce::Image>> framesByFile;
};
