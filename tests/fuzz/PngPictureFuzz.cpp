// libFuzzer target: any bytes as a PNG file, read by the media library's picture reader (see
// PictureFuzz.h for what is checked).
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    picture_fuzz::readAs ("\x89PNG\r\n\x1a\n", 8, data, size);
    return 0;
}
