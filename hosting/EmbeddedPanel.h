#pragma once

#include "editor/NativeWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <stdexcept>

// A processor's editor inside a host's native window, as Pivor's own wrappers show it:
// a window of the editor's size at the host's scale, the editor scaled in it as a
// whole (its layout stays in editor pixels), painted afresh whenever the screen starts
// to show more of it. On the message thread.
class EmbeddedPanel
{
public:
    explicit EmbeddedPanel (juce::AudioProcessor& processorToShow);
    ~EmbeddedPanel();

    // Puts the window into the host's window and shows it.
    void embedIn (void* parentWindow);
    bool isEmbedded() const noexcept { return embedded; }
    void show (bool visible);

    // The scales the panel is drawn at: device pixels per editor pixel.
    static bool isSensibleScale (double scale) noexcept { return scale >= 0.25 && scale <= 8.0; }
    // Draws the editor at a sensible scale; the window takes the size that needs.
    void scaleTo (float scale);

    // X keeps nothing of what is drawn into a window before it shows, and the expose
    // event that asks for the rest can wait in Xlib's queue until some other event
    // comes, which a host that only calls idle or runs timers may never cause. So the
    // whole panel is painted whenever what the screen shows of the window changes:
    // once it is mapped, at its full size, and whenever the host's window around it
    // grows. The wrappers call this after serving JUCE's messages.
    void paintWhatTheScreenNowShows();

    juce::Component& window() noexcept { return frame; }
    juce::AudioProcessorEditor& editor() noexcept { return *content; }

    EmbeddedPanel (const EmbeddedPanel&) = delete;
    EmbeddedPanel& operator= (const EmbeddedPanel&) = delete;

private:
    juce::AudioProcessor& processor;
    juce::Component frame;
    std::unique_ptr<juce::AudioProcessorEditor> content;
    NativeWindow::Shown lastShown;
    bool embedded = false;
};
