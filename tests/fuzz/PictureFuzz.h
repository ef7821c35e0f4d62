#pragma once

// The check every picture fuzzer makes: any bytes, given the first bytes of one format (so that the
// media library's picture reader takes them to that format's decoder), read at the product's own
// limits, at their own size and reduced for a use. A picture it gives is within the picture bound
// and holds only premultiplied pixels: no channel above its alpha. The runs set libFuzzer's -malloc_limit_mb, so an allocation beyond what
// a picture may take is a finding.
#include "video/FxMedia.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace picture_fuzz
{
inline void check (bool ok)
{
    if (! ok)
        __builtin_trap();
}

inline void readAs (const char* magic, size_t magicSize, const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    // A copy of exactly the input's size, starting with the format's bytes.
    std::vector<uint8_t> bytes (data, data + size);
    std::memcpy (bytes.data(), magic, std::min (magicSize, bytes.size()));
    // At its own size, and reduced for the video size as image shapes read it.
    for (const auto use : { juce::Point<int>(), juce::Point<int> (800, 600) })
    {
        const auto picture = readPictureFor (bytes.data(), bytes.size(), PictureFit { use }).image;
        if (! picture.isValid())
            continue;
        check (pictureSizeAllowed ((uint64_t) picture.getWidth(), (uint64_t) picture.getHeight()));
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < picture.getHeight(); ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto a = row[x].getAlpha();
                check (row[x].getRed() <= a && row[x].getGreen() <= a && row[x].getBlue() <= a);
            }
        }
    }
}
} // namespace picture_fuzz
