// The recorder and its transport in a small compound: a source feeds the recorders' inputs, a sink
// takes what they play back.
#include "MixingFixtures.h"

#include "framework/graph/DspModuleFactory.h"
#include "framework/graph/GlobalClock.h"
#include "modules/Recorder.h"
#include "modules/RecorderLabels.h"
#include "modules/RecorderTransport.h"
#include "support/AllocationCount.h"
#include "support/GraphFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr unsigned kRate = 44100;
constexpr int kRecorderBlock = 64;

// A compound at 44100 Hz that owns its recorders and transports, with a sink for the first
// recorder's playback.
struct Deck
{
    Deck() { root.modules.push_back (&sink); }
    ~Deck() { root.modules.erase (root.modules.begin()); }

    // A recorder as a loaded graph has it: with its default buffer of 1 s.
    Recorder* recorder (bool stereo, CompoundModule* in = nullptr, bool loaded = true)
    {
        in = in != nullptr ? in : &root;
        auto* r = static_cast<Recorder*> (DspModuleFactory::createModule (in, stereo ? 12006 : 12000, kRate));
        in->modules.push_back (r);
        if (loaded)
            r->postLoad();
        if (in == &root && first == nullptr)
        {
            first = r;
            if (stereo)
                r->stereoOutputs[0]->connectTo (sink.stereo);
            else
                r->monoOutputs[0]->connectTo (sink.mono);
        }
        return r;
    }

    QrTransport* transport (CompoundModule* in = nullptr)
    {
        in = in != nullptr ? in : &root;
        auto* t = static_cast<QrTransport*> (DspModuleFactory::createModule (in, 12001, kRate));
        in->modules.push_back (t);
        return t;
    }

    static void set (ADspParam* p, float v) { p->setVal (v, obsValueChanged); }
    static float value (ADspParam* p) { return p->getUnmodulatedVal(); }

    // Records the samples through the recorder's input, block by block.
    static void feed (Recorder& r, std::vector<float> left)
    {
        auto right = left;
        for (size_t at = 0; at < left.size(); at += kRecorderBlock)
        {
            const int n = (int) std::min<size_t> (kRecorderBlock, left.size() - at);
            if (r.stereo)
                mixtest::feed (r.stereoInputs[0], left.data() + at, right.data() + at, n);
            else
                mixtest::feed (r.monoInputs[0], left.data() + at, n);
        }
    }

    // Ticks until playback stops or `blocks` have run; returns what the sink got (left channel).
    std::vector<float> play (Recorder& r, int blocks)
    {
        sink.calls.clear();
        for (int b = 0; b < blocks && value (r.playParam) == 1.0f; ++b)
        {
            r.tick (kRecorderBlock);
            EXPECT_GE (r.playPosition(), 0.0);
            EXPECT_LE (r.playPosition(), (double) r.bufferLength());
        }
        std::vector<float> out;
        for (auto& c : sink.blocks())
            out.insert (out.end(), c.left.begin(), c.left.end());
        return out;
    }

    CompoundModule root { "Pellaro", (int) kRate, nullptr, true };
    mixtest::Sink sink { &root };
    Recorder* first = nullptr;
};

std::vector<float> rampOf (size_t n)
{
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (float) i * 0.001f;
    return v;
}

// Recording state: Seconds, armed, "Record" on (which also plays), at position 0.
void armAndRecord (Recorder& r, int seconds = 1)
{
    Deck::set (r.secondsParam, (float) seconds);
    Deck::set (r.armParam, 1.0f);
    Deck::set (r.recordParam, 1.0f);
}
} // namespace

TEST (Recorder, SecondsGivesASilentBufferOfThatLengthAndZeroLeavesItIdle)
{
    Deck deck;
    auto* r = deck.recorder (true, nullptr, false);
    EXPECT_EQ (r->bufferLength(), 0u) << "no buffer before the graph is loaded";
    r->postLoad();
    EXPECT_EQ (r->bufferLength(), 44100u) << "the default second";
    Deck::set (r->secondsParam, 2.0f);
    ASSERT_EQ (r->bufferLength(), 88200u);
    for (int c = 0; c < 2; ++c)
    {
        const float* samples = r->bufferChannel (c);
        ASSERT_NE (samples, nullptr);
        EXPECT_TRUE (std::all_of (samples, samples + 88200, [] (float v) { return v == 0.0f; }));
    }
    EXPECT_EQ (r->playPosition(), 0.0);

    Deck::set (r->secondsParam, 0.0f);
    EXPECT_EQ (r->bufferLength(), 0u);
    armAndRecord (*r, 0);
    Deck::feed (*r, rampOf (256));
    EXPECT_EQ (r->playPosition(), 0.0);
    Deck::set (r->recordParam, 0.0f);
    EXPECT_TRUE (deck.play (*r, 4).empty());
}

TEST (Recorder, RecordedRampPlaysBackAtSpeedOneAndInterpolatesAtHalfSpeed)
{
    Deck deck;
    auto* r = deck.recorder (false);
    armAndRecord (*r);
    EXPECT_EQ (Deck::value (r->playParam), 1.0f) << "Record also plays";
    const auto ramp = rampOf (44096); // 689 blocks: 4 samples short of the buffer's end
    Deck::feed (*r, ramp);
    EXPECT_EQ (r->playPosition(), 44096.0);
    EXPECT_NEAR (Deck::value (r->positionParam), 44096.0f / 44100.0f, 1e-6f);
    Deck::feed (*r, rampOf (64));
    EXPECT_EQ (r->playPosition(), 44096.0) << "a block past the end is dropped";

    Deck::set (r->armParam, 0.0f);
    Deck::set (r->rewindParam, 1.0f);
    Deck::set (r->directionParam, 1.0f);
    const auto played = deck.play (*r, 1000);
    EXPECT_EQ (Deck::value (r->playParam), 0.0f) << "playback stops at the end, no loop";
    ASSERT_EQ (played.size(), 44096u);
    EXPECT_TRUE (std::equal (played.begin(), played.end(), ramp.begin()));

    Deck::set (r->rewindParam, 0.0f);
    Deck::set (r->rewindParam, 1.0f);
    Deck::set (r->speedParam, 0.5f);
    Deck::set (r->playParam, 1.0f);
    const auto half = deck.play (*r, 4);
    ASSERT_EQ (half.size(), 256u);
    for (size_t k = 0; k < half.size(); ++k)
        EXPECT_FLOAT_EQ (half[k], k % 2 == 0 ? ramp[k / 2] : 0.5f * (ramp[k / 2] + ramp[k / 2 + 1])) << k;
}

// Forward from the start and backward from the end, at the slowest, unit and fastest speed: every
// read stays inside the buffer (ASan watches) and playback stops with "Play" 0.
TEST (Recorder, PlaybackStaysInsideTheBufferAtEverySpeedAndDirection)
{
    for (float speed : { 0.5f, 1.0f, 2.0f })
        for (int direction : { 1, 0 })
        {
            Deck deck;
            auto* r = deck.recorder (true);
            armAndRecord (*r);
            Deck::feed (*r, rampOf (44100 - 44100 % 64));
            Deck::set (r->armParam, 0.0f);
            if (direction == 1)
                Deck::set (r->rewindParam, 1.0f);
            Deck::set (r->directionParam, (float) direction);
            Deck::set (r->speedParam, speed);
            const auto played = deck.play (*r, 5000);
            EXPECT_EQ (Deck::value (r->playParam), 0.0f) << speed << " " << direction;
            EXPECT_FALSE (played.empty()) << speed << " " << direction;
            EXPECT_TRUE (deck.sink.sleepEvents.back()) << "the output is announced asleep at the end";
        }

    Deck deck;
    auto* fresh = deck.recorder (false);
    Deck::set (fresh->secondsParam, 1.0f);
    Deck::set (fresh->playParam, 1.0f);
    EXPECT_TRUE (deck.play (*fresh, 3).empty()) << "backwards from position 0";
    EXPECT_EQ (Deck::value (fresh->playParam), 0.0f);
}

TEST (Recorder, TransportButtonsOfTheRecorder)
{
    Deck deck;
    auto* r = deck.recorder (false);
    Deck::set (r->secondsParam, 1.0f);

    // Unarmed under "Record": it plays back, and its output is announced asleep all the same.
    Deck::set (r->directionParam, 1.0f);
    Deck::set (r->recordParam, 1.0f);
    EXPECT_EQ (Deck::value (r->playParam), 1.0f);
    EXPECT_EQ (deck.play (*r, 2).size(), 128u);
    EXPECT_TRUE (r->outputAsleep());
    EXPECT_TRUE (deck.sink.sleepEvents.back());

    Deck::set (r->stopParam, 0.0f);
    EXPECT_EQ (Deck::value (r->playParam), 1.0f) << "Stop 0 does nothing";
    Deck::set (r->stopParam, 1.0f);
    EXPECT_EQ (Deck::value (r->playParam), 0.0f);
    EXPECT_EQ (Deck::value (r->recordParam), 0.0f);

    Deck::set (r->playParam, 1.0f);
    EXPECT_FALSE (r->outputAsleep()) << "playing, not recording";
    deck.play (*r, 2);
    Deck::set (r->rewindParam, 1.0f);
    EXPECT_EQ (r->playPosition(), 0.0);
    EXPECT_EQ (Deck::value (r->positionParam), 0.0f);
    EXPECT_EQ (Deck::value (r->playParam), 1.0f) << "Rewind leaves Play alone";

    // A reset passes one sleep transition downstream: the other state, then the present one.
    deck.sink.sleepEvents.clear();
    r->reset();
    EXPECT_EQ (deck.sink.sleepEvents, (std::vector<bool> { true, false }));
}

// "Seconds" set on the recorder's own thread while another thread (the audio thread) records and
// plays, and set on that other thread, which leaves it to the next background pass: the exchange
// never meets the audio thread's block.
TEST (Recorder, SecondsFromEitherThreadWhileRecordingAndPlaying)
{
    Deck deck;
    auto* recording = deck.recorder (true);
    auto* playing = deck.recorder (true);
    armAndRecord (*recording);
    Deck::set (playing->directionParam, 1.0f);
    Deck::set (playing->playParam, 1.0f);

    std::atomic<bool> stop { false }, keptOne { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        std::vector<float> in (kRecorderBlock, 0.25f);
        Deck::set (playing->secondsParam, 3.0f); // kept for the background pass
        keptOne = true;
        for (int b = 0; ! stop; ++b)
        {
            mixtest::feed (recording->stereoInputs[0], in.data(), in.data(), kRecorderBlock);
            playing->tick (kRecorderBlock);
            if (b % 50 == 0)
            {
                Deck::set (recording->rewindParam, 1.0f);
                Deck::set (recording->rewindParam, 0.0f);
                Deck::set (playing->playParam, 1.0f);
            }
            ++blocks;
        }
    });
    while (! keptOne)
        std::this_thread::yield();
    EXPECT_EQ (playing->bufferLength(), 44100u) << "not yet: the audio thread only kept the change";
    for (int i = 0; i < 40; ++i)
    {
        Deck::set (recording->secondsParam, (float) (2 + i % 2));
        deck.root.backgroundTasks();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    while (blocks < 200)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ (recording->bufferLength(), 44100u * 3);
    EXPECT_EQ (playing->bufferLength(), 44100u * 3) << "taken over at the background pass";
}

// The recorder of an hour in stereo needs 1.27 GB: where the system refuses it, the recorder stays
// idle and the process lives on.
TEST (Recorder, AnHourThatDoesNotFitLeavesTheRecorderIdle)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
#endif
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        const rlimit limit { 768u << 20, 768u << 20 };
        setrlimit (RLIMIT_AS, &limit);
        Deck deck;
        auto* r = deck.recorder (true);
        Deck::set (r->secondsParam, 3600.0f);
        const bool idle = r->bufferLength() == 0 && r->bufferChannel (0) == nullptr;
        armAndRecord (*r, 3600);
        std::vector<float> in (kRecorderBlock, 1.0f);
        mixtest::feed (r->stereoInputs[0], in.data(), in.data(), kRecorderBlock);
        r->tick (kRecorderBlock);
        _exit (idle ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "the child died";
    EXPECT_EQ (WEXITSTATUS (status), 0) << "the recorder got a buffer it cannot have";
}

TEST (QrTransport, ButtonsDriveEveryRecorderOfItsCompoundOnly)
{
    Deck deck;
    auto* transport = deck.transport();
    auto* a = deck.recorder (false);
    auto* b = deck.recorder (true);
    CompoundModule other ("Other", (int) kRate, &deck.root, true);
    auto* elsewhere = deck.recorder (false, &other);
    for (auto* r : { a, b, elsewhere })
        Deck::set (r->secondsParam, 1.0f);

    // Play 1, then 0: still playing, and "Play" reads 1 again.
    Deck::set (transport->playParam, 1.0f);
    Deck::set (transport->playParam, 0.0f);
    EXPECT_EQ (Deck::value (transport->playParam), 1.0f);
    EXPECT_TRUE (transport->isPlaying());
    EXPECT_EQ (Deck::value (a->playParam), 1.0f);
    transport->tick (kRecorderBlock);
    EXPECT_EQ (transport->transportPosition(), 64.0);

    // Record: every recorder of the compound records and plays, the clock goes to the transport.
    clockInst->samplePosition = 999;
    Deck::set (transport->recordParam, 1.0f);
    for (auto* r : { a, b })
    {
        EXPECT_EQ (Deck::value (r->recordParam), 1.0f);
        EXPECT_EQ (Deck::value (r->playParam), 1.0f);
    }
    EXPECT_EQ (Deck::value (elsewhere->recordParam), 0.0f) << "another compound is not touched";
    EXPECT_EQ (clockInst->samplePosition.load(), 64);

    // Winding while recording does nothing.
    Deck::set (transport->ffwdParam, 1.0f);
    transport->tick (kRecorderBlock);
    EXPECT_EQ (transport->transportPosition(), 128.0);

    // Any change of Stop stops, 0 as well as 1.
    for (float stop : { 1.0f, 0.0f })
    {
        Deck::set (transport->recordParam, 1.0f);
        Deck::set (transport->stopParam, stop);
        EXPECT_FALSE (transport->isPlaying()) << stop;
        EXPECT_FALSE (transport->isRecording()) << stop;
        for (auto* r : { a, b })
            EXPECT_EQ (Deck::value (r->playParam) + Deck::value (r->recordParam), 0.0f) << stop;
    }
    // Stopped, every "Play" and "Record" reads 0, not -0.
    for (ADspModule* m : { (ADspModule*) transport, (ADspModule*) a, (ADspModule*) b })
        for (const char* name : { "Play", "Record" })
            EXPECT_EQ (m->getParamByName (name)->getDispVal (false), "0") << m->name << " " << name;
}

TEST (QrTransport, StartAndWinding)
{
    Deck deck;
    auto* transport = deck.transport();
    auto* r = deck.recorder (false);
    Deck::set (r->secondsParam, 1.0f);
    struct Values : Observer
    {
        explicit Values (ADspParam* p) : param (p) {}
        void changed (Observable*, ObsReason) override { seen.push_back (param->getUnmodulatedVal()); }
        ADspParam* param;
        std::vector<float> seen;
    } rewind (r->rewindParam);
    r->rewindParam->addObs (&rewind);

    // Fast forward while stopped: 8 samples per sample; the release hands every "Position" the spot.
    Deck::set (transport->ffwdParam, 1.0f);
    for (int i = 0; i < 3; ++i)
        transport->tick (kRecorderBlock);
    EXPECT_EQ (transport->transportPosition(), 3.0 * 8 * 64);
    Deck::set (transport->ffwdParam, 0.0f);
    EXPECT_FLOAT_EQ (Deck::value (r->positionParam), 1536.0f / 44100.0f);

    // Rewinding stops at 0.
    Deck::set (transport->rewParam, 1.0f);
    for (int i = 0; i < 5; ++i)
        transport->tick (kRecorderBlock);
    EXPECT_EQ (transport->transportPosition(), 0.0);
    Deck::set (transport->rewParam, 0.0f);

    // GoStart pulses every "Rewind" and puts the transport and the clock to 0.
    Deck::set (transport->playParam, 1.0f);
    transport->tick (kRecorderBlock);
    clockInst->samplePosition = 5000;
    Deck::set (transport->goStartParam, 1.0f);
    EXPECT_EQ (rewind.seen, (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_EQ (transport->transportPosition(), 0.0);
    EXPECT_EQ (clockInst->samplePosition.load(), 0);
    r->rewindParam->removeObs (&rewind);
}

// Buttons pressed from the audio thread (MIDI, automation) allocate nothing; a storm of them keeps
// every position finite.
TEST (QrTransport, ButtonStormsAllocateNothingAndStayFinite)
{
    Deck deck;
    auto* transport = deck.transport();
    std::vector<Recorder*> recorders;
    for (int i = 0; i < 4; ++i)
    {
        recorders.push_back (deck.recorder (i % 2 == 0));
        Deck::set (recorders.back()->secondsParam, 1.0f);
        Deck::set (recorders.back()->armParam, (float) (i % 2));
    }
    // The sink records what it gets (allocating): the storm plays into nothing.
    deck.first->stereoOutputs[0]->disconnectFrom (deck.sink.stereo);
    ADspParam* buttons[] = { transport->playParam, transport->recordParam, transport->goStartParam, transport->goEndParam,
                             transport->ffwdParam, transport->rewParam, transport->stopParam };
    std::mt19937 random (7);
    std::vector<float> in (kRecorderBlock, 0.5f);
    int allocations = 0;
    for (int step = 0; step < 3000; ++step)
    {
        {
            allocation::Counter counter;
            Deck::set (buttons[random() % std::size (buttons)], (float) (random() % 2));
            transport->tick (kRecorderBlock);
            for (auto* r : recorders)
            {
                if (r->stereo)
                    mixtest::feed (r->stereoInputs[0], in.data(), in.data(), kRecorderBlock);
                else
                    mixtest::feed (r->monoInputs[0], in.data(), kRecorderBlock);
                r->tick (kRecorderBlock);
            }
            allocations += counter.allocations();
        }
        ASSERT_TRUE (std::isfinite (transport->transportPosition()));
        for (auto* r : recorders)
            ASSERT_TRUE (r->playPosition() >= 0.0 && r->playPosition() <= (double) r->bufferLength());
    }
    EXPECT_EQ (allocations, 0);
}
