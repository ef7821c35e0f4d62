// libFuzzer target: any bytes as a sample file held in memory, read once as a WAVE name and once as
// an AIFF name. An accepted file decodes into two buffers of equal length, no more frames than its
// bytes hold, integer samples inside -1..1; the same bytes loaded as a sample through the file pool
// give the same frames, and rendering them with a loop writes only the block asked for.
#include "framework/graph/FilePool.h"
#include "modules/sampler/SamplerSupport.h"

#include <cmath>
#include <cstdint>

namespace
{
void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

void readAs (const char* name, const uint8_t* data, size_t size)
{
    auto* wrapper = HarnwickFileWrapper::inMemoryCopy (name, data, size);
    std::vector<float> left, right;
    bool accepted = false;
    bool floats = false;
    {
        AudioFileHandle handle;
        accepted = handle.setFile (wrapper);
        if (accepted)
        {
            handle.decodeSampleData (left, right);
            floats = handle.encoding == SampleEncoding::floatBigEndian || handle.encoding == SampleEncoding::floatLittleEndian;
        }
    }
    check (left.size() == right.size() && left.size() <= size);
    if (! floats)
        for (size_t i = 0; i < left.size(); ++i)
            check (std::abs (left[i]) <= 1.0f && std::abs (right[i]) <= 1.0f);

    // The same bytes through the store: the pool holds the wrapper, the sample borrows it.
    FilePool pool;
    pool.files[juce::String (name)] = wrapper;
    Sample sample (&pool, name, 0.0f, 0, 127, loadFromPool, -1, -1);
    check (sample.hasData() == accepted);
    if (! sample.hasData())
        return;
    check (sample.sampleData->left.size() == left.size());
    const int32_t n = (int32_t) left.size();
    sample.setLoop ((uint32_t) (n / 4), n - n / 8, n / 8);
    float out[2][72];
    for (int position : { 0, n / 2, n - 70, n + 3 })
        for (auto pass : { LoopPass::once, LoopPass::firstPass, LoopPass::looped })
        {
            out[0][64] = out[1][64] = 5.0f;
            const int written = sample.data (position, out[0], out[1], 64, pass);
            check (written >= 0 && written <= 64 && out[0][64] == 5.0f && out[1][64] == 5.0f);
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const bool storeReady = [] {
        std::string ignored;
        return DiskImageStore::instance (ignored) != nullptr;
    }();
    (void) storeReady;
    readAs ("fuzz.wav", data, size);
    readAs ("fuzz.aif", data, size);
    return 0;
}
