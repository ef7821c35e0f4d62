// libFuzzer target: any bytes as a bitmap file (.bmp), read by the media library's picture reader
// at the product's own limits (see PictureFuzz.h for what is checked).
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    picture_fuzz::readAs ("BM", 2, data, size);
    return 0;
}
