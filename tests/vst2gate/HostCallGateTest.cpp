// Compiled alone: fst's types at file scope.
// The gate between the instrument's VST2 client and its host, with a client of the test's own in
// front of a host that records every call with its thread and whether the host was calling into the
// effect on that thread at the time.
#include <gtest/gtest.h>

#include "plugin/vst2/HostCallGate.h"
#include "plugin/vst2/Vst2Opcodes.h"
#include "support/Eventually.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
struct Call
{
    int opcode;
    int index;
    float value;
    std::thread::id thread;
    bool insideHostsCall;
    bool insideAnotherCallOfTheClient;
};

bool operator== (const Call& a, const Call& b)
{
    return a.opcode == b.opcode && a.index == b.index && a.value == b.value;
}

std::ostream& operator<< (std::ostream& out, const Call& c)
{
    return out << "(" << c.opcode << " " << c.index << " " << c.value << ")";
}

// The host's side.
std::mutex heardLock;
std::vector<Call> heard;
thread_local int hostsCallDepth = 0; // the host is calling into the effect on this thread

// A host that holds its answer to an "automate" of kHeldParameter until released.
constexpr int kHeldParameter = 9;
// A host that reads the parameter back while it takes an "automate" of kReadBackParameter.
constexpr int kReadBackParameter = 8;
AEffect* readingBack = nullptr;
thread_local int takingClientsCall = 0;
std::mutex holdLock;
std::condition_variable holdChanged;
bool holding = false, held = false;

VstIntPtr recordingHost (AEffect*, int opcode, int index, VstIntPtr, void*, float opt)
{
    {
        const std::lock_guard<std::mutex> lock (heardLock);
        heard.push_back ({ opcode, index, opt, std::this_thread::get_id(), hostsCallDepth > 0, takingClientsCall > 0 });
    }
    if (opcode == audioMasterAutomate && index == kReadBackParameter && readingBack != nullptr)
    {
        ++takingClientsCall;
        readingBack->getParameter (readingBack, index);
        --takingClientsCall;
    }
    if (opcode == audioMasterAutomate && index == kHeldParameter)
    {
        std::unique_lock<std::mutex> lock (holdLock);
        held = true;
        holdChanged.notify_all();
        holdChanged.wait (lock, [] { return ! holding; });
        held = false;
    }
    return 0;
}

std::vector<Call> heardSoFar()
{
    const std::lock_guard<std::mutex> lock (heardLock);
    return heard;
}

// The client's side: what it does inside the host's next "edit idle".
std::function<void()> duringIdle;

VstIntPtr clientDispatcher (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    if (opcode == effEditIdle && duringIdle)
        std::exchange (duringIdle, nullptr)();
    return 0;
}

void clientProcess (AEffect*, float**, float**, int) {}
void clientSetParameter (AEffect*, int, float) {}
float clientGetParameter (AEffect*, int) { return 0.5f; }

constexpr int B = audioMasterBeginEdit;
constexpr int A = audioMasterAutomate;
constexpr int E = audioMasterEndEdit;

class HostCallGate : public testing::Test
{
protected:
    void SetUp() override { open (4); }
    void TearDown() override
    {
        if (record.dispatcher != nullptr)
            hostCall ([this] { record.dispatcher (&record, effClose, 0, 0, nullptr, 0); });
    }

    void open (int numParams)
    {
        {
            const std::lock_guard<std::mutex> lock (heardLock);
            heard.clear();
        }
        record = AEffect {};
        record.numParams = numParams;
        record.dispatcher = &clientDispatcher;
        record.processReplacing = &clientProcess;
        record.setParameter = &clientSetParameter;
        record.getParameter = &clientGetParameter;
        client = vst2gate::gated (reinterpret_cast<vst2gate::HostCallback> (&recordingHost));
        vst2gate::opened (&record);
        hostCall ([this] { record.dispatcher (&record, effOpen, 0, 0, nullptr, 0); });
    }

    // The host calling into the effect.
    static void hostCall (const std::function<void()>& call)
    {
        ++hostsCallDepth;
        call();
        --hostsCallDepth;
    }
    void idle() { hostCall ([this] { record.dispatcher (&record, effEditIdle, 0, 0, nullptr, 0); }); }
    void process() { hostCall ([this] { record.processReplacing (&record, nullptr, nullptr, 0); }); }
    void setParameter() { hostCall ([this] { record.setParameter (&record, 0, 0.25f); }); }
    void getParameter() { hostCall ([this] { record.getParameter (&record, 0); }); }
    void processEvents() { hostCall ([this] { record.dispatcher (&record, effProcessEvents, 0, 0, nullptr, 0); }); }

    // The client telling the host.
    void tell (const Call& c) { client (&record, c.opcode, c.index, 0, nullptr, c.value); }
    void tell (const std::vector<Call>& calls)
    {
        for (const auto& c : calls)
            tell (c);
    }
    void tellFromAThreadOfItsOwn (const std::vector<Call>& calls)
    {
        std::thread ([&] { tell (calls); }).join();
    }

    AEffect record {};
    vst2gate::HostCallback client = nullptr;
};
} // namespace

// Edits made on a thread the host does not know wait for its next call into the effect where it
// listens: a dispatcher call on the thread that opened the effect or on another (a GUI thread), a
// process call on the opening thread (a host with one thread). They arrive there, in the order they
// were made. A process call on an audio thread of its own hands out nothing: the next call of the
// GUI thread does.
TEST_F (HostCallGate, EditsMadeOffTheHostsThreadsReachItInOrderInsideItsNextCall)
{
    const std::vector<Call> made { { B, 3, 0.0f }, { A, 3, 0.1f }, { A, 3, 0.2f }, { E, 3, 0.0f }, { A, 1, 0.7f } };
    struct Case
    {
        const char* name;
        bool ownThread;
        bool processCall;
    };
    for (const auto& c : { Case { "dispatcher on the opening thread", false, false },
                           Case { "dispatcher on a thread of the host's GUI", true, false },
                           Case { "process on the opening thread", false, true },
                           Case { "process on an audio thread of its own", true, true } })
    {
        SCOPED_TRACE (c.name);
        TearDown();
        open (4);
        tellFromAThreadOfItsOwn (made);
        EXPECT_TRUE (heardSoFar().empty()) << "nothing before the host's next call";

        std::thread::id caller;
        const auto call = [&] {
            caller = std::this_thread::get_id();
            c.processCall ? process() : idle();
        };
        if (c.ownThread)
            std::thread (call).join();
        else
            call();
        if (c.ownThread && c.processCall)
        {
            EXPECT_TRUE (heardSoFar().empty()) << "nothing inside the audio thread's process call";
            std::thread ([&] {
                caller = std::this_thread::get_id();
                idle();
            }).join();
        }
        const auto calls = heardSoFar();
        EXPECT_EQ (calls, made);
        for (const auto& h : calls)
        {
            EXPECT_EQ (h.thread, caller);
            EXPECT_TRUE (h.insideHostsCall);
        }
    }
}

// A host that opened the effect on one thread and calls only from others hears "update display" and
// "I/O changed", made on a thread of the instrument's own, at its next dispatcher or parameter call
// on a thread that is not one of its audio threads: after the edits waiting, in that order. Its
// audio thread hears nothing, whatever it calls; a notice made inside a GUI thread's call goes to
// the host at once.
TEST_F (HostCallGate, NoticesReachTheHostAtItsNextCallOnAnyThreadButItsAudioThread)
{
    const std::vector<Call> made { { A, 1, 0.5f }, { audioMasterUpdateDisplay, 0, 0.0f }, { audioMasterIOChanged, 0, 0.0f } };
    const std::vector<std::function<void()>> listeningCalls { [this] { idle(); }, [this] { getParameter(); },
                                                              [this] { setParameter(); } };
    for (const auto& listening : listeningCalls)
    {
        TearDown();
        open (4);
        tellFromAThreadOfItsOwn ({ made[2], made[1], made[0], made[2] });
        std::thread ([this] {
            process();
            idle();
            setParameter();
            getParameter();
            processEvents();
        }).join();
        std::thread ([this] { processEvents(); }).join();
        EXPECT_TRUE (heardSoFar().empty()) << "the audio thread and events hear nothing";

        std::thread::id gui;
        std::thread ([&] {
            gui = std::this_thread::get_id();
            listening();
        }).join();
        const auto calls = heardSoFar();
        EXPECT_EQ (calls, made) << "edits, then update display, then I/O changed; each once";
        for (const auto& h : calls)
        {
            EXPECT_EQ (h.thread, gui);
            EXPECT_TRUE (h.insideHostsCall);
        }
    }

    std::thread ([&] {
        duringIdle = [&] { tell ({ audioMasterIOChanged, 0, 0.0f }); };
        idle();
    }).join();
    EXPECT_EQ (heardSoFar().size(), made.size() + 1) << "made inside the GUI thread's call: at once";
}

// A host that reads a parameter back while it takes an "automate" (as Ardour does) hears nothing
// inside that: the notice waiting comes after the edit, not within it.
TEST_F (HostCallGate, AHostReadingAParameterWhileItTakesAnEditHearsNothingWithinIt)
{
    readingBack = &record;
    tellFromAThreadOfItsOwn ({ { A, kReadBackParameter, 0.5f }, { audioMasterIOChanged, 0, 0.0f } });
    std::thread ([this] { idle(); }).join();
    readingBack = nullptr;
    const auto calls = heardSoFar();
    EXPECT_EQ (calls, (std::vector<Call> { { A, kReadBackParameter, 0.5f }, { audioMasterIOChanged, 0, 0.0f } }));
    for (const auto& c : calls)
        EXPECT_FALSE (c.insideAnotherCallOfTheClient) << c;
}

// Edits made inside a host's call (an editor driven by the host's GUI thread) or on the thread that
// opened the effect go at once, after the ones still waiting.
TEST_F (HostCallGate, EditsOnTheHostsThreadsGoAtOnceAfterTheWaitingOnes)
{
    tellFromAThreadOfItsOwn ({ { A, 1, 0.5f } });
    const std::vector<Call> editorGesture { { B, 2, 0.0f }, { A, 2, 0.3f }, { E, 2, 0.0f } };
    size_t heardInsideTheCall = 0;
    std::thread::id gui;
    std::thread ([&] {
        gui = std::this_thread::get_id();
        duringIdle = [&] {
            tell (editorGesture);
            heardInsideTheCall = heardSoFar().size();
        };
        idle();
    }).join();
    EXPECT_EQ (heardInsideTheCall, 4u) << "the gesture went out during the host's call";

    tell ({ A, 0, 0.25f }); // the opening thread, outside any call
    const auto calls = heardSoFar();
    const std::vector<Call> expected { { A, 1, 0.5f }, { B, 2, 0.0f }, { A, 2, 0.3f }, { E, 2, 0.0f }, { A, 0, 0.25f } };
    ASSERT_EQ (calls, expected);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (calls[i].thread, gui) << i;
    EXPECT_EQ (calls[4].thread, std::this_thread::get_id());
}

// Thousands of edits while the host makes no call: what reaches the host is bounded, in the order
// made (a part of what was made), every parameter's last value among it, and every "begin edit"
// with its "end edit", also for an edit the host saw begin before the flood.
TEST_F (HostCallGate, AFullQueueKeepsEveryParametersLastValueAndPairsEveryBeginWithItsEnd)
{
    std::thread ([&] {
        duringIdle = [&] { tell ({ B, 1, 0.0f }); };
        idle();
    }).join();
    ASSERT_EQ (heardSoFar().size(), 1u);

    std::vector<Call> made;
    for (int r = 0; r < 3000; ++r)
    {
        const int p = r % 4;
        const float v = (float) r / 4096.0f;
        if (p == 1)
            made.push_back ({ A, 1, v });
        else if (r % 3 == 0)
            made.push_back ({ A, p, v });
        else
            for (const Call& c : { Call { B, p, 0.0f }, Call { A, p, v }, Call { A, p, v + 0.0001f }, Call { E, p, 0.0f } })
                made.push_back (c);
    }
    made.push_back ({ E, 1, 0.0f });
    tellFromAThreadOfItsOwn (made);
    idle();

    auto calls = heardSoFar();
    calls.erase (calls.begin()); // the "begin edit" of parameter 1 before the flood
    EXPECT_LE (calls.size(), 6u * 4u + 64u) << "bounded by the queue";
    EXPECT_LT (calls.size(), made.size());

    size_t next = 0;
    for (const auto& c : calls)
    {
        while (next < made.size() && ! (made[next] == c))
            ++next;
        ASSERT_LT (next, made.size()) << "heard " << c << ", which was not made at that point";
        ++next;
    }
    for (int p = 0; p < 4; ++p)
    {
        SCOPED_TRACE ("parameter " + std::to_string (p));
        float lastMade = -1.0f, lastHeard = -2.0f;
        for (const auto& c : made)
            if (c.opcode == A && c.index == p)
                lastMade = c.value;
        int open = p == 1 ? 1 : 0;
        for (const auto& c : calls)
            if (c.index == p)
            {
                if (c.opcode == A)
                    lastHeard = c.value;
                open += c.opcode == B ? 1 : c.opcode == E ? -1 : 0;
                EXPECT_GE (open, 0) << "an end without its begin";
            }
        EXPECT_EQ (lastHeard, lastMade);
        EXPECT_EQ (open, 0) << "every begin ended";
    }
}

// A host that takes its time over an edit handed out in one of its calls holds up neither the thread
// that makes edits off the host's threads (its edits wait for the next call) nor an editor's edits
// inside a dispatcher call on another GUI thread (they go to the host at once, on that thread).
TEST_F (HostCallGate, NoEditWaitsForTheHostToAnswerAnother)
{
    tellFromAThreadOfItsOwn ({ { A, kHeldParameter, 1.0f } });
    {
        const std::lock_guard<std::mutex> lock (holdLock);
        holding = true;
    }
    std::thread holder ([this] { idle(); });
    {
        std::unique_lock<std::mutex> lock (holdLock);
        ASSERT_TRUE (holdChanged.wait_for (lock, test_wait::generousBound, [] { return held; }));
    }

    std::atomic<bool> madeAll { false }, guiCallEnded { false };
    std::thread maker ([&] {
        tell ({ { A, 2, 0.1f }, { A, 2, 0.2f } });
        madeAll = true;
    });
    std::thread::id guiThread;
    std::thread gui ([&] {
        guiThread = std::this_thread::get_id();
        duringIdle = [&] { tell ({ { B, 3, 0.0f }, { A, 3, 0.5f }, { E, 3, 0.0f } }); };
        idle();
        guiCallEnded = true;
    });
    EXPECT_TRUE (test_wait::eventually ([&] { return madeAll && guiCallEnded; })) << "waited for the held host";
    {
        const auto whileHeld = heardSoFar();
        const std::vector<Call> heldAndEditor { { A, kHeldParameter, 1.0f }, { B, 3, 0.0f }, { A, 3, 0.5f }, { E, 3, 0.0f } };
        EXPECT_EQ (whileHeld, heldAndEditor) << "the editor's edits at once, the maker's waiting";
        for (size_t i = 1; i < whileHeld.size(); ++i)
            EXPECT_EQ (whileHeld[i].thread, guiThread);
    }
    {
        const std::lock_guard<std::mutex> lock (holdLock);
        EXPECT_TRUE (held) << "the host still holds its answer";
        holding = false;
    }
    holdChanged.notify_all();
    holder.join();
    maker.join();
    gui.join();

    idle();
    const auto calls = heardSoFar();
    ASSERT_FALSE (calls.empty());
    EXPECT_EQ (calls.front(), (Call { A, kHeldParameter, 1.0f }));
    std::map<int, std::vector<Call>> byParameter;
    for (const auto& c : calls)
        byParameter[c.index].push_back (c);
    EXPECT_EQ (byParameter[2], (std::vector<Call> { { A, 2, 0.1f }, { A, 2, 0.2f } }));
    EXPECT_EQ (byParameter[3], (std::vector<Call> { { B, 3, 0.0f }, { A, 3, 0.5f }, { E, 3, 0.0f } }));
    for (const auto& c : calls)
        EXPECT_TRUE (c.insideHostsCall) << c;
}

// Edits still waiting when the host closes the effect never reach it, nor the next effect that
// takes the gate's place.
TEST_F (HostCallGate, EditsWaitingAtCloseAreDropped)
{
    tellFromAThreadOfItsOwn ({ { B, 1, 0.0f }, { A, 1, 0.5f } });
    TearDown();
    open (4);
    idle();
    process();
    EXPECT_TRUE (heardSoFar().empty());
}
