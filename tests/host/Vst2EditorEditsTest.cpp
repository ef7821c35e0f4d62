// Compiled alone: fst's types at file scope, and JUCE's declare an AEffect of their own.
// The instrument's editor in a recording host that opened the instrument on one thread, plays on
// another and drives the editor from a third, its GUI thread, as hosts with a GUI thread of their
// own do, after an earlier session of the instrument and its editor in the same process. A user's
// drag of a channel fader (real pointer input through XTest) reaches the host as "begin edit",
// "automate"..., "end edit" of that channel, at once, inside the GUI thread's idle calls; no call of
// the instrument's reaches the host on a thread it does not know.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "host/ProcessState.h"
#include "host/RecordingVst2Host.h"
#include "plugin/vst2/Vst2Opcodes.h"
#include "support/Eventually.h"

// After fst: Xlib's macros (None, Bool) would meet its names.
#include "host/X11HostWindow.h"
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace hosttest;

namespace
{
int parameterNamed (AEffect* effect, const std::string& name)
{
    for (int i = 0; i < effect->numParams; ++i)
    {
        char text[256] = {};
        hostDispatch (effect, effGetParamName, i, 0, text);
        if (name == text)
            return i;
    }
    return -1;
}

// The GUI thread's idle calls for a while, so that the editor handles what the server sent it.
void idleAWhile (AEffect* effect)
{
    for (int i = 0; i < 20; ++i)
    {
        hostDispatch (effect, effEditIdle);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

// Opens the editor in the host's window and idles until the editor's window shows the pixel at
// (x, y) drawn; whether it did.
bool openEditorUntilDrawn (AEffect* effect, const HostWindow& host, int x, int y)
{
    hostDispatch (effect, effEditOpen, 0, 0, reinterpret_cast<void*> (host.window));
    return test_wait::eventually ([&] {
        hostDispatch (effect, effEditIdle);
        const Window editor = host.child();
        return editor != 0 && host.pixel (editor, x, y) != 0;
    });
}

bool isEdit (int opcode)
{
    return opcode == audioMasterBeginEdit || opcode == audioMasterAutomate || opcode == audioMasterEndEdit;
}
} // namespace

TEST (HostTest, Vst2EditorEditsReachTheHostAtOnceOnItsGuiThread)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs one)";
    void* lib = nullptr;
    const auto entry = loadForRecording (PELLARO_VST2_SO, lib);
    ASSERT_NE (lib, nullptr) << dlerror();
    ASSERT_NE (entry, nullptr);
    const auto hostThread = std::this_thread::get_id();

    // An earlier session in this process: the instrument opened with its editor and closed again
    // (the last instance's close shuts JUCE down inside the bundle).
    {
        AEffect* earlier = entry (reinterpret_cast<audioMasterCallback> (&recordingHost));
        ASSERT_NE (earlier, nullptr);
        hostDispatch (earlier, effOpen);
        {
            HostWindow host;
            ASSERT_NE (host.display, nullptr);
            EXPECT_TRUE (openEditorUntilDrawn (earlier, host, 1100, 340));
            hostDispatch (earlier, effEditClose);
        }
        hostDispatch (earlier, effClose);
    }

    AEffect* effect = nullptr;
    {
        const InsideHostsCall inside;
        effect = entry (reinterpret_cast<audioMasterCallback> (&recordingHost));
    }
    ASSERT_NE (effect, nullptr);
    hostDispatch (effect, effOpen);
    hostDispatch (effect, effSetSampleRate, 0, 0, nullptr, (float) kSampleRate);
    hostDispatch (effect, effSetBlockSize, 0, kBlock);
    hostDispatch (effect, effMainsChanged, 0, 1);
    const int channelOne = parameterNamed (effect, "1");
    ASSERT_GE (channelOne, 0);
    const float before = effect->getParameter (effect, channelOne);

    std::thread::id guiThread;
    bool painted = false, ended = false;
    {
        Vst2Playing audio (effect);
        std::thread ([&] {
            guiThread = std::this_thread::get_id();
            HostWindow host;
            if (host.display == nullptr)
                return;
            // Channel 1's fader: the first of the row in the editor's lower half.
            const int x = 27, bottom = 612, top = 500;
            painted = openEditorUntilDrawn (effect, host, x, bottom);
            if (painted)
            {
                int rootX = 0, rootY = 0;
                Window child = 0;
                XTranslateCoordinates (host.display, host.window, DefaultRootWindow (host.display), x, bottom, &rootX,
                                       &rootY, &child);
                XTestFakeMotionEvent (host.display, -1, rootX, rootY, CurrentTime);
                XTestFakeButtonEvent (host.display, 1, True, CurrentTime);
                XFlush (host.display);
                idleAWhile (effect);
                for (int step = 1; step <= 8; ++step)
                {
                    XTestFakeMotionEvent (host.display, -1, rootX, rootY - (bottom - top) * step / 8, CurrentTime);
                    XFlush (host.display);
                    idleAWhile (effect);
                }
                XTestFakeButtonEvent (host.display, 1, False, CurrentTime);
                XFlush (host.display);
                ended = test_wait::eventually ([&] {
                    hostDispatch (effect, effEditIdle);
                    for (const auto& call : callsSoFar())
                        if (call.opcode == audioMasterEndEdit)
                            return true;
                    return false;
                });
            }
            hostDispatch (effect, effEditClose);
        }).join();
    }
    ASSERT_TRUE (painted) << "the editor's window in the host's, drawn";
    EXPECT_TRUE (ended) << "the drag ended as an edit";
    EXPECT_GT (effect->getParameter (effect, channelOne), before) << "channel 1 went up";

    hostDispatch (effect, effMainsChanged, 0, 0);
    hostDispatch (effect, effClose);
    dlclose (lib);

    std::vector<RecordedCall> edits;
    for (const auto& call : callsSoFar())
    {
        EXPECT_TRUE (call.thread == hostThread || call.insideHostsCall)
            << "opcode " << call.opcode << " on a thread the host does not know";
        if (isEdit (call.opcode))
            edits.push_back (call);
    }
    ASSERT_GE (edits.size(), 3u);
    EXPECT_EQ (edits.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ (edits.back().opcode, audioMasterEndEdit);
    float last = before;
    for (size_t i = 0; i < edits.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (edits[i].index, channelOne);
        EXPECT_EQ (edits[i].thread, guiThread) << "at once, on the GUI thread";
        EXPECT_TRUE (edits[i].insideHostsCall);
        if (i > 0 && i + 1 < edits.size())
        {
            EXPECT_EQ (edits[i].opcode, audioMasterAutomate);
            last = edits[i].value;
        }
    }
    EXPECT_GT (last, before) << "the values the host heard went up with the fader";
}
