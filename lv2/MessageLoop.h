#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

// JUCE's message loop inside an LV2 host. Hosts do not run JUCE's loop, but the
// parameter tree's timer, the editor's attachments and painting all need one.
// While no UI is open a background thread serves it; while a UI is open the host's
// UI thread serves it from its idle calls, so the editor lives on the thread that
// the host talks to it from. JUCE's queue must never be served by two threads at
// once, so the background thread rests while the host drives.
//
// Shared by every instance and UI of the plug-in in the process through
// juce::SharedResourcePointer; JUCE itself lives as long as it does.
class MessageLoop
{
public:
    MessageLoop();
    ~MessageLoop();

    // A UI opened (or closed) on the calling thread, which is the host's UI thread.
    void hostTakesOver();
    void hostHandsBack();

    // Runs every message that is waiting, on the host's UI thread.
    void dispatchPending();

private:
    class BackgroundThread;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<BackgroundThread> backgroundThread;
    int openUis = 0;

    JUCE_DECLARE_NON_COPYABLE (MessageLoop)
};
