// The app draws its window on an X display. Started where none can be opened (over a
// plain SSH session, from a service, with DISPLAY pointing at a display that is gone),
// JUCE's window code would crash. So before anything else starts, the app looks for
// the display as JUCE will (DISPLAY, or ":0.0" when it is unset), and without one it
// says so and exits with status 1.

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
// Xlib is looked up at run time, as JUCE loads it, so the app links nothing more.
bool canOpenDisplay (const char* name)
{
    void* xlib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (xlib == nullptr)
        return false;
    using Open = void* (*) (const char*);
    using Close = int (*) (void*);
    const auto open = reinterpret_cast<Open> (::dlsym (xlib, "XOpenDisplay"));
    const auto close = reinterpret_cast<Close> (::dlsym (xlib, "XCloseDisplay"));
    void* display = open != nullptr && close != nullptr ? open (name) : nullptr;
    if (display != nullptr)
        close (display);
    ::dlclose (xlib);
    return display != nullptr;
}

[[maybe_unused]] const bool displayFound = []
{
    const char* set = std::getenv ("DISPLAY");
    const char* name = set != nullptr && *set != '\0' ? set : ":0.0";
    if (canOpenDisplay (name))
        return true;
    std::fprintf (stderr,
                  "Pivor: no display could be opened (%s%s); the app needs a graphical desktop\n",
                  set != nullptr && *set != '\0' ? "DISPLAY=" : "DISPLAY is not set, and there is none at ",
                  name);
    std::_Exit (1);
}();
} // namespace
