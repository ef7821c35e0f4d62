/*
 * Loads film strips from the embedded resources and hands out their frames. A PluginImage
 * registers itself with ImageStore on construction; the store looks the name up, decodes and cuts
 * the picture if it is new, and points the image at the shared list. An image whose load fails
 * keeps pointing at the empty noFrames, so frames can be read without a null check.
 */
#include "gui/PluginImage.h"

#include "gui/GuiResources.h"
#include "gui/ImageDecoding.h"

#include <cstdio>

namespace
{
const std::vector<juce::Image> noFrames;

// The frames of a picture. A count below 1, or one that leaves frames narrower than a pixel, gives
// the whole picture as one frame.
std::vector<juce::Image> cutFrames (const juce::Image& source, int count)
{
    const int height = source.getHeight();
    // The test for a count below 1 comes first and keeps the division from seeing zero. A width of
    // 750 with 75 frames gives 10 pixels each; a width of 50 would give 0, so it stays whole.
    if (count < 1 || source.getWidth() / count < 1)
        count = 1;
    const int width = source.getWidth() / count;

    std::vector<juce::Image> frames;
    frames.reserve ((size_t) count);
    for (int j = 0; j < count; ++j)
    {
        juce::Image frame (juce::Image::ARGB, width, height, true);
        juce::Graphics g (frame);
        g.drawImage (source, 0, 0, width, height, j * width, 0, width, height);
        frames.push_back (frame);
    }
    return frames;
}
} // namespace

PluginImage::PluginImage (const juce::String& fileName) : frames (&noFrames), file (fileName)
{
    ImageStore::getInstance()->addImage (fileName, this);
}

juce::String PluginImage::resourceName (const juce::String& fileName)
{
    return fileName.fromLastOccurrenceOf ("\\", false, false)
        .fromLastOccurrenceOf ("/", false, false)
        .removeCharacters ("-")
        .replaceCharacter ('.', '_');
}

int PluginImage::frameCountOf (const juce::String& fileName)
{
    if (fileName.length() < 7)
        return 1;
    int count = 1;
    // For "knob-075.png" the text read is "075.png" and the number stops at the dot. "-12.png"
    // gives -12, which cutFrames turns into one frame.
    if (std::sscanf (fileName.getLastCharacters (7).toRawUTF8(), "%d", &count) != 1)
        return 1;
    return count;
}

JUCE_IMPLEMENT_SINGLETON (ImageStore)

ImageStore::~ImageStore()
{
    clearSingletonInstance();
}

void ImageStore::addImage (const juce::String& fileName, PluginImage* image)
{
    auto entry = framesByFile.find (fileName);
    if (entry == framesByFile.end())
    {
        const auto bytes = guiResources().getNamedResource (PluginImage::resourceName (fileName));
        if (bytes.empty())
            return;
        // Not ImageCache: it keys decoded pictures by the address of the bytes, which are a copy here.
        const auto source = decodeImage (bytes.data(), bytes.size());
        if (! source.isValid())
            return;
        entry = framesByFile.emplace (fileName, cutFrames (source, PluginImage::frameCountOf (fileName))).first;
    }

    const auto& list = entry->second;
    // The address stays valid while other files are added, because a std::map does not move its
    // elements.
    image->frames = &list;
    image->frameWidth = list.empty() ? 0.0 : list.front().getWidth();
    image->frameHeight = list.empty() ? 0.0 : list.front().getHeight();
    image->loaded = ! list.empty();
}
