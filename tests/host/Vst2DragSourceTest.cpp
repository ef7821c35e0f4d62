// Another program drags over the instrument's editor and its window goes away mid-drag, in a host
// whose X error handler ends it at the first error (as a GTK host's does): the host lives, and the
// editor goes on answering drags.
// Compiled alone: fst's AEffect and JUCE's may not meet in one translation unit.
#include <gtest/gtest.h>

#include "host/PlainVst2Entry.h"

#include "host/ProcessState.h"
#include "host/ProgramCopies.h"
#include "support/Eventually.h"

// After fst: Xlib's macros (None, Bool) would meet its names.
#include "host/X11HostWindow.h"

#include <X11/Xatom.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace hosttest;

namespace
{
int endAtTheFirstError (Display*, XErrorEvent* error)
{
    std::fprintf (stderr, "X error %d of request %d reached the host's handler\n", (int) error->error_code,
                  (int) error->request_code);
    std::abort();
}

// A drag source of another program: a window of its own on a connection of its own, offering more
// types than a message holds (the target reads them from the window's type list: the one type an
// editor takes, a list of files, comes only there), holding the drag's selection, and the messages
// of drag and drop it sends to the target's window.
class DragSource
{
public:
    DragSource() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        const char* typeNames[] = { "application/x-first", "application/x-second", "application/x-third", "text/uri-list" };
        for (int i = 0; i < 4; ++i)
            types[i] = XInternAtom (display, typeNames[i], False);
        XChangeProperty (display, window, atom ("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (types), 4);
        XSetSelectionOwner (display, atom ("XdndSelection"), window, CurrentTime);
        XSync (display, False);
        named = window;
    }
    ~DragSource()
    {
        if (display == nullptr)
            return;
        if (window != 0)
            XDestroyWindow (display, window);
        XCloseDisplay (display);
    }
    DragSource (const DragSource&) = delete;
    DragSource& operator= (const DragSource&) = delete;

    // The drag enters the target, at the screen point, and goes on over it.
    void enter (Window target)
    {
        constexpr long version = 3, moreThanThreeTypes = 1;
        send (target, "XdndEnter", { (long) named, (version << 24) | moreThanThreeTypes, (long) types[0], (long) types[1],
                                     (long) types[2] });
    }
    void moveTo (Window target, long screenPoint)
    {
        send (target, "XdndPosition", { (long) named, 0, screenPoint, CurrentTime, (long) atom ("XdndActionCopy") });
    }
    void drop (Window target) { send (target, "XdndDrop", { (long) named, 0, CurrentTime, 0, 0 }); }

    // Whether the target has answered with a status, and asked for the dragged files (from what
    // has arrived).
    bool heardStatus() { return readArrivals(), statusHeard; }
    bool wasAskedForFiles() { return readArrivals(), askedForFiles; }

    // The window goes; the messages still name it.
    void closeWindow()
    {
        XDestroyWindow (display, window);
        window = 0;
        XSync (display, False);
    }

    Display* display = nullptr;

private:
    Atom atom (const char* name) { return XInternAtom (display, name, False); }

    void readArrivals()
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == atom ("XdndStatus"))
                statusHeard = true;
            if (event.type == SelectionRequest && event.xselectionrequest.target == types[3])
                askedForFiles = true;
        }
    }

    void send (Window target, const char* type, std::initializer_list<long> data)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = atom (type);
        event.xclient.format = 32;
        int i = 0;
        for (const long value : data)
            event.xclient.data.l[i++] = value;
        XSendEvent (display, target, False, NoEventMask, &event);
        XSync (display, False);
    }

    Window window = 0;
    Window named = 0; // the window the messages name, also once it is gone
    Atom types[4] {};
    bool statusHeard = false, askedForFiles = false;
};

// The middle of the window on the screen, as a drag message gives it (x in the high half).
long screenPointOf (Display* display, Window window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), attributes.width / 2, attributes.height / 2, &x, &y,
                           &child);
    return ((long) x << 16) | y;
}
} // namespace

// What a copy of this program (a plain host whose X error handler ends it) does for the test below.
TEST (DragSourceCopy, DISABLED_SourceGoesAwayMidDrag)
{
    XSetErrorHandler (endAtTheFirstError);
    HostWindow host;
    ASSERT_NE (host.display, nullptr);
    const auto entry = plainVst2Entry (PELLARO_VST2_SO);
    ASSERT_NE (entry, nullptr) << dlerror();
    AEffect* effect = openAndStartPlainVst2 (entry);
    ASSERT_NE (effect, nullptr);
    effect->dispatcher (effect, effEditOpen, 0, 0, reinterpret_cast<void*> (host.window), 0);
    const auto idle = [effect] { effect->dispatcher (effect, effEditIdle, 0, 0, nullptr, 0); };
    Window editor = 0;
    ASSERT_TRUE (test_wait::eventually ([&] {
        idle();
        editor = host.child();
        return editor != 0 && host.pixel (editor, 1100, 340) != 0;
    })) << "the editor drawn in the host's window";
    const long middle = screenPointOf (host.display, editor);

    // A drag that the editor answers, from a source whose window then goes: the messages that
    // follow name a window that no longer exists (the editor reads its type list and answers it).
    // The source stays connected, so that no window made later takes the number of its window.
    DragSource source;
    ASSERT_NE (source.display, nullptr);
    source.enter (editor);
    source.moveTo (editor, middle);
    ASSERT_TRUE (test_wait::eventually ([&] { return idle(), source.heardStatus(); })) << "the editor answered the drag";
    EXPECT_TRUE (test_wait::eventually ([&] { return idle(), source.wasAskedForFiles(); }))
        << "the editor did not read the source's list of types";
    source.closeWindow();
    source.enter (editor);
    source.moveTo (editor, middle + 1);
    source.drop (editor);

    // The editor takes those messages before the next drag's (the server delivers them in the order
    // it took them) and still answers.
    DragSource next;
    next.enter (editor);
    next.moveTo (editor, middle);
    EXPECT_TRUE (test_wait::eventually ([&] { return idle(), next.heardStatus(); })) << "the editor answers the next drag";
    EXPECT_NE (host.pixel (editor, 1100, 340), 0u) << "the editor still shows";

    effect->dispatcher (effect, effEditClose, 0, 0, nullptr, 0);
    stopAndClosePlainVst2 (effect);
}

TEST (HostTest, Vst2EditorOutlivesADragSourceGoneMidDrag)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs one)";
    const auto home = std::filesystem::path (testHome()) / "drag-source";
    std::filesystem::create_directories (home / "public");
    const auto log = (home / "host.log").string();
    const auto copy = startCopy ({ "--gtest_also_run_disabled_tests", "--gtest_filter=DragSourceCopy.*" }, log,
                                 { "PELLARO_HOST_TEST_HOME=" + home.string(), "PELLARO_PLAIN_X_HOST=1" });
    ASSERT_GT (copy, 0);
    EXPECT_EQ (copyFailure (copy), "") << contentsOf (log);
}
