#pragma once

#include <cstdint>
#include <vector>

// A top-level X11 window of a host's own, on the host's own display connection,
// for embedding a plug-in's UI the way GTK hosts do. Kept apart from JUCE's
// headers, since Xlib's macros clash with JUCE's names.
class HostWindow
{
public:
    HostWindow (int width, int height);
    ~HostWindow();

    void* handle() const;

    // Changes the window's size, as a host does when its UI asks for another.
    void resize (int width, int height);

    // What the screen shows in a rectangle of it, as 0xAARRGGBB pixels row by row
    // (alpha 0xff); empty where the screen is smaller. Windows of ours sit at the
    // screen's top left.
    struct Capture
    {
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
    };
    static Capture captureScreen (int x, int y, int width, int height);

    // Input as a user gives it, through the XTest extension, as from the keyboard and
    // mouse: a press and release of mouse `button` (1 left, 3 right) at a point of the
    // screen, and of a key (an X keysym, such as XK_Tab), with Shift held or not.
    // False where the display has no XTest.
    static bool click (int x, int y, int button);
    static bool pressKey (unsigned long keysym, bool withShift = false);
    // Moves the pointer, as a user's hand does, pressing nothing.
    static bool movePointer (int x, int y);

    // Creates the window manager's atoms that JUCE's windows need, on a connection
    // that stays open for the rest of the program, before JUCE looks them up (it does
    // so once, when its first window or display query needs them). Returns false
    // without a display.
    static bool internWindowManagerAtoms();

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

private:
    struct Native;
    Native* native;
};
