#pragma once

// What the desktop's window system holds of a native window, and what it is told, for
// the few things JUCE's own windows leave out (X11 on Linux; elsewhere nothing here
// applies and the answers are neutral). On the message thread, through JUCE's own
// connection to the display, so that it is ordered with JUCE's requests.
namespace NativeWindow
{
// What of a window the screen can show: whether it is mapped with all its ancestors,
// its size, and its parent's, which clips it, in physical pixels.
struct Shown
{
    bool viewable = false;
    int width = 0, height = 0, parentWidth = 0, parentHeight = 0;

    bool operator== (const Shown& other) const
    {
        return viewable == other.viewable && width == other.width && height == other.height &&
               parentWidth == other.parentWidth && parentHeight == other.parentHeight;
    }
    bool operator!= (const Shown& other) const { return !(*this == other); }
};

Shown shown (void* handle);

// Tells the window manager that the window keeps this size, in physical pixels (its
// size hints' minimum and maximum), so that it offers no resizing or maximising. JUCE
// writes a window's size hints afresh whenever it moves or resizes it, without them,
// so this is said again after each time.
void keepSize (void* handle, int width, int height);
} // namespace NativeWindow
