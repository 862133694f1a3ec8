/*
 * Plays the host's and the user's part on an X display using plain Xlib. A HostWindow owns one
 * connection and one mapped window on it, whose id it hands out for embedding. The static
 * functions need no HostWindow: screen capture and the input gestures each open a connection of
 * their own and close it before returning. Requests are followed by XSync where another connection
 * must find them done.
 */
#include "HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>

// Holds the Xlib types that the header only declares by name, so that including the header does
// not bring Xlib in.
struct HostWindow::Native
{
    Display* display;
    Window window;
};

namespace
{
// GTK creates these atoms on its connection, and a window manager would too. JUCE
// only looks them up, and on a bare X server without them its windows make X
// requests with atom 0, which the default error handler ends the process for.
void internAtoms (Display* display)
{
    // False for only-if-exists makes the server create a missing atom; one that exists is just
    // looked up, so repeated calls do no harm.
    for (const char* name : {"WM_PROTOCOLS",
                             "WM_TAKE_FOCUS",
                             "WM_DELETE_WINDOW",
                             "_NET_WM_PING",
                             "WM_CHANGE_STATE",
                             "WM_STATE",
                             "_NET_WM_WINDOW_TYPE",
                             "_NET_WM_STATE",
                             "_NET_WM_STATE_HIDDEN"})
        XInternAtom (display, name, False);
    XSync (display, False);
}
} // namespace

bool HostWindow::internWindowManagerAtoms()
{
    // Kept open: an X server may forget the atoms when its last client leaves.
    static Display* const display = XOpenDisplay (nullptr);
    // The connection is tried once only: if it failed the first time, later calls return false
    // too.
    if (display == nullptr)
        return false;
    internAtoms (display);
    return true;
}

HostWindow::HostWindow (int width, int height)
    : native (new Native {})
{
    native->display = XOpenDisplay (nullptr);
    if (native->display == nullptr)
    {
        // The destructor does not run when a constructor throws, so the struct is freed here.
        delete native;
        throw std::runtime_error ("no X display");
    }
    internAtoms (native->display);

    // Both sizes must be at least 1, since X answers an empty window with an error.
    native->window = XCreateSimpleWindow (
        native->display, DefaultRootWindow (native->display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (native->display, native->window);
    // Waits until the server has handled the creation and mapping, so the window id is already
    // good for use from another connection.
    XSync (native->display, False);
}

HostWindow::~HostWindow()
{
    // The window goes while its connection is still open, and the struct last, because both calls
    // read from it.
    XDestroyWindow (native->display, native->window);
    XCloseDisplay (native->display);
    delete native;
}

// A window id carried in a pointer's type, not an address, so it must not be dereferenced.
void* HostWindow::handle() const { return reinterpret_cast<void*> (native->window); }

void HostWindow::resize (int width, int height)
{
    XResizeWindow (native->display, native->window, (unsigned) width, (unsigned) height);
    XSync (native->display, False);
}

HostWindow::Capture HostWindow::captureScreen (int x, int y, int width, int height)
{
    Capture capture;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return capture;
    // A rectangle the screen does not hold is an X error, which would end the program.
    if (x < 0 || y < 0 || x + width > DisplayWidth (display, DefaultScreen (display)) ||
        y + height > DisplayHeight (display, DefaultScreen (display)))
    {
        XCloseDisplay (display);
        return capture;
    }
    // Reading from the root window takes in the windows shown on top of it. If the read fails, the
    // capture stays empty with zero size.
    if (XImage* image = XGetImage (
            display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
    {
        capture.width = width;
        capture.height = height;
        capture.pixels.resize ((std::size_t) width * (std::size_t) height);
        // Pixels go in row by row: with a width of 10, column 3 of row 2 lands at index 23. The
        // low 24 bits are kept and alpha is set, so 0x00123456 becomes 0xff123456.
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                capture.pixels[(std::size_t) (row * width + column)] =
                    0xff000000u | (std::uint32_t) (XGetPixel (image, column, row) & 0xffffffu);
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return capture;
}

namespace
{
// One connection per gesture: opened, used, flushed, closed.
template <typename Gesture> bool withXTest (Gesture&& gesture)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const bool present = XTestQueryExtension (display, &event, &error, &major, &minor);
    if (present)
        gesture (display);
    // Waits for the server to take in the faked events before the connection closes. The result
    // tells only that XTest was there, not that a window reacted.
    XSync (display, False);
    XCloseDisplay (display);
    return present;
}
} // namespace

bool HostWindow::movePointer (int x, int y)
{
    // Screen -1 means the one the pointer is on. The last argument is a delay in milliseconds, and
    // CurrentTime is 0, so the event goes out at once.
    return withXTest ([&] (Display* display) { XTestFakeMotionEvent (display, -1, x, y, CurrentTime); });
}

bool HostWindow::click (int x, int y, int button)
{
    return withXTest (
        [&] (Display* display)
        {
            // A button event carries no position and happens wherever the pointer is, so the move
            // must come first.
            XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
            XTestFakeButtonEvent (display, (unsigned) button, True, CurrentTime);
            XTestFakeButtonEvent (display, (unsigned) button, False, CurrentTime);
        });
}

bool HostWindow::pressKey (unsigned long keysym, bool withShift)
{
    return withXTest (
        [&] (Display* display)
        {
            const auto shift = XKeysymToKeycode (display, XK_Shift_L);
            // XTest presses physical keys, so the keysym is turned into the keycode that carries
            // it. Shift is not worked out from the keysym; the caller asks for it.
            const auto key = XKeysymToKeycode (display, (KeySym) keysym);
            if (withShift)
                XTestFakeKeyEvent (display, shift, True, CurrentTime);
            XTestFakeKeyEvent (display, key, True, CurrentTime);
            XTestFakeKeyEvent (display, key, False, CurrentTime);
            // Shift goes down before the key and up after it; left down, it would stay held in the
            // server for later gestures, even once this connection has closed.
            if (withShift)
                XTestFakeKeyEvent (display, shift, False, CurrentTime);
        });
}
