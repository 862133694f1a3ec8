// What hosts do at once: the audio thread processes blocks while another thread moves
// parameters (automation), a third saves and restores the state (a host's project
// saves, undo, preset browsers), and the message thread runs, where the parameter
// tree's timer flushes values into its tree. Run under ThreadSanitizer by the
// sanitizer script; here it checks that nothing deadlocks, crashes or goes non-finite.

#include "MessagePump.h"
#include "ProcessorHarness.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
double secondsToRun()
{
    const char* text = std::getenv ("PIVOR_THREAD_TEST_SECONDS");
    return text != nullptr ? std::atof (text) : 3.0;
}
} // namespace

TEST (HostThreads, AudioAutomationStateAndMessageThreadsAtOnce)
{
    ProcessorHarness h;
    constexpr int blockSize = 256;
    h.prepare (48000.0, blockSize);

    std::atomic<bool> stop {false}, finite {true};
    std::atomic<long> blocks {0}, moves {0}, restores {0};

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (long block = 0; !stop; ++block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < blockSize; ++n)
                        buffer.setSample (c, n, std::sin (0.01f * (float) (n + c)));
                h.processor.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < blockSize; ++n)
                        if (!std::isfinite (buffer.getSample (c, n)))
                            finite = false;
                ++blocks;
            }
        });

    std::thread automation (
        [&]
        {
            juce::Random random (69);
            const auto parameters = h.processor.getParameters();
            while (!stop)
            {
                auto* parameter = parameters[random.nextInt (parameters.size())];
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (random.nextFloat());
                parameter->endChangeGesture();
                ++moves;
            }
        });

    std::thread state (
        [&]
        {
            while (!stop)
            {
                juce::MemoryBlock saved;
                h.processor.getStateInformation (saved);
                h.processor.setStateInformation (saved.getData(), (int) saved.getSize());
                ++restores;
            }
        });

    // This thread is the message thread: it runs the queue (timers included) meanwhile.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * secondsToRun();
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    stop = true;
    for (auto* thread : {&audio, &automation, &state})
        thread->join();

    EXPECT_TRUE (finite);
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (moves.load(), 10);
    EXPECT_GT (restores.load(), 10);
    std::printf (
        "%ld blocks, %ld parameter moves, %ld saves and restores\n", blocks.load(), moves.load(), restores.load());

    // Quiet again, the state round-trips exactly.
    juce::MemoryBlock saved;
    h.processor.getStateInformation (saved);
    ProcessorHarness fresh;
    fresh.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    for (const auto& row : parameterTable)
        EXPECT_EQ (fresh.get (row.id), h.get (row.id)) << row.id;
}
