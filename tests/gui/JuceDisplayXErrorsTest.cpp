// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#include <gtest/gtest.h> // before Xlib's macros

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/JuceDisplay.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include "support/gui/MessageLoop.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include <dlfcn.h>

namespace
{
// Xlib's own function of that name, as JUCE's table held it before our routing.
template <class Function>
Function xlibsOwn (const char* name)
{
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return x11 != nullptr ? reinterpret_cast<Function> (dlsym (x11, name)) : nullptr;
}

::Display* jucesDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

// The host's error handler, which would end the host at the first error (a GTK host's does): it
// counts the errors of JUCE's connection.
std::atomic<int> errorsOfJuce { 0 };

int hostHandler (::Display* display, ::XErrorEvent*)
{
    if (display == jucesDisplay())
        ++errorsOfJuce;
    return 0;
}

struct DesktopWindow : juce::Component
{
    DesktopWindow()
    {
        setSize (120, 80);
        addToDesktop (0);
        setVisible (true);
    }
    ::Window xWindow() { return (::Window) (juce::pointer_sized_uint) getPeer()->getNativeHandle(); }
};

// The windows on the root of the server, bottom to top, as another connection sees them.
std::vector<::Window> stackingOrder (::Display* display)
{
    auto& x = *juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> order;
    if (x.xQueryTree (display, x.xRootWindow (display, x.xDefaultScreen (display)), &root, &parent, &children, &count) != 0)
        order.assign (children, children + count);
    if (children != nullptr)
        x.xFree (children);
    return order;
}

struct JuceDisplayRequests : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (readyJuceDisplayForWindows());
        host = x.xOpenDisplay (nullptr);
        ASSERT_NE (host, nullptr);
        errorsOfJuce = 0;
        previous = x.xSetErrorHandler (hostHandler);
    }
    void TearDown() override
    {
        x.xSetErrorHandler (previous);
        if (host != nullptr)
            x.xCloseDisplay (host);
    }

    juce::X11Symbols& x = *juce::X11Symbols::getInstance();
    ::Display* host = nullptr;
    XErrorHandler previous = nullptr;
};
} // namespace

// A window of another program (a frame the window manager drops) gone under JUCE's questions: they
// fail for JUCE, and no error reaches the host's handler.
TEST_F (JuceDisplayRequests, AWindowGoneMeanwhileMakesNoXError)
{
    DesktopWindow ours;
    const auto gone = x.xCreateWindow (host, x.xRootWindow (host, x.xDefaultScreen (host)), 0, 0, 10, 10, 0, 0, InputOnly,
                                       (Visual*) CopyFromParent, 0, nullptr);
    x.xDestroyWindow (host, gone);
    x.xSync (host, False);

    auto& system = *juce::XWindowSystem::getInstance();
    EXPECT_FALSE (system.isParentWindowOf (ours.xWindow(), gone));
    system.toBehind (gone, ours.xWindow());
    system.toBehind (ours.xWindow(), gone);
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xSync (jucesDisplay(), False);
    }
    EXPECT_EQ (errorsOfJuce.load(), 0);
}

// A window put behind another goes behind it (on a server without a window manager, which leaves the
// stacking to the programs; other programs' windows may come and go meanwhile).
TEST_F (JuceDisplayRequests, AWindowPutBehindAnotherGoesBehindIt)
{
    DesktopWindow lower, upper;
    // Where the two windows are, read from one look at the stacking order once what JUCE asked for
    // has reached the server: (lower's place, upper's place), -1 for a window not on the root.
    const auto placesOf = [&] {
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            x.xSync (jucesDisplay(), False);
        }
        const auto order = stackingOrder (host);
        const auto placeOf = [&order] (::Window w) {
            const auto at = std::find (order.begin(), order.end(), w);
            return at == order.end() ? -1 : (int) (at - order.begin());
        };
        return std::pair { placeOf (lower.xWindow()), placeOf (upper.xWindow()) };
    };
    const auto before = placesOf();
    ASSERT_GE (before.first, 0);
    ASSERT_GT (before.second, before.first);
    upper.toBehind (&lower);
    const auto after = placesOf();
    ASSERT_GE (after.second, 0);
    EXPECT_LT (after.second, after.first);
    EXPECT_EQ (errorsOfJuce.load(), 0);
}

// JUCE's requests on another program's window (a drag source's, one asking for a selection) go
// through a way of their own: what they write, the program reads as Xlib wrote it, what they read is
// what Xlib reads; once the window is gone each fails for JUCE, and no error reaches the host's
// handler.
TEST_F (JuceDisplayRequests, RequestsOnAnotherProgramsWindowAnswerJuceAlone)
{
    const auto root = x.xRootWindow (host, x.xDefaultScreen (host));
    const auto theirs = x.xCreateWindow (host, root, 0, 0, 10, 10, 0, 0, InputOnly, (Visual*) CopyFromParent, 0, nullptr);
    x.xSync (host, False);
    auto* juce = jucesDisplay();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto atom = [&] (const char* name) { return x.xInternAtom (juce, name, False); };

    // A property as Xlib reads it: type, format, items and what is left, then the items as longs
    // (32 bits), shorts (16) or bytes, and the 0 Xlib puts after them.
    struct Read
    {
        int result = -1;
        ::Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        std::vector<long> values;
        bool endsInZero = false;
        bool operator== (const Read&) const = default;
    };
    // Through JUCE's table, or as Xlib itself reads it.
    const auto xlibGetWindowProperty = xlibsOwn<decltype (x.xGetWindowProperty)> ("XGetWindowProperty");
    ASSERT_NE (xlibGetWindowProperty, nullptr);
    const auto readWith = [&] (auto getWindowProperty, ::Display* d, ::Window w, ::Atom property, long offset, long length) {
        Read r;
        unsigned char* data = nullptr;
        r.result = getWindowProperty (d, w, property, offset, length, False, AnyPropertyType, &r.type, &r.format, &r.items,
                                      &r.left, &data);
        for (unsigned long i = 0; data != nullptr && i < r.items; ++i)
            r.values.push_back (r.format == 32 ? reinterpret_cast<long*> (data)[i]
                                : r.format == 16 ? reinterpret_cast<short*> (data)[i]
                                                 : data[i]);
        if (data != nullptr)
        {
            const size_t size = r.format == 32 ? sizeof (long) : r.format == 16 ? sizeof (short) : 1;
            r.endsInZero = data[r.items * size] == 0;
            x.xFree (data);
        }
        return r;
    };
    const auto read = [&] (::Display* d, ::Window w, ::Atom property, long offset, long length) {
        return readWith (x.xGetWindowProperty, d, w, property, offset, length);
    };
    const auto readAsXlib = [&] (::Display* d, ::Window w, ::Atom property, long offset, long length) {
        return readWith (xlibGetWindowProperty, d, w, property, offset, length);
    };

    const long longs[] = { 1, 0xffffffffL, 70000 };
    const short shorts[] = { -2, 3 };
    const struct
    {
        const char* name;
        ::Atom type;
        int format;
        const void* data;
        int count;
    } properties[] = { { "PELLARO_TEST_32", XA_CARDINAL, 32, longs, 3 },
                       { "PELLARO_TEST_16", XA_INTEGER, 16, shorts, 2 },
                       { "PELLARO_TEST_8", XA_STRING, 8, "text", 4 } };
    for (const auto& p : properties)
    {
        SCOPED_TRACE (p.name);
        x.xChangeProperty (juce, theirs, atom (p.name), p.type, p.format, PropModeReplace,
                           static_cast<const unsigned char*> (p.data), p.count);
        x.xSync (juce, False);
        const auto asXlibReads = readAsXlib (host, theirs, atom (p.name), 0, 100);
        EXPECT_EQ (asXlibReads.result, Success);
        EXPECT_EQ ((int) asXlibReads.items, p.count);
        EXPECT_EQ (read (juce, theirs, atom (p.name), 0, 100), asXlibReads);
        // A part of it: the rest is left.
        EXPECT_EQ (read (juce, theirs, atom (p.name), 0, 0), readAsXlib (host, theirs, atom (p.name), 0, 0));
    }
    EXPECT_EQ (read (juce, theirs, atom ("PELLARO_TEST_NONE"), 0, 10), readAsXlib (host, theirs, atom ("PELLARO_TEST_NONE"), 0, 10));
    // The same items written by the program itself read the same.
    x.xChangeProperty (host, theirs, atom ("PELLARO_TEST_32_OWN"), XA_CARDINAL, 32, PropModeReplace,
                       reinterpret_cast<const unsigned char*> (longs), 3);
    x.xSync (host, False);
    EXPECT_EQ (readAsXlib (host, theirs, atom ("PELLARO_TEST_32"), 0, 100).values,
               readAsXlib (host, theirs, atom ("PELLARO_TEST_32_OWN"), 0, 100).values);

    // A message and an answer to a selection request reach the program as sent.
    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = theirs;
    message.xclient.message_type = atom ("PELLARO_TEST_MESSAGE");
    message.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        message.xclient.data.l[i] = 1000 + i;
    EXPECT_NE (x.xSendEvent (juce, theirs, False, NoEventMask, &message), 0);
    XEvent answer {};
    answer.xselection.type = SelectionNotify;
    answer.xselection.requestor = theirs;
    answer.xselection.selection = atom ("CLIPBOARD");
    answer.xselection.target = atom ("UTF8_STRING");
    answer.xselection.property = atom ("PELLARO_TEST_8");
    answer.xselection.time = 1234;
    EXPECT_NE (x.xSendEvent (juce, theirs, False, NoEventMask, &answer), 0);
    x.xSync (juce, False);
    XEvent got {};
    x.xSync (host, False);
    ASSERT_TRUE (x.xCheckTypedWindowEvent (host, theirs, ClientMessage, &got));
    EXPECT_EQ (got.xclient.message_type, message.xclient.message_type);
    EXPECT_EQ (got.xclient.format, 32);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (got.xclient.data.l[i], 1000 + i);
    ASSERT_TRUE (x.xCheckTypedWindowEvent (host, theirs, SelectionNotify, &got));
    EXPECT_EQ (got.xselection.target, answer.xselection.target);
    EXPECT_EQ (got.xselection.property, answer.xselection.property);
    EXPECT_EQ (got.xselection.time, answer.xselection.time);

    ::Window pointerRoot = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    EXPECT_TRUE (x.xQueryPointer (juce, theirs, &pointerRoot, &child, &rx, &ry, &wx, &wy, &mask));
    EXPECT_EQ (pointerRoot, root);

    int listed = 0;
    ::Atom* names = x.xListProperties (juce, theirs, &listed);
    ASSERT_NE (names, nullptr);
    EXPECT_TRUE (std::find (names, names + listed, atom ("PELLARO_TEST_16")) != names + listed);
    x.xFree (names);
    // Listening to the window: a change of its properties is heard.
    x.xSelectInput (juce, theirs, PropertyChangeMask);
    x.xSync (juce, False);
    x.xDeleteProperty (host, theirs, atom ("PELLARO_TEST_16"));
    x.xSync (host, False);
    x.xSync (juce, False);
    EXPECT_TRUE (x.xCheckTypedWindowEvent (juce, theirs, PropertyNotify, &got));

    // The window goes.
    x.xDestroyWindow (host, theirs);
    x.xSync (host, False);
    EXPECT_EQ (read (juce, theirs, atom ("PELLARO_TEST_32"), 0, 100).result, BadWindow);
    EXPECT_EQ (x.xSendEvent (juce, theirs, False, NoEventMask, &message), 0);
    EXPECT_EQ (x.xSendEvent (juce, theirs, False, NoEventMask, &answer), 0);
    x.xChangeProperty (juce, theirs, atom ("PELLARO_TEST_8"), XA_STRING, 8, PropModeReplace,
                       reinterpret_cast<const unsigned char*> ("x"), 1);
    EXPECT_FALSE (x.xQueryPointer (juce, theirs, &pointerRoot, &child, &rx, &ry, &wx, &wy, &mask));
    EXPECT_EQ (child, (::Window) None);
    EXPECT_EQ (x.xListProperties (juce, theirs, &listed), nullptr);
    EXPECT_EQ (listed, 0);
    x.xSelectInput (juce, theirs, NoEventMask);
    x.xSync (juce, False);
    EXPECT_EQ (errorsOfJuce.load(), 0);
}

// The host destroys its window before it closes the editor, and the editor's X window inside it
// goes with it. JUCE ends the editor as JUCE's plug-in client does (its children first, then the
// window): what it reads of the window and the window's end fail for JUCE alone, and no error
// reaches the host's handler. Before, the window's hints read through JUCE's table are Xlib's.
TEST_F (JuceDisplayRequests, AnEditorWhoseHostWindowWentFirstEndsWithoutAnXError)
{
    const auto hostWindow = x.xCreateWindow (host, x.xRootWindow (host, x.xDefaultScreen (host)), 0, 0, 200, 100, 0,
                                             CopyFromParent, InputOutput, (Visual*) CopyFromParent, 0, nullptr);
    x.xMapWindow (host, hostWindow);
    x.xSync (host, False);
    auto editor = std::make_unique<juce::Component>();
    editor->setSize (200, 100);
    editor->addAndMakeVisible (new juce::Component());
    editor->addToDesktop (0, (void*) hostWindow);
    editor->setVisible (true);
    const auto ours = (::Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    auto* juce = jucesDisplay();
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xSync (juce, False);
        const auto xlibGetWMHints = xlibsOwn<decltype (x.xGetWMHints)> ("XGetWMHints");
        ASSERT_NE (xlibGetWMHints, nullptr);
        const std::unique_ptr<XWMHints, decltype (&::free)> read (x.xGetWMHints (juce, ours), &::free),
            asXlibReads (xlibGetWMHints (host, ours), &::free);
        ASSERT_NE (asXlibReads, nullptr) << "JUCE gives its windows hints";
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (read->flags, asXlibReads->flags);
        EXPECT_EQ (read->input, asXlibReads->input);
        EXPECT_EQ (read->initial_state, asXlibReads->initial_state);
        EXPECT_EQ (read->icon_pixmap, asXlibReads->icon_pixmap);
        EXPECT_EQ (read->icon_window, asXlibReads->icon_window);
        EXPECT_EQ (read->icon_x, asXlibReads->icon_x);
        EXPECT_EQ (read->icon_y, asXlibReads->icon_y);
        EXPECT_EQ (read->icon_mask, asXlibReads->icon_mask);
        EXPECT_EQ (read->window_group, asXlibReads->window_group);
    }

    x.xDestroyWindow (host, hostWindow);
    x.xSync (host, False);
    editor->deleteAllChildren();
    editor.reset();
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xSync (juce, False);
    }
    EXPECT_EQ (errorsOfJuce.load(), 0);
}
