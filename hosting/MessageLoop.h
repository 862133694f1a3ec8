#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

// JUCE's message loop inside an LV2 host, for the panel. Hosts do not run JUCE's loop,
// but the parameter tree's timer, the editor's attachments and painting all need one:
// the host's UI thread, which the host talks to the panel from, is JUCE's message
// thread, and it serves JUCE's queue from its idle calls.
//
// Shared by every panel open in the process through juce::SharedResourcePointer: JUCE
// starts with the first and shuts down with the last.
class MessageLoop
{
public:
    MessageLoop() = default;
    ~MessageLoop();

    // The calling thread, the host's UI thread, becomes JUCE's message thread.
    void hostTakesOver();

    // Runs every message that is waiting, on the host's UI thread.
    void dispatchPending();

private:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    JUCE_DECLARE_NON_COPYABLE (MessageLoop)
};
