#include "MessageLoop.h"

namespace juce
{
// JUCE's Linux event loop: runs one pending message or event, or, unless told to
// return when there is none, waits for one. Defined in juce_events (native/
// juce_linux_Messaging.cpp) and called by JUCE's own Linux plug-in wrappers, but in
// no public header; lv2/CMakeLists.txt checks that the JUCE found still defines it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

MessageLoop::~MessageLoop()
{
    // JUCE shuts down on the thread that deletes the last panel.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void MessageLoop::hostTakesOver() { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }

void MessageLoop::dispatchPending()
{
    hostTakesOver();

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
