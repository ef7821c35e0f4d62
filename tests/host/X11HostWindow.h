#pragma once
// Include after fst's headers (plugin/vst2/Vst2Opcodes.h): Xlib's macros (None, Bool) would meet
// its names.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <string>

namespace hosttest
{
// A plain X host's own window, as a host embeds an instrument's editor in it, on a connection of
// the host's own (with Xlib's default error handler: an X error ends the program).
struct HostWindow
{
    HostWindow()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 700, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }
    ~HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    // The window the bundle put into this one, or 0.
    Window child() const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && count > 0)
            found = children[0];
        if (children != nullptr)
            XFree (children);
        return found;
    }

    // The pixel the server holds at (x, y) of the window, as 0xRRGGBB; 0 when it cannot be read.
    unsigned long pixel (Window w, int x, int y) const
    {
        XImage* image = XGetImage (display, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        const auto p = XGetPixel (image, 0, 0) & 0xffffff;
        XDestroyImage (image);
        return p;
    }

    Display* display = nullptr;
    Window window = 0;
};

// Where the editor at its first size (1200 x 700) has the buttons that open the plug-in's windows.
struct EditorSpot
{
    int x, y;
};
constexpr EditorSpot kManageMediaSpot { 1148, 362 };
constexpr EditorSpot kRemoteControlSpot { 1052, 362 };
constexpr EditorSpot kConfigureUniversesSpot { 1140, 591 };
constexpr EditorSpot kModifyChannelsSpot { 1140, 659 };
// The stage plot's projector and edit buttons; in a show of PresetFiles.h's OneFixtureShow, the icon
// of its fixture, and the beam button of the plot's toolbar once that icon is selected (in edit
// mode).
constexpr EditorSpot kProjectorSpot { 970, 62 };
constexpr EditorSpot kEditSpot { 970, 100 };
constexpr EditorSpot kFixtureSpot { 701, 170 };
constexpr EditorSpot kBeamsSpot { 794, 106 };

inline const char* const kProjectorWindowName = "Pellaro Projector Output (click anywhere to activate fullscreen)";

// Every window of the plug-in's own on the way to the media window and the output configuration,
// and those; the other windows the editor opens.
inline const char* const kPluginWindowNames[] = { "Pellaro Tip", "Media Files", "Configure Universes", "Checking show",
                                                   "Scanning media library", "Remote Control", "Modify Channels",
                                                   "Beam properties", kProjectorWindowName };

// The top-level window of that name the server shows, or 0 (with no window manager, as here, the
// plug-in's windows are children of the root).
inline Window shownWindowNamed (Display* display, const std::string& name)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        // The name's bytes as they are (JUCE writes them as UTF-8).
        XWindowAttributes attributes {};
        XTextProperty title {};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && XGetTextProperty (display, children[i], &title, XA_WM_NAME) != 0 && title.value != nullptr
            && name == std::string (reinterpret_cast<const char*> (title.value), title.nitems))
            found = children[i];
        if (title.value != nullptr)
            XFree (title.value);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

inline bool showsWindowNamed (Display* display, const std::string& name)
{
    return shownWindowNamed (display, name) != 0;
}

// The plug-in's windows the server shows, by name, on a connection of its own.
inline std::string pluginWindowsShown()
{
    std::string shown;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return shown;
    for (const auto* name : kPluginWindowNames)
        if (showsWindowNamed (display, name))
            shown += std::string (shown.empty() ? "" : ", ") + name;
    XCloseDisplay (display);
    return shown;
}

// The pointer to the window's point (x, y), then the button down or up, as a hand moves it (XTest).
inline void movePointerTo (Display* display, Window window, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
    XFlush (display);
}
inline void pressButton (Display* display, bool down)
{
    XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
    XFlush (display);
}
} // namespace hosttest
