#include "HostWindow.h"

#include <X11/Xlib.h>

#include <stdexcept>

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
        delete native;
        throw std::runtime_error ("no X display");
    }
    internAtoms (native->display);

    native->window = XCreateSimpleWindow (
        native->display, DefaultRootWindow (native->display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (native->display, native->window);
    XSync (native->display, False);
}

HostWindow::~HostWindow()
{
    XDestroyWindow (native->display, native->window);
    XCloseDisplay (native->display);
    delete native;
}

void* HostWindow::handle() const { return reinterpret_cast<void*> (native->window); }
