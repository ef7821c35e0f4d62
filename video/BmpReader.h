#pragma once

#include "video/PictureFit.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

// The picture in a Windows bitmap file (.bmp), as premultiplied ARGB: palette pictures of 1, 2, 4
// and 8 bits a pixel, also run-length coded (8 and 4 bits), and 16-, 24- and 32-bit pictures, plain
// or with their own colour masks; rows stored bottom-up or top-down. The spare byte of a plain
// 32-bit pixel is not read (the picture is opaque); an alpha mask gives each pixel its alpha.
// No picture for anything else, for a damaged file, or for one declaring more than the bounds allow
// for fit (refused before anything is decoded). Rows are reduced as they are read (PictureFit.h).
// Pixels a run-length coded picture skips stay transparent; one of more than a million pixels whose
// runs paint less than one in 64 is refused (a few bytes could otherwise declare any size).
PictureRead readBmp (const void* data, size_t size, const PictureFit& fit);
