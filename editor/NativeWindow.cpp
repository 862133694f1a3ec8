// X11's headers define names that clash with JUCE's; JUCE includes them itself, in
// its own order, when asked to.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "NativeWindow.h"

namespace NativeWindow
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
::Display* display() { return juce::XWindowSystem::getInstance()->getDisplay(); }
const auto& x11() { return *juce::X11Symbols::getInstance(); }
} // namespace

Shown shown (void* handle)
{
    Shown state;
    auto* d = display();
    const auto window = (::Window) (juce::pointer_sized_uint) handle;
    if (d == nullptr || window == 0)
        return state;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    XWindowAttributes attributes;
    if (x11().xGetWindowAttributes (d, window, &attributes) == 0)
        return state;
    state.viewable = attributes.map_state == IsViewable;
    state.width = attributes.width;
    state.height = attributes.height;

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    if (x11().xQueryTree (d, window, &root, &parent, &children, &numChildren) != 0)
    {
        if (children != nullptr)
            x11().xFree (children);
        XWindowAttributes parentAttributes;
        if (parent != 0 && x11().xGetWindowAttributes (d, parent, &parentAttributes) != 0)
        {
            state.parentWidth = parentAttributes.width;
            state.parentHeight = parentAttributes.height;
        }
    }
    return state;
}

// Whether the window's size hints already hold this size as their minimum and maximum.
bool hintsKeep (::Display* d, ::Window window, int width, int height)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (x11().xGetWindowProperty (
            d, window, XA_WM_NORMAL_HINTS, 0, 18, False, XA_WM_SIZE_HINTS, &type, &format, &count, &after, &data) !=
            Success ||
        data == nullptr)
        return false;
    // The property's fields: flags, x, y, width, height, min width and height, max
    // width and height, ...
    const auto* fields = reinterpret_cast<const long*> (data);
    const bool keeps = format == 32 && count >= 9 && (fields[0] & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize) &&
                       fields[5] == width && fields[6] == height && fields[7] == width && fields[8] == height;
    x11().xFree (data);
    return keeps;
}

void keepSize (void* handle, int width, int height)
{
    auto* d = display();
    const auto window = (::Window) (juce::pointer_sized_uint) handle;
    if (d == nullptr || window == 0 || width <= 0 || height <= 0)
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    if (hintsKeep (d, window, width, height))
        return;
    if (auto* hints = x11().xAllocSizeHints())
    {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        x11().xSetWMNormalHints (d, window, hints);
        x11().xFree (hints);
        x11().xFlush (d);
    }
}
#else
Shown shown (void*) { return {true, 0, 0, 0, 0}; }
void keepSize (void*, int, int) {}
#endif
} // namespace NativeWindow
