#include "MessageLoop.h"

namespace juce
{
// JUCE's Linux event loop: runs one pending message or event, or, unless told to
// return when there is none, waits for one. Defined in juce_events (native/
// juce_linux_Messaging.cpp) and called by JUCE's own Linux plug-in wrappers, but in
// no public header; lv2/CMakeLists.txt checks that the JUCE found still defines it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

class MessageLoop::BackgroundThread : public juce::Thread
{
public:
    BackgroundThread()
        : Thread ("Pivor message loop")
    {
        startThread();
        running.wait (-1);
    }

    ~BackgroundThread() override
    {
        signalThreadShouldExit();
        // The loop sleeps until something arrives; an empty message wakes it.
        juce::MessageManager::callAsync ([] {});
        stopThread (-1);
    }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        running.signal();

        while (!threadShouldExit())
            juce::dispatchNextMessageOnSystemQueue (false);
    }

private:
    juce::WaitableEvent running;
};

MessageLoop::MessageLoop()
    : backgroundThread (std::make_unique<BackgroundThread>())
{
}

MessageLoop::~MessageLoop()
{
    backgroundThread.reset();
    // JUCE shuts down on the thread that deletes the last instance.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void MessageLoop::hostTakesOver()
{
    if (openUis++ == 0)
        backgroundThread.reset();

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void MessageLoop::hostHandsBack()
{
    jassert (openUis > 0);
    if (--openUis == 0)
        backgroundThread = std::make_unique<BackgroundThread>();
}

void MessageLoop::dispatchPending()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
