/*
 * Drives a DMX channel module by hand and reads what it writes into the shared channel arrays.
 * ChannelRig sets parameters and updateParams() carries them into the arrays, so each check on a
 * value or flag follows an update. ConstantSource feeds the same parameters through modulation.
 * Two tests use a second thread as the audio thread, for the deferred rename of the mapping and
 * for the count of allocations.
 */
#include "lighting/DmxChannel.h"
#include "lighting/DmxChannelArrays.h"
#include "modules/ControlSupport.h"
#include "support/AllocationCount.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// A root holding one DMX channel module on channel arrays of its own (one universe).
struct ChannelRig
{
    ChannelRig()
    {
        module = new DmxChannel (DmxChannel::kModuleId, "DMX Channel", 44100.0, &root, &arrays);
        root.registerModule (module);
    }

    void setChannel (int ch) { module->channelParam->setVal ((float) ch, obsValueChanged); }
    void setEntry (int entry) { module->valueParam->setEnumVal (entry, obsValueChanged); }
    // Channels count from 1 and the arrays from 0, so channel 5 is values[4]; ch must be at least
    // 1.
    uint8_t value (int ch) const { return arrays.values[(size_t) ch - 1]; }

    // Declared before root, so destroyed after it: the module is handed a pointer to these arrays.
    DmxChannelArrays arrays { 1 };
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxChannel* module;
};

// Sends a constant modulation block into a parameter.
class ConstantSource : public ADspModule
{
public:
    explicit ConstantSource (CompoundModule* parent) : ADspModule (9995, "Mod", 44100.0, parent)
    {
        out = new OutputPinM (this, "Out", false);
        addOutput (out);
    }
    void reset() override {}
    void updateParams (int) override {}
    // A block of 64 equal samples, the length the tests pass to updateParams().
    void send (float v) { control::sendConstant (out, v, 64); }
    OutputPinM* out;
};
} // namespace

TEST (DmxChannelModule, DrivesReleasesAndInverts)
{
    for (const bool inverted : { false, true })
    {
        SCOPED_TRACE (inverted ? "inverted" : "plain");
        ChannelRig r;
        // 99 marks a channel nobody wrote: it is neither the full nor the off value, inverted or
        // not.
        std::fill (r.arrays.values.begin(), r.arrays.values.end(), 99);
        r.arrays.invert[4] = r.arrays.invert[5] = inverted ? 1 : 0;
        const uint8_t full = inverted ? 0 : 255, off = inverted ? 255 : 0;

        r.setChannel (5);
        r.setEntry (255);
        r.module->updateParams (64);
        EXPECT_EQ (r.value (5), full);

        // Moving from channel 5 to 6 must release 5 to its off value, which is 255 when inverted,
        // and leave channel 7 at its 99.
        r.setChannel (6);
        r.module->updateParams (64);
        EXPECT_EQ (r.value (5), off);
        EXPECT_EQ (r.value (6), full);
        EXPECT_EQ (r.value (7), 99);

        // 0.5 * 255 = 127.5, rounded to 128; inverted it is 127.
        r.module->valueParam->setVal (0.5f, obsValueChanged);   // the value of entry 128
        r.module->updateParams (64);
        EXPECT_EQ (r.value (6), inverted ? 255 - 128 : 128);
    }
}

TEST (DmxChannelModule, ChannelsOutsideTheUniversesAndTheDimmableFlag)
{
    ChannelRig r;
    // 7 is neither 0 nor 1, the two values the module writes, so an untouched flag can be told
    // from a written one.
    std::fill (r.arrays.dimmable.begin(), r.arrays.dimmable.end(), 7);
    r.setEntry (200);
    // The range of "Channel" keeps it inside the universes; widened, the module still writes nothing
    // outside them.
    auto* channel = r.module->channelParam;
    channel->constructionMin = channel->min = 0;
    channel->constructionMax = channel->max = 600;
    // One universe holds channels 1 to 512: 0 lies just below, 513 just above and 600 at the
    // widened maximum.
    for (const int ch : { 0, 513, 600 })
    {
        r.setChannel (ch);
        r.module->updateParams (64);
    }
    EXPECT_TRUE (std::all_of (r.arrays.values.begin(), r.arrays.values.end(), [] (uint8_t v) { return v == 0; }));
    EXPECT_TRUE (std::all_of (r.arrays.dimmable.begin(), r.arrays.dimmable.end(), [] (uint8_t v) { return v == 7; }));

    r.setChannel (3);
    r.module->updateParams (64);
    EXPECT_EQ (r.arrays.dimmable[2], 1);
    r.module->canDimParam->setVal (0, obsValueChanged);
    r.module->updateParams (64);
    EXPECT_EQ (r.arrays.dimmable[2], 0);
    EXPECT_EQ (r.arrays.dimmable[3], 7);
}

TEST (DmxChannelModule, ModulatedChannelAndValue)
{
    ChannelRig r;
    ConstantSource channelMod (&r.root), valueMod (&r.root);
    channelMod.out->connectTo (r.module->channelParam);
    valueMod.out->connectTo (r.module->valueParam);

    // Channel 1 + 4.5: driven as channel 5, and not released and written again on every update.
    channelMod.send (4.5f);
    valueMod.send (0.5f);
    r.module->updateParams (64);
    EXPECT_EQ (r.value (5), 128);
    // Written behind the module's back. With nothing changed the next update must leave it; a
    // release and rewrite would bring back 128.
    r.arrays.values[4] = 77;
    r.module->updateParams (64);
    EXPECT_EQ (r.value (5), 77);

    // A value pushed past 1 is full, not wrapped round.
    valueMod.send (3.0f);
    r.module->updateParams (64);
    EXPECT_EQ (r.value (5), 255);
}

TEST (DmxChannelModule, MappingIsPublishedAndFollowsTheValue)
{
    ChannelRig r;
    const auto& published = r.root.params;
    EXPECT_NE (std::find (published.begin(), published.end(), r.module->mappingParam), published.end());
    EXPECT_EQ (r.module->valueParam->paramTag, DmxChannel::valueTag);
    EXPECT_EQ (r.module->functionParam->text, "none");

    r.setEntry (10);
    EXPECT_EQ (r.module->mappingParam->name, "ValueMAP");

    // A change on another thread (the audio thread: automation, macros) renames in the next pass.
    r.module->valueParam->name = "Dimmer";
    std::thread audio ([&r] { r.setEntry (20); });
    // After the join the name is still the old one: a change made off this thread only leaves the
    // rename for backgroundTasks() to do.
    audio.join();
    EXPECT_EQ (r.module->mappingParam->name, "ValueMAP");
    r.module->backgroundTasks();
    EXPECT_EQ (r.module->mappingParam->name, "DimmerMAP");
}

TEST (DmxChannelModule, UpdatesAllocateNothing)
{
    ChannelRig r;
    std::thread audio ([&r] {
        // Made inside the thread, so what std::thread allocates to start it is not counted.
        const allocation::Counter counter;
        for (int i = 0; i < 100; ++i)
        {
            // The channel changes on every round, so each update after the first has an old
            // channel to release as well as a new one to drive.
            r.setChannel (1 + i % 7);
            r.setEntry (i * 2);
            r.module->updateParams (64);
        }
        EXPECT_EQ (counter.allocations(), 0);
    });
    audio.join();
}
