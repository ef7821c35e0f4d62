#pragma once

#include "video/FxImage.h"

// While it lives, image shapes decode their pictures at once on the thread that asks, so a test
// sees the picture as soon as the shape is built or told its path.
struct InlinePictureDecodes
{
    InlinePictureDecodes()
    {
        setPictureDecodeRunner ([] (std::function<void()> job) { job(); });
    }
    ~InlinePictureDecodes() { setPictureDecodeRunner ({}); }
    InlinePictureDecodes (const InlinePictureDecodes&) = delete;
    InlinePictureDecodes& operator= (const InlinePictureDecodes&) = delete;
};
