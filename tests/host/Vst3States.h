/*
 * Saves and restores a component's state in memory: stateOf has the component write into an empty
 * stream and returns what arrived, and give plays such bytes back from their start. Reading,
 * writing and seeking share one position, so whoever writes and then wants to read the same bytes
 * must seek back first. The streams are locals of the two functions, so a component may use one
 * only during the call that hands it over.
 */
#pragma once

// A VST3 component's state as a host keeps it: bytes, read and written through a stream of the
// host's own.
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace hosttest
{
using Bytes = std::vector<unsigned char>;

// A host's memory stream: readable, writable, with its size on request (JUCE's client reads such a
// stream in one piece, any other in blocks).
class ByteStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    explicit ByteStream (Bytes initial = {}) : bytes (std::move (initial)) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        // Both bases derive from FUnknown, so each cast picks one of them; FUnknown goes through
        // IBStream, which gives the object a single identity.
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IBStream::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
            *obj = static_cast<Steinberg::IBStream*> (this);
        else if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::ISizeableStream::iid))
            *obj = static_cast<Steinberg::ISizeableStream*> (this);
        else
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        return Steinberg::kResultOk;
    }
    // Lives on the test's stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 count, Steinberg::int32* done) override
    {
        // Cut to what is left, and a negative count to 0. With 10 bytes and the position at 8,
        // asking for 5 gives 2; at the end it gives 0, still with kResultOk, so only done tells a
        // short read.
        const auto n = (size_t) std::max (0, std::min (count, (Steinberg::int32) (bytes.size() - position)));
        std::memcpy (buffer, bytes.data() + position, n);
        position += n;
        if (done != nullptr)
            *done = (Steinberg::int32) n;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 count, Steinberg::int32* done) override
    {
        const auto* from = static_cast<const unsigned char*> (buffer);
        // Overwrites in place and grows only past the end: 5 bytes written at position 8 of 10
        // make 13.
        bytes.resize (std::max (bytes.size(), position + (size_t) count));
        std::copy (from, from + count, bytes.begin() + (std::ptrdiff_t) position);
        position += (size_t) count;
        if (done != nullptr)
            *done = count;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        // Any mode other than set and current counts from the end: -4 in 10 bytes leads to 6. The
        // end itself is allowed; a target outside the bytes leaves the position as it was.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (Steinberg::int64) position : (Steinberg::int64) bytes.size();
        if (base + pos < 0 || base + pos > (Steinberg::int64) bytes.size())
            return Steinberg::kInvalidArgument;
        position = (size_t) (base + pos);
        if (result != nullptr)
            *result = (Steinberg::int64) position;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        *pos = (Steinberg::int64) position;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = (Steinberg::int64) bytes.size();
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

    Bytes bytes;

private:
    size_t position = 0;
};

inline Bytes stateOf (Steinberg::Vst::IComponent& component)
{
    // The result of getState is not passed on; a component that writes nothing yields empty bytes.
    ByteStream out;
    component.getState (&out);
    return out.bytes;
}

inline Steinberg::tresult give (Steinberg::Vst::IComponent& component, const Bytes& state)
{
    // The stream holds a copy, so the caller can give the same state again.
    ByteStream in (state);
    return component.setState (&in);
}
} // namespace hosttest
