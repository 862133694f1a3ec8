#pragma once

// A top-level X11 window of a host's own, on the host's own display connection,
// for embedding a plug-in's UI the way GTK hosts do. Kept apart from JUCE's
// headers, since Xlib's macros clash with JUCE's names.
class HostWindow
{
public:
    HostWindow (int width, int height);
    ~HostWindow();

    void* handle() const;

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

private:
    struct Native;
    Native* native;
};
